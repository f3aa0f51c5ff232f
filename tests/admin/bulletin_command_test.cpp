// The bulletin for the BBS's bulletin menu, as the sysop makes it with the
// admin tool: what it shows in each format, that the screen fits the
// door's 80 x 23 text area, and that a file is replaced whole.
#include <filesystem>

#include "admin_fixture.h"
#include "terminal/screen_model.h"

namespace {

// A bank with three savers, one caller who only has a loan, and a safe that was cracked once. The
// savers are not stored in the order of their savings, so a list in file order would fail.
class Bulletin : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    // The second value is the loan and the third the savings: Ann's 120 come before John Doe's 30
    // and Müller's 2.5. Unless it is replaced, the ESC in Ann's name starts the sequence that
    // clears the screen.
    Write("user.dat", StoredAccount("John Doe", 0, 30, "01-02-2026", "") +
                          StoredAccount("Ann \x1b[2JSmith", 5, 120, "01-02-2026", "") +  // an ESC in a name
                          StoredAccount("No Savings", 40, 0, "01-02-2026", "") +
                          StoredAccount("M\x81ller", 1, 2.5f, "", ""));
    Write("safe.dat", StoredSafe(1, 2, 3, "Ann Smith", "12-20-2026", 25));
  }
  // The ANSI bulletin as a PC screen shows it.
  ScreenModel Shown() {
    // Plays the output of the last Admin() call into a screen model, so call it before another run
    // replaces out.
    ScreenModel screen;
    SetScrollRegion(screen, 1, kScreenRows);
    ConsoleWrite(screen, out);
    return screen;
  }
};

TEST_F(Bulletin, TheAnsiScreenShowsTheTopSaversAndTheSafeWithinTheDoorsTextArea) {
  ASSERT_EQ(Admin({"bulletin"}), 0) << err;
  // rfind with position 0 asks whether the text starts with this. The reset and the clear take 4
  // bytes each, so the search from byte 8 on finds only a second clear, which would have come from
  // Ann's name.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J\x1b[H", 0), 0u);
  EXPECT_EQ(out.find("\x1b[2J", 8), std::string::npos) << "a name's ESC reached the screen";
  ScreenModel screen = Shown();
  EXPECT_NE(RowText(screen, 2).find("Hourhoard!  The bank's bulletin"), std::string::npos) << RowText(screen, 2);
  std::string savers;
  for (int row = 1; row <= kScreenRows; ++row) savers += RowText(screen, row) + "\n";
  // Her ESC is shown as '?', and the rest of the sequence stays as plain text.
  size_t ann = savers.find("     1  Ann ?[2JSmith");
  size_t john = savers.find("     2  John Doe");
  size_t muller = savers.find("     3  M\x81ller");
  EXPECT_NE(ann, std::string::npos) << savers;
  EXPECT_LT(ann, john);
  EXPECT_LT(john, muller);
  EXPECT_EQ(savers.find("No Savings"), std::string::npos) << "who saves nothing is no top saver";
  EXPECT_NE(savers.find("The safe holds 25 minutes."), std::string::npos) << savers;
  EXPECT_NE(savers.find("Last cracked by Ann Smith on 12-20-2026."), std::string::npos) << savers;
  // Nothing below row 23 and nothing in column 80, where terminals wrap.
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(CellAt(screen, row, 80).character, ' ') << row;
  EXPECT_EQ(RowText(screen, 24), std::string(80, ' '));
  EXPECT_EQ(RowText(screen, 25), std::string(80, ' '));
  // The cursor must end inside the text area too, not just the text.
  EXPECT_LE(screen.cursorRow, 23);
}

// --top counts ranks, so with 2 the list stops after John Doe. In JSON the name Müller is UTF-8,
// while the screen keeps the door's single byte 0x81.
TEST_F(Bulletin, PlainTextJsonAndTheTopN) {
  ASSERT_EQ(Admin({"bulletin", "--ascii", "--top", "2"}), 0) << err;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  // The loop variable is unsigned because a signed char is never 0x80 or more, and the check would
  // then pass for any byte.
  for (unsigned char c : out) EXPECT_LT(c, 0x80) << out;
  EXPECT_NE(out.find("     2  John Doe"), std::string::npos) << out;
  EXPECT_EQ(out.find("     3  "), std::string::npos) << out;
  EXPECT_NE(out.find("The safe holds 25 minutes."), std::string::npos) << out;

  ASSERT_EQ(Admin({"bulletin", "--json", "--top", "3"}), 0) << err;
  EXPECT_NE(out.find("{\"rank\": 1, \"name\": \"Ann ?[2JSmith\", \"savings\": 120}"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"rank\": 3, \"name\": \"Müller\", \"savings\": 2.5}"), std::string::npos) << out;
  EXPECT_NE(out.find("\"safe\": {\"jackpot\": 25, \"lastWinner\": \"Ann Smith\", \"lastWinDate\": \"12-20-2026\"}"),
            std::string::npos) << out;
}

// Missing files are no error here: the bulletin shows no savers and the 5 minutes that a new safe
// starts with.
TEST_F(Bulletin, ABankWithoutFilesYetHasABulletinToo) {
  std::filesystem::remove(dir / "user.dat");
  std::filesystem::remove(dir / "safe.dat");
  ASSERT_EQ(Admin({"bulletin", "--ascii"}), 0) << err;
  EXPECT_NE(out.find("Nobody has saved any minutes yet."), std::string::npos) << out;
  EXPECT_NE(out.find("The safe holds 5 minutes."), std::string::npos) << out;
  EXPECT_NE(out.find("Nobody has cracked it yet."), std::string::npos) << out;
}

// With -o nothing is printed. The ending .json gives JSON and .ans the ANSI screen, without a
// format option.
TEST_F(Bulletin, AFileIsReplacedWholeAndItsEndingChoosesTheFormat) {
  Write("bulletin.json", "old");
  ASSERT_EQ(Admin({"bulletin", "-o", PathOf("bulletin.json")}), 0) << err;
  EXPECT_EQ(out, "");
  EXPECT_EQ(Read("bulletin.json").rfind("{\n  \"date\": ", 0), 0u) << Read("bulletin.json");
  ASSERT_EQ(Admin({"bulletin", "-o", PathOf("bull1.ans")}), 0) << err;
  EXPECT_EQ(Read("bull1.ans").rfind("\x1b[0m\x1b[2J", 0), 0u);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
  // The four are user.dat, safe.dat and the two bulletins.
  EXPECT_EQ(files, 4u) << "a temporary file was left behind";
}

// The whole message is compared, not just a part, so a change of wording in the tool must be made
// here too.
TEST_F(Bulletin, WrongArgumentsAndAnUnwritableFileAreErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"bulletin", "--top", "11"}, "hourhoard-admin: bulletin: a screen has room for --top 10 at most\n"},
      {{"bulletin", "--top", "x"}, "hourhoard-admin: bulletin: --top needs a number from 1 to 1000\n"},
      {{"bulletin", "--colour"}, "hourhoard-admin: bulletin: unknown argument: --colour (see bulletin --help)\n"},
      {{"bulletin", "-o", "/nonexistent/dir/bull.ans"},
       "hourhoard-admin: cannot write /nonexistent/dir/bull.ans: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Admin(c.args), 2) << c.args[1];
    EXPECT_EQ(err, c.said) << c.args[1];
  }
  // The limit of 10 belongs to the screen; JSON has no rows to run out of and takes 50.
  EXPECT_EQ(Admin({"bulletin", "--json", "--top", "50"}), 0) << err;
}

}  // namespace
