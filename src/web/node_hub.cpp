#include "web/node_hub.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <vector>

#include "monitor/monitor_client.h"
#include "monitor/monitor_endpoint.h"
#include "platform/system_log.h"
#include "web/node_json.h"

namespace {

// RunWatch does not poll wakeFd during the greeting, so a wake sent then is noticed only after
// this wait; the eventfd keeps its count, so the wake is not lost.
constexpr int kGreetingPatienceMs = 5000;

// What the page is told of the nodes: the listing, and what kept a node
// or the whole run directory out of it (the monitor's own checks).
std::string NodeListNow(const std::string& runDirectory, const MonitorTrust& trust) {
  std::string problem;
  std::vector<std::string> skipped;
  std::vector<NodeListing> nodes = ListNodes(runDirectory, trust, &problem, &skipped);
  for (const std::string& left : skipped) problem += (problem.empty() ? "" : "\n") + left;
  return NodeListJson(nodes, problem);
}

void RunNodeList(WebHub& hub) {
  std::unique_lock<std::mutex> held(hub.lock);
  while (hub.running) {
    if (hub.listViewers > 0) {
      held.unlock();
      std::string json = NodeListNow(hub.runDirectory, hub.trust);
      held.lock();
      if (json != hub.listJson) {
        hub.listJson = json;
        ++hub.listSeq;
        ++hub.generation;
        hub.changed.notify_all();
      }
    }
    hub.changed.wait_for(held, std::chrono::milliseconds(kNodeListIntervalMs),
                         [&] { return !hub.running; });
  }
}

void Publish(WebHub& hub, const std::function<void()>& change) {
  std::lock_guard<std::mutex> held(hub.lock);
  change();
  ++hub.generation;
  hub.changed.notify_all();
}

void EndWatch(WebHub& hub, NodeWatch& watch, const std::string& problem) {
  {
    // Closed and set to -1 under sendLock, so that SendKeysToNode cannot write to a descriptor
    // number the system has since given to something else.
    std::lock_guard<std::mutex> held(watch.sendLock);
    if (watch.fd >= 0) close(watch.fd);
    watch.fd = -1;
  }
  Publish(hub, [&] {
    watch.gone = true;
    watch.problem = problem;
  });
}

// Takes the frames received; false (with `problem`) when the door said
// what no door says.
bool TakeFrames(WebHub& hub, NodeWatch& watch, int fd, FrameReader& reader, ScreenModel& screen, std::string& problem) {
  // Handles every whole frame in the buffer. A screen frame that does not decode falls through to
  // the last branch and ends the watch.
  while (std::optional<MonitorFrame> frame = NextFrame(reader)) {
    if (frame->type == MonitorFrameType::kScreen && DecodeScreen(frame->payload, screen)) {
      std::string json = ScreenJson(screen);
      Publish(hub, [&] {
        watch.screenJson = std::move(json);
        ++watch.screenSeq;
      });
    } else if (frame->type == MonitorFrameType::kShellStart) {
      // Only a terminal monitor's F5 asks for a shell, and never ours.
      std::lock_guard<std::mutex> held(watch.sendLock);
      SendMonitorFrame(fd, MonitorFrameType::kShellDone, "");
    } else {
      problem = watch.socketPath + ": the door sent what no door sends";
      return false;
    }
  }
  return true;
}

void RunWatch(WebHub& hub, NodeWatch& watch) {
  if (std::string why = NodeSocketDistrust(watch.socketPath, hub.trust); !why.empty()) return EndWatch(hub, watch, why);
  int fd = ConnectToEndpoint(watch.socketPath);
  if (fd < 0) return EndWatch(hub, watch, watch.socketPath + ": " + SystemErrorText(errno));
  {
    std::lock_guard<std::mutex> held(watch.sendLock);
    watch.fd = fd;
  }
  FrameReader reader;
  std::optional<MonitorHello> hello = ReadMonitorHello(fd, reader, kGreetingPatienceMs);
  if (!hello || hello->version != kMonitorProtocolVersion)
    return EndWatch(hub, watch, watch.socketPath + (hello ? ": the door speaks another version of the monitor protocol"
                                                          : ": the door did not answer"));
  Publish(hub, [&] {
    watch.hello = *hello;
    watch.attached = true;
  });
  ScreenModel screen;
  std::string problem;
  for (;;) {
    if (!TakeFrames(hub, watch, fd, reader, screen, problem)) break;
    pollfd waits[2] = {{fd, POLLIN, 0}, {watch.wakeFd, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0 && errno != EINTR) {
      problem = watch.socketPath + ": " + SystemErrorText(errno);
      break;
    }
    if (waits[1].revents != 0) {
      std::lock_guard<std::mutex> held(watch.sendLock);
      SendMonitorFrame(fd, MonitorFrameType::kDetach, "");
      problem = "detached";
      break;
    }
    if (waits[0].revents != 0 && !ReceiveMonitorBytes(fd, reader)) {
      problem = watch.socketPath + (reader.broken ? ": garbage from the door" : ": the door has ended");
      break;
    }
  }
  EndWatch(hub, watch, problem);
}

void Wake(NodeWatch& watch) {
  uint64_t one = 1;
  if (watch.wakeFd >= 0 && write(watch.wakeFd, &one, sizeof one) < 0) {
    // A full counter already wakes the thread.
  }
}

// Called by the last page and by the hub's end; whichever comes first.
void Finish(const std::shared_ptr<NodeWatch>& watch) {
  // A second caller waits until the first is done, so both find the thread joined. wakeFd is
  // closed only after the join, since the thread polls it until then.
  std::call_once(watch->finished, [&] {
    Wake(*watch);
    if (watch->thread.joinable()) watch->thread.join();
    if (watch->wakeFd >= 0) close(watch->wakeFd);
    watch->wakeFd = -1;
  });
}

}  // namespace

void StartHub(WebHub& hub, const std::string& runDirectory) {
  hub.runDirectory = runDirectory;
  hub.listThread = std::thread(RunNodeList, std::ref(hub));
}

void StopHub(WebHub& hub) {
  std::map<std::string, std::shared_ptr<NodeWatch>> watches;
  {
    std::lock_guard<std::mutex> held(hub.lock);
    hub.running = false;
    watches.swap(hub.watches);
    ++hub.generation;
    hub.changed.notify_all();
  }
  for (auto& [id, watch] : watches) Finish(watch);
  if (hub.listThread.joinable()) hub.listThread.join();
}

void OpenPage(WebHub& hub) {
  std::lock_guard<std::mutex> held(hub.lock);
  ++hub.listViewers;
  ++hub.generation;
  hub.changed.notify_all();  // the list thread asks at once
}

void ClosePage(WebHub& hub) {
  std::lock_guard<std::mutex> held(hub.lock);
  --hub.listViewers;
}

std::shared_ptr<NodeWatch> WatchNode(WebHub& hub, const std::string& id, const std::string& socketPath) {
  std::shared_ptr<NodeWatch> watch;
  {
    std::lock_guard<std::mutex> held(hub.lock);
    auto found = hub.watches.find(id);
    if (found != hub.watches.end() && !found->second->gone) {
      ++found->second->viewers;
      return found->second;
    }
    // A door that ended: this page tries afresh; the old connection's
    // thread is joined by its own last page.
    if (found != hub.watches.end()) hub.watches.erase(found);
    watch = std::make_shared<NodeWatch>();
    watch->id = id;
    watch->socketPath = socketPath;
    watch->viewers = 1;
    watch->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // This watch is returned already gone and never enters the map, so the next page tries afresh;
    // StopWatching finds no thread to join on it.
    if (watch->wakeFd < 0) {
      watch->gone = true;
      watch->problem = "cannot watch " + socketPath + ": " + SystemErrorText(errno);
      return watch;
    }
    hub.watches[id] = watch;
    // The thread gets plain references, so the hub and the watch must outlive it: each page owes a
    // StopWatching, whose last call joins the thread.
    watch->thread = std::thread(RunWatch, std::ref(hub), std::ref(*watch));
  }
  return watch;
}

void StopWatching(WebHub& hub, const std::shared_ptr<NodeWatch>& watch) {
  {
    std::lock_guard<std::mutex> held(hub.lock);
    if (--watch->viewers > 0) return;
    auto found = hub.watches.find(watch->id);
    // The map may already hold a newer watch under this id, which must stay; hence the comparison
    // of pointers.
    if (found != hub.watches.end() && found->second == watch) hub.watches.erase(found);
  }
  Finish(watch);
}

std::string SendKeysToNode(WebHub& hub, const std::string& id, const std::vector<std::string>& keys) {
  std::shared_ptr<NodeWatch> watch;
  {
    std::lock_guard<std::mutex> held(hub.lock);
    auto found = hub.watches.find(id);
    if (found == hub.watches.end() || found->second->gone || !found->second->attached)
      return "node " + id + " is not being watched: open its screen first";
    watch = found->second;
  }
  std::string frames;
  for (const std::string& key : keys)
    if (IsPcKey(key)) frames += EncodeFrame(MonitorFrameType::kKey, key);
  // Keeps the frames of two pages from mixing and EndWatch from closing fd midway. fd is tested
  // again because the thread may have ended since hub.lock was released.
  std::lock_guard<std::mutex> held(watch->sendLock);
  if (watch->fd < 0) return "node " + id + ": the connection has ended";
  // Never wait for the door: a door busy with a terminal monitor's shell
  // takes no keys, and the page is told so rather than left hanging.
  size_t done = 0;
  while (done < frames.size()) {
    long sent = SendSome(watch->fd, frames.data() + done, frames.size() - done);
    if (sent <= 0) break;
    done += static_cast<size_t>(sent);
  }
  if (done == frames.size()) return "";
  return "node " + id + (done == 0 ? " is not taking keys now (a sysop's shell may be open there)"
                                   : ": only part of the keys reached the door");
}
