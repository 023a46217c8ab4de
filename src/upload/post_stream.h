// What the web layer decides from a request's headers before it reads the body: the announced body
// length and whether the body goes through the multipart parser, with which boundary.
//
// The flow of an upload, as the web layer runs it:
//   1. After the headers: size := AnnouncedBodySize(Content-Length); if IsMultipartFormData(ct):
//      boundary := MultipartBoundary(ct). No boundary: the body is read and dropped, nothing stored.
//   2. The session must pass the authentication rule before any parser exists; otherwise the body is
//      dropped and the answer is "not Ok".
//   3. A Tmpartformstream(boundary, size, registry, session id) receives the body chunk by chunk
//      (mpart_form_stream.h). An exception from its Write ends the request.
//   4. For "/upload_file", once the body is complete: TakeUpload() on the parser gives its own entry and
//      the temporary file, which the caller then moves into the user's folder or deletes.
//   5. Destroying the parser removes whatever it registered and did not hand over, files included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace temberlo {

// The value of a Content-Length header as a signed 32-bit decimal number, widened to 64 bits; 0 when
// the header is missing (empty), not such a number, or negative.
std::int64_t AnnouncedBodySize(std::string_view content_length_header);

// Whether a Content-Type value begins with "multipart/form-data", letter case not regarded.
bool IsMultipartFormData(std::string_view content_type);

// The boundary of a multipart/form-data body: everything after the first "boundary=" (letter case not
// regarded), kept as it stands, quotation marks and later parameters included. nullopt when the type is
// not multipart/form-data, or when it has no "boundary=" or an empty one: such a body stores nothing.
std::optional<std::string> MultipartBoundary(std::string_view content_type);

}  // namespace temberlo
