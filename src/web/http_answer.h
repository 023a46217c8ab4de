// An answer of the HTTP front before it goes on the wire, and the interface between the connection
// loop and the program's request handling. Nothing here knows the HTTP library.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_stream.h"
#include "base/request.h"

namespace temberlo {

struct HttpAnswer {
  int status = 200;
  std::string content_type;
  // The answer stream's bytes; without one the answer carries the default content for its status.
  std::optional<std::string> body;
  // When set, the file at this path is the body (the slide images).
  std::string file_path;
  std::vector<std::pair<std::string, std::string>> headers;  // Date, Last-Modified, Set-Cookie, ...
  bool close_connection = false;
};

// Where a request body goes while it arrives.
struct PostBody {
  std::unique_ptr<ByteStream> stream;  // null: the body is kept in memory (url-encoded forms)
  std::optional<HttpAnswer> refusal;   // set: answer this at once, read no body, close the connection
};

class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // The body event: called with the headers (no fields yet) before any byte of the body is read.
  virtual PostBody CreatePostStream(RequestInfo& request) = 0;
  // The request event. `post_stream` is the stream CreatePostStream gave, after the whole body went
  // into it. The handler may replace request.session (a renewed session id).
  virtual HttpAnswer HandleRequest(RequestInfo& request, ByteStream* post_stream) = 0;
};

}  // namespace temberlo
