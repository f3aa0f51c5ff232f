#include "support/web_client.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>
// clang-format off
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
// clang-format on

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

WebReply WebCall(int port, const std::string& method, const std::string& target, const WebCallOptions& options) {
  WebReply reply;
  net::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code error;
  tcp::socket& socket = stream.socket();
  // Opened by hand because binding to a chosen source address must come before connecting; port 0
  // lets the system pick the local port.
  socket.open(tcp::v4(), error);
  if (!error && !options.fromAddress.empty())
    socket.bind(tcp::endpoint(net::ip::make_address(options.fromAddress), 0), error);
  if (!error) socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), error);
  if (error) {
    reply.problem = error.message();
    return reply;
  }
  http::request<http::string_body> request(http::string_to_verb(method), target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  // set replaces a field of the same name, so the last duplicate wins and a test can override the
  // host.
  for (const auto& [name, value] : options.headers) request.set(name, value);
  // A POST without a body still goes through prepare_payload, which states its length of zero. A
  // content type among the headers wins over options.contentType.
  if (!options.body.empty() || method == "POST") {
    if (request.find(http::field::content_type) == request.end()) request.set(http::field::content_type, options.contentType);
    request.body() = options.body;
    request.prepare_payload();
  }
  request.keep_alive(false);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  // tcp_stream applies its timeout only to asynchronous operations, hence the handlers below. This
  // one deadline covers writing and reading together, but not the blocking connect above.
  stream.expires_after(std::chrono::milliseconds(options.timeoutMs));
  http::async_write(stream, request, [&](beast::error_code written, size_t) {
    // An answer may come before the whole body went (a refusal): read it anyway.
    (void)written;
    http::async_read(stream, buffer, response, [&](beast::error_code read, size_t) { error = read; });
  });
  // Returns once both handlers have run, so the locals they capture by reference outlive them.
  io.run();
  if (error) {
    reply.problem = error.message();
    return reply;
  }
  reply.answered = true;
  reply.status = static_cast<int>(response.result_int());
  for (const auto& field : response) {
    std::string name(field.name_string().data(), field.name_string().size());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // emplace keeps the first value of a repeated name: of two Set-Cookie fields only the first is
    // stored.
    reply.headers.emplace(name, std::string(field.value().data(), field.value().size()));
  }
  reply.body = response.body();
  return reply;
}

// The name must already be in lower case; "Content-Type" would find nothing.
std::string ReplyHeader(const WebReply& reply, const std::string& lowerName) {
  auto found = reply.headers.find(lowerName);
  return found == reply.headers.end() ? "" : found->second;
}

// On success the caller owns the descriptor and must close it.
int ConnectToConsole(int port, const std::string& fromAddress) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (!fromAddress.empty()) {
    inet_pton(AF_INET, fromAddress.c_str(), &address.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return close(fd), -1;
  }
  // The same structure first held the source address with port 0; filling in the console's port
  // before bind would have claimed that port locally.
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return close(fd), -1;
  return fd;
}

// The wait starts anew after each piece, so a slow trickle can last far longer than waitMs. A
// timeout, an error and a close all return what has arrived, and fd stays open.
std::string ReadUntilClosed(int fd, int waitMs) {
  std::string said;
  char chunk[4096];
  for (;;) {
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, waitMs) != 1) break;
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    said.append(chunk, static_cast<size_t>(got));
  }
  return said;
}

// Blocks without a time limit: a silent server holds it until it sends data or closes.
void ReadEventStream(int port, const std::string& target, const std::string& cookie,
                     const std::function<bool(std::string_view)>& onData) {
  net::io_context io;
  tcp::socket socket(io);
  beast::error_code error;
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), error);
  if (error) return;
  http::request<http::empty_body> request(http::verb::get, target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::cookie, cookie);
  http::write(socket, request, error);
  if (error) return;
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  bool more = true;
  // Beast keeps a reference to this callback, so it needs a name and must outlive the parsing. A
  // piece may be only part of a chunk. Returning the full size marks it consumed, even when onData
  // has already declined more.
  auto onChunk = [&](std::uint64_t, beast::string_view body, beast::error_code&) -> std::size_t {
    if (more) more = onData(std::string_view(body.data(), body.size()));
    return body.size();
  };
  parser.on_chunk_body(onChunk);
  http::read_header(socket, buffer, parser, error);
  while (!error && more && !parser.is_done()) http::read_some(socket, buffer, parser, error);
}

WebCallOptions WithHeaders(std::vector<std::pair<std::string, std::string>> headers, std::string body) {
  WebCallOptions options;
  options.headers = std::move(headers);
  options.body = std::move(body);
  return options;
}
