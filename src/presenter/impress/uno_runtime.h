// The UNO runtime on this side of the bridge: the process's local component context, which knows the
// office's type libraries, and conversions between our strings and paths and UNO's.
#pragma once

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <filesystem>
#include <initializer_list>
#include <rtl/ustring.hxx>
#include <string>
#include <vector>

namespace temberlo::presenter::impress {

namespace css = ::com::sun::star;

// The local component context, made once per process. It is given the office's full type library
// (without it the first call that involves an office type crashes the client). Throws
// std::runtime_error when the UNO runtime cannot start.
css::uno::Reference<css::uno::XComponentContext> LocalContext();

rtl::OUString ToUno(const std::string& utf8);
std::string FromUno(const rtl::OUString& text);

// The file URL of a local path (made absolute first).
rtl::OUString FileUrl(const std::filesystem::path& path);
// The local path of a file URL; empty when the URL is not one.
std::filesystem::path PathOfUrl(const rtl::OUString& url);

// The message of a UNO exception, with its type name when the message is empty.
std::string ExceptionText(const css::uno::Exception& error);
// The type name of the exception being handled (inside a catch block).
std::string CaughtTypeName();

// A name/value pair and a sequence of them, for the office's argument lists.
css::beans::PropertyValue Property(const char* name, const css::uno::Any& value);
css::uno::Sequence<css::beans::PropertyValue> Properties(
    std::initializer_list<css::beans::PropertyValue> properties);

}  // namespace temberlo::presenter::impress
