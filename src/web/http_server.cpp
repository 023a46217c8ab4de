// The only source file that includes the HTTP library.
#include "web/http_server.h"

#include <atomic>
#include <chrono>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/text.h"
#include "platform/socket_io.h"
#include "web/form_fields.h"
#include "web/http_date.h"

namespace temberlo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A blocking stream over a connected socket whose reads and writes give up after a time of silence,
// so that a client that sends nothing cannot hold its thread forever.
class TimedStream {
 public:
  using executor_type = tcp::socket::executor_type;
  // The timeout is given in seconds, stored in milliseconds, and passed to the platform's
  // connection setup.
  TimedStream(platform::SocketHandle socket, int timeout_seconds)
      : socket_(socket), timeout_ms_(timeout_seconds * 1000) {
    platform::PrepareConnection(socket_, timeout_ms_);
  }

  // Serves as Beast's synchronous read: a single receive into the first non-empty buffer. A closed
  // socket is reported as eof and a timeout as timed_out.
  template <class MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers, beast::error_code& ec) {
    ec = {};
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
      asio::mutable_buffer buffer(*it);
      if (buffer.size() == 0) continue;
      const auto got = platform::ReceiveWithin(socket_, buffer.data(), buffer.size(), timeout_ms_);
      if (got.status == platform::SocketStatus::kDone) return got.bytes;
      ec = Failure(got);
      return 0;
    }
    // A sequence made only of empty buffers reads nothing and reports no error.
    return 0;
  }
  template <class MutableBuffers>
  std::size_t read_some(const MutableBuffers& buffers) {
    beast::error_code ec;
    const std::size_t n = read_some(buffers, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }

  // Sends as much of the whole buffer sequence as the socket takes in one call, so that a header and
  // its body leave together.
  template <class ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers, beast::error_code& ec) {
    ec = {};
    // At most 16 pieces go out per call. http::write calls again with the remainder, since it
    // loops on the returned count.
    platform::SocketPiece pieces[16];
    std::size_t count = 0;
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers) && count < 16; ++it) {
      asio::const_buffer buffer(*it);
      if (buffer.size() == 0) continue;
      pieces[count] = {buffer.data(), buffer.size()};
      ++count;
    }
    if (count == 0) return 0;
    const auto sent = platform::SendWithin(socket_, pieces, count, timeout_ms_);
    if (sent.status == platform::SocketStatus::kDone) return sent.bytes;
    ec = Failure(sent);
    return 0;
  }
  template <class ConstBuffers>
  std::size_t write_some(const ConstBuffers& buffers) {
    beast::error_code ec;
    const std::size_t n = write_some(buffers, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }

 private:
  // Mapping a closed socket to eof and a timeout to timed_out lets Serve end quietly on both,
  // instead of answering 400.
  static beast::error_code Failure(const platform::SocketResult& result) {
    switch (result.status) {
      case platform::SocketStatus::kClosed: return asio::error::eof;
      case platform::SocketStatus::kWouldBlock: return asio::error::timed_out;
      default: return beast::error_code(result.error, beast::system_category());
    }
  }

  platform::SocketHandle socket_;
  int timeout_ms_;
};

const char* DefaultContent(int status) {
  switch (status) {
    case 200: return "<HTML><BODY><B>200 OK</B></BODY></HTML>";
    case 304: return "";
    case 404: return "<HTML><BODY><B>404 Not Found</B></BODY></HTML>";
    case 413: return "<HTML><BODY><B>413 Payload Too Large</B></BODY></HTML>";
    case 431: return "<HTML><BODY><B>431 Request Header Fields Too Large</B></BODY></HTML>";
    case 500: return "<HTML><BODY><B>500 Internal Server Error</B></BODY></HTML>";
    case 503: return "<HTML><BODY><B>503 Service Unavailable</B></BODY></HTML>";
    default: return "<HTML><BODY><B>400 Bad Request</B></BODY></HTML>";
  }
}

// The Date of an answer, written once a second per thread.
const std::string& CurrentHttpDate() {
  // Being thread_local avoids any locking. The initial value of -1 forces formatting on the first
  // call.
  thread_local std::time_t written_for = -1;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != written_for) {
    text = FormatHttpDate(now);
    written_for = now;
  }
  return text;
}

// Without a message the answer has no body, so Send uses DefaultContent. Every error answer closes
// the connection.
HttpAnswer ErrorAnswer(int status, std::string message = {}) {
  HttpAnswer answer;
  answer.status = status;
  answer.content_type = message.empty() ? "text/html" : "text/plain; charset=utf-8";
  if (!message.empty()) answer.body = std::move(message);
  answer.close_connection = true;
  return answer;
}

}  // namespace

// Owns the listening socket, one accept thread and one thread per connection. Connections are kept
// in a list guarded by lock_ and are joined by ReapFinished or Stop.
class HttpServer::Impl {
 public:
  Impl(HttpHandler& handler, SessionStore& sessions, HttpServerLimits limits)
      : handler_(handler), sessions_(sessions), limits_(limits), acceptor_(io_) {}

  // Stopping here joins every thread before the members they use are destroyed.
  ~Impl() { Stop(); }

  void Listen(std::uint16_t port) {
    beast::error_code ec;
    // One dual-stack socket takes IPv4 and IPv6; where IPv6 is missing, IPv4 alone.
    if (!Open(tcp::v6(), port, ec)) {
      // The acceptor is closed so that it can be opened again for IPv4.
      acceptor_.close(ec);
      if (!Open(tcp::v4(), port, ec)) {
        acceptor_.close(ec);
        throw std::runtime_error("Could not bind socket. Address and port are already in use or not available: port " +
                                 std::to_string(port) + " (" + ec.message() + ")");
      }
    }
    // Reading the port back from the bound endpoint gives the real port when 0 was asked for.
    port_ = acceptor_.local_endpoint().port();
    accept_thread_ = std::thread([this] { AcceptLoop(); });
  }

  std::uint16_t Port() const { return port_; }

  void Stop() {
    // Only the first call does the work, and any later call returns at once.
    if (stopping_.exchange(true)) return;
    // The accept loop wakes at least every 200 ms, so this join returns soon after stopping_ is
    // set, and no new connection is added afterwards.
    if (accept_thread_.joinable()) accept_thread_.join();
    beast::error_code ec;
    acceptor_.close(ec);
    std::list<std::unique_ptr<Connection>> connections;
    {
      std::lock_guard guard(lock_);
      // Shutting each socket down wakes a thread blocked in a receive. The threads are joined
      // after the lock is released.
      for (auto& connection : connections_) platform::ShutdownSocket(connection->socket.native_handle());
      connections.swap(connections_);
    }
    for (auto& connection : connections) connection->thread.join();
  }

 private:
  struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    std::thread thread;
    // The connection's thread sets this as its last act, so ReapFinished joins only threads that
    // have ended.
    std::atomic<bool> done{false};
  };

  bool Open(tcp protocol, std::uint16_t port, beast::error_code& ec) {
    acceptor_.open(protocol, ec);
    if (ec) return false;
    platform::PrepareListeningSocket(acceptor_.native_handle());
    // The error from set_option is overwritten by bind's, so only bind and listen decide whether
    // Open succeeds.
    if (protocol == tcp::v6()) acceptor_.set_option(asio::ip::v6_only(false), ec);
    acceptor_.bind(tcp::endpoint(protocol, port), ec);
    if (ec) return false;
    acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    return !ec;
  }

  void AcceptLoop() {
    while (!stopping_) {
      // The 200 ms wait keeps stopping_ checked and finished connections reaped while no client
      // connects.
      if (platform::WaitForSocket(acceptor_.native_handle(), platform::SocketEvent::kReadable, 200).status !=
          platform::SocketStatus::kDone) {
        ReapFinished();
        continue;
      }
      beast::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) continue;
      ReapFinished();
      std::lock_guard guard(lock_);
      // stopping_ is checked again under the lock, so no thread is started once stopping has
      // begun.
      if (stopping_) break;
      if (connections_.size() >= limits_.max_connections) {
        // Refusing happens on the accept thread itself, and the socket is closed when it goes out
        // of scope.
        RefuseBusy(socket);
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      auto connection = std::make_unique<Connection>(std::move(socket));
      // The raw pointer stays valid while the list or a `finished` list owns the Connection, which
      // is until after its thread is joined.
      Connection* raw = connection.get();
      connections_.push_back(std::move(connection));
      raw->thread = std::thread([this, raw] {
        Serve(raw->socket.native_handle());
        beast::error_code ignored;
        // The socket is shut down before `done` is set, so the reaper never joins a thread that is
        // still writing.
        raw->socket.shutdown(tcp::socket::shutdown_both, ignored);
        raw->done = true;
      });
    }
  }

  void RefuseBusy(tcp::socket& socket) {
    // A one-second timeout limits how long a busy client can hold the accept thread.
    TimedStream stream(socket.native_handle(), 1);
    beast::error_code ec;
    // No request has been read, so the answer is sent as HTTP/1.1 without a session cookie.
    Send(stream, ErrorAnswer(503), 11, false, nullptr, ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
  }

  void ReapFinished() {
    std::list<std::unique_ptr<Connection>> finished;
    {
      std::lock_guard guard(lock_);
      for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->done) {
          finished.push_back(std::move(*it));
          it = connections_.erase(it);
        } else {
          ++it;
        }
      }
    }
    // Joining happens outside the lock. These threads have already set `done`, so the join returns
    // promptly.
    for (auto& connection : finished) connection->thread.join();
  }

  // The connection loop: read a request, hand it to the handler, write the answer, honour keep-alive.
  void Serve(platform::SocketHandle socket) {
    TimedStream stream(socket, limits_.idle_timeout_seconds);
    // The buffer lives across requests, so bytes the client sent ahead for the next request are
    // kept.
    beast::flat_buffer buffer;
    while (!stopping_) {
      beast::error_code ec;
      http::request_parser<http::empty_body> header_parser;
      header_parser.header_limit(static_cast<std::uint32_t>(limits_.max_header_bytes));
      // The body's limit depends on its kind and is set once the header is known; the parser's own
      // default (1 MiB) would refuse larger uploads before the header is even handed on.
      header_parser.body_limit(boost::none);
      http::read_header(stream, buffer, header_parser, ec);
      // A header over the limit gets a 431 answer and the connection is closed.
      if (ec == http::error::header_limit) {
        Send(stream, ErrorAnswer(431), 11, false, nullptr, ec);
        return;
      }
      if (ec) {
        // The client closing, a timeout, or a reset ends the connection silently. Any other
        // failure gets a 400 answer first.
        if (ec != http::error::end_of_stream && ec != asio::error::eof && ec != asio::error::timed_out &&
            ec != asio::error::connection_reset) {
          Send(stream, ErrorAnswer(400), 11, false, nullptr, ec);
        }
        return;
      }
      const auto& header = header_parser.get();
      const unsigned version = header.version();
      const bool head = header.method() == http::verb::head;
      bool keep_alive = header.keep_alive();

      RequestInfo request = ReadHeader(header);
      const std::string cookie_session = request.Cookie(kSessionCookie);
      // A missing or unknown session cookie leads to a provisional session.
      request.session = cookie_session.empty() ? nullptr : sessions_.Find(cookie_session);
      if (!request.session) request.session = sessions_.Provisional();

      std::unique_ptr<ByteStream> post_stream;
      // The parser not being done means a body follows, either by Content-Length or chunked.
      if (!header_parser.is_done()) {
        PostBody post;
        try {
          post = handler_.CreatePostStream(request);
        } catch (const std::exception& error) {
          Send(stream, ErrorAnswer(500, error.what()), version, head, &request, ec);
          return;
        }
        if (post.refusal) {
          // After a refusal the body is never read, so the connection has to close.
          post.refusal->close_connection = true;
          Send(stream, *post.refusal, version, head, sessions_.Keep(request.session, cookie_session) ? &request : nullptr,
               ec);
          // The unread body is drained so the client can still receive the refusal.
          if (!ec) DiscardRest(socket);
          return;
        }
        if (post.stream) {
          post_stream = std::move(post.stream);
          // A body that breaks off ends the connection without any answer.
          if (!ReadBodyInto(stream, buffer, header_parser, *post_stream)) return;
        } else {
          // The parser is moved, so it carries on from the header state that was already read. A
          // body over max_form_body_bytes gets a 413.
          http::request_parser<http::string_body> body_parser(std::move(header_parser));
          body_parser.body_limit(limits_.max_form_body_bytes);
          http::read(stream, buffer, body_parser, ec);
          if (ec == http::error::body_limit) {
            Send(stream, ErrorAnswer(413), version, head, &request, ec);
            return;
          }
          if (ec) return;
          FormFields body_fields;
          // Other body types are read but dropped.
          if (StartsWithIgnoreCase(request.Header("Content-Type"), "application/x-www-form-urlencoded")) {
            AppendFormPairs(body_parser.get().body(), body_fields);
          }
          // Body pairs are placed ahead of the query pairs taken from the target.
          request.fields.insert(request.fields.begin(), body_fields.begin(), body_fields.end());
        }
      }

      HttpAnswer answer;
      try {
        // A handler exception becomes a 500 answer, but the connection may still be kept alive.
        answer = handler_.HandleRequest(request, post_stream.get());
      } catch (const std::exception& error) {
        answer = HttpAnswer{};
        answer.status = 500;
        answer.content_type = "text/plain; charset=utf-8";
        answer.body = error.what();
      }
      // The post stream is destroyed before the answer is written.
      post_stream.reset();
      if (answer.close_connection) keep_alive = false;
      // A close forced by the handler and the client's keep-alive choice combine into the answer's
      // final flag.
      answer.close_connection = !keep_alive;
      Send(stream, answer, version, head, sessions_.Keep(request.session, cookie_session) ? &request : nullptr, ec);
      if (ec || !keep_alive) return;
    }
  }

  // The path is percent-decoded, and the query adds the first fields. The pairs from every Cookie
  // header are collected in order.
  RequestInfo ReadHeader(const http::request<http::empty_body>& header) {
    RequestInfo request;
    auto [path, query] = SplitTarget(std::string_view(header.target().data(), header.target().size()));
    request.path = std::move(path);
    AppendFormPairs(query, request.fields);
    for (const auto& field : header) {
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      if (beast::iequals(field.name_string(), "Cookie")) {
        for (auto& cookie : ParseCookieHeader(std::string_view(field.value().data(), field.value().size()))) {
          request.cookies.push_back(std::move(cookie));
        }
      }
    }
    return request;
  }

  // Closing a socket that still holds unread bytes resets the connection, and a client that is still
  // sending its body then loses the answer it was sent. So what the client still sends is read and
  // dropped until it closes or pauses for a second, for five seconds at most.
  static void DiscardRest(platform::SocketHandle socket) {
    // Each read waits at most one second. Any error, including eof or a one-second pause, ends the
    // draining.
    TimedStream drain(socket, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<char> scratch(64 * 1024);
    while (std::chrono::steady_clock::now() < deadline) {
      beast::error_code ec;
      drain.read_some(asio::buffer(scratch), ec);
      if (ec) return;
    }
  }

  // Streams the body chunk by chunk into `sink`; false when the body broke off or the sink failed,
  // which ends the request without an answer.
  bool ReadBodyInto(TimedStream& stream, beast::flat_buffer& buffer,
                    http::request_parser<http::empty_body>& header_parser, ByteStream& sink) {
    // A buffer_body parser writes into the caller's chunk. need_buffer only means the chunk is
    // full, not that reading failed.
    http::request_parser<http::buffer_body> body_parser(std::move(header_parser));
    body_parser.body_limit(boost::none);
    std::vector<char> chunk(64 * 1024);
    // The parser reads from the socket into `buffer` as much as the buffer has room for, at least 512
    // bytes; after a small header that is 512 bytes a call. Room for a whole chunk makes a large body
    // take one receive per chunk instead of a hundred.
    buffer.reserve(chunk.size());
    try {
      while (!body_parser.is_done()) {
        body_parser.get().body().data = chunk.data();
        body_parser.get().body().size = chunk.size();
        beast::error_code ec;
        http::read(stream, buffer, body_parser, ec);
        if (ec == http::error::need_buffer) ec = {};
        if (ec) return false;
        // The parser reduces the body's size by what it stored. For example, a remainder of 1000
        // in a 65536-byte chunk means 64536 bytes were received.
        const std::size_t got = chunk.size() - body_parser.get().body().size;
        if (got > 0) sink.Write(chunk.data(), got);
      }
    } catch (const std::exception&) {
      return false;  // a parser error: the connection is closed without an answer
    }
    return true;
  }

  void Send(TimedStream& stream, const HttpAnswer& answer, unsigned version, bool head,
            const RequestInfo* session_cookie_for, beast::error_code& ec) {
    const auto status = static_cast<http::status>(answer.status);
    const bool keep_alive = !answer.close_connection;
    auto decorate = [&](auto& response) {
      // Headers from the handler are inserted, not set, so repeated names such as several
      // Set-Cookie headers are all kept.
      response.set(http::field::server, "Temberlo");
      if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
      bool dated = false;
      for (const auto& [name, value] : answer.headers) {
        response.insert(name, value);
        dated = dated || beast::iequals(name, "Date");
      }
      if (!dated) response.set(http::field::date, CurrentHttpDate());
      if (session_cookie_for != nullptr) {  // a session the browser does not know yet
        response.insert(http::field::set_cookie, std::string(kSessionCookie) + "=" +
                                                     session_cookie_for->session->Id() +
                                                     "; Path=/; HttpOnly; SameSite=Lax");
      }
      response.keep_alive(keep_alive);
    };
    if (!answer.file_path.empty()) {
      http::response<http::file_body> response{status, version};
      decorate(response);
      // If the file cannot be opened, a 404 is sent instead, with the same session cookie. That
      // 404 always closes the connection.
      response.body().open(answer.file_path.c_str(), beast::file_mode::scan, ec);
      if (ec) {
        Send(stream, ErrorAnswer(404), version, head, session_cookie_for, ec);
        return;
      }
      response.prepare_payload();
      if (head) {
        http::response<http::empty_body> empty{status, version};
        // For HEAD, the header is copied together with its Content-Length, so the length matches
        // what GET would send, but no body goes out.
        empty.base() = response.base();
        http::write(stream, empty, ec);
      } else {
        http::write(stream, response, ec);
      }
      return;
    }
    http::response<http::string_body> response{status, version};
    decorate(response);
    // 304 and 204 answers are sent without any body.
    if (answer.status != 304 && answer.status != 204) {
      response.body() = answer.body ? *answer.body : std::string(DefaultContent(answer.status));
      if (!answer.body && answer.content_type.empty()) response.set(http::field::content_type, "text/html");
    }
    response.prepare_payload();
    if (head) {
      http::response<http::empty_body> empty{status, version};
      empty.base() = response.base();
      http::write(stream, empty, ec);
    } else {
      http::write(stream, response, ec);
    }
  }

  HttpHandler& handler_;
  SessionStore& sessions_;
  const HttpServerLimits limits_;
  // Declared before acceptor_, so the context exists when the acceptor is built from it.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex lock_;  // guards connections_
  std::list<std::unique_ptr<Connection>> connections_;
};

HttpServer::HttpServer(HttpHandler& handler, SessionStore& sessions, HttpServerLimits limits)
    : impl_(std::make_unique<Impl>(handler, sessions, limits)) {}
HttpServer::~HttpServer() = default;
void HttpServer::Listen(std::uint16_t port) { impl_->Listen(port); }
std::uint16_t HttpServer::Port() const { return impl_->Port(); }
void HttpServer::Stop() { impl_->Stop(); }

}  // namespace temberlo
