// The manual pages and the README keep up with the programs: what a sysop
// looks up there is what the code does.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, not an error, so a missing page shows only
// through the text the caller then fails to find. Binary mode keeps the line ends as they are
// stored.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tests read the source tree, not an installed copy, so the build has to define this macro;
// the paths below are built on it.
const fs::path kSource = HOURHOARD_SOURCE_DIR;

// No std::regex: GCC 12 warns inside it under the sanitizers.
bool IsNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  // Only text closed by a newline counts as a line: "a\nb" gives just "a", and two newlines in a
  // row give an empty string. A caller that cuts a piece out of a file must keep the newline of
  // its last row.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::string AllManualPages() {
  std::string pages;
  // Section 1 only: a variable described in a section 5 page alone does not count as documented.
  for (const auto& entry : fs::directory_iterator(kSource / "docs/man"))
    if (entry.path().extension() == ".1") pages += ReadText(entry.path());
  return pages;
}

// Every HOURHOARD_* variable the code reads, every location code of the
// README's table and every sysop key is in the manual pages, and every
// location code of door/error_log.h is in the README's table.
TEST(Documentation, TheManualPagesNameEveryVariableLocationCodeAndSysopKey) {
  std::string pages = AllManualPages();
  // Location codes and keys have to be in this one page, while a variable may be in any page of
  // section 1.
  std::string door = ReadText(kSource / "docs/man/hourhoard.1");
  std::set<std::string> variables;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    if (!entry.is_regular_file()) continue;
    std::string text = ReadText(entry.path());
    // The opening quote is part of the search, so a string literal that begins with the prefix
    // counts and a bare macro of the same prefix does not.
    for (size_t at = 0; (at = text.find("\"HOURHOARD_", at)) != std::string::npos;) {
      // Stepping past the quote puts the start on the H and keeps the next search from finding the
      // same place again.
      size_t end = ++at;
      while (end < text.size() && IsNameCharacter(text[end])) ++end;
      variables.insert(text.substr(at, end - at));
    }
  }
  // Without a lower bound, a scan that found nothing would leave the loop below empty and the test
  // green.
  EXPECT_GE(variables.size(), 6u);
  // Names that share the 13 characters "HOURHOARD_COM" are looked up by that stem, so
  // HOURHOARD_COM2 is satisfied by an entry for HOURHOARD_COM.
  for (const std::string& name : variables)
    EXPECT_NE(pages.find(name.substr(0, 13) == "HOURHOARD_COM" ? "HOURHOARD_COM" : name), std::string::npos) << name;

  std::string readme = ReadText(kSource / "README.md");
  size_t table = readme.find("The number after `in Line` tells where the door was:");
  ASSERT_NE(table, std::string::npos);
  // Cuts from the sentence to the next second-level heading. With no heading after it the count is
  // larger than what is left, and substr stops at the end of the file.
  readme = readme.substr(table, readme.find("\n## ", table) - table);
  int rows = 0;
  for (const std::string& line : Lines(readme)) {
    // Only rows whose first cell begins with a digit hold codes; this passes over the table's
    // heading and its rule.
    if (!line.starts_with("| ") || line.size() < 3 || line[2] < '0' || line[2] > '9') continue;
    std::string codes = line.substr(2, line.find(" |", 2) - 2);  // "510 / 511 / 512"
    // The whole cell must stand as one bold line. The newlines on both sides make the match exact:
    // ".B 510" alone does not satisfy a row for "510 / 511".
    EXPECT_NE(door.find("\n.B " + codes + "\n"), std::string::npos) << "location " << codes;
    ++rows;
  }
  EXPECT_GE(rows, 30);

  // Every code of the door's one table of locations has its row.
  std::set<std::string> documented;
  for (const std::string& line : Lines(readme)) {
    if (!line.starts_with("| ") || line.size() < 3 || line[2] < '0' || line[2] > '9') continue;
    std::string codes = line.substr(2, line.find(" |", 2) - 2);
    // Splits a cell into single codes: in "510 / 511" the separator is found at 3, "510" is
    // stored, the search goes on at 6, and "511" runs to the end of the cell.
    for (size_t at = 0; at < codes.size();) {
      size_t end = codes.find(" / ", at);
      documented.insert(codes.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? codes.size() : end + 3;
    }
  }
  std::string locations = ReadText(kSource / "src/door/error_log.h");
  size_t begin = locations.find("enum ErrorLocation");
  ASSERT_NE(begin, std::string::npos);
  // Ends at the enum's closing brace, so that other assignments in the header are not taken for
  // codes.
  locations = locations.substr(begin, locations.find("};", begin) - begin);
  int codes = 0;
  // A code is seen only where its number is written out after " = ". From " = 510," the digits up
  // to the comma are kept as text and compared as text with the README's.
  for (size_t at = 0; (at = locations.find(" = ", at)) != std::string::npos; ++codes) {
    at += 3;
    std::string code = locations.substr(at, locations.find_first_not_of("0123456789", at) - at);
    EXPECT_TRUE(documented.count(code)) << "location " << code << " is in no row of the README's table";
  }
  EXPECT_GE(codes, 60);
  // The doubled backslash is one in the page, where roff writes a literal hyphen as "\-".
  for (const char* key : {"Up / Down arrow", "Home", "F3", "F4", "F5", "F7", "F8", "F9", "F10", "Alt\\-N / Alt\\-X"})
    EXPECT_NE(door.find("\n.B " + std::string(key) + "\n"), std::string::npos) << key;
  // Each page's SEE ALSO names the other three.
  const std::string programs[] = {"hourhoard", "hourhoard-monitor", "hourhoard-admin", "hourhoard-web"};
  for (const std::string& program : {programs[0], programs[1], programs[2]}) {
    std::string page = ReadText(kSource / "docs/man" / (program + ".1"));
    // Starts at the heading, so a program named earlier in the page does not count as a reference.
    std::string seeAlso = page.substr(page.find(".SH SEE ALSO"));
    // A copy, because the escape below changes it; the comparison with the page's own program has
    // to come before that, while both are still plain names.
    for (std::string other : programs) {
      if (other == program) continue;
      if (size_t dash = other.find('-'); dash != std::string::npos) other.replace(dash, 1, "\\-");
      EXPECT_NE(seeAlso.find(".BR " + other + " (1)"), std::string::npos) << program << " lacks " << other;
    }
  }
}

// One header, one footer, one date: the pages are configured at build time.
TEST(Documentation, EveryManualPageHasTheSameHeaderAndNamesNoFixedPrefix) {
  // The pages are read as templates, so the placeholders between the @ signs are expected
  // unfilled.
  const std::string header = " \"@HOURHOARD_MAN_DATE@\" \"Hourhoard! @PROJECT_VERSION@\" \"Hourhoard! Manual\"";
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(kSource / "docs/man")) {
    // Each entry in the folder needs an extension: substr(1) on an empty one throws.
    std::string section = entry.path().extension().string().substr(1);
    if (section != "1" && section != "5") continue;
    ++pages;
    std::string page = ReadText(entry.path());
    std::string first = page.substr(0, page.find('\n'));
    std::string name = entry.path().stem().string();
    // Makes "hourhoard-dropfiles" into the title "HOURHOARD-DROPFILES". The inner cast is needed
    // because toupper is undefined for negative char values.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(first, ".TH " + name + " " + section + header) << entry.path();
    EXPECT_EQ(page.find("/usr/share/hourhoard"), std::string::npos) << entry.path();
  }
  // An exact count: adding or removing a page means changing this number too.
  EXPECT_EQ(pages, 5);
  // The build installs every section the pages are in.
  std::string build = ReadText(kSource / "CMakeLists.txt");
  EXPECT_NE(build.find("docs/man/*.1 docs/man/*.5"), std::string::npos);
}

// Every drop file of the README's table has its line layout in
// hourhoard-dropfiles(5), and the README and hourhoard(1) point there.
TEST(Documentation, TheDropFilePageHoldsEveryDropFileTheDoorKnows) {
  std::string page = ReadText(kSource / "docs/man/hourhoard-dropfiles.5");
  std::string readme = ReadText(kSource / "README.md");
  size_t table = readme.find("| Drop file | Notes |");
  ASSERT_NE(table, std::string::npos);
  int formats = 0;
  // The table ends at the first blank line. The + 1 keeps the newline of the last row, without
  // which Lines would drop that row.
  for (const std::string& line : Lines(readme.substr(table, readme.find("\n\n", table) + 1 - table))) {
    if (!line.starts_with("| `")) continue;
    // The name sits between the backticks and starts at column 3, after the bar, the space and the
    // first backtick.
    std::string name = line.substr(3, line.find('`', 3) - 3);
    EXPECT_NE(page.find("\n.SH " + name + "\n"), std::string::npos) << name;
    ++formats;
  }
  // Exact, so a row lost from the README fails here even though the loop would no longer look for
  // it.
  EXPECT_EQ(formats, 10);
  EXPECT_NE(page.find("demo/make\\-door\\-sys.sh"), std::string::npos);
  EXPECT_NE(readme.find("man 5 hourhoard-dropfiles"), std::string::npos);
  EXPECT_NE(ReadText(kSource / "docs/man/hourhoard.1").find(".BR hourhoard\\-dropfiles (5)"), std::string::npos);
}

// The licence is the same everywhere it is named, and the changelog's top
// entry is the version and date the build gives.
TEST(Documentation, TheLicenceAndTheChangelogMatchTheBuild) {
  std::string licence = ReadText(kSource / "LICENSE");
  // With position 0, rfind can match only at the very start, so this asks whether the file begins
  // with the text.
  EXPECT_EQ(licence.rfind("MIT License\n", 0), 0u);
  std::string grant = "Permission is hereby granted, free of charge, to any person obtaining a copy";
  EXPECT_NE(licence.find(grant), std::string::npos);
  std::string copyright = ReadText(kSource / "docs/debian/copyright");
  EXPECT_NE(copyright.find("License: Expat\n " + grant), std::string::npos);
  EXPECT_EQ(copyright.find("no further rights"), std::string::npos);
  EXPECT_NE(std::string(HOURHOARD_LICENSE_LINE).find("MIT License"), std::string::npos);
  std::string readme = ReadText(kSource / "README.md");
  // One of these phrases spans a line break, so rewrapping that paragraph of the README fails the
  // test.
  for (const char* part : {"## Licence", "under the MIT License", "## Reporting problems", "xargs rm",
                           "install_manifest.txt", "about 20\nminutes on a machine of 2 cores"})
    EXPECT_NE(readme.find(part), std::string::npos) << part;
  std::string build = ReadText(kSource / "CMakeLists.txt");
  EXPECT_NE(build.find("install(FILES README.md LICENSE"), std::string::npos);
  EXPECT_NE(build.find("CHANGELOG.md"), std::string::npos);

  std::string changelog = ReadText(kSource / "CHANGELOG.md");
  EXPECT_EQ(changelog.rfind("# Changelog\n", 0), 0u);
  size_t release = build.find("set(HOURHOARD_RELEASE_DATE ");
  ASSERT_NE(release, std::string::npos);
  release += std::string("set(HOURHOARD_RELEASE_DATE ").size();
  // Takes what stands between the variable's name and the closing bracket, character for
  // character; the changelog must write the date the same way.
  std::string date = build.substr(release, build.find(')', release) - release);
  // The leading newline ties the match to the start of a line, so top is the index of that newline
  // and the heading itself begins at top + 1.
  size_t top = changelog.find("\n## [");
  ASSERT_NE(top, std::string::npos);
  // What is still to be released comes first, as Keep a Changelog has it.
  if (changelog.compare(top, 17, "\n## [Unreleased]\n") == 0) top = changelog.find("\n## [", top + 1);
  ASSERT_NE(top, std::string::npos);
  EXPECT_EQ(changelog.substr(top + 1, changelog.find('\n', top + 1) - top - 1),
            std::string("## [") + HOURHOARD_VERSION + "] - " + date);
  for (const std::string& line : Lines(changelog)) {
    // The package's changelog indents each line by two more columns, and
    // Debian's holds them to 80.
    EXPECT_LE(line.size(), 78u) << line;
    if (!line.starts_with("### ")) continue;
    // The whole line is compared, so a trailing space or another category name fails.
    EXPECT_TRUE(line == "### Added" || line == "### Changed" || line == "### Deprecated" || line == "### Removed" ||
                line == "### Fixed" || line == "### Security")
        << line;
  }
}

// The README's recipes as a new sysop follows them.
TEST(Documentation, TheReadmeRecipesAreWhole) {
  std::string readme = ReadText(kSource / "README.md");
  size_t installing = readme.find("## Installing");
  ASSERT_NE(installing, std::string::npos);
  // The inner search finds the opening fence and the outer one, three characters on, the closing
  // fence: the recipe runs from the heading through its first code block.
  std::string recipe = readme.substr(installing, readme.find("```", readme.find("```", installing) + 3) - installing);
  EXPECT_NE(recipe.find("-G Ninja"), std::string::npos) << recipe;
  EXPECT_NE(recipe.find("-DBUILD_TESTING=OFF"), std::string::npos) << recipe;

  size_t bbs = readme.find("## Running under a BBS");
  size_t watching = readme.find("## Watching and steering nodes");
  // npos is the largest value, so a missing BBS heading fails here before it is used as an offset.
  ASSERT_LT(bbs, watching);
  std::string running = readme.substr(bbs, watching - bbs);
  std::set<std::string> paths;
  for (size_t at = 0; (at = running.find("/bin/hourhoard", at)) != std::string::npos; at += 14) {
    size_t end = at + 14;
    // Passes over longer names: "/usr/local/bin/hourhoard-admin" goes on with a hyphen after the
    // 14 characters searched for.
    if (end < running.size() && running[end] != ' ' && running[end] != '`' && running[end] != '"') continue;
    size_t start = at;
    while (start > 0 && running[start - 1] != ' ' && running[start - 1] != '`' && running[start - 1] != '"' &&
           running[start - 1] != '\n')
      --start;
    paths.insert(running.substr(start, end - start));
  }
  // The set folds repeats together, so this holds only if at least one path was found and all
  // those collected are the same.
  EXPECT_EQ(paths, std::set<std::string>{"/usr/local/bin/hourhoard"}) << "one install path throughout";

  size_t enigma = running.find("### Under ENiGMA");
  std::string recipeEnigma = running.substr(enigma, running.find("### Under Synchronet") - enigma);
  for (const char* part : {"config/menus/<board>-doors.hjson", "doorsMainMenu", "submit: [", "@menu:doorHourhoard",
                           "/usr/local/share/hourhoard/", "Restart ENiGMA"})
    EXPECT_NE(running.find(part), std::string::npos) << part;
  // Looked for in the ENiGMA part alone, so the same line under another BBS does not satisfy it.
  EXPECT_NE(recipeEnigma.find("cwd: /bbs/doors/hourhoard"), std::string::npos);
}

}  // namespace
