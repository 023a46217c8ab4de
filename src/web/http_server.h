// The HTTP server: listens on every local address and serves each connection on a thread of its own,
// with keep-alive, bounded headers, a bounded number of connections and sessions by cookie.
#pragma once

#include <cstdint>
#include <memory>

#include "web/http_answer.h"
#include "web/session_store.h"

namespace temberlo {

struct HttpServerLimits {
  std::size_t max_connections = 256;
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_form_body_bytes = 8 * 1024 * 1024;
  int idle_timeout_seconds = 60;  // a connection that sends or takes nothing for this long is closed
};

class HttpServer {
 public:
  HttpServer(HttpHandler& handler, SessionStore& sessions, HttpServerLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the port (0: an ephemeral one) and starts accepting. Throws std::runtime_error with the
  // system's message when the port cannot be bound.
  void Listen(std::uint16_t port);
  std::uint16_t Port() const;
  // Stops accepting, closes every connection and waits for their threads.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace temberlo
