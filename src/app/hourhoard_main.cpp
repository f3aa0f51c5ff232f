// hourhoard CONFIG [LOCAL] [/FD] [/n], hourhoard --check [--as USER] CONFIG [/FD|LOCAL]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/real_platform.h"
#include "door/door_context.h"
#include "setup/set_up_check.h"
#include "terminal/screen_model.h"

namespace {

constexpr const char* kUsageLine = "Usage: hourhoard CONFIG [LOCAL] [/FD] [/n]   (hourhoard --help tells more)\n";

constexpr const char* kHelpText =
    "Usage: hourhoard CONFIG [LOCAL] [/FD] [/n | /%IRQ%]\n"
    "       hourhoard --check [--as USER] CONFIG [/FD | LOCAL]\n"
    "       hourhoard --help | -h | --version\n"
    "\n"
    "Hourhoard! is a BBS door: a bank of online minutes for one caller at a time.\n"
    "\n"
    "  CONFIG   the configuration file; line 1 names the BBS's drop file\n"
    "  LOCAL    run on this terminal alone, without drop file or caller line\n"
    "  /FD      the caller's line is standard input and output (a stdio door)\n"
    "  /n       the IRQ of the serial port (kept for old command lines)\n"
    "  --check  read the set-up as a call would (from the door's directory),\n"
    "           write nothing, print one line per item; exit 0 when all is well\n"
    "  --as USER  judge the files as USER may use them (default: the user running\n"
    "           the check, or for root the owner of the door's directory)\n"
    "\n"
    "Without /FD the door opens the port the drop file names: the device or\n"
    "descriptor in HOURHOARD_COM<n> (a path, fd:N or telnet:N), else /dev/ttyS<n-1>.\n"
    "HOURHOARD_SCREEN_DUMP names a file that receives the sysop's screen at the end.\n"
    "Errors the door cannot recover from are appended to LINTEL.ERR in the\n"
    "current directory. See hourhoard(1).\n";

// HOURHOARD_SCREEN_DUMP names a file that receives the sysop's screen as it
// stood when the door ended, one row a line: a headless node's only record
// of what the sysop would have seen.
void DumpScreen(const ScreenState& local) {
  const char* path = std::getenv("HOURHOARD_SCREEN_DUMP");
  if (path == nullptr || *path == '\0') return;
  if (FILE* file = std::fopen(path, "wb")) {
    // Every byte of every row: a cell may hold character 0.
    std::string text = ScreenText(local.screen);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

// Only these exact first words are options; a first word that starts with
// a dash is a mistyped one (no BBS writes such a configuration path); any
// other command line is the door's own, as a BBS has always written it.
bool AnswersOption(const char* word) {
  if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
    std::fputs(kHelpText, stdout);
    return true;
  }
  if (std::strcmp(word, "--version") == 0) {
    std::printf("hourhoard %s\n%s\n", HOURHOARD_VERSION, HOURHOARD_LICENSE_LINE);
    return true;
  }
  return false;
}

bool IsOptionWord(const char* word) { return word[0] == '-'; }

// hourhoard --check [--as USER] CONFIG [/FD|LOCAL]: from the door's
// directory, as the BBS would start it there.
int CheckSetUpCommand(int argc, char** argv) {
  int first = 2;
  std::string asUser;
  if (argc > first && std::strcmp(argv[first], "--as") == 0) {
    if (argc <= first + 1 || argv[first + 1][0] == '\0') {
      std::fprintf(stderr, "hourhoard: --as needs the user the door runs as: hourhoard --check --as USER CONFIG\n");
      return 2;
    }
    asUser = argv[first + 1];
    first += 2;
  }
  if (argc <= first) {
    std::fprintf(stderr, "hourhoard: --check needs the configuration file: hourhoard --check [--as USER] CONFIG "
                         "[/FD | LOCAL]\n");
    return 2;
  }
  std::string arguments;
  for (int i = first; i < argc; ++i) arguments += (i > first ? " " : "") + std::string(argv[i]);
  std::vector<SetUpItem> items = CheckSetUp(ProcessEnvironment(), arguments, isatty(STDIN_FILENO) == 1, asUser);
  std::fputs(SetUpReport(items).c_str(), stdout);
  bool allWell = true;
  for (const SetUpItem& item : items) allWell = allWell && item.ok;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
  return allWell ? 0 : 1;
}

// Said before anything else is touched: no screen, no LINTEL.ERR.
int UnknownOption(const char* word) {
  std::fprintf(stderr, "hourhoard: unknown option: %s\n%s", word, kUsageLine);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && AnswersOption(argv[1])) return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) return CheckSetUpCommand(argc, argv);
  if (argc >= 2 && IsOptionWord(argv[1])) return UnknownOption(argv[1]);
  DoorContext door;
  PrepareRealPlatform(door, argc, argv);
  int exitCode = RunDoor(door);
  DumpScreen(door);
  // A sysop who typed the bare name learns how it is used; a BBS's log is
  // not cluttered with it.
  if (argc < 2 && StandardErrorReachesSysop(door)) std::fputs(kUsageLine, stderr);
  return exitCode;
}
