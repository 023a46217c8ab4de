// The files the Impress backend reads and writes: the checks a presentation passes before the office
// sees it, and the PNG export of one slide through the running office.
#pragma once

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <filesystem>
#include <string>

namespace temberlo::presenter::impress {

// Throws std::runtime_error naming the file when it is missing, not a plain file, of a kind that is
// no presentation, or empty, so that the office is never asked to guess (it would show a dialog, or
// make a new presentation of an empty file).
void CheckPresentationFile(const std::filesystem::path& path);

// Throws std::runtime_error when `filter` is not "PNG" (any case) or the image's folder is missing.
void CheckImageTarget(const std::filesystem::path& image, const std::string& filter);

// Writes `page` (a slide) as a PNG `width` pixels wide, its height following the slide's shape. The
// picture is written beside `image` and renamed, so that nobody ever reads half of one. Remote calls:
// run it on the office's thread. Throws std::runtime_error when nothing was written.
void ExportPage(const css::uno::Reference<css::uno::XComponentContext>& office,
                const css::uno::Reference<css::lang::XComponent>& page, const std::filesystem::path& image,
                int width);

}  // namespace temberlo::presenter::impress
