/*
 * Exercises the serial layer against a scripted line that can refuse to open, drop its carrier or
 * hang up after a set number of bytes. Opening, reading and sending share the door's line and its
 * queue of received bytes. A lost carrier ends the door through an event that has to be armed, so
 * tests that expect an end call the serial functions inside h.Run and look for 0.
 */
#include "console/serial_port.h"

#include <gtest/gtest.h>

#include "door/door_context.h"
#include "door/door_exit.h"
#include "support/door_harness.h"

namespace {

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { h.PrepareRemoteCaller(); }
  DoorHarness h;
};

TEST_F(SerialPortTest, FossilOpenAnswersTheSignatureOnlyForAUsableLine) {
  SerialClose(h.door);
  int16_t status = 0;
  SerialOpen(h.door, 1, status, 0, 0, 0, 3, true);
  EXPECT_EQ(status, kFossilSignature);
  EXPECT_TRUE(h.Line().lastFossil);
  EXPECT_EQ(h.Line().lastPort, 1);

  h.Line().opens = false;
  SerialOpen(h.door, 1, status, 0, 0, 0, 3, true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(h.door.line, nullptr);

  h.Line().opens = true;
  int before = h.Line().openCount;
  // The rate is refused before the line is touched, so the status becomes 0 but the open count
  // stands still.
  SerialOpen(h.door, 1, status, 0, 0, 14400, 3, true);  // a rate no FOSSIL driver takes
  EXPECT_EQ(status, 0);
  EXPECT_EQ(h.Line().openCount, before);

  status = 77;
  // Port 0 returns without writing the status, which is why it is set to 77 first.
  SerialOpen(h.door, 0, status, 0, 0, 0, 3, true);
  EXPECT_EQ(status, 77);
  EXPECT_EQ(h.Line().openCount, before);
}

TEST_F(SerialPortTest, ADirectPortThatDoesNotOpenHasNoCarrier) {
  SerialClose(h.door);
  EXPECT_EQ(SerialCarrierLost(h.door), 0);  // no port open
  SerialSend(h.door, "nobody");             // does nothing
  h.Line().opens = false;
  int16_t irq = 0;
  SerialOpen(h.door, 1, irq, 0, 0, 0, 3, false);
  EXPECT_NE(SerialCarrierLost(h.door), 0);
  // Disarmed, a send that finds no carrier just drops its text and does not end the door.
  ArmCarrierEvent(h.door, false);
  SerialSend(h.door, "hello");
  EXPECT_EQ(h.Sent(), "");
}

TEST_F(SerialPortTest, ReadsBytesInOrderAndNeverBlocks) {
  EXPECT_EQ(SerialCharsWaiting(h.door), 0);
  EXPECT_EQ(SerialReadChar(h.door), 0);
  // The length is given because the text holds a NUL. The answer is 1 while three bytes wait, so
  // it is a flag and not a count. An empty line also reads as 0, so a caller has to ask for
  // waiting characters first to tell a real NUL from nothing.
  h.Line().fromCaller = std::string("a\xff\0", 3);
  EXPECT_EQ(SerialCharsWaiting(h.door), 1);
  EXPECT_EQ(SerialReadChar(h.door), 'a');
  EXPECT_EQ(SerialReadChar(h.door), 255);
  EXPECT_EQ(SerialCharsWaiting(h.door), 1);
  EXPECT_EQ(SerialReadChar(h.door), 0);
  EXPECT_EQ(SerialCharsWaiting(h.door), 0);

  // One byte is already in the door's queue and two are still in the line; the purge has to empty
  // both.
  h.door.line->received.push_back('x');
  h.Line().fromCaller = "yz";
  SerialPurgeInput(h.door);  // what waits in the line is old too
  EXPECT_EQ(SerialCharsWaiting(h.door), 0);
}

// Closing and opening again must not lose what the caller typed in between.
TEST_F(SerialPortTest, ThePortResetKeepsTheCallerAndSendsInOnePiece) {
  h.Line().fromCaller = "later";
  SerialClose(h.door);
  SerialOpen(h.door, 1, h.door.comIrq, 0, 0, 0, 3, false);
  EXPECT_EQ(SerialReadChar(h.door), 'l');
  SerialSend(h.door, "whole text");
  EXPECT_EQ(h.Sent(), "whole text");
  EXPECT_EQ(h.Line().sendSizes.back(), 10u);
}

TEST_F(SerialPortTest, ACarrierDropMidSendDropsTheRestAndEndsTheDoor) {
  h.Line().hangUpAfterBytes = 4;
  EXPECT_EQ(h.Run([](DoorContext& door) {
              SerialSend(door, "abcdefgh");
              SerialSend(door, "never");
            }),
            0);
  EXPECT_EQ(h.Sent(), "abcd");
  EXPECT_TRUE(h.door.inCarrierLost);  // CarrierLost ran
}

TEST_F(SerialPortTest, TheEventRunsOnlyWhenArmed) {
  h.Line().carrier = false;
  h.Line().fromCaller = "x";
  ArmCarrierEvent(h.door, false);
  EXPECT_EQ(h.Run([](DoorContext& door) {
              EXPECT_EQ(SerialCharsWaiting(door), 0);  // gone, though a byte waits
              SerialSend(door, "lost");
            }),
            -1);
  EXPECT_FALSE(h.door.carrierEventPending);
  EXPECT_EQ(h.Sent(), "");

  h.door.carrierEventPending = true;
  ArmCarrierEvent(h.door, true);
  ArmCarrierEvent(h.door, false);  // disarming drops what was pending
  ArmCarrierEvent(h.door, true);
  DeliverCarrierEvent(h.door, h.door);
  EXPECT_FALSE(h.door.inCarrierLost);

  // The carrier is still down and the event armed, so this flag alone holds the delivery back;
  // once it is cleared, the next poll ends the door.
  h.door.inCarrierLost = true;  // no second delivery while the first runs
  EXPECT_EQ(h.Run([](DoorContext& door) { SerialCharsWaiting(door); }), -1);
  h.door.inCarrierLost = false;
  EXPECT_EQ(h.Run([](DoorContext& door) { SerialCharsWaiting(door); }), 0);
}

}  // namespace
