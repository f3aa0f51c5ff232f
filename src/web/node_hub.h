// The web console's side of the nodes' monitor sockets. One connection per
// watched node, however many pages watch it, read by a thread of its own
// that never waits for a page: each page takes the newest screen when it
// can, so a slow browser costs neither the door nor the other pages. The
// node list is asked of the run directory once a second while any page is
// open. Pages wait for either on the hub's one condition variable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor_client.h"
#include "monitor/monitor_protocol.h"

constexpr int kNodeListIntervalMs = 1000;

struct NodeWatch {
  std::string id;          // as the page names the node
  std::string socketPath;
  int viewers = 0;         // pages watching; the connection goes with the last
  // Written by the watch's thread under the hub's lock:
  bool attached = false;   // the door greeted us
  bool gone = false;       // the connection has ended; `problem` says why
  std::string problem;
  MonitorHello hello;
  uint64_t screenSeq = 0;  // counts the screens received
  std::string screenJson;  // the newest one, ready for every page
  // The thread's own:
  std::thread thread;
  int wakeFd = -1;         // an eventfd: tells the thread to detach now
  std::once_flag finished; // the thread is ended and joined once
  std::mutex sendLock;     // keys from pages, one frame at a time
  int fd = -1;             // under sendLock
};

struct WebHub {
  std::string runDirectory;
  MonitorTrust trust;  // whose run directory and nodes are taken for the doors'
  std::mutex lock;
  std::condition_variable changed;
  bool running = true;
  int listViewers = 0;
  uint64_t generation = 0;  // counts every change the pages may want
  uint64_t listSeq = 0;
  std::string listJson;
  std::map<std::string, std::shared_ptr<NodeWatch>> watches;
  std::thread listThread;
};

// Starts the node list's thread.
void StartHub(WebHub& hub, const std::string& runDirectory);
// Wakes every waiting page and ends every connection and thread.
void StopHub(WebHub& hub);

// A page opens and closes: the node list is kept fresh while any is open.
void OpenPage(WebHub& hub);
void ClosePage(WebHub& hub);

// A page starts watching the node of `id` (socket `socketPath`): the
// node's connection, attached when it is the first page.
std::shared_ptr<NodeWatch> WatchNode(WebHub& hub, const std::string& id, const std::string& socketPath);
// The page stops; the last one detaches from the door.
void StopWatching(WebHub& hub, const std::shared_ptr<NodeWatch>& watch);

// Sends PC keys to a watched node; "" when sent, else why not.
std::string SendKeysToNode(WebHub& hub, const std::string& id, const std::vector<std::string>& keys);
