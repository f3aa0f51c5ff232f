// A league of four boards over the real mailer: a hub and three members,
// each with its own door directory, outbound, inbound and Debian's binkd on
// loopback. Callers play the real door; the admin tool and binkd carry the
// league's files; forged files are refused and nothing applies twice.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "league/league_books.h"
#include "league/league_mail.h"
#include "platform/dos_files.h"
#include "support/door_process.h"
#include "support/free_port.h"
#include "support/scratch_directory.h"
#include "support/shell_command.h"
#include "support/test_node.h"

namespace {

namespace fs = std::filesystem;

// Limit for each single wait, on an awaited text or on the door's exit, not for a whole visit.
constexpr int64_t kPatienceMs = 20'000;
// Both every board's league.key and the messages the second test signs itself take this constant,
// so the two stay byte for byte equal.
constexpr const char* kKey = "the Hour League's shared key, 40 bytes";
constexpr const char* kLeague = "Hour League";

// The name is also the directory under the scratch root and the tail of the link password, and
// "hub" selects the hub's side of both configurations.
struct Board {
  std::string name;
  std::string address;
  fs::path door{};  // the door's directory
  fs::path mail{};  // the mailer's: out, in, insecure in, temp, config
  int port = 0;
};

std::string Binkd() { return fs::exists("/usr/sbin/binkd") ? "/usr/sbin/binkd" : "binkd"; }

// The stream is a temporary, closed before the call returns, so a program started next reads the
// whole file.
void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The hub's mailer runs for the whole test, a member's just for one Poll. An event thus travels by
// Admin "send", Poll, Admin "hub", a second Poll and Admin "receive", in that order.
class League : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeScratchDirectory("hourhoard-league");
    boards = {{"hub", "1:100/1"}, {"a", "1:100/2"}, {"b", "1:100/3"}, {"c", "1:100/4"}};
    for (Board& board : boards) {
      board.door = root / board.name / "door";
      board.mail = root / board.name / "mail";
      board.port = FreeLoopbackPort();
      for (const char* sub : {"out", "in", "insecure", "temp"}) fs::create_directories(board.mail / sub);
      PrepareDemoNode(board.door, TestCallerDoorSys("Nobody Yet"));
      Write(board.door / "league.key", kKey);
      // Leaves the key to its owner alone, whatever mode the umask gave the new file.
      chmod((board.door / "league.key").c_str(), 0600);
      // These are the same out and in directories that WriteMailerConfig names to binkd. Door and
      // mailer meet there, so a change to one configuration needs the other.
      std::string config = "league " + std::string(kLeague) + "\naddress " + board.address + "\nhub 1:100/1\n" +
                           "outbound " + (board.mail / "out").string() + "\ninbound " + (board.mail / "in").string() +
                           "\nkey-file league.key\n";
      // All addresses were set before the loop, so the hub, which comes first, can already list
      // its members.
      if (board.name == "hub")
        for (const Board& member : boards)
          if (member.name != "hub") config += "member " + member.address + "\n";
      Write(board.door / "league.cfg", config);
    }
    // This needs a second pass because a mailer's configuration names other boards' ports: in the
    // loop above, the hub's would have been written while those of a, b and c were still 0.
    for (const Board& board : boards) WriteMailerConfig(board);
    Board& hub = boards[0];
    pid_t pid = fork();
    if (pid == 0) {
      execl(Binkd().c_str(), "binkd", "-s", (hub.mail / "binkd.cfg").c_str(), static_cast<char*>(nullptr));
      // Reached just when execl fails; _exit ends the child without running the test program's
      // exit handlers or flushing its copied buffers.
      _exit(127);
    }
    // The wait that follows gives up after 100 tries with 50 ms between them, about 5 seconds, and
    // SetUp then carries on. The first test therefore asserts Listening itself.
    hubMailer = pid;
    // binkd answers once it listens.
    for (int tries = 0; tries < 100 && !Listening(hub.port); ++tries) usleep(50'000);
  }

  void TearDown() override {
    // The pid is still -1 if no child was started, and kill with -1 would signal every process
    // this user may signal.
    if (hubMailer > 0) {
      kill(hubMailer, SIGTERM);
      // Reaps the child and makes sure it has ended before its directories are removed.
      waitpid(hubMailer, nullptr, 0);
    }
    fs::remove_all(root);
  }

  // Makes a real TCP connection and drops it at once, so the mailer sees a caller that says
  // nothing.
  static bool Listening(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }

  // A binkd of the board's own: the hub knows every member, a member the hub.
  void WriteMailerConfig(const Board& board) {
    const fs::path& mail = board.mail;
    // The 1 after the path is the default zone. Every address here is in zone 1, so outgoing files
    // lie in out itself and not in a directory with a zone suffix.
    std::string config = "domain fidonet " + (mail / "out").string() + " 1\naddress " + board.address +
                         "@fidonet\nsysname \"" + board.name + "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n" +
                         "nodeinfo 115200,TCP,BINKP\niport " + std::to_string(board.port) + "\noport " +
                         std::to_string(boards[0].port) + "\nlog " + (mail / "binkd.log").string() +
                         "\nloglevel 4\nconlog 0\ninbound " + (mail / "in").string() + "\ninbound-nonsecure " +
                         (mail / "insecure").string() + "\ntemp-inbound " + (mail / "temp").string() +
                         "\npid-file " + (mail / "binkd.pid").string() + "\n";
    for (const Board& other : boards) {
      bool linked = board.name == "hub" ? other.name != "hub" : other.name == "hub";
      // Both ends of a link must give the same password, so it comes from the member's name
      // whichever side is written: pw-a stands in the hub's line for a and in a's line for the
      // hub.
      if (linked)
        config += "node " + other.address + "@fidonet 127.0.0.1:" + std::to_string(other.port) + " pw-" +
                  (board.name == "hub" ? other.name : board.name) + "\n";
    }
    Write(mail / "binkd.cfg", config);
  }

  // The reference points into boards, so changes reach the fixture; an unknown name throws instead
  // of picking some board.
  Board& B(const std::string& name) {
    for (Board& board : boards)
      if (board.name == name) return board;
    throw std::runtime_error(name);
  }

  // A member's mailer calls the hub once: it sends what waits and takes what the hub holds for it.
  void Poll(const std::string& name) {
    std::string output;
    // A failed ASSERT leaves this helper alone: the calling test is marked failed but runs on.
    ASSERT_EQ(RunProgram(Binkd(), "-p -P 1:100/1 " + ShellQuoted((B(name).mail / "binkd.cfg").string()), output), 0)
        << output << Read(B(name).mail / "binkd.log");
  }

  // The command goes in unquoted and may hold several words. The exit code is returned unchecked,
  // since the second test expects 1 when files are refused.
  int Admin(const std::string& name, const std::string& command, std::string* printed = nullptr) {
    std::string output;
    int code = RunProgram(HOURHOARD_ADMIN_BINARY, "-C " + ShellQuoted(B(name).door.string()) + " league " + command,
                          output);
    if (printed != nullptr) *printed = output;
    return code;
  }

  // An exchange: the members send, the hub merges, the members take its answer.
  void Exchange(const std::vector<std::string>& members) {
    // Two loops, because the hub merges once, after every member's events have arrived. In a
    // single loop the first member would take an answer without the later members' tries.
    for (const std::string& member : members) {
      EXPECT_EQ(Admin(member, "send"), 0);
      Poll(member);
    }
    std::string printed;
    EXPECT_EQ(Admin("hub", "hub", &printed), 0) << printed;
    for (const std::string& member : members) {
      Poll(member);
      EXPECT_EQ(Admin(member, "receive", &printed), 0) << printed;
    }
  }

  // Decoded from disk at each call, so a copy taken before a hub run is out of date after it. A
  // book that fails to decode marks the test failed and comes back empty.
  LeagueHubBook HubBook() {
    std::optional<LeagueHubBook> hub = DecodeLeagueHubBook(Read(B("hub").door / "league-hub.dat"));
    EXPECT_TRUE(hub);
    return hub.value_or(LeagueHubBook{});
  }

  // Reports a missed text by its result, so that PlaySafe can chain the steps and stop at the
  // first that fails.
  static bool Answer(DoorProcess& door, const std::string& awaited, const std::string& reply) {
    if (!CallerSees(door, awaited, kPatienceMs)) return false;
    // Cleared before replying: "to Continue" is awaited twice running, and the old text would
    // satisfy the second wait at once.
    door.received.clear();
    door.Send(reply);
    return true;
  }

  // `caller` visits the safe on `board` and guesses `digits` three times (or
  // once, when they are right). What the caller saw of the safe's first screen.
  std::string PlaySafe(const std::string& board, const std::string& caller, const std::string& digits, bool right) {
    // Each visit starts from a fresh DOOR.SYS, so what a test reads there afterwards comes from
    // the latest caller on that board.
    Write(B(board).door / "DOOR.SYS", JoinCrLfLines(TestCallerDoorSys(caller)));
    DoorProcessOptions options;
    options.binary = HOURHOARD_BINARY;
    options.args = {"bank.cfg", "/FD"};
    options.workDir = B(board).door.string();
    DoorProcess door(options);
    std::string firstScreen;
    bool ok = door.ReadUntil("\x1b[6n", kPatienceMs);
    door.received.clear();
    // Answers the door's cursor position request with row 1, column 1, as an ANSI terminal would.
    door.Send("\x1b[1;1R");
    ok = ok && Answer(door, "to Continue", "\r") &&
              Answer(door, "to Continue", "\r") && Answer(door, "Current Loan:", "5") &&
              CallerSees(door, "Enter your first digit.", kPatienceMs);
    // Holds what came after the key 5, up to the first question. The text stays in received, where
    // the first Answer of the loop finds its "first digit." again.
    firstScreen = PlainText(door.received);
    for (int attempt = 0; ok && attempt < (right ? 1 : 3); ++attempt) {
      for (int k = 0; ok && k < 3; ++k)
        ok = Answer(door, k == 0 ? "first digit." : k == 1 ? "second digit." : "third digit.",
                    std::string(1, digits[static_cast<size_t>(k)]));
      ok = ok && Answer(door, "to Continue", "\r");
    }
    ok = ok && Answer(door, "Current Loan:", "Q");
    EXPECT_TRUE(ok) << PlainText(door.received);
    EXPECT_EQ(door.WaitExit(kPatienceMs), 0);
    return firstScreen;
  }

  // Three digits that are all wrong.
  static std::string Wrong(const int (&combination)[3]) {
    std::string digits;
    // Each digit moves up by one and 9 wraps to 0, so 4, 0, 9 gives "510": no position matches and
    // each stays one character.
    for (int digit : combination) digits += static_cast<char>('0' + (digit + 1) % 10);
    return digits;
  }

  fs::path root;
  // The hub must stay first: SetUp and WriteMailerConfig take it as boards[0].
  std::vector<Board> boards;
  pid_t hubMailer = -1;
};

TEST_F(League, TriesAnywhereGrowOneJackpotAWinClosesTheRoundAndAMemberThatWasDownCatchesUp) {
  ASSERT_TRUE(Listening(B("hub").port));
  std::string printed;
  ASSERT_EQ(Admin("hub", "hub", &printed), 0) << printed;  // the hub's first round, held for every member
  for (const char* member : {"a", "b"}) {
    Poll(member);
    ASSERT_EQ(Admin(member, "receive", &printed), 0) << printed;
  }
  LeagueHubBook hub = HubBook();
  ASSERT_EQ(hub.round.round, 1u);
  const std::string wrong = Wrong(hub.round.combination);
  std::string right;
  for (int digit : hub.round.combination) right += static_cast<char>('0' + digit);

  // The screen is read before the guesses, so Alice sees the opening 5. Her three wrong guesses
  // add 5 as one visit, Arthur sees 10, and his visit makes 15.
  EXPECT_NE(PlaySafe("a", "Alice Abel", wrong, false).find("The safe now has  5 minutes in it."), std::string::npos);
  EXPECT_NE(PlaySafe("a", "Arthur Ames", wrong, false).find("The safe now has  10 minutes in it."), std::string::npos);
  // Board b has no tries to send but takes part, so that Betty finds the 15 gathered on a.
  Exchange({"a", "b"});
  EXPECT_EQ(HubBook().round.jackpot, 15);
  EXPECT_NE(PlaySafe("b", "Betty Byrd", right, true).find("The safe now has  15 minutes in it."), std::string::npos);
  std::optional<std::vector<std::string>> doorSys = ReadDosTextLines((B("b").door / "DOOR.SYS").string());
  ASSERT_TRUE(doorSys);
  EXPECT_GE(std::stoi((*doorSys)[18]), 45 + 15 - 1);  // paid at once, on her own board

  // Carries Betty's win to the hub and the new round to a, where Anna then sees the winner's name
  // and a jackpot back at 5.
  Exchange({"b", "a"});
  hub = HubBook();
  EXPECT_EQ(hub.round.round, 2u);
  EXPECT_EQ(hub.round.jackpot, 5);
  std::string screen = PlaySafe("a", "Anna Ash", Wrong(hub.round.combination), false);
  EXPECT_NE(screen.find("Betty Byrd"), std::string::npos);
  EXPECT_NE(screen.find("The safe now has  5 minutes in it."), std::string::npos);

  // Board C was down for all of it: its first call gets the round as it stands now.
  Poll("c");
  ASSERT_EQ(Admin("c", "receive", &printed), 0) << printed;
  ASSERT_EQ(Admin("c", "status", &printed), 0);
  EXPECT_NE(printed.find("round        2"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Betty Byrd of 1:100/3"), std::string::npos) << printed;
}

TEST_F(League, ForgedFilesAreRefusedAndKeptAsideAndNothingAppliesTwice) {
  std::string printed;
  ASSERT_EQ(Admin("hub", "hub", &printed), 0) << printed;
  Poll("a");
  // Every state the hub sends A is kept, to be applied again.
  std::vector<std::pair<std::string, std::string>> seen;
  // Copied before "receive" runs, so the same bytes can go back under the same names.
  for (const auto& entry : fs::directory_iterator(B("a").mail / "in")) seen.emplace_back(entry.path().filename(), Read(entry.path()));
  ASSERT_EQ(Admin("a", "receive", &printed), 0) << printed;
  std::string bookAfter = Read(B("a").door / "league.dat");
  for (const auto& [name, bytes] : seen) Write(B("a").mail / "in" / name, bytes);
  EXPECT_EQ(Admin("a", "receive", &printed), 0) << printed;
  EXPECT_EQ(Read(B("a").door / "league.dat"), bookAfter);

  LeagueHubBook before = HubBook();
  LeagueMessage events{.league = kLeague, .from = {1, 100, 2, 0}, .to = {1, 100, 1, 0}};
  // Board a has sent nothing in this test, so its sequence 1 is still new to the hub when the good
  // file arrives at the end.
  events.events = {{.sequence = 1, .round = 1, .date = "01-02-2027"}};
  std::string good = EncodeLeagueMessage(events, kKey);
  LeagueMessage stranger = events;
  // Node 99 is not among the hub's members; the signature is right, so the address alone must
  // cause the refusal.
  stranger.from = {1, 100, 99, 0};
  std::string resigned = good.substr(0, good.rfind("hmac\t"));
  // The 10 is the length of "failed", two tabs and two digits. The line gains one field, and
  // signing the text again leaves that field as the reason to refuse.
  resigned.replace(resigned.find("failed\t1\t1"), 10, "failed\t1\t1\t../../../etc/passwd");
  std::string withPath = resigned + "hmac\t" + LeagueSignature(resigned, kKey) + "\n";
  LeagueMessage impossible = events;
  impossible.events[0].round = 7;  // a round the hub never started
  const std::map<std::string, std::string> forged = {
      {"bad-key.hhl", EncodeLeagueMessage(events, "not the league's key at all, no")},
      {"stranger.hhl", EncodeLeagueMessage(stranger, kKey)},
      {"path.hhl", withPath},
      {"impossible.hhl", EncodeLeagueMessage(impossible, kKey)},
  };
  for (const auto& [name, bytes] : forged) Write(B("hub").mail / "in" / name, bytes);
  EXPECT_EQ(Admin("hub", "hub", &printed), 1);
  for (const auto& [name, bytes] : forged) {
    EXPECT_NE(printed.find("refused " + (B("hub").mail / "in" / name).string()), std::string::npos) << name << printed;
    EXPECT_EQ(Read(B("hub").door / "league/refused" / name), bytes) << name;
    // The refused files must leave the inbound, as the later hub runs are expected to return 0.
    EXPECT_FALSE(fs::exists(B("hub").mail / "in" / name)) << name;
  }
  EXPECT_FALSE(fs::exists("/etc/passwd.hhl"));
  LeagueHubBook after = HubBook();
  EXPECT_EQ(after.round.jackpot, before.round.jackpot);
  EXPECT_EQ(after.applied, before.applied);
  EXPECT_NE(Read(B("hub").door / "bank.log").find("league-refused"), std::string::npos);

  // The right file, twice: counted once.
  Write(B("hub").mail / "in" / "once.hhl", good);
  EXPECT_EQ(Admin("hub", "hub", &printed), 0) << printed;
  // Same bytes under another name: the repeat must be known by its content, and it is not a
  // refusal, so the code stays 0.
  Write(B("hub").mail / "in" / "twice.hhl", good);
  EXPECT_EQ(Admin("hub", "hub", &printed), 0) << printed;
  // One failed visit adds 5, so a jackpot of 5 becomes 10; counting the file twice would give 15.
  EXPECT_EQ(HubBook().round.jackpot, before.round.jackpot + 5);
}

}  // namespace
