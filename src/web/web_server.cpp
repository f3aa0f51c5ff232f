// The console's HTTP server on Boost.Beast: every read and write is
// asynchronous with a deadline, so a slow or hostile client costs a
// connection slot and some memory, never a thread. The routes that read
// files or run the admin tool go to a small pool of workers; the rest is
// answered on the server's own threads.
// Boost 1.74's asio uses std::exchange without including <utility>.
#include <utility>
// clang-format off
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
// clang-format on
#include <array>
#include <condition_variable>
#include <optional>
#include <thread>

#include "web/web_console.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Declared ahead because WebServer keeps shared pointers to connections, while Connection's own
// methods need WebServer to be complete.
class Connection;

// Drain stops at whichever of these two limits comes first: one second, or more than 1 MiB read
// and dropped.
constexpr int kDrainMs = 1000;
constexpr size_t kMostDrainBytes = 1 << 20;

// The members go in the reverse of their order: the open streams first,
// while the io_context their sockets belong to still stands.
struct WebServer {
  // Comes first so that it goes last: destroying the io_context drops handlers that still hold
  // connections, and each Connection's destructor counts down here.
  std::atomic<int> connections{0};
  std::atomic<bool> serving{false};
  // Guards `streams`, which the server threads change and the notifier's thread copies.
  std::mutex streamsLock;
  std::thread notifier;
  std::vector<std::thread> threads;
  net::io_context io{kServerThreads};
  net::thread_pool workers{kWorkerThreads};
  // Has a strand of its own, so the accept handler and the close posted by StopWebConsole cannot
  // run at the same moment.
  tcp::acceptor acceptor{net::make_strand(io)};
  std::vector<std::shared_ptr<Connection>> streams;  // open event streams: kept alive between writes
};

namespace {

std::string Text(beast::string_view view) { return std::string(view.data(), view.size()); }

void StartAccepting(WebConsole& console);

}  // namespace

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(WebConsole& console, tcp::socket socket)
      : console_(console), server_(*console.server), stream_(std::move(socket)) {
    // Counted from construction to destruction, so a connection holds its slot as long as any
    // pending handler or the stream list still refers to it.
    ++server_.connections;
  }
  // A stream that is still open when the server is torn down never reached CloseStream, so its
  // source is told here. The stream_closed_ test keeps it from being told twice.
  ~Connection() {
    if (stream_open_ && !stream_closed_ && source_ && source_->closed) source_->closed();
    --server_.connections;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Needs the object to be owned by a shared_ptr already, because ReadRequest calls
  // shared_from_this; that is why this work is not in the constructor.
  void Start() {
    beast::error_code error;
    tcp::endpoint remote = stream_.socket().remote_endpoint(error);
    if (!error) {
      net::ip::address address = remote.address();
      // An IPv4 client on an IPv6 socket appears as a mapped address. Turning it back gives the
      // same client the same text whichever kind of socket it came through.
      if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
      remote_ = address.to_string();
    }
    ReadRequest();
  }

  // A change in the hub: send the stream what it has not seen yet.
  void Poke() {
    // The notifier calls this from its own thread, while SendPending uses fields that have no
    // lock, so the work is moved to the connection's strand.
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->SendPending(); });
  }

 private:
  void ReadRequest() {
    // A Beast parser reads one message only, so each request on a kept-alive connection gets a new
    // one, with its limits set again.
    parser_.emplace();
    parser_->header_limit(kMostHeaderBytes);
    parser_->body_limit(kMostRequestBytes);  // chunked bodies included
    buffer_.clear();
    // One deadline for the whole request, however slowly it trickles in.
    stream_.expires_after(std::chrono::milliseconds(console_.requestDeadlineMs));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) { self->OnRead(error); });
  }

  void OnRead(beast::error_code error) {
    // The two limit errors belong to the same category as the general test below, so they must be
    // picked out first or they would be answered with 400.
    if (error == http::error::body_limit) return Refuse(413, "the request is too large");
    if (error == http::error::header_limit) return Refuse(431, "the request's headers are too large");
    // Malformed HTTP gets an answer. A client that hung up, between requests or in the middle of
    // one, has the two excepted errors and is closed silently, as are timeouts and socket errors.
    if (error && error.category() == http::make_error_code(http::error::bad_target).category() &&
        error != http::error::end_of_stream && error != http::error::partial_message)
      return Refuse(400, "the request is not understood");
    if (error) return Close();
    http::request<http::string_body>& raw = parser_->get();
    WebRequest request;
    request.method = Text(raw.method_string());
    std::string target = Text(raw.target());
    // "/a?b=1" gives the path "/a" and the query "b=1". Without a '?', `question` is npos and
    // substr takes the whole target.
    size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos) request.params = DecodeQuery(target.substr(question + 1));
    for (const auto& field : raw) {
      std::string name = Text(field.name_string());
      // HTTP header names ignore case, so they are stored in lower case and must be looked up that
      // way.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      request.headers.emplace(name, Text(field.value()));
    }
    request.body = std::move(raw.body());
    request.remoteAddress = remote_;
    // Kept in the connection because the answer may be built much later, after a worker or a
    // delay.
    keep_alive_ = raw.keep_alive();
    version_ = raw.version();
    Dispatch(std::move(request));
  }

  void Dispatch(WebRequest request) {
    auto answer = std::make_shared<WebAnswer>();
    // Runs before any route is looked up; when it returns true, the answer it filled in is sent
    // and no handler runs.
    if (console_.check && console_.check(request, *answer)) return Answer(answer);
    const WebRoute* route = nullptr;
    bool pathKnown = false;
    // The first route that fits both path and method wins, so order matters. A path that fits with
    // another method is only remembered, which later tells 405 from 404.
    for (const WebRoute& candidate : console_.routes) {
      std::vector<std::string> found;
      if (!MatchPath(candidate.path, request.path, found)) continue;
      pathKnown = true;
      if (candidate.method != request.method) continue;
      route = &candidate;
      request.matches = std::move(found);
      break;
    }
    if (route == nullptr) {
      if (pathKnown) AnswerProblem(*answer, 405, "no " + request.method + " here: " + request.path);
      else AnswerProblem(*answer, 404, "no such page: " + request.path);
      return Answer(answer);
    }
    if (!route->onWorker) {
      Run(*route, request, *answer);
      return Answer(answer);
    }
    // The job carries a pointer into console_.routes, so the routes must not change while serving.
    // The handler runs off the strand and touches only the request and answer; the result is
    // posted back because Answer uses the stream.
    net::post(server_.workers, [self = shared_from_this(), route, request = std::move(request), answer] {
      Run(*route, request, *answer);
      net::post(self->stream_.get_executor(), [self, answer] { self->Answer(answer); });
    });
  }

  // A route that throws answers 500 with what went wrong; it never takes
  // a server thread down with it.
  static void Run(const WebRoute& route, const WebRequest& request, WebAnswer& answer) {
    try {
      route.handler(request, answer);
    } catch (const std::exception& thrown) {
      // Starts over, so that nothing the handler had already put into the answer goes out with the
      // error.
      answer = WebAnswer();
      AnswerProblem(answer, 500, std::string("internal error: ") + thrown.what() + " (" + request.path + ")");
    }
  }

  // Every answer passes through here, on the connection's strand: an event stream goes to
  // OpenStream, a delayed answer comes back after its timer, and the rest is written at once.
  void Answer(const std::shared_ptr<WebAnswer>& answer) {
    if (answer->stream) return OpenStream(answer);
    if (answer->delayMs > 0) {
      // A wrong login waits here, on a timer: no thread is held for it.
      timer_.emplace(stream_.get_executor());
      timer_->expires_after(std::chrono::milliseconds(answer->delayMs));
      // Cleared before the wait, so that the second call goes on to write instead of starting the
      // timer again.
      answer->delayMs = 0;
      timer_->async_wait([self = shared_from_this(), answer](beast::error_code) { self->Answer(answer); });
      return;
    }
    // async_write keeps only a reference to the response, so the handler shares ownership of it
    // until the write is over.
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer->status),
                                                                          version_);
    Headers(*response, *answer);
    response->set(http::field::content_type, answer->contentType);
    response->body() = std::move(answer->body);
    response->keep_alive(keep_alive_);
    // Works out Content-Length from the body, so it has to come after the body is in place.
    response->prepare_payload();
    stream_.expires_after(std::chrono::milliseconds(console_.answerDeadlineMs));
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code error, size_t) {
      if (error) return self->Close();
      // A refused request may have unread bytes on the way, so it drains before closing. Otherwise
      // the connection closes or reads the next request, which never starts before this answer is
      // written.
      if (self->refused_) return self->Drain();
      if (!response->keep_alive()) return self->Close();
      self->ReadRequest();
    });
  }

  template <class Response>
  void Headers(Response& response, const WebAnswer& answer) {
    // The security headers use set, which leaves one value per name; the answer's own use insert,
    // so a name such as Set-Cookie can appear several times.
    for (const auto& [name, value] : SecurityHeaders()) response.set(name, value);
    for (const auto& [name, value] : answer.headers) response.insert(name, value);
  }

  // Answers a request that could not be read whole, and hangs up.
  void Refuse(int status, const std::string& text) {
    keep_alive_ = false;
    // Both flags must be set before Answer, whose write handler goes by them. The version is the
    // last one known, or HTTP/1.1 when no request has been read yet.
    refused_ = true;
    auto answer = std::make_shared<WebAnswer>();
    AnswerProblem(*answer, status, text);
    Answer(answer);
  }

  // Sends only the header, chunked because the length of a stream is unknown. The connection is
  // not kept alive, so it ends with the stream.
  void OpenStream(const std::shared_ptr<WebAnswer>& answer) {
    source_ = answer->stream;
    stream_open_ = true;
    auto head = std::make_shared<http::response<http::empty_body>>(http::status::ok, version_);
    Headers(*head, *answer);
    head->set(http::field::content_type, "text/event-stream");
    head->chunked(true);
    head->keep_alive(false);
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*head);
    writing_ = true;
    stream_.expires_after(std::chrono::milliseconds(console_.answerDeadlineMs));
    http::async_write_header(stream_, *serializer,
                             [self = shared_from_this(), head, serializer](beast::error_code error, size_t) {
                               self->writing_ = false;
                               if (error) return self->CloseStream();
                               {
                                 std::lock_guard<std::mutex> held(self->server_.streamsLock);
                                 // Between writes no handler holds the connection, so this entry
                                 // keeps it alive. It is added only after the header is out, so no
                                 // Poke can arrive before that.
                                 self->server_.streams.push_back(self);
                               }
                               self->last_send_ms_ = 0;  // the first news (or a ping) at once
                               self->SendPending();
                             });
  }

  void SendPending() {
    if (!stream_open_ || stream_closed_) return;
    // Only one write may be under way on a stream. News that comes meanwhile sets again_, and the
    // write's handler calls back here to fetch it.
    if (writing_) {
      again_ = true;
      return;
    }
    std::string text = source_->pending();
    int64_t now = WebNowMs();
    // With nothing new, a ping goes out only once kStreamPingMs has passed since the last write
    // ended; earlier wake-ups do nothing.
    if (text.empty() && now - last_send_ms_ < kStreamPingMs) return;
    if (text.empty()) text = ": ping\n\n";
    // The write refers to this text without copying it, so it lives in a member that stays
    // unchanged until writing_ is false again.
    sending_ = std::move(text);
    writing_ = true;
    // A page that takes nothing for the deadline fails here and goes.
    stream_.expires_after(std::chrono::milliseconds(console_.answerDeadlineMs));
    net::async_write(stream_, http::make_chunk(net::buffer(sending_)),
                     [self = shared_from_this()](beast::error_code error, size_t) {
                       self->writing_ = false;
                       if (error) return self->CloseStream();
                       self->last_send_ms_ = WebNowMs();
                       if (self->again_) {
                         self->again_ = false;
                         self->SendPending();
                       }
                     });
  }

  // Reached when a write fails. Nothing is read from an open stream, so a page that has gone is
  // noticed only at the next news or ping.
  void CloseStream() {
    if (stream_closed_) return;
    stream_closed_ = true;
    if (source_ && source_->closed) source_->closed();
    Close();
    std::shared_ptr<Connection> self = shared_from_this();  // outlives its entry
    // Declared after `self`, so the lock is released before what may be the last reference goes
    // and the destructor runs.
    std::lock_guard<std::mutex> held(server_.streamsLock);
    std::erase(server_.streams, self);
  }

  // After a refusal the client may still be sending: what it sends is read
  // and dropped for a moment, so that closing does not reset the connection
  // before the client has read why.
  void Drain() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // True in the first round only, so the deadline covers the whole drain and is not renewed by
    // each read.
    if (drain_deadline_ms_ == 0) {
      drain_deadline_ms_ = WebNowMs() + kDrainMs;
      stream_.expires_after(std::chrono::milliseconds(kDrainMs));
    }
    // With full reads of 4096 bytes, 256 of them make exactly 1 MiB and one more is still allowed;
    // after the 257th the connection closes.
    if (drained_ > kMostDrainBytes) return Close();
    stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code error, size_t got) {
      self->drained_ += got;
      if (error) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    // Errors are ignored because the other side may have closed already. The object itself goes
    // once the last handler or list entry lets go of it.
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  WebConsole& console_;
  WebServer& server_;
  // Its socket was accepted onto a strand of its own, and the handlers run there one at a time,
  // which is why the fields below need no lock.
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<net::steady_timer> timer_;
  std::string remote_ = "?";
  bool keep_alive_ = false;
  unsigned version_ = 11;
  std::shared_ptr<WebStream> source_;
  bool stream_open_ = false;
  bool stream_closed_ = false;
  bool writing_ = false;
  bool again_ = false;
  int64_t last_send_ms_ = 0;
  std::string sending_;
  bool refused_ = false;
  int64_t drain_deadline_ms_ = 0;
  size_t drained_ = 0;
  std::array<char, 4096> scratch_{};
};

namespace {

void StartAccepting(WebConsole& console) {
  WebServer& server = *console.server;
  // The strand passed here is for the new socket; the handler runs on the acceptor's. Each handler
  // starts the next accept, so one is pending at a time, and a closed acceptor ends the chain.
  server.acceptor.async_accept(net::make_strand(server.io), [&console](beast::error_code error, tcp::socket socket) {
    WebServer& owner = *console.server;
    if (!owner.acceptor.is_open()) return;
    if (!error) {
      if (owner.connections.load() >= kMostConnections) {
        // Refused before it costs anything more than the accept.
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        // Sends small writes such as events and pings at once instead of holding them back to be
        // joined.
        socket.set_option(tcp::no_delay(true), error);
        std::make_shared<Connection>(console, std::move(socket))->Start();
      }
    }
    StartAccepting(console);
  });
}

// Wakes every open stream when the hub changes, and every second for the
// pings; one thread for all pages.
void RunNotifier(WebConsole& console) {
  WebHub& hub = console.hub;
  uint64_t seen = 0;
  std::unique_lock<std::mutex> held(hub.lock);
  while (hub.running) {
    hub.changed.wait_for(held, std::chrono::milliseconds(kStreamPingMs / 2),
                         [&] { return !hub.running || hub.generation != seen; });
    // Noted while the lock is held, so a change made during the pokes leaves the generation
    // different and the next wait returns at once.
    seen = hub.generation;
    held.unlock();
    std::vector<std::shared_ptr<Connection>> open;
    {
      std::lock_guard<std::mutex> streams(console.server->streamsLock);
      // Copied so that streamsLock is not held during the pokes; hub.lock was let go first, so
      // this thread never holds both.
      open = console.server->streams;
    }
    for (const auto& stream : open) stream->Poke();
    // Dropped before hub.lock is taken again: if one of these is the last reference, the
    // destructor calls the source's closed hook, which then does not run under that lock.
    open.clear();
    held.lock();
  }
}

}  // namespace

WebConsole::WebConsole() : server(std::make_unique<WebServer>()) {}

// ServeWebConsole must have returned by now: it joins the threads, and destroying a std::thread
// that is still joinable ends the program.
WebConsole::~WebConsole() {
  StopWebConsole(*this);
  server.reset();  // the streams' last words reach a hub that still stands
  StopHub(hub);
}

bool ListenWebConsole(WebConsole& console, const std::string& host, int port, std::string& problem) {
  WebServer& server = *console.server;
  // Only the first call installs the routes, so after a failure the caller can try again with
  // another port.
  if (console.routes.empty()) {
    InstallSecurity(console);
    InstallRoutes(console);
    InstallPage(console);
  }
  beast::error_code error;
  std::string where = host + ":" + std::to_string(port);
  tcp::resolver resolver(server.io);
  auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, error);
  if (error || found.empty()) {
    problem = "cannot listen on " + where + ": " + (error ? error.message() : "no such address");
    return false;
  }
  // Only the first address the name resolves to is tried.
  tcp::endpoint endpoint = found.begin()->endpoint();
  server.acceptor.open(endpoint.protocol(), error);
  // SO_REUSEADDR only lets a restart bind past old connections; without
  // SO_REUSEPORT a second console on the address is refused.
  if (!error) server.acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) server.acceptor.bind(endpoint, error);
  if (!error) server.acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    beast::error_code ignored;
    // Closed again so that a later call can open it afresh.
    server.acceptor.close(ignored);
    problem = "cannot listen on " + where + ": " +
              (error == net::error::address_in_use ? std::string("address in use (is another console running?)")
                                                   : error.message());
    return false;
  }
  // Read back from the socket because port 0 lets the system choose one.
  console.port = server.acceptor.local_endpoint().port();
  console.listenHost = endpoint.address().to_string();
  return true;
}

// Blocks until StopWebConsole is called, and expects ListenWebConsole to have succeeded. The
// accept is started before the threads, since io.run returns at once when it has no work.
void ServeWebConsole(WebConsole& console) {
  WebServer& server = *console.server;
  StartHub(console.hub, console.runDirectory);
  server.notifier = std::thread(RunNotifier, std::ref(console));
  StartAccepting(console);
  server.serving = true;
  // Counts from 1 because the calling thread is one of the kServerThreads: for 4, three are
  // started here and the caller is the fourth.
  for (int n = 1; n < kServerThreads; ++n) server.threads.emplace_back([&server] { server.io.run(); });
  server.io.run();
  for (std::thread& thread : server.threads) thread.join();
  server.threads.clear();
  // Waits for the jobs already running. What they post to the stopped io_context is not run, only
  // destroyed with it.
  server.workers.join();
  if (server.notifier.joinable()) server.notifier.join();
}

bool WebConsoleServing(WebConsole& console) { return console.server && console.server->serving; }

// Only asks for the stop and joins nothing; the waiting is done in ServeWebConsole. The destructor
// calls it again.
void StopWebConsole(WebConsole& console) {
  {
    std::lock_guard<std::mutex> held(console.hub.lock);
    // Changed under the lock so that the notifier cannot miss it between testing `running` and
    // going to sleep.
    console.hub.running = false;
    console.hub.changed.notify_all();
  }
  if (!console.server) return;
  net::post(console.server->acceptor.get_executor(), [&console] {
    beast::error_code ignored;
    console.server->acceptor.close(ignored);
  });
  console.server->workers.stop();
  console.server->io.stop();
}

int OpenConnections(WebConsole& console) { return console.server ? console.server->connections.load() : 0; }
