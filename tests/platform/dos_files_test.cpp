#include "platform/dos_files.h"
#include "support/scratch_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeScratchDirectory("dosfiles");
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t Entries() { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

  fs::path dir;
};

TEST_F(DosFilesTest, TheFileInAnotherLetterCaseIsReplacedWithItsMode) {
  fs::create_directory(dir / "node1");
  Write(dir / "node1" / "door.sys", "old");
  chmod((dir / "node1" / "door.sys").c_str(), 0600);
  ASSERT_TRUE(WriteDosFileAtomically((dir / "NODE1" / "DOOR.SYS").string(), "new\r\n"));
  EXPECT_EQ(Read(dir / "node1" / "door.sys"), "new\r\n");
  EXPECT_EQ(fs::status(dir / "node1" / "door.sys").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir / "node1"), fs::directory_iterator())), 1u);
}

TEST_F(DosFilesTest, ALinkedFileStaysLinkedAndItsTargetIsReplaced) {
  fs::create_directory(dir / "bbs");
  Write(dir / "bbs" / "DOOR.SYS", "old");
  fs::create_symlink(dir / "bbs" / "DOOR.SYS", dir / "DOOR.SYS");
  ASSERT_TRUE(WriteDosFileAtomically((dir / "DOOR.SYS").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "DOOR.SYS"));
  EXPECT_EQ(Read(dir / "bbs" / "DOOR.SYS"), "new");
  EXPECT_EQ(Entries(), 2u);  // no temporary file left beside either
}

// The door may write the drop file but not add a file beside it: a name with
// no room for the temporary name's affixes stands for that here, since the
// suite may run as root, whom directory permissions do not stop.
TEST_F(DosFilesTest, AFileThatCannotGetATemporarySiblingIsRewrittenInPlace) {
  std::string name(255 - 3, 'D');
  name += ".SY";
  Write(dir / name, "an old and longer text");
  ASSERT_TRUE(WriteDosFileAtomically((dir / name).string(), "new"));
  EXPECT_EQ(Read(dir / name), "new");
  EXPECT_EQ(Entries(), 1u);
  std::string missing = name;
  missing.back() = 'Q';  // a file that is not there is still never created half written
  EXPECT_FALSE(WriteDosFileAtomically((dir / missing).string(), "x"));
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
