/*
 * Turns a league message into signed text and back. Encoding writes a format line, four header
 * lines and the events or round lines, then appends an HMAC line over all of them. Decoding goes
 * the other way and checks the signature before it reads any line, so the parsing below runs only
 * on bytes that match the key. The first failure ends the read with a reason and no message.
 */
#include "league/league_mail.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "books/journal.h"

namespace {

constexpr const char* kHexDigits = "0123456789abcdef";
constexpr size_t kSignatureHexLength = 64;

// Gives the two parts only when the line holds exactly one tab. Any other line gives an empty
// list, which fails the caller's size check.
std::vector<std::string_view> HeaderFields(std::string_view line) {
  size_t tab = line.find('\t');
  if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) return {};
  return {line.substr(0, tab), line.substr(tab + 1)};
}

}  // namespace

std::string LeagueSignature(std::string_view bytes, std::string_view key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
       bytes.size(), digest, &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so byte 0xaf becomes "af"; SHA-256's 32 bytes become 64 digits.
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 15];
  }
  return hex;
}

// The header order must stay that of the `header` table in DecodeLeagueMessage, which accepts each
// name only on its own line. The signature covers everything up to and including the line end
// before "hmac".
std::string EncodeLeagueMessage(const LeagueMessage& message, std::string_view key) {
  std::string body = std::string(kLeagueFormat) + "\n";
  body += "league\t" + EscapeJournalText(message.league) + "\n";
  body += "from\t" + FtnAddressText(message.from) + "\n";
  body += "to\t" + FtnAddressText(message.to) + "\n";
  bool events = message.kind == LeagueMessageKind::events;
  body += std::string("kind\t") + (events ? "events" : "state") + "\n";
  body += events ? LeagueEventLines(message.events) : LeagueRoundLines(message.state);
  return body + "hmac\t" + LeagueSignature(body, key) + "\n";
}

LeagueMessageRead DecodeLeagueMessage(std::string_view bytes, std::string_view key) {
  LeagueMessageRead read;
  auto refuse = [&](std::string why) {
    read.refusal = std::move(why);
    return read;
  };
  if (bytes.size() > kLeagueFileLimit) return refuse("larger than a league file can be");
  if (!bytes.ends_with('\n')) return refuse("not whole (no line end at its end)");
  // The search runs from the end, so the last hmac line counts. The line end check above has
  // already turned away empty input, so size() - 1 cannot wrap.
  size_t signatureAt = bytes.rfind("\nhmac\t", bytes.size() - 1);
  if (signatureAt == std::string_view::npos) return refuse("not signed");
  // The line end found belongs to the signed body, hence the + 1. "\nhmac\t" is 6 bytes long, and
  // the 7 below also drops the file's final line end.
  std::string_view body = bytes.substr(0, signatureAt + 1);
  std::string_view signature = bytes.substr(signatureAt + 6, bytes.size() - signatureAt - 7);
  std::string expected = LeagueSignature(body, key);
  // The length is tested first because CRYPTO_memcmp reads 64 bytes from both sides.
  if (signature.size() != kSignatureHexLength ||
      CRYPTO_memcmp(signature.data(), expected.data(), kSignatureHexLength) != 0)
    return refuse("not signed with this league's key");
  // Signed with our key, so only a board of the league wrote it; still, every
  // line must be one this version writes, with numbers that can be.
  LeagueMessage message;
  bool sawRound = false;
  size_t lineNumber = 0;
  std::string_view header[] = {"league", "from", "to", "kind"};
  for (size_t start = 0; start < body.size();) {
    // Always finds a line end, since the body ends with one.
    size_t end = body.find('\n', start);
    std::string_view line = body.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    std::string why = "line " + std::to_string(lineNumber) + " (" + EscapeJournalText(line.substr(0, 12)) +
                      ") cannot be";
    if (lineNumber == 1) {
      if (line != kLeagueFormat) return refuse("not a league file of this version");
      continue;
    }
    if (lineNumber <= 5) {
      std::vector<std::string_view> fields = HeaderFields(line);
      if (fields.size() != 2 || fields[0] != header[lineNumber - 2]) return refuse(why);
      std::string_view value = fields[1];
      std::optional<FtnAddress> address = ParseFtnAddress(value);
      bool known = lineNumber == 2 || (lineNumber < 5 ? address.has_value() : value == "events" || value == "state");
      if (!known) return refuse(why);
      if (lineNumber == 2) message.league = UnescapeJournalText(value);
      if (lineNumber == 3) message.from = *address;
      if (lineNumber == 4) message.to = *address;
      if (lineNumber == 5) message.kind = value == "events" ? LeagueMessageKind::events : LeagueMessageKind::state;
      continue;
    }
    if (!ReadLeagueLine(line, message.state, message.events, sawRound)) return refuse(why);
  }
  if (lineNumber < 5) return refuse("cut short");
  // ReadLeagueLine accepts a state number of 0, so a missing or zero number is caught here.
  if (message.kind == LeagueMessageKind::state && (!sawRound || message.state.stateSequence == 0))
    return refuse("a state without its round");
  if (message.kind == LeagueMessageKind::state ? !message.events.empty() : sawRound || !message.state.boards.empty() ||
                                                     !message.state.wins.empty() || message.state.stateSequence != 0)
    return refuse("lines of another kind of file");
  read.message = std::move(message);
  return read;
}
