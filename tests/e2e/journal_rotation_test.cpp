// The README's logrotate snippet for bank.log, tried with the real
// logrotate on a journal the real programs write: after the rotation the
// next change starts a new journal with its header, nothing is lost, and
// the pieces replay as one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_directory.h"
#include "support/shell_command.h"

namespace {

namespace fs = std::filesystem;

int Status(const std::string& command) {
  int code = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
}

// The code block of README.md that starts with `start`.
std::string ReadmeBlock(const std::string& start) {
  std::string readme = ReadWholeFile(fs::path(HOURHOARD_SOURCE_DIR) / "README.md");
  size_t at = readme.find("```\n" + start);
  if (at == std::string::npos) return "";
  at += 4;
  return readme.substr(at, readme.find("```", at) - at);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(JournalRotation, TheReadmeSnippetRotatesBankLogWithoutLosingALine) {
  std::string logrotate = fs::exists("/usr/sbin/logrotate") ? "/usr/sbin/logrotate" : "logrotate";
  if (Status("command -v " + logrotate) != 0) GTEST_SKIP() << "logrotate is not installed (scripts/install-deps.sh)";
  std::string snippet = ReadmeBlock("/path/to/door/bank.log {");
  ASSERT_FALSE(snippet.empty()) << "README.md has no logrotate snippet for bank.log";
  ASSERT_EQ(snippet.find("copytruncate"), std::string::npos);
  fs::path dir = MakeScratchDirectory("hourhoard-rotation");
  snippet.replace(snippet.find("/path/to/door"), 13, dir.string());
  std::ofstream(dir / "rotate.conf") << snippet;

  std::string admin = ShellQuoted(HOURHOARD_ADMIN_BINARY) + " -C " + ShellQuoted(dir.string());
  ASSERT_EQ(Status(admin + " safe --jackpot 25"), 0);
  ASSERT_EQ(Status(logrotate + " -f -s " + ShellQuoted((dir / "state").string()) + " " +
                   ShellQuoted((dir / "rotate.conf").string())),
            0);
  EXPECT_FALSE(fs::exists(dir / "bank.log"));  // nocreate: the next change starts it
  ASSERT_EQ(Status(admin + " safe --jackpot 30"), 0);

  std::string older = ReadWholeFile(dir / "bank.log.1");
  std::string newer = ReadWholeFile(dir / "bank.log");
  EXPECT_EQ(older.rfind("#hourhoard-journal 1", 0), 0u) << older;
  EXPECT_EQ(newer.rfind("#hourhoard-journal 1", 0), 0u) << newer;
  EXPECT_EQ(Count(older, "admin-jackpot"), 1u) << older;
  EXPECT_EQ(Count(newer, "admin-jackpot"), 1u) << newer;
  EXPECT_NE(newer.find("jackpot=30"), std::string::npos) << newer;
  // The pieces, oldest first, replay as one journal.
  std::ofstream(dir / "all.log", std::ios::binary) << older << newer;
  EXPECT_EQ(Status(admin + " replay " + ShellQuoted((dir / "all.log").string())), 0);
  fs::remove_all(dir);
}

}  // namespace
