// League files: what a board signs is what the other reads, and anything
// else (another key, a torn file, lines that cannot be) is refused whole.
#include <gtest/gtest.h>

#include <string>

#include "league/league_mail.h"

namespace {

// Every test both signs and reads with this key. The refusal test also searches each refusal text
// for it, so it must stay a phrase no message would contain by chance.
constexpr const char* kKey = "a league key of thirty-two bytes";

// The first event leaves its kind unset and is written as a "failed" line. The refusal cases
// search the encoded text for "failed\t4\t2", "\t15\t" and "Jos", so changing sequence 4, round 2,
// jackpot 15 or the name means changing those cases too. The name holds bytes above 127, which
// have to survive the round trip.
LeagueMessage Events() {
  LeagueMessage message{.league = "Hour League",
                        .from = {.zone = 1, .net = 100, .node = 2},
                        .to = {.zone = 1, .net = 100, .node = 1}};
  message.events = {{.sequence = 4, .round = 2, .date = "01-02-2027"},
                    {.sequence = 5,
                     .round = 2,
                     .kind = LeagueEventKind::won,
                     .date = "01-02-2027",
                     .jackpot = 15,
                     .name = "Jos\x82 M\x81ller"}};
  return message;
}

// Goes the opposite way to Events(), from node 1 to node 2, and acknowledges 5, the last sequence
// number Events() carries.
LeagueMessage State() {
  LeagueMessage message{.league = "Hour League",
                        .from = {.zone = 1, .net = 100, .node = 1},
                        .to = {.zone = 1, .net = 100, .node = 2},
                        .kind = LeagueMessageKind::state};
  // The combination 4, 0, 7 is written as the one field "407", which a refusal case turns into
  // "4x7".
  message.state = {.stateSequence = 9, .round = 3, .combination = {4, 0, 7}, .jackpot = 10, .acknowledged = 5};
  message.state.wins = {{.round = 2, .board = {1, 100, 2, 0}, .date = "01-02-2027", .jackpot = 15, .name = "Carol"},
                        {.round = 2, .board = {1, 100, 3, 0}, .date = "01-02-2027", .jackpot = 20, .name = "Dave",
                         .first = false}};
  message.state.boards = {{.address = {1, 100, 2, 0}, .failed = 7, .won = 1, .lastHeard = "01-02-2027"}};
  return message;
}

TEST(LeagueMail, WhatIsSignedReadsBackTheSame) {
  for (const LeagueMessage& sent : {Events(), State()}) {
    LeagueMessageRead read = DecodeLeagueMessage(EncodeLeagueMessage(sent, kKey), kKey);
    // Stops the test on a refusal, since the lines below dereference the message.
    ASSERT_TRUE(read.message) << read.refusal;
    EXPECT_EQ(read.message->league, sent.league);
    EXPECT_EQ(read.message->from, sent.from);
    EXPECT_EQ(read.message->to, sent.to);
    EXPECT_EQ(read.message->kind, sent.kind);
    EXPECT_EQ(read.message->events, sent.events);
    EXPECT_EQ(read.message->state, sent.state);
  }
}

// Replaces the first `from` in the signed body and signs it again with the
// league's key: what a board of the league could write, though no door would.
std::string Resigned(const LeagueMessage& message, const std::string& from, const std::string& to) {
  std::string bytes = EncodeLeagueMessage(message, kKey);
  // The signature covers everything before the last "hmac\t", so the cut keeps the newline that
  // ends the body's last line.
  std::string body = bytes.substr(0, bytes.rfind("hmac\t"));
  size_t at = body.find(from);
  // Names the missing text before replace() throws on npos.
  EXPECT_NE(at, std::string::npos) << from;
  body.replace(at, from.size(), to);
  return body + "hmac\t" + LeagueSignature(body, kKey) + "\n";
}

TEST(LeagueMail, ForgedDamagedAndImpossibleFilesAreRefused) {
  std::string good = EncodeLeagueMessage(Events(), kKey);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The first cases fail on the signature or its absence. Those built with Resigned() carry a
  // valid one, so only the check on the content can refuse them. The jackpot 40000 would fit an
  // unsigned 16-bit number but exceeds the signed limit of 32767. Turning sequence 4 into 6 puts
  // it ahead of the 5 that follows.
  const Case cases[] = {
      {"another key", EncodeLeagueMessage(Events(), "some other league's secret key")},
      {"changed after signing", [&] { std::string b = good; b[b.find("\t15\t")] = ' '; return b; }()},
      {"torn", good.substr(0, good.size() - 10)},
      {"unsigned", good.substr(0, good.rfind("hmac\t"))},
      {"empty", ""},
      {"a path in it", Resigned(Events(), "failed\t4", "file\t../../etc/passwd\nfailed\t4")},
      {"a digit that is none", Resigned(State(), "\t407\t", "\t4x7\t")},
      {"a negative jackpot", Resigned(Events(), "\t15\t", "\t-15\t")},
      {"a jackpot past 16 bits", Resigned(Events(), "\t15\t", "\t40000\t")},
      {"a jackpot that is no number", Resigned(Events(), "\t15\t", "\t1e30\t")},
      {"round 0", Resigned(Events(), "failed\t4\t2", "failed\t4\t0")},
      {"events out of order", Resigned(Events(), "failed\t4", "failed\t6")},
      {"a control byte in a name", Resigned(Events(), "Jos", "J\x1b[2Jos")},
      {"an address that is none", Resigned(Events(), "from\t1:100/2", "from\t1:100")},
      {"state lines in an events file", Resigned(Events(), "failed\t4", "state\t3\nfailed\t4")},
      {"another version", Resigned(Events(), "hourhoard-league 1", "hourhoard-league 2")},
  };
  for (const Case& c : cases) {
    LeagueMessageRead read = DecodeLeagueMessage(c.bytes, kKey);
    EXPECT_FALSE(read.message) << c.what;
    EXPECT_FALSE(read.refusal.empty()) << c.what;
    // A refusal may give its reason but must not quote the key.
    EXPECT_EQ(read.refusal.find(kKey), std::string::npos) << c.what;
  }
}

TEST(LeagueMail, AddressesReadAsFtnWritesThem) {
  struct Case {
    const char* text;
    bool valid;
    // Compared only when valid is true; the refused texts leave it empty.
    FtnAddress address;
  };
  // The fourth number follows the dot and is 0 without one: "21:1/101.7" gives 21, 1, 101, 7. A
  // trailing space is refused, not trimmed.
  const Case cases[] = {
      {"1:100/2", true, {1, 100, 2, 0}},     {"21:1/101.7", true, {21, 1, 101, 7}},
      {"0:100/2", false, {}},                {"1:100", false, {}},
      {"1/100:2", false, {}},                {"1:-100/2", false, {}},
      {"1:100/2 ", false, {}},               {"1:100/99999", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    std::optional<FtnAddress> address = ParseFtnAddress(c.text);
    EXPECT_EQ(address.has_value(), c.valid) << c.text;
    if (!address) continue;
    EXPECT_EQ(*address, c.address) << c.text;
    // Writing the address back must give the same text, so a fourth number of 0 adds no ".0".
    EXPECT_EQ(FtnAddressText(*address), c.text);
  }
}

}  // namespace
