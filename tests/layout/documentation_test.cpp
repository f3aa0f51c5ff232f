// The manual pages and the README keep up with the programs: what a sysop
// looks up there is what the code does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kSource = HOURHOARD_SOURCE_DIR;

std::string AllManualPages() {
  std::string pages;
  for (const auto& entry : fs::directory_iterator(kSource / "docs/man"))
    if (entry.path().extension() == ".1") pages += ReadText(entry.path());
  return pages;
}

// Every HOURHOARD_* variable the code reads, every location code of the
// README's table and every sysop key is in the manual pages.
TEST(Documentation, TheManualPagesNameEveryVariableLocationCodeAndSysopKey) {
  std::string pages = AllManualPages();
  std::string door = ReadText(kSource / "docs/man/hourhoard.1");
  std::set<std::string> variables;
  std::regex variable("\"(HOURHOARD_[A-Z0-9_]+)");
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    if (!entry.is_regular_file()) continue;
    std::string text = ReadText(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), variable), end; it != end; ++it) variables.insert((*it)[1]);
  }
  EXPECT_GE(variables.size(), 6u);
  for (const std::string& name : variables)
    EXPECT_NE(pages.find(name.substr(0, 13) == "HOURHOARD_COM" ? "HOURHOARD_COM" : name), std::string::npos) << name;

  std::string readme = ReadText(kSource / "README.md");
  size_t table = readme.find("The number after `in Line` tells where the door was:");
  ASSERT_NE(table, std::string::npos);
  readme = readme.substr(table, readme.find("\n## ", table) - table);
  std::regex locationRow("\n\\| ([0-9]+(?: / [0-9]+)*) \\| ");
  int rows = 0;
  for (std::sregex_iterator it(readme.begin(), readme.end(), locationRow), end; it != end; ++it, ++rows)
    EXPECT_NE(door.find("\n.B " + (*it)[1].str() + "\n"), std::string::npos) << "location " << (*it)[1];
  EXPECT_GE(rows, 30);
  for (const char* key : {"Up / Down arrow", "Home", "F3", "F4", "F5", "F7", "F8", "F9", "F10", "Alt\\-N / Alt\\-X"})
    EXPECT_NE(door.find("\n.B " + std::string(key) + "\n"), std::string::npos) << key;
  // Each page's SEE ALSO names the other three.
  const std::string programs[] = {"hourhoard", "hourhoard-monitor", "hourhoard-admin", "hourhoard-web"};
  for (const std::string& program : {programs[0], programs[1], programs[2]}) {
    std::string page = ReadText(kSource / "docs/man" / (program + ".1"));
    std::string seeAlso = page.substr(page.find(".SH SEE ALSO"));
    for (std::string other : programs) {
      if (other == program) continue;
      if (size_t dash = other.find('-'); dash != std::string::npos) other.replace(dash, 1, "\\-");
      EXPECT_NE(seeAlso.find(".BR " + other + " (1)"), std::string::npos) << program << " lacks " << other;
    }
  }
}

// One header, one footer, one date: the pages are configured at build time.
TEST(Documentation, EveryManualPageHasTheSameHeaderAndNamesNoFixedPrefix) {
  std::regex header("^\\.TH [A-Z-]+ 1 \"@HOURHOARD_MAN_DATE@\" \"Hourhoard! @PROJECT_VERSION@\" \"Hourhoard! Manual\"\n");
  for (const auto& entry : fs::directory_iterator(kSource / "docs/man")) {
    if (entry.path().extension() != ".1") continue;
    std::string page = ReadText(entry.path());
    EXPECT_TRUE(std::regex_search(page, header, std::regex_constants::match_continuous)) << entry.path();
    EXPECT_EQ(page.find("/usr/share/hourhoard"), std::string::npos) << entry.path();
  }
}

// The README's recipes as a new sysop follows them.
TEST(Documentation, TheReadmeRecipesAreWhole) {
  std::string readme = ReadText(kSource / "README.md");
  size_t installing = readme.find("## Installing");
  ASSERT_NE(installing, std::string::npos);
  std::string recipe = readme.substr(installing, readme.find("```", readme.find("```", installing) + 3) - installing);
  EXPECT_NE(recipe.find("-G Ninja"), std::string::npos) << recipe;
  EXPECT_NE(recipe.find("-DBUILD_TESTING=OFF"), std::string::npos) << recipe;

  size_t bbs = readme.find("## Running under a BBS");
  size_t watching = readme.find("## Watching and steering nodes");
  ASSERT_LT(bbs, watching);
  std::string running = readme.substr(bbs, watching - bbs);
  std::regex program("[A-Za-z0-9_./-]*/bin/hourhoard(?=[ `\"])");
  std::set<std::string> paths;
  for (std::sregex_iterator it(running.begin(), running.end(), program), end; it != end; ++it) paths.insert(it->str());
  EXPECT_EQ(paths, std::set<std::string>{"/usr/local/bin/hourhoard"}) << "one install path throughout";

  size_t enigma = running.find("### Under ENiGMA");
  std::string recipeEnigma = running.substr(enigma, running.find("### Under Synchronet") - enigma);
  for (const char* part : {"config/menus/<board>-doors.hjson", "doorsMainMenu", "submit: [", "@menu:doorHourhoard",
                           "/usr/local/share/hourhoard/", "Restart ENiGMA"})
    EXPECT_NE(running.find(part), std::string::npos) << part;
  EXPECT_NE(recipeEnigma.find("cwd: /bbs/doors/hourhoard"), std::string::npos);
}

}  // namespace
