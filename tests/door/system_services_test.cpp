/*
 * Checks the door's basic services: reading numbers from text and writing them back, finding
 * files, and waiting. The number tests are tables of text and value, mostly edge cases such as
 * halves, overflow and broken exponents. The wait test runs on the harness's clock, so it can
 * compare elapsed milliseconds and count the waits.
 */
#include "door/system_services.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "door/door_context.h"
#include "support/door_harness.h"

// Leading blanks are skipped, but one after the sign ends the number, so "- 5" is 0. An exponent
// without digits is dropped, so "1E" is 1.
TEST(NumberValue, TakesTheLongestLeadingNumber) {
  struct Case { const char* text; double value; } cases[] = {
      {"12abc", 12}, {"abc", 0}, {"  7", 7}, {"", 0}, {"-5", -5}, {"+3", 3}, {"2.5x", 2.5},
      {".5", 0.5}, {"1E3", 1000}, {"1E", 1}, {"1e-2", 0.01}, {"- 5", 0}, {"7 8", 7}, {"-", 0}, {"1.5.5", 1.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumberValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberValue, RoundsHalvesToEvenAndTellsWhatDoesNotFit) {
  EXPECT_EQ(NumberValue16("2.5"), 2);
  EXPECT_EQ(NumberValue16("3.5"), 4);
  EXPECT_EQ(NumberValue16("59.5"), 60);
  EXPECT_EQ(NumberValue16("60.5"), 60);
  EXPECT_EQ(NumberValue16("-2.5"), -2);
  bool fits = true;
  EXPECT_EQ(NumberValue16("32768", &fits), 32767);
  // A value out of range is clamped to the nearest limit and reported through the flag. The next
  // call must set the same flag back to true.
  EXPECT_FALSE(fits);
  EXPECT_EQ(NumberValue16("-32768", &fits), -32768);
  EXPECT_TRUE(fits);
  EXPECT_EQ(NumberValue32("4294967295", &fits), 2147483647);
  EXPECT_FALSE(fits);
  // Too large even for a double, yet it must clamp like any other overflow.
  EXPECT_EQ(NumberValue32("1E400", &fits), 2147483647);
  EXPECT_FALSE(fits);
  EXPECT_EQ(RoundToInt16(std::nan(""), &fits), 0);
  EXPECT_FALSE(fits);
}

TEST(NumberText, LeadsWithABlankUnlessNegative) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(5), " 5");
  EXPECT_EQ(NumberText(-5), "-5");
  EXPECT_EQ(WithoutLeadingBlank(NumberText(25)), "25");
}

TEST(SingleText, ShowsSevenSignificantDigits) {
  // 9999999 has seven digits and stays plain; 10000000 has eight and turns to exponent form.
  struct Case { float value; const char* text; } cases[] = {
      {0, " 0"}, {5, " 5"}, {-5, "-5"}, {0.5f, " .5"}, {-0.5f, "-.5"}, {25, " 25"}, {1234567, " 1234567"},
      {9999999, " 9999999"}, {10000000, " 1E+07"}, {15000000, " 1.5E+07"}, {2.25f, " 2.25"},
      {123456789.0f, " 1.234568E+08"}, {0.001f, " .001"},
  };
  for (const Case& c : cases) EXPECT_EQ(SingleText(c.value), c.text) << c.value;
}

TEST(FileExists, FindsFilesByLongPathsInAnyCaseAndStopsAtNul) {
  char pattern[] = "/tmp/hourhoard-fe-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // A 90-letter directory name makes the path long.
  std::string dir = std::string(pattern) + "/" + std::string(90, 'd');
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string file = dir + "/Door.Sys";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(dir + "/DOOR.SYS"));
  // The explicit length of 5 keeps the NUL, which would otherwise end the literal.
  EXPECT_TRUE(FileExists(std::string(file) + std::string("\0junk", 5)));
  EXPECT_FALSE(FileExists(dir));  // a directory is not a file
  EXPECT_FALSE(FileExists(""));
  // Innermost first, as rmdir only removes empty directories.
  unlink(file.c_str());
  rmdir(dir.c_str());
  rmdir(pattern);
}

// A socket's or pty's hang-up wakes the wait, so it sleeps to its deadline;
// a modem's carrier drop wakes nothing, so there it ends at the next second
// mark for the door to look at the carrier.
TEST(WaitForDoorEvent, SleepsToTheDeadlineUnlessOnlyALookNoticesAHangUp) {
  for (bool hangUpWakes : {true, false}) {
    SCOPED_TRACE(hangUpWakes ? "socket" : "modem");
    DoorHarness h;
    h.PrepareRemoteCaller();
    h.Line().hangUpWakesWait = hangUpWakes;
    h.Advance(250);  // a quarter into a second
    int64_t start = h.Clock().MonotonicMs();
    WaitForDoorEvent(h.door, start + 60'000);
    // From 250 ms into a second, the next mark is 750 ms away.
    EXPECT_EQ(h.Clock().MonotonicMs() - start, hangUpWakes ? 60'000 : 750);
    h.Clock().ResetWaitCount();
    start = h.Clock().MonotonicMs();
    DelaySeconds(h.door, 3);  // 54 ticks
    if (hangUpWakes) EXPECT_EQ(h.Clock().WaitCount(), 1);
    else EXPECT_GE(h.Clock().WaitCount(), 3) << "the delay looks at the carrier once a second";
    // At about 54.9 ms a tick, 54 ticks last some 2966 ms, inside the accepted 2910 to 2970.
    EXPECT_NEAR(h.Clock().MonotonicMs() - start, 2940, 30);
  }
}
