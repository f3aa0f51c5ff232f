// check finds each kind of damage, changes nothing, and its repaired
// copies pass check.
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "admin_fixture.h"
#include "platform/dos_files.h"

namespace {

namespace fs = std::filesystem;

// Feeds check damaged, torn and forged bank files and holds it to one contract: damage is reported
// with exit code 1, the originals keep their bytes, and --repair writes its result to copies
// beside them. Tests then rename a copy over its original and run check again, which must find
// nothing. The journal, where a test writes one, is what lets a repair bring back lost accounts.
// Records are 88 bytes for an account and 106 for the safe, and the offsets and sizes below follow
// from that.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// Neither value is a balance. NaN compares false with any number, so a test for below 0 or above
// 32767 alone would let it through.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The damaged files are built around these two sound values, so a finding comes from the damage
// added and not from the base.
const std::string kGoodSafe = StoredSafe(4, 0, 7, "NOBODY", "00-00-0000", 5);
const std::string kGood = StoredAccount("John Doe", 0, 10, "01-02-2026", "");

// One damaged pair of files with the messages check must print for it; what names the case in a
// failure.
struct DamageCase {
  const char* what;
  std::string userDat;
  std::string safeDat;  // "" for no safe.dat
  // Fragments looked for anywhere in the output, so further findings do not fail the case.
  std::vector<std::string> findings;
};

// Each case damages one of the two files and keeps the other sound. The balance cases cover both
// ends of the range, infinity and NaN, a fraction (12.5), and 1e-40, which is so small that
// rounding it would pass it off as 0. Account arguments run loan first: Ann with -3 and 40000 has
// loan -3 and savings 40000.
std::vector<DamageCase> DamageCases() {
  return {
      {"a torn last record", kGood + std::string(40, 'x'), kGoodSafe,
       {"user.dat: 40 bytes after record 1 are not a whole 88-byte record"}},
      {"control bytes in a name", kGood + StoredAccount("Bad\x07Name", 0, 0, "", ""), kGoodSafe,
       {"user.dat record 2: the name holds control bytes: Bad\\x07Name"}},
      {"a zeroed record", kGood + std::string(88, '\0'), kGoodSafe,
       {"user.dat record 2: the name holds control bytes: \\x00\\x00"}},
      {"balances out of range", kGood + StoredAccount("Ann", -3, 40000, "", "") + StoredAccount("Bo", kNan, kInfinity, "", ""),
       kGoodSafe,
       {"user.dat record 2: savings is 40000, not a whole number of minutes from 0 to 32767",
        "user.dat record 2: loan is -3, not a whole number of minutes from 0 to 32767",
        "user.dat record 3: savings is inf, not a whole number of minutes from 0 to 32767",
        "user.dat record 3: loan is nan, not a whole number of minutes from 0 to 32767"}},
      {"balances no door writes", kGood + StoredAccount("Cy", 0, 12.5f, "", "") + StoredAccount("Di", 1e-40f, 0, "", ""),
       kGoodSafe,
       {"user.dat record 2: savings is 12.5, not a whole number of minutes from 0 to 32767",
        "user.dat record 3: loan is 1e-40, not a whole number of minutes from 0 to 32767"}},
      {"a duplicate name", kGood + StoredAccount("Ann", 0, 0, "", "") + kGood, kGoodSafe,
       {"user.dat record 3: the name John Doe is record 1's too (the door only ever finds record 1)"}},
      {"a short safe", kGood, kGoodSafe.substr(0, 50),
       {"safe.dat: 50 bytes are less than one 106-byte record (the door starts a new safe)"}},
      {"bad digits and jackpot", kGood, StoredSafe(4, 2.5f, 12, "NOBODY", "00-00-0000", kNan),
       {"safe.dat record 1: the second digit is not a whole number from 0 to 9",
        "safe.dat record 1: the third digit is not a whole number from 0 to 9",
        "safe.dat record 1: the jackpot is nan, not a number of minutes from 0 to 32767"}},
      {"control bytes in the winner and date", kGood, StoredSafe(1, 2, 3, "Eve\x1b[2J", std::string(10, '\0'), 5),
       {"safe.dat record 1: the winner's name holds control bytes: Eve\\x1b[2J",
        "safe.dat record 1: the winning date holds control bytes: \\x00"}},
  };
}

// Adds no setup, so each test starts without bank files and writes just what it needs.
class BankCheck : public AdminTest {};

TEST_F(BankCheck, CleanFilesAndMissingOnesPass) {
  // Missing files are a bank nobody has used yet, not damage, hence exit code 0.
  EXPECT_EQ(Admin({"check"}), 0);
  EXPECT_EQ(out, "user.dat: missing (no accounts yet), 0 findings\nsafe.dat: missing (no safe yet), 0 findings\n");
  Write("user.dat", kGood + StoredAccount("john doe", 0, 0, "", ""));  // letter case makes a different caller
  // Bytes after the safe's 106-byte record are accepted, while in user.dat bytes after the last
  // whole record are a finding.
  Write("safe.dat", kGoodSafe + "later bytes are allowed");
  // With no findings, --repair exits with 0 and writes no copy.
  EXPECT_EQ(Admin({"check", "--repair"}), 0);
  EXPECT_EQ(out, "user.dat: 2 records, 0 findings\nsafe.dat: 0 findings\nnothing to repair\n");
  EXPECT_FALSE(fs::exists(PathOf("user.dat.repaired")));
}

TEST_F(BankCheck, FindsEachKindOfDamageAndItsRepairPassesCheck) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.what);
    // A copy left by an earlier case would break the expectation that plain check writes none, or
    // be renamed over this case's file.
    fs::remove(PathOf("user.dat.repaired"));
    fs::remove(PathOf("safe.dat.repaired"));
    Write("user.dat", c.userDat);
    Write("safe.dat", c.safeDat);
    EXPECT_EQ(Admin({"check"}), 1);
    for (const std::string& finding : c.findings) EXPECT_NE(out.find(finding), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(PathOf("user.dat.repaired")));

    // The exit code is still 1, because the files in place remain damaged until someone puts the
    // copies there.
    EXPECT_EQ(Admin({"check", "--repair"}), 1);
    // Never in place.
    EXPECT_EQ(Read("user.dat"), c.userDat);
    EXPECT_EQ(Read("safe.dat"), c.safeDat);
    EXPECT_NE(out.find("wrote "), std::string::npos) << out;
    // A case damages one file, so either copy may be missing. Renaming puts the repaired bytes
    // where the next check reads them.
    if (fs::exists(PathOf("user.dat.repaired"))) fs::rename(PathOf("user.dat.repaired"), PathOf("user.dat"));
    if (fs::exists(PathOf("safe.dat.repaired"))) fs::rename(PathOf("safe.dat.repaired"), PathOf("safe.dat"));
    EXPECT_EQ(Admin({"check"}), 0) << out;
    // The good account is kept as it was.
    EXPECT_EQ(Read("user.dat").substr(0, 88), kGood);
  }
}

TEST_F(BankCheck, RepairSaysWhatItChanged) {
  // Record 2 has a control byte in its name as well as bad balances, record 3 repeats record 1,
  // and two stray bytes follow. Record 2 keeps an empty place so that record 3 does not change its
  // number.
  Write("user.dat", kGood + StoredAccount("Bo\x01", kNan, 40000, "", "") + kGood + "xy");
  ASSERT_EQ(Admin({"check", "--repair"}), 1);
  EXPECT_NE(out.find("wrote " + PathOf("user.dat") + ".repaired:\n"
                     "  record 2: quarantined (the name holds control bytes), its place kept empty\n"
                     "  record 3: name John Doe -> DUPLICATE #3 OF #1 John Doe\n"
                     "  quarantined 2 bytes of an incomplete record the journal does not know\n"
                     "  the quarantined bytes are in " + PathOf("user.dat") + ".quarantine, with their offsets\n"),
            std::string::npos)
      << out;
  // Record 2 starts at offset 1 * 88. The 64 characters are 52 of text and 12 hex digits: 42 6f 01
  // is the name, and each 20 is a space of its padding.
  EXPECT_EQ(Read("user.dat.quarantine").substr(0, 64),
            "offset 88 (record 2): the name holds control bytes: 426f01202020");
}

// Garbage appended to user.dat is no account: repaired, it gives nobody a
// minute, and the sound records keep their places.
TEST_F(BankCheck, RepairQuarantinesWhatCannotBeAnAccountAndMintsNothing) {
  uint32_t seed = 176;
  std::string garbage(176, '\0');
  // A fixed seed gives the same bytes on every run. They are taken from bit 16 up because the low
  // bits of such a generator repeat after a few steps; the unsigned multiplication wraps by
  // definition.
  for (char& c : garbage) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  const std::string second = StoredAccount("Ann", 2, 3, "01-02-2026", "");
  // 176 bytes are exactly two records, so the garbage reads as whole records 4 and 5 and not as a
  // torn tail.
  Write("user.dat", kGood + StoredAccount("Bad", 0, 3.8e21f, "", "") + second + garbage);
  Write("safe.dat", kGoodSafe);
  ASSERT_EQ(Admin({"check", "--repair"}), 1);
  std::string repaired = Read("user.dat.repaired");
  // Bad records at the end are dropped, while record 2 in the middle becomes a placeholder with
  // zero balances, so Ann stays record 3.
  ASSERT_EQ(repaired.size(), 3 * 88u) << out;
  EXPECT_EQ(repaired.substr(0, 88), kGood);
  EXPECT_EQ(repaired.substr(88, 88), StoredAccount("QUARANTINED RECORD 2", 0, 0, "", ""));
  EXPECT_EQ(repaired.substr(176), second);
  fs::rename(PathOf("user.dat.repaired"), PathOf("user.dat"));
  EXPECT_EQ(Admin({"check"}), 0) << out;
  // The three are record 2 and the two garbage records. A quarantine file is mentioned but is no
  // finding, so the exit code is 0.
  EXPECT_NE(out.find("user.dat.quarantine: 3 records or pieces taken out of user.dat"), std::string::npos) << out;
}

// A user.dat cut short in its last record: the journal says whose it was,
// and the repair gives him back his account.
TEST_F(BankCheck, ATornTailIsNamedFromTheJournalAndRebuiltFromIt) {
  const std::string last = StoredAccount("Jane Roe", 4, 30, "12-20-2026", "12-21-2026");
  // The name (60), loan (4), savings (4) and opening date (10) take 78 bytes, so 81 keep all of
  // these and three bytes of the last date.
  Write("user.dat", kGood + last.substr(0, 81));
  JournalEntry entry;
  entry.time = "2026-12-21T10:00:00+00:00";
  entry.node = "1";
  entry.name = "Jane Roe";
  entry.event = "admin-set";
  entry.savings = 30;
  entry.loan = 4;
  entry.record = 2;
  Write("bank.log", JournalHeader() + EncodeJournalLine(entry));
  EXPECT_EQ(Admin({"check"}), 1);
  EXPECT_NE(out.find("user.dat: 81 bytes after record 1 are not a whole 88-byte record: Jane Roe; most likely record 2 "
                     "(Jane Roe, savings 30, loan 4 in the journal, line 2)"),
            std::string::npos)
      << out;
  EXPECT_EQ(Admin({"check", "--repair"}), 1);
  // Its last visit to the safe was in the torn bytes: unknown now.
  EXPECT_EQ(Read("user.dat.repaired"), kGood + StoredAccount("Jane Roe", 4, 30, "12-20-2026", "")) << out;
}

// After a rotation the journal lines of the torn account are in the
// renamed piece: given with -J, the repair rebuilds it from them; without,
// the record is quarantined as nothing tells whose it was.
TEST_F(BankCheck, ATornTailIsRebuiltFromTheRotatedPieceGivenWithJ) {
  const std::string last = StoredAccount("Jane Roe", 4, 30, "12-20-2026", "12-21-2026");
  Write("user.dat", kGood + last.substr(0, 81));
  JournalEntry entry;
  entry.time = "2026-12-21T10:00:00+00:00";
  entry.node = "1";
  entry.name = "Jane Roe";
  entry.event = "admin-set";
  entry.savings = 30;
  entry.loan = 4;
  entry.record = 2;
  Write("bank.log.1", JournalHeader() + EncodeJournalLine(entry));
  // The current journal speaks of record 1 alone, so nothing in it can explain the torn record 2.
  entry.name = "Someone Else";
  entry.record = 1;
  entry.savings = 5;
  entry.loan = 0;
  Write("bank.log", JournalHeader() + EncodeJournalLine(entry));
  EXPECT_EQ(Admin({"check", "--repair"}), 1);
  // Without the older piece the torn bytes are left out of the copy, which ends after John Doe.
  EXPECT_EQ(Read("user.dat.repaired"), kGood) << out;
  // The older piece supplies the account, while the opening date still comes from the torn bytes.
  EXPECT_EQ(Admin({"check", "--repair", "-J", "bank.log.1"}), 1);
  EXPECT_EQ(Read("user.dat.repaired"), kGood + StoredAccount("Jane Roe", 4, 30, "12-20-2026", "")) << out;
  // A journal that was asked for but cannot be read stops the command with 2; going on without it
  // would quarantine an account that could be rebuilt.
  EXPECT_EQ(Admin({"check", "-J", "bank.log.0"}), 2);
  EXPECT_NE(err.find("bank.log.0: No such file or directory"), std::string::npos) << err;
}

// Builds an admin-set journal line whose balances are those after the change. Savings come before
// loan here, the reverse of StoredAccount: SetLine("Ann", 2, 0, 6) matches StoredAccount("Ann", 6,
// 0, ...).
JournalEntry SetLine(const std::string& name, int record, float savings, float loan) {
  JournalEntry entry;
  entry.time = "2026-12-21T10:00:00+00:00";
  entry.node = "1";
  entry.name = name;
  entry.event = "admin-set";
  entry.savings = savings;
  entry.loan = loan;
  entry.record = record;
  return entry;
}

// What the journal knows is not forgotten by a repair: a quarantined record
// and whole records cut off the end come back with their balances.
TEST_F(BankCheck, RepairRebuildsQuarantinedAndLostRecordsTheJournalKnows) {
  // The file ends at record 2, and savings of 1e30 spoil that one. The journal below knows records
  // 2, 3 and 4, so one account is to be replaced and two are to be added.
  Write("user.dat", kGood + StoredAccount("Ann", 6, 1e30f, "12-01-2026", ""));
  Write("bank.log", JournalHeader() + EncodeJournalLine(SetLine("Ann", 2, 0, 6)) +
                        EncodeJournalLine(SetLine("Cy", 3, 7, 0)) + EncodeJournalLine(SetLine("Di", 4, 1, 2)));
  EXPECT_EQ(Admin({"check"}), 1);
  EXPECT_NE(out.find("user.dat: record 3 is missing: the file ends at record 2, but the journal knows Cy, savings 7, "
                     "loan 0 (line 3)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("user.dat: record 4 is missing"), std::string::npos) << out;
  EXPECT_EQ(Admin({"check", "--repair"}), 1);
  EXPECT_NE(out.find("record 2: quarantined (savings is 1e+30, not a whole number of minutes from 0 to 32767), rebuilt "
                     "from the journal: Ann, savings 0, loan 6 (journal line 2)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("record 3: missing at the end, rebuilt from the journal: Cy, savings 7, loan 0"), std::string::npos)
      << out;
  // The rebuilt records take the date of their journal line, 12-21-2026, as the opening date.
  // Ann's own 12-01-2026 is gone, as her record was quarantined whole.
  EXPECT_EQ(Read("user.dat.repaired"), kGood + StoredAccount("Ann", 6, 0, "12-21-2026", "") +
                                           StoredAccount("Cy", 0, 7, "12-21-2026", "") +
                                           StoredAccount("Di", 2, 1, "12-21-2026", ""));
  fs::rename(PathOf("user.dat.repaired"), PathOf("user.dat"));
  EXPECT_EQ(Admin({"check"}), 0) << out;
  // The rebuilt copy must agree with the journal as well as pass check, since both describe the
  // same balances.
  EXPECT_EQ(Admin({"replay", "bank.log"}), 0) << out;
}

// A forged hand-over line naming the bank's own files, or a relative path,
// moves nothing and removes nothing, from whichever directory the tool runs.
TEST_F(BankCheck, RepairActsOnNoForgedHandOverLine) {
  Write("user.dat", kGood);
  fs::create_directories(dir / "node1");
  Write("node1/DOOR.SYS", "drop file");
  std::string forged;
  // The names cover an absolute path, two relative ones that exist under the bank directory, and a
  // line with no temp field.
  for (const std::string& temp : {PathOf("user.dat"), std::string("bank.log"), std::string("node1/DOOR.SYS"), std::string("")}) {
    JournalEntry entry = SetLine("John Doe", 1, 32767, 0);
    entry.event = "hand-over";
    // 10 + 32757 = 32767, so the sums in the line add up and stay in range; it has to be refused
    // on other grounds.
    entry.amount = 32757;
    // The text built so far grows with each line, so its size gives each line an id of its own.
    entry.detail = "id=6.6." + std::to_string(forged.size()) + " change=deposit savings-before=10 loan-before=0" +
                   (temp.empty() ? "" : " temp=" + temp);
    forged += EncodeJournalLine(entry);
  }
  const std::string journal = JournalHeader() + forged;
  Write("bank.log", journal);
  fs::path here = fs::current_path();
  // The working directory belongs to the whole process. It is put back right after the command,
  // and the check in between is an EXPECT so that a failure does not skip that.
  fs::current_path(dir / "node1");
  EXPECT_EQ(Admin({"check", "--repair"}), 1);
  fs::current_path(here);
  EXPECT_EQ(Read("user.dat"), kGood);
  EXPECT_EQ(Read("node1/DOOR.SYS"), "drop file");
  EXPECT_EQ(Read("bank.log"), journal);
  EXPECT_NE(out.find("forged or damaged line"), std::string::npos) << out;
}

// The tool run by root for a door that runs as another user: the door's
// user (the journal's owner) owns the temporaries it may act on, not root.
TEST_F(BankCheck, RepairTrustsOnlyFilesOfTheDoorsUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kDoorUser = 4242;
  Write("user.dat", StoredAccount("John Doe", 0, 20, "", ""));
  fs::create_directories(dir / "node1");
  const std::string staged = "as staged\r\n";
  Write("node1/DOOR.SYS", "as the BBS wrote it\r\n");
  Write("node1/.DOOR.SYS.door01", staged);
  Write("node1/.DOOR.SYS.root01", staged);
  // Of two temporaries with the same content, one goes to the door's user and the other stays with
  // root, so ownership is what sets them apart.
  ASSERT_EQ(chown(PathOf("node1/.DOOR.SYS.door01").c_str(), kDoorUser, kDoorUser), 0);
  std::string lines = JournalHeader();
  for (const char* temp : {"node1/.DOOR.SYS.door01", "node1/.DOOR.SYS.root01"}) {
    JournalEntry entry = SetLine("John Doe", 1, 30, 0);
    entry.event = "hand-over";
    entry.amount = 10;
    // Character 16 is the first letter after ".DOOR.SYS.", d or r, which gives the ids 5.5.d and
    // 5.5.r.
    std::string id = std::string("5.5.") + temp[16];
    entry.detail = "id=" + id + " change=deposit savings-before=20 loan-before=0 time-adjust-before=0 drop=" +
                   PathOf("node1/DOOR.SYS") + " staged=" + ContentDigest(staged) + " temp=" + PathOf(temp) +
                   " end=" + id;
    lines += EncodeJournalLine(entry);
  }
  Write("bank.log", lines);
  // The journal's owner tells the tool who the door's user is, so this must come before the
  // repair.
  ASSERT_EQ(chown(PathOf("bank.log").c_str(), kDoorUser, kDoorUser), 0);
  EXPECT_EQ(Admin({"check", "--repair"}), 1);
  // DOOR.SYS still holds the BBS's text and not the staged one, so the deposit never took effect:
  // its temporary goes and savings stay at 20.
  EXPECT_NE(out.find("line 2: deposit 10 of John Doe (record 1, node 1): undone, the BBS never read it"), std::string::npos)
      << out;
  EXPECT_NE(out.find("line 3: deposit 10 of John Doe (record 1, node 1): forged or damaged line"), std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(dir / "node1/.DOOR.SYS.door01"));
  EXPECT_TRUE(fs::exists(dir / "node1/.DOOR.SYS.root01"));
  EXPECT_EQ(Read("user.dat"), StoredAccount("John Doe", 0, 20, "", ""));
}

// Files of any length and content: check reports, never crashes, and
// leaves them as they were.
TEST_F(BankCheck, AnyBytesAtAllAreReportedAndLeftAlone) {
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 200; ++round) {
    // Up to 599 bytes give anything from an empty file to six whole records with a torn tail. The
    // safe's 0 to 219 bytes fall on both sides of its 106.
    std::string userDat(next() % 600, '\0');
    for (char& c : userDat) c = static_cast<char>(next() >> 16);
    std::string safeDat(next() % 220, '\0');
    for (char& c : safeDat) c = static_cast<char>(next() >> 16);
    Write("user.dat", userDat);
    Write("safe.dat", safeDat);
    int code = Admin({"check"});
    // Any content is something to report on, so 2, which means the command could not run, is a
    // failure here.
    EXPECT_TRUE(code == 0 || code == 1) << err;
    ASSERT_EQ(Read("user.dat"), userDat);
    ASSERT_EQ(Read("safe.dat"), safeDat);
    // Names from the files are printed, so control bytes in them must come out escaped or they
    // would act on the terminal. The cast keeps bytes from 0x80 up from counting as negative, and
    // so below 0x20, where char is signed.
    for (char c : out) ASSERT_FALSE(c != '\n' && static_cast<unsigned char>(c) < 0x20) << out;
  }
}

}  // namespace
