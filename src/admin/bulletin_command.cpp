/*
 * Turns the bank's facts, with the league's added when asked for, into one bulletin text and
 * either hands it back as the command's output or writes it to a file. The options are settled
 * first, format included, so a bad argument ends the command before any bank file is read. Facts,
 * date stamp and league book then gather in one reading that the text is made from. The file is
 * written last, so a failure on the way leaves an earlier bulletin as it was.
 */
#include "admin/bulletin_command.h"

#include <cerrno>
#include <charconv>
#include <optional>

#include "bank/bulletin.h"
#include "league/league_board.h"
#include "league/league_settings.h"
#include "platform/clock.h"
#include "platform/dos_files.h"

const char* const kBulletinHelp =
    "usage: hourhoard-admin [-C DIR] bulletin [--league] [--ansi|--ascii|--json] [--top N] [-o FILE]\n"
    "A bulletin for the BBS's bulletin menu: the top savers, the safe's jackpot\n"
    "and its last winner, and the date.\n"
    "  --ansi     CP437 with ANSI colours, 80 x 23 (the default)\n"
    "  --ascii    plain text\n"
    "  --json     for scripts\n"
    "  --top N    the N best savers, 1 to 10 (default 10; JSON takes up to 1000)\n"
    "  --league   the league's standings instead (a board with league.cfg): its\n"
    "             round and jackpot, the biggest wins, the boards by visits\n"
    "  -o FILE    written to FILE through a temporary file and a rename; without\n"
    "             a format option, FILE's ending chooses it (.json, .txt or .asc)\n"
    "Set HOURHOARD_BULLETIN=FILE for the door and it rewrites FILE after every call.\n";

namespace {

struct BulletinOptions {
  // Empty until a format option is given, so that the output file's ending can still choose.
  // ParseBulletinOptions fills it before it returns.
  std::optional<BulletinFormat> format;
  int top = kBulletinDefaultTop;
  std::string outputPath;
  bool league = false;
};

// The whole text must be the number: "12x" stops at the x and fails. The limit of 1000 is JSON's,
// since the format may not be known yet.
bool ParseTop(const std::string& text, int& top) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, top);
  return !text.empty() && error == std::errc() && stop == end && top >= 1 && top <= 1000;
}

std::optional<BulletinOptions> ParseBulletinOptions(AdminRun& run, const std::vector<std::string>& args) {
  BulletinOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    // A later format option overwrites an earlier one, so the last one counts.
    if (args[i] == "--ansi") options.format = BulletinFormat::kAnsi;
    else if (args[i] == "--ascii") options.format = BulletinFormat::kAscii;
    else if (args[i] == "--json") options.format = BulletinFormat::kJson;
    else if (args[i] == "--league") options.league = true;
    else if (args[i] == "--top") {
      if (!OptionValue(args, i, value) || !ParseTop(value, options.top))
        return AdminError(run, "bulletin: --top needs a number from 1 to 1000"), std::nullopt;
    } else if (args[i] == "-o" || args[i] == "--output") {
      if (!OptionValue(args, i, options.outputPath) || options.outputPath.empty())
        return AdminError(run, "bulletin: -o needs a file name"), std::nullopt;
    } else
      return AdminError(run, "bulletin: unknown argument: " + args[i] + " (see bulletin --help)"), std::nullopt;
  }
  // Settled only after the loop, because -o may come after --top or before it.
  BulletinFormat format = options.format.value_or(BulletinFormatOfName(options.outputPath));
  // "--top 50 --json" passes here, while "--top 50 --ansi" is refused.
  if (format != BulletinFormat::kJson && options.top > kBulletinMaxTop)
    return AdminError(run, "bulletin: a screen has room for --top 10 at most"), std::nullopt;
  options.format = format;
  return options;
}

}  // namespace

int BulletinCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kBulletinHelp, kAdminOk;
  std::optional<BulletinOptions> options = ParseBulletinOptions(run, args);
  if (!options) return kAdminFailed;
  BulletinReading reading = ReadBulletinFacts(run.directory);
  if (reading.error != 0) return AdminError(run, CannotText("read", reading.failedPath, reading.error));
  StampBulletinFacts(reading.facts, RealClock().Now());
  if (options->league) {
    LeagueSettingsRead league = ReadLeagueSettings(run.directory);
    // A board that joined a league but has unusable settings gets the settings' own problem, not
    // the message that it is in no league.
    if (!league.settings)
      return AdminError(run, "bulletin: " + (league.joined ? league.problem : "this board is in no league (no league.cfg)"));
    std::string problem;
    std::optional<LeagueMemberBook> book = ReadLeagueBook(run.directory, problem);
    if (!book) return AdminError(run, "bulletin: " + problem);
    reading.facts.leagueName = league.settings->name;
    reading.facts.league = *book;
  }
  std::string text = options->league ? LeagueBulletinText(reading.facts, *options->format, options->top)
                                     : BulletinText(reading.facts, *options->format, options->top);
  if (options->outputPath.empty()) return run.out += text, kAdminOk;
  // Cleared so that an older error is not reported as this write's. A write that fails without
  // setting errno is reported as EIO.
  errno = 0;
  if (!WriteDosFileAtomically(options->outputPath, text))
    return AdminError(run, CannotText("write", options->outputPath, errno != 0 ? errno : EIO));
  return kAdminOk;
}
