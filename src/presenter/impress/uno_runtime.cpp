// The local UNO context and string conversions.
#include "presenter/impress/uno_runtime.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <mutex>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <stdexcept>

namespace temberlo::presenter::impress {

using rtl::OUString;

// The first call bootstraps the context and records either it or the reason it failed. Every later
// call reuses that outcome, so a failed start is reported again with the same text and is never
// retried.
css::uno::Reference<css::uno::XComponentContext> LocalContext() {
  static std::once_flag once;
  static css::uno::Reference<css::uno::XComponentContext> context;
  static std::string failure;
  std::call_once(once, [] {
    // Point the runtime at the office's bootstrap file so that it also reads the office's types.
    rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:" TEMBERLO_LO_PROGRAM_DIR "/fundamentalrc");
    try {
      context = cppu::defaultBootstrap_InitialComponentContext();
    } catch (const css::uno::Exception& error) {
      failure = ExceptionText(error);
    } catch (const cppu::BootstrapException& error) {
      failure = FromUno(error.getMessage());
    }
    // Bootstrapping can end with an empty reference and no exception; this keeps the thrown
    // message from ending in an empty reason.
    if (!context.is() && failure.empty()) failure = "no component context";
  });
  if (!context.is()) throw std::runtime_error("The UNO runtime of LibreOffice could not start: " + failure);
  return context;
}

// The length is passed explicitly, so the whole byte range is converted, including any embedded
// zero bytes.
OUString ToUno(const std::string& utf8) {
  return OUString(utf8.data(), static_cast<sal_Int32>(utf8.size()), RTL_TEXTENCODING_UTF8);
}

std::string FromUno(const OUString& text) {
  const rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
  return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

OUString FileUrl(const std::filesystem::path& path) {
  OUString url;
  // Relative parts are resolved against the current directory and dot segments are removed. With
  // current directory /work, "a/../b.odp" becomes "/work/b.odp" before conversion.
  const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
  if (osl::FileBase::getFileURLFromSystemPath(ToUno(absolute.string()), url) != osl::FileBase::E_None) {
    throw std::runtime_error("Cannot form a URL for " + path.string());
  }
  return url;
}

std::filesystem::path PathOfUrl(const OUString& url) {
  OUString path;
  if (osl::FileBase::getSystemPathFromFileURL(url, path) != osl::FileBase::E_None) return {};
  return FromUno(path);
}

std::string ExceptionText(const css::uno::Exception& error) {
  std::string text = FromUno(error.Message);
  // An empty message is replaced, so a failure text such as the one LocalContext throws never ends
  // in nothing.
  return text.empty() ? "an error without a message" : text;
}

std::string CaughtTypeName() { return FromUno(cppu::getCaughtException().getValueTypeName()); }

css::beans::PropertyValue Property(const char* name, const css::uno::Any& value) {
  css::beans::PropertyValue property;
  property.Name = OUString::createFromAscii(name);
  property.Value = value;
  return property;
}

css::uno::Sequence<css::beans::PropertyValue> Properties(
    std::initializer_list<css::beans::PropertyValue> properties) {
  // The initializer list is copied into a vector so that its elements sit in one array, whose
  // pointer and count build the sequence.
  const std::vector<css::beans::PropertyValue> list(properties);
  return css::uno::Sequence<css::beans::PropertyValue>(list.data(), static_cast<sal_Int32>(list.size()));
}

}  // namespace temberlo::presenter::impress
