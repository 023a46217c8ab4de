// Reading the header lines of one part of a multipart/form-data body: its Content-Disposition, the
// "name" and "filename" parameters, and the check that turns a client's file name into one that may
// name a file on this machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace temberlo {

// The value of the first "Content-Disposition" line (name before the first ':' compared without regard
// to letter case, nothing trimmed): everything after that ':', its leading space included. Empty when
// there is none.
std::string DispositionValue(const std::vector<std::string>& header_lines);

// The value of one parameter of a disposition value. The value is cut at every ';' outside double
// quotes into items taken as they stand; the parameter is the first item whose text before its first '=' equals `name` (which
// carries its leading space, as in " filename"), letter case not regarded. Empty when missing.
std::string DispositionParameter(std::string_view disposition, std::string_view name);

// A parameter value with its enclosing double quotes removed, a doubled quote inside standing for one.
// A value that does not start with a quote, or has no closing quote, is returned unchanged; text after
// the closing quote is dropped.
std::string Dequote(std::string_view value);

// The text after the last '\', '/' or ':'.
std::string_view LastPathComponent(std::string_view path);

// The name a file part may be stored under: the last path component of `client_name` (UTF-8), when it
// is not empty, not "." or "..", and holds no control character (C0, DEL or C1); malformed UTF-8
// becomes U+FFFD. nullopt when the name is unusable.
std::optional<std::string> UsableUploadName(std::string_view client_name);

}  // namespace temberlo
