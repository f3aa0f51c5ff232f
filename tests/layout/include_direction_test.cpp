// Layers point one way: every include of a project file under src/, in
// either form, names a file of its own layer or of one below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// Lowest first; a file's layer is the folder it sits in. A folder that is
// not listed here is reported, so a new one gets its place.
const std::vector<std::string>& Layers() {
  static const std::vector<std::string> layers = {
      "platform",   // the machine: clock, signals, files, system log, shell
      "terminal",   // the PC text screen and its presenters
      "line",       // the caller's line (its charset speaks CP437)
      "monitor",    // the node's monitor socket and the monitor's client
      "door",       // the shared record, the one end signal, the small services
      "console",    // coloured output, caller input, status line, sysop keys
      "screens",    // ANSI files, the carrier-lost and error screens
      "dropfiles",  // one reader and writer per BBS format
      "call",       // start-up and end of a call
      "books",      // the bank's files: accounts, safe, locks, journal, hand-over
      "league",     // a safe shared by several BBSes: its books and its mail
      "bank",       // the bank's game: menu, transactions, safe game, screens
      "setup",      // hourhoard --check: the door's set-up read as a call would
      "admin",      // the sysop's tool over the bank's files
      "web",        // the sysop's web console over the monitor and the books
      "app",        // the programs' mains and the real machine's wiring
  };
  return layers;
}

// Index into Layers(), -1 for a path of no layer.
int LayerOf(const std::string& path) {
  size_t slash = path.find('/');
  if (slash == std::string::npos) return -1;
  std::string folder = path.substr(0, slash);
  for (size_t i = 0; i < Layers().size(); ++i)
    if (Layers()[i] == folder) return static_cast<int>(i);
  return -1;
}

std::string LayerName(int layer) { return layer < 0 ? "no layer" : Layers()[static_cast<size_t>(layer)]; }

// The name in an `#include "..."` line, or in an `#include <...>` line when
// it starts with a folder of src/ (a project file included in the other
// form, which the compiler finds all the same); "" for any other line.
std::string ProjectInclude(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return "";
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return "";
  char close = line[at] == '"' ? '"' : '>';
  size_t end = line.find(close, at + 1);
  if (end == std::string::npos) return "";
  std::string name = line.substr(at + 1, end - at - 1);
  if (close == '>' && LayerOf(name) < 0) return "";  // a system or library header
  return name;
}

// One line per include from a lower layer to a higher one, or of a file
// that has no layer: "platform/x.cpp:3: platform includes door/y.h (door)".
std::vector<std::string> ForbiddenIncludes(const fs::path& sourceRoot) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceRoot)) {
    std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::string file = entry.path().lexically_relative(sourceRoot).generic_string();
    int layer = LayerOf(file);
    if (layer < 0) found.push_back(file + ": in no layer");
    std::ifstream in(entry.path());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::string name = ProjectInclude(line);
      if (name.empty()) continue;
      int included = LayerOf(name);
      if (layer >= 0 && included <= layer && included >= 0) continue;
      found.push_back(file + ":" + std::to_string(number) + ": " + LayerName(layer) + " includes " + name + " (" +
                      LayerName(included) + ")");
    }
  }
  return found;
}

TEST(IncludeDirection, EveryIncludeUnderSrcPointsDownOrSideways) {
  for (const std::string& crossing : ForbiddenIncludes(fs::path(HOURHOARD_SOURCE_DIR) / "src"))
    ADD_FAILURE() << crossing;
}

class IncludeCheckerTest : public ::testing::Test {
 protected:
  IncludeCheckerTest() : root_(MakeScratchDirectory("hourhoard-layers")) {}
  ~IncludeCheckerTest() override { fs::remove_all(root_); }

  // A tree of this one file; what the checker says of it.
  std::vector<std::string> CheckOneFile(const std::string& path, const std::string& text) {
    fs::remove_all(root_);
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
    return ForbiddenIncludes(root_);
  }

  fs::path root_;
};

TEST_F(IncludeCheckerTest, ReportsAnIncludeThatClimbsAndOnlyThat) {
  struct Case {
    const char* path;
    const char* text;
    bool reported;
  } cases[] = {
      {"platform/fake.cpp", "#include \"platform/clock.h\"\n#include <vector>\n", false},
      {"platform/fake.cpp", "#include \"platform/clock.h\"\n#include \"door/door_context.h\"\n", true},
      {"platform/fake.cpp", "  #  include \"bank/start_bank.h\"  // indented\n", true},
      {"platform/fake.cpp", "// #include \"bank/start_bank.h\" in a comment\n", false},
      {"door/door_context.h", "#include \"console/serial_port.h\"\n", true},  // the record sits below the console
      {"console/fake.cpp", "#include \"door/door_context.h\"\n#include \"console/prompts.h\"\n", false},
      {"console/fake.cpp", "#include \"call/door_end.h\"\n", true},
      {"screens/ansi_file.cpp", "#include \"console/serial_port.h\"\n", false},
      {"dropfiles/fake.cpp", "#include \"call/door_start.h\"\n", true},
      {"call/door_end.cpp", "#include \"dropfiles/drop_file_dispatch.h\"\n", false},
      {"bank/fake.cpp", "#include \"app/real_platform.h\"\n", true},
      {"app/fake_main.cpp", "#include \"bank/start_bank.h\"\n#include \"platform/clock.h\"\n", false},
      {"terminal/fake.cpp", "#include \"line/caller_line.h\"\n", true},
      {"line/caller_charset.cpp", "#include \"terminal/cp437.h\"\n", false},
      {"elsewhere/fake.cpp", "", true},                           // a folder of no layer
      {"bank/fake.cpp", "#include \"elsewhere/fake.h\"\n", true},  // an include of no layer
      {"terminal/fake.cpp", "#include <bank/start_bank.h>\n", true},  // the other form climbs as well
      {"terminal/fake.cpp", "#include <sys/stat.h>\n#include <terminal/cp437.h>\n", false},
      {"books/fake.cpp", "#include \"bank/bank_state.h\"\n", true},  // the books know nothing of the game
      {"setup/fake.cpp", "#include \"bank/start_bank.h\"\n#include \"books/journal.h\"\n", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found = CheckOneFile(c.path, c.text);
    EXPECT_EQ(!found.empty(), c.reported) << c.path << ":\n" << c.text;
    if (found.empty()) continue;
    EXPECT_EQ(found.size(), 1u) << found.back();
    EXPECT_EQ(found[0].rfind(c.path, 0), 0u) << found[0];
  }
}

TEST_F(IncludeCheckerTest, NamesTheLineAndBothLayers) {
  std::vector<std::string> found = CheckOneFile("platform/real_clock.cpp", "#include <poll.h>\n\n#include \"door/door_exit.h\"\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], "platform/real_clock.cpp:3: platform includes door/door_exit.h (door)");
}

}  // namespace
