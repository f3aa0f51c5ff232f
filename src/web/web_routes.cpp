// The console's API: the session's details, the live feed, the sysop keys
// and the books. The security checks (web_security.cpp) have run before any
// of these.
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "door/system_services.h"
#include "platform/clock.h"
#include "web/book_plots.h"
#include "web/books.h"
#include "web/node_json.h"
#include "web/web_console.h"

namespace {

using nlohmann::json;

// The status is told from the text alone: it must begin with exactly these characters, the form
// AnswerProblem also produces. A "problem" key further in leaves the status as it is.
void AnswerJson(WebAnswer& answer, const std::string& text) {
  // A books answer that could not be made says so with its problem.
  if (text.rfind("{\"problem\":", 0) == 0) answer.status = 503;
  answer.body = text;
}

// On failure the 400 is already in `response`, so a caller just returns. Valid JSON that is not an
// object, such as "[1]", is refused as well, which lets callers look up keys without checking the
// type.
std::optional<json> BodyJson(const WebRequest& request, WebAnswer& response) {
  try {
    json body = json::parse(request.body);
    if (body.is_object()) return body;
  } catch (const json::exception&) {
  }
  AnswerProblem(response, 400, "the request's body is not a JSON object");
  return std::nullopt;
}

// Falls back on anything but a plain number in range: "", "12x", "-1" and a value too big for
// size_t all give `fallback`. A readable number above `most` is cut down to it, so limit=5000 with
// a most of 1000 gives 1000.
size_t NumberParam(const WebRequest& request, const char* name, size_t fallback, size_t most) {
  std::string text = ParamOf(request, name);
  size_t value = fallback;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return fallback;
  return std::min(value, most);
}

// The date as the door writes it into the safe's last-visit field.
std::string Today() { return DateTextOf(RealClock().Now()); }

// "yyyy-mm-dd".
bool IsJournalDay(const std::string& text) {
  // Checks the shape only, digits and dashes in their places; whether the month or day exists is
  // not looked at.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// "mm-dd-yyyy" as the journal's times begin: "yyyy-mm-dd".
std::string JournalDayOf(const std::string& date) {
  // "03-09-2024" becomes "2024-03-09", and whatever follows the tenth character is dropped. A
  // shorter text has no full date and comes back unchanged, which also keeps substr within bounds.
  return date.size() < 10 ? date : date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

// One page's feed: the node list whenever it changes and, when the page
// watches a node, each newest screen of it, or why it is gone.
struct Feed {
  // Not owned: the console has to outlive each open stream.
  WebConsole* console = nullptr;
  // Null when the page follows only the node list.
  std::shared_ptr<NodeWatch> watch;
  // The hub's and the watch's counters as last sent; a difference means there is something new.
  uint64_t listSeq = 0;
  uint64_t screenSeq = 0;
  bool attachedSent = false;
  bool goneSent = false;
};

// The blank line ends the event, so `data` must be a single line. Compact JSON is, as a newline
// inside a string is written as \n.
std::string Event(const char* name, const std::string& data) {
  return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

// What the page has not seen yet; "" when nothing changed.
std::string Pending(Feed& feed) {
  // Whoever calls this holds hub.lock, since the hub and the watch are read here. What is returned
  // is marked as sent at once and is not offered again, so the caller must deliver it.
  WebHub& hub = feed.console->hub;
  std::string out;
  // While the list is still empty the counter is not taken over, so the first real list is sent
  // however late it comes.
  if (hub.listSeq != feed.listSeq && !hub.listJson.empty()) {
    out += Event("nodes", hub.listJson);
    feed.listSeq = hub.listSeq;
  }
  NodeWatch* watch = feed.watch.get();
  if (watch == nullptr) return out;
  // The order matters to the page when several things are due at once: first which node it is
  // attached to, then the screen, and last that the node is gone.
  if (watch->attached && !feed.attachedSent) {
    out += Event("attached", json({{"id", watch->id}, {"node", watch->hello.node}}).dump());
    feed.attachedSent = true;
  }
  // Only the newest screen is kept: if the counter went from 4 to 7 since the last call, one event
  // goes out and the two screens between are skipped.
  if (watch->screenSeq != feed.screenSeq) {
    out += Event("screen", watch->screenJson);
    feed.screenSeq = watch->screenSeq;
  }
  if (watch->gone && !feed.goneSent) {
    // The problem text may hold bytes that are not UTF-8; a plain dump() would throw on them, so
    // they are replaced.
    out += Event("gone", json({{"id", watch->id}, {"problem", watch->problem}})
                              .dump(-1, ' ', false, json::error_handler_t::replace));
    feed.goneSent = true;
  }
  return out;
}

void OpenFeed(WebConsole& console, const WebRequest& request, WebAnswer& response) {
  // fetch_add returns the count before this page, so the place is taken and checked in one step
  // and two pages arriving together cannot both get the last one. From here each refusal must give
  // the place back.
  if (console.streams.fetch_add(1) >= kMostEventStreams) {
    console.streams.fetch_sub(1);
    return AnswerProblem(response, 503, "too many pages are open on this console; close one");
  }
  auto feed = std::make_shared<Feed>();
  feed->console = &console;
  std::string id = ParamOf(request, "node");
  if (!id.empty()) {
    std::optional<std::string> socket = SocketOfNodeId(console.hub.runDirectory, id);
    if (!socket) {
      console.streams.fetch_sub(1);
      return AnswerProblem(response, 400, "no such node: " + id);
    }
    // Nothing below refuses the request, so a watch begun here is matched by StopWatching in
    // `closed`, just as OpenPage is by ClosePage.
    feed->watch = WatchNode(console.hub, id, *socket);
  }
  OpenPage(console.hub);
  response.headers.emplace_back("X-Accel-Buffering", "no");  // a reverse proxy passes each event at once
  response.stream = std::make_shared<WebStream>();
  // Both functions share the feed and keep it alive as long as the stream holds them.
  response.stream->pending = [feed] {
    std::lock_guard<std::mutex> held(feed->console->hub.lock);
    return Pending(*feed);
  };
  // Undoes OpenFeed: the watch, the page, then the place in the count, which is freed last so that
  // a new page is not let in before this one is cleaned up.
  response.stream->closed = [feed] {
    WebConsole& owner = *feed->console;
    if (feed->watch) StopWatching(owner.hub, feed->watch);
    ClosePage(owner.hub);
    owner.streams.fetch_sub(1);
  };
}

void SendKeys(WebConsole& console, const WebRequest& request, WebAnswer& response) {
  std::optional<json> body = BodyJson(request, response);
  if (!body) return;
  std::vector<std::string> keys;
  // A "key" string wins when both are given. A "key" of another type is passed over, and "text" is
  // tried instead.
  if (body->contains("key") && (*body)["key"].is_string()) {
    std::string name = (*body)["key"];
    std::optional<std::string> code = KeyOfName(name);
    if (!code)
      return AnswerProblem(response, 400, "no such sysop key: " + name +
                                              (name == "shell" ? " (the shell, F5, is only in hourhoard-monitor)" : ""));
    keys.push_back(*code);
  } else if (body->contains("text") && (*body)["text"].is_string()) {
    std::string text = (*body)["text"];
    if (text.size() > 256) return AnswerProblem(response, 413, "type at most 256 characters at a time");
    keys = KeysOfTypedText(text);
  } else {
    return AnswerProblem(response, 400, "give a \"key\" name or a \"text\"");
  }
  // matches[1] is the node's digits from the path. Any problem in passing the keys on is answered
  // as 409, leaving 400 and 413 for faults in the request itself.
  std::string problem = SendKeysToNode(console.hub, request.matches[1], keys);
  if (!problem.empty()) return AnswerProblem(response, 409, problem);
  response.body = R"({"ok":true})";
}

// Nothing comes back both for a field left out (or null) and for a bad one; only `problem` tells
// them apart, so callers must look at it. It is never cleared here, so one check after several
// fields is enough. 2.5, 10.0 and "10" are refused, as they are not JSON integers.
std::optional<int> MinutesField(const json& body, const char* name, std::string& problem) {
  if (!body.contains(name) || body[name].is_null()) return std::nullopt;
  if (!body[name].is_number_integer() || body[name].get<long>() < 0 || body[name].get<long>() > 32767) {
    problem = std::string(name) + " must be a whole number of minutes from 0 to 32767";
    return std::nullopt;
  }
  return body[name].get<int>();
}

void ChangeAccount(WebConsole& console, const WebRequest& request, WebAnswer& response) {
  std::optional<json> body = BodyJson(request, response);
  if (!body) return;
  AccountChange change;
  // The route allows 1 to 5 digits, at most 99999, so stoi can neither throw nor overflow.
  change.record = std::stoi(request.matches[1]);
  std::string problem;
  change.savings = MinutesField(*body, "savings", problem);
  change.loan = MinutesField(*body, "loan", problem);
  // Both fields are checked before anything is written, so a bad loan also stops a good savings
  // value from being stored.
  if (!problem.empty()) return AnswerProblem(response, 400, problem);
  if (!change.savings && !change.loan) return AnswerProblem(response, 400, "give savings, loan or both");
  bool failed = false;
  std::string answer = ChangeAccountJson(console.doorDirectory, change, failed);
  // The body explains the failure either way; the status is set from `failed`, not from the text
  // as in AnswerJson.
  if (failed) response.status = 409;
  response.body = answer;
}

}  // namespace

// The handlers keep a reference to the console, so it must stay in place as long as its routes are
// used. Each handler is copied into its route, and the last flag says whether it runs on a worker.
void InstallRoutes(WebConsole& console) {
  auto route = [&console](const char* method, const char* path, bool onWorker,
                          std::function<void(WebConsole&, const WebRequest&, WebAnswer&)> handler) {
    console.routes.push_back({method, path,
                              [&console, handler](const WebRequest& request, WebAnswer& answer) {
                                handler(console, request, answer);
                              },
                              onWorker});
  };
  route("GET", "/api/session", false, [](WebConsole& owner, const WebRequest& request, WebAnswer& response) {
    json keys = json::array();
    for (const SysopKeyName& key : SysopKeyNames()) keys.push_back({{"name", key.name}, {"label", key.label}});
    // Directory names on Linux can be any bytes, so invalid UTF-8 is replaced here too instead of
    // throwing.
    response.body = json({{"csrfToken", CsrfTokenOf(owner, request)},
                          {"runDirectory", owner.runDirectory},
                          {"doorDirectory", owner.doorDirectory},
                          {"pages", owner.streams.load()},
                          {"mostPages", kMostEventStreams},
                          {"keys", keys}})
                        .dump(-1, ' ', false, json::error_handler_t::replace);
  });
  // The feed asks the run directory for the node's socket: a worker's job.
  route("GET", "/api/events", true, OpenFeed);
  route("POST", "/api/nodes/{digits:10}/keys", false, SendKeys);
  route("GET", "/api/books/accounts", true, [](WebConsole& owner, const WebRequest& request, WebAnswer& response) {
    AccountQuery query;
    query.search = ParamOf(request, "search");
    // Set only when the query has it, so that AccountQuery's own default order stays otherwise.
    if (request.params.count("sort") != 0) query.sort = ParamOf(request, "sort");
    query.descending = ParamOf(request, "order") == "desc";
    query.offset = NumberParam(request, "offset", 0, 1u << 20);
    query.limit = NumberParam(request, "limit", 100, 1000);
    AnswerJson(response, AccountsJson(owner.doorDirectory, query));
  });
  route("GET", "/api/books/accounts/{digits:5}", true,
        [](WebConsole& owner, const WebRequest& request, WebAnswer& response) {
          HistoryQuery query;
          query.record = std::stoi(request.matches[1]);
          query.event = ParamOf(request, "event");
          query.from = ParamOf(request, "from");
          query.to = ParamOf(request, "to");
          // Empty means no limit on that side was given; only a date that is there must have the
          // right form.
          for (const std::string* day : {&query.from, &query.to})
            if (!day->empty() && !IsJournalDay(*day))
              return AnswerProblem(response, 400, "a date is yyyy-mm-dd, not " + *day);
          query.offset = NumberParam(request, "offset", 0, 1u << 30);
          query.limit = NumberParam(request, "limit", 50, kMostHistoryLines);
          AnswerJson(response, AccountHistoryJson(owner.doorDirectory, query));
        });
  route("POST", "/api/books/accounts/{digits:5}", true, ChangeAccount);
  route("GET", "/api/books/safe", true, [](WebConsole& owner, const WebRequest&, WebAnswer& response) {
    AnswerJson(response, SafeJson(owner.doorDirectory, Today()));
  });
  route("GET", "/api/books/league", true, [](WebConsole& owner, const WebRequest&, WebAnswer& response) {
    AnswerJson(response, LeagueJson(owner.doorDirectory));
  });
  route("GET", "/api/books/check", true, [](WebConsole& owner, const WebRequest&, WebAnswer& response) {
    AnswerJson(response, BankCheckJson(owner.doorDirectory));
  });
  route("GET", "/api/books/plots", true, [](WebConsole& owner, const WebRequest&, WebAnswer& response) {
    AnswerJson(response, PlotsJson(owner.doorDirectory, JournalDayOf(Today())));
  });
}
