/*
 * Checks how the web console's command line becomes options, and how its login secret is kept on
 * disk. Parsing gives either options or a problem text; the options then go to separate functions
 * that refuse an address, find the door's user, or word the link and advice shown to the sysop.
 * The secret tests work on real files in a scratch directory, because the rules concern file
 * modes, links and file types. Several tests build on the file left by their previous step, so the
 * order of steps within them matters.
 */
#include "web/web_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch_directory.h"
#include "web/web_secret.h"
#include "web/web_sessions.h"

namespace {

// The run directory comes from --run-dir first, then the environment, then "run" under the door
// directory; rows three and four show each override. A port must be a whole number up to 65535, so
// 65536 and "80x" are refused, as is an address without a port.
TEST(WebOptions, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* environment;
    const char* host;  // nullptr: refused
    int port;
    const char* runDirectory;
    const char* doorDirectory;
  } cases[] = {
      {{}, "", "127.0.0.1", 8023, "./run", "."},
      {{"/bbs/bank"}, "", "127.0.0.1", 8023, "/bbs/bank/run", "/bbs/bank"},
      {{"/bbs/bank"}, "/var/run/hh", "127.0.0.1", 8023, "/var/run/hh", "/bbs/bank"},
      {{"--run-dir", "r", "--listen", "[::1]:9000", "d"}, "/x", "::1", 9000, "r", "d"},
      {{"--listen", "0.0.0.0:80"}, "", "0.0.0.0", 80, "./run", "."},
      {{"--listen", "127.0.0.1"}, "", nullptr, 0, "", ""},
      {{"--listen", "127.0.0.1:65536"}, "", nullptr, 0, "", ""},
      {{"--listen", "127.0.0.1:80x"}, "", nullptr, 0, "", ""},
      {{"--listen"}, "", nullptr, 0, "", ""},
      {{"--shell"}, "", nullptr, 0, "", ""},
      {{"one", "two"}, "", nullptr, 0, "", ""},
  };
  for (const Case& c : cases) {
    // The environment's value is passed in as an argument, so the result doesn't depend on the
    // shell that runs the tests.
    WebOptionsParse parse = ParseWebOptions(c.args, c.environment);
    std::string shown = testing::PrintToString(c.args);
    if (c.host == nullptr) {
      EXPECT_FALSE(parse.options) << shown;
      EXPECT_FALSE(parse.problem.empty()) << shown;
      // A refused command line has no options to compare.
      continue;
    }
    ASSERT_TRUE(parse.options) << shown << ": " << parse.problem;
    EXPECT_EQ(parse.options->listenHost, c.host) << shown;
    EXPECT_EQ(parse.options->listenPort, c.port) << shown;
    EXPECT_EQ(parse.options->runDirectory, c.runDirectory) << shown;
    EXPECT_EQ(parse.options->doorDirectory, c.doorDirectory) << shown;
  }
}

TEST(WebOptions, OnlyLoopbackUnlessTheSysopAcceptsTheRisk) {
  struct Case {
    const char* host;
    bool insecureRemote;
    bool refused;
  } cases[] = {
      {"127.0.0.1", false, false}, {"127.9.9.9", false, false}, {"::1", false, false},
      {"localhost", false, false}, {"0.0.0.0", false, true},   {"192.168.1.5", false, true},
      {"::", false, true},         {"128.0.0.1", false, true}, {"192.168.1.5", true, false},
  };
  for (const Case& c : cases) {
    WebOptions options;
    options.listenHost = c.host;
    options.insecureRemote = c.insecureRemote;
    // An empty text means the address is accepted.
    EXPECT_EQ(!ListenRefusal(options).empty(), c.refused) << c.host;
  }
}

// Run as root the console could open any user's nodes: it takes those of
// the door's user, named or else the owner of the door's directory.
TEST(WebOptions, TheDoorsUserIsNamedOrTheDoorDirectorysOwner) {
  std::string dir = MakeScratchDirectory("hourhoard-web-trust");
  std::string problem;
  WebOptions options;
  options.doorDirectory = dir;
  std::optional<MonitorTrust> trust = ConsoleTrust(options, problem);
  ASSERT_TRUE(trust) << problem;
  // The test has just made the directory, so its owner is the user running the test.
  EXPECT_EQ(trust->doorUser, geteuid());
  // Only root can give a directory to another user. The number needs no account behind it, since
  // the owner is taken as a plain id.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.c_str(), 54321, 54321), 0);
    EXPECT_EQ(ConsoleTrust(options, problem)->doorUser, 54321u);
  }
  // A name that is given wins over the directory's owner.
  options.doorUser = "root";
  EXPECT_EQ(ConsoleTrust(options, problem)->doorUser, 0u);
  options.doorUser = "no-such-user-here";
  EXPECT_FALSE(ConsoleTrust(options, problem));
  EXPECT_EQ(problem, "--door-user: no such user: no-such-user-here");
  // Emptied so that the lookup falls back to the directory, which this time doesn't exist.
  options.doorUser = "";
  options.doorDirectory = dir + "/missing";
  EXPECT_FALSE(ConsoleTrust(options, problem));
  EXPECT_EQ(problem, dir + "/missing: No such file or directory");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(ParseWebOptions({"--door-user", "bbs", "/bbs/bank"}, "").options->doorUser, "bbs");
  EXPECT_FALSE(ParseWebOptions({"--door-user"}, "").options);
}

class WebSecretTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeScratchDirectory("hourhoard-web-secret"); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(WebSecretTest, MadeOnceInAPrivateFileBesideTheRunDirectoryAndReadAfter) {
  // The trailing slash is dropped before the suffix is added; otherwise the secret would land
  // inside the run directory instead of beside it.
  std::string path = SecretPath((dir / "run/").string());
  EXPECT_EQ(path, (dir / "run.web-secret").string());
  SecretLoading made = LoadOrMakeSecret(path);
  ASSERT_EQ(made.problem, "");
  EXPECT_TRUE(made.created);
  // Each byte is written as two hex digits.
  EXPECT_EQ(made.secret.size(), 2 * kSecretBytes);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  SecretLoading again = LoadOrMakeSecret(path);
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.secret, made.secret);
  EXPECT_NE(LoadOrMakeSecret((dir / "other").string()).secret, made.secret);
  // The two files are the secrets just made. The run directory isn't among them: making a secret
  // doesn't create it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << "no temporary file is left";
}

TEST_F(WebSecretTest, AFileOthersMayReadOrThatHoldsNoSecretIsRefused) {
  std::string path = (dir / "run.web-secret").string();
  std::string good = LoadOrMakeSecret(path).secret;
  // Adds read permission for the group alone, which is already enough for a refusal.
  chmod(path.c_str(), 0640);
  SecretLoading loose = LoadOrMakeSecret(path);
  EXPECT_EQ(loose.secret, "");
  EXPECT_NE(loose.problem.find(path + ": group or others may read it"), std::string::npos) << loose.problem;

  std::filesystem::create_symlink(path, dir / "link");
  // Puts the private mode back, so the link itself is the only thing left to object to.
  chmod(path.c_str(), 0600);
  EXPECT_EQ(LoadOrMakeSecret((dir / "link").string()).secret, "") << "a link is never followed";
  // Truncating keeps the file's mode, so this refusal comes from the content.
  std::ofstream(path, std::ios::trunc) << "short\n";
  EXPECT_NE(LoadOrMakeSecret(path).problem.find("does not hold a secret"), std::string::npos);
  EXPECT_TRUE(SameSecret(good, good));
  // Secrets of different lengths compare as unequal, the empty one included.
  EXPECT_FALSE(SameSecret(good, good.substr(1)));
  EXPECT_FALSE(SameSecret(good, ""));

  // A FIFO in its place would never answer a read: refused without waiting.
  std::string fifo = (dir / "fifo.web-secret").string();
  // Created with the private mode, so that its type and not its permissions decides.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  SecretLoading fromFifo = LoadOrMakeSecret(fifo);
  EXPECT_NE(fromFifo.problem.find("not a regular file"), std::string::npos) << fromFifo.problem;
  std::string problem;
  // The sessions file is held to the same rule as the secret.
  LoadSessions(fifo, 0, problem);
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
}

TEST(WebOptions, TheLinkNamesTheAddressListenedOn) {
  struct Case {
    std::vector<std::string> args;
    const char* address;
    bool advice;  // says to use the machine's name or a tunnel
  } cases[] = {
      {{}, "http://127.0.0.1:8023/", false},
      {{"--listen", "[::1]:8024"}, "http://[::1]:8024/", false},
      {{"--listen", "0.0.0.0:8024", "--insecure-remote"}, "http://0.0.0.0:8024/", true},
      {{"--listen", "0.0.0.0:8024", "--host", "bbs.example", "--insecure-remote"}, "http://bbs.example:8024/", false},
      {{"--listen", "192.168.1.5:8024", "--insecure-remote"}, "http://192.168.1.5:8024/", false},
  };
  for (const Case& c : cases) {
    WebOptionsParse parse = ParseWebOptions(c.args, "");
    ASSERT_TRUE(parse.options) << parse.problem;
    EXPECT_EQ(ConsoleAddress(*parse.options), c.address);
    std::string advice = WildcardAdvice(*parse.options);
    EXPECT_EQ(!advice.empty(), c.advice) << advice;
    if (c.advice) {
      // The tunnel command must carry the port chosen on the command line, here 8024, at both
      // ends.
      EXPECT_NE(advice.find("ssh -L 8024:127.0.0.1:8024"), std::string::npos) << advice;
    }
  }
}

}  // namespace
