// Checking presentation files and exporting slides.
#include "presenter/impress/presentation_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/drawing/GraphicExportFilter.hpp>
#include <stdexcept>

#include "presenter/impress/uno_runtime.h"

namespace temberlo::presenter::impress {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

// Compared after Lower, so ".PPTX" matches. A name without an extension gives "", which is not in
// the list.
constexpr std::array<const char*, 12> kPresentationExtensions = {
    ".pptx", ".ppsx", ".pptm", ".ppsm", ".potx", ".potm", ".ppt", ".pps", ".pot", ".odp", ".otp", ".fodp"};

// Each byte goes to tolower as an unsigned char, since a negative char value is undefined for
// tolower.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void CheckPresentationFile(const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  std::error_code error;
  // On error, the status is "not found", so an unreadable path is reported as "no such file".
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    throw std::runtime_error("Cannot open " + file + ": there is no such file");
  }
  if (!std::filesystem::is_regular_file(status)) {
    throw std::runtime_error("Cannot open " + file + ": it is not a file");
  }
  const std::string extension = Lower(path.extension().string());
  if (std::find(kPresentationExtensions.begin(), kPresentationExtensions.end(), extension) ==
      kPresentationExtensions.end()) {
    throw std::runtime_error("Cannot open " + file +
                             ": LibreOffice Impress opens presentations (.pptx, .ppsx, .ppt, .pps, .odp and "
                             "their kin), not this kind of file");
  }
  // On error, file_size returns the largest uintmax_t value, so the error is checked on its own.
  if (std::filesystem::file_size(path, error) == 0 || error) {
    throw std::runtime_error("Cannot open " + file + ": the file is empty");
  }
}

void CheckImageTarget(const std::filesystem::path& image, const std::string& filter) {
  if (Lower(filter) != "png") {
    throw std::runtime_error("LibreOffice Impress cannot export slides with the filter \"" + filter +
                             "\"; it writes PNG");
  }
  // A bare name such as "a.png" has an empty parent, which stands for the working folder.
  const std::filesystem::path folder = image.parent_path().empty() ? "." : image.parent_path();
  if (!std::filesystem::is_directory(folder)) {
    throw std::runtime_error("Cannot write " + image.string() + ": its folder does not exist");
  }
}

void ExportPage(const Reference<css::uno::XComponentContext>& office,
                const Reference<css::lang::XComponent>& page, const std::filesystem::path& image, int width) {
  const Reference<css::beans::XPropertySet> properties(page, UNO_QUERY_THROW);
  sal_Int32 page_width = 0, page_height = 0;
  properties->getPropertyValue("Width") >>= page_width;
  properties->getPropertyValue("Height") >>= page_height;
  // Computed in double so that the product cannot overflow. A 28000×15750 page at width 1920 gives
  // 1080; an unknown size falls back to 16:9, which also gives 1080 for 1920.
  const sal_Int32 height = page_width > 0 && page_height > 0
                               ? static_cast<sal_Int32>(std::lround(double(width) * page_height / page_width))
                               : width * 9 / 16;
  const std::filesystem::path folder = image.parent_path().empty() ? "." : image.parent_path();
  // "slides/3.png" is written as "slides/.3.png.part". Being in the same folder, it can be renamed
  // over the image in one step.
  const std::filesystem::path part = folder / ("." + image.filename().string() + ".part");
  const Reference<css::drawing::XGraphicExportFilter> exporter =
      css::drawing::GraphicExportFilter::create(office);
  exporter->setSourceDocument(page);
  const bool written = exporter->filter(Properties({
      Property("URL", Any(FileUrl(part))),
      Property("MediaType", Any(rtl::OUString("image/png"))),
      Property("FilterData", Any(Properties({Property("PixelWidth", Any(sal_Int32{width})),
                                             Property("PixelHeight", Any(height))}))),
  }));
  std::error_code error;
  // A filter that claims success but left no file fails too; any partial file is removed first.
  if (!written || !std::filesystem::exists(part, error)) {
    std::filesystem::remove(part, error);
    throw std::runtime_error("LibreOffice Impress wrote no picture to " + image.string());
  }
  // Replaces an existing image. On failure the part file is removed and the old image stays.
  std::filesystem::rename(part, image, error);
  if (error) {
    std::filesystem::remove(part, error);
    throw std::runtime_error("Cannot write " + image.string() + ": " + error.message());
  }
}

}  // namespace temberlo::presenter::impress
