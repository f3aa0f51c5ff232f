/*
 * Turns one word of the command line into one run of the league exchange for the board in the
 * run's directory. LeagueCommand checks in stages (the word, the league settings, the board's
 * role, the key), and a stage that fails returns before the next one starts. The status view needs
 * neither role nor key, so it branches off early. The other three actions share one
 * LeagueRunContext, and the report they return is split between the two output texts and decides
 * the exit code.
 */
#include "admin/league_command.h"

#include <random>

#include "admin/admin_text.h"
#include "door/system_services.h"
#include "league/league_exchange.h"
#include "platform/clock.h"

const char* const kLeagueHelp =
    "usage: hourhoard-admin [-C DIR] league [status|send|receive|hub]\n"
    "The board's side of a league safe (league.cfg in DIR; see the README).\n"
    "  status   the round as this board last heard it, and its events the hub\n"
    "           has not acknowledged (the default)\n"
    "  send     a member: hands the hub this board's events through the mailer\n"
    "  receive  a member: takes the hub's rounds from the mailer's inbound\n"
    "  hub      the hub: takes the members' events, closes rounds, and hands\n"
    "           every member the round as it stands\n"
    "Files that are not signed with the league's key, not from a board that may\n"
    "send them, or hold what cannot be, are refused and kept in league/refused.\n"
    "Exit codes: 0 done, 1 something refused or not done, 2 failure.\n";

namespace {

// The context receives this as a function, not as three ready digits, so a run that closes no
// round need not draw at all. The digits are independent and may repeat: 4, 4, 4 is as likely as
// 0, 0, 7.
std::array<int, 3> DrawDigits() {
  std::random_device entropy;
  std::uniform_int_distribution<int> digit(0, 9);
  return {digit(entropy), digit(entropy), digit(entropy)};
}

void Status(AdminRun& run, const LeagueSettings& settings, const LeagueMemberBook& book) {
  run.out += "league       " + settings.name + (LeagueHub(settings) ? " (this board is the hub)" : "") + "\n";
  run.out += "this board   " + FtnAddressText(settings.self) + ", hub " + FtnAddressText(settings.hub) + "\n";
  // Round 0 stands for a book that has heard nothing yet, so neither a round number nor a jackpot
  // is printed for it.
  if (book.heard.round == 0) {
    run.out += "round        none heard yet: the safe opens once the hub's round arrives\n";
  } else {
    run.out += "round        " + std::to_string(book.heard.round) + (LeagueSafeOpen(book) ? "" : " (cracked here; waiting for the next)") + "\n";
    run.out += "jackpot      " + MinutesText(LeagueJackpot(book)) + " minutes\n";
  }
  // front() needs at least one entry, so a book without wins leaves the line out. The first entry
  // is the one shown as the last winner.
  if (!book.heard.wins.empty()) {
    const LeagueWin& win = book.heard.wins.front();
    run.out += "last winner  " + DisplayName(win.name) + " of " + FtnAddressText(win.board) + " on " + win.date + "\n";
  }
  run.out += "not yet acknowledged by the hub: " + std::to_string(book.pending.size()) + " event(s)\n";
  for (const LeagueBoard& board : book.heard.boards)
    run.out += "board        " + FtnAddressText(board.address) + ": " + std::to_string(board.failed) + " failed, " +
               std::to_string(board.won) + " won, last heard " + (board.lastHeard.empty() ? "never" : board.lastHeard) +
               "\n";
}

}  // namespace

int LeagueCommand(AdminRun& run, const std::vector<std::string>& args) {
  if (WantsHelp(args)) return run.out += kLeagueHelp, kAdminOk;
  // The count is checked first, so args holds at most one word when args[0] is read below.
  if (args.size() > 1) return AdminError(run, "league: one of status, send, receive, hub (see league --help)");
  std::string action = args.empty() ? "status" : args[0];
  if (action != "status" && action != "send" && action != "receive" && action != "hub")
    return AdminError(run, "league: unknown argument: " + action + " (see league --help)");
  LeagueSettingsRead read = ReadLeagueSettings(run.directory);
  // A missing league.cfg is told apart from an unusable one: joined is tested before settings, and
  // only the second case has a problem text to pass on.
  if (!read.joined) return AdminError(run, "league: this board is in no league (no league.cfg in " + run.directory + ")");
  if (!read.settings) return AdminError(run, "league: " + read.problem);
  const LeagueSettings& settings = *read.settings;
  if (action == "status") {
    std::string problem;
    std::optional<LeagueMemberBook> book = ReadLeagueBook(run.directory, problem);
    if (!book) return AdminError(run, "league: " + problem);
    Status(run, settings, *book);
    return kAdminOk;
  }
  // Both sides are true or false, and the action fits when they are equal. "send" on the hub
  // compares false with true and is refused; "send" on a member compares false with false and goes
  // on.
  if ((action == "hub") != LeagueHub(settings))
    return AdminError(run, "league: " + action + " is for " + (LeagueHub(settings) ? "a member" : "the hub") +
                               "; this board is " + (LeagueHub(settings) ? "the hub" : "a member"));
  LeagueKeyRead key = ReadLeagueKey(settings, run.directory);
  if (!key.key) return AdminError(run, "league: " + key.problem);
  // The clock is read once, so the context carries a single date even if the run passes midnight.
  ClockReading now = RealClock().Now();
  LeagueRunContext context{.directory = run.directory,
                           .settings = settings,
                           .key = *key.key,
                           .stamp = AdminJournalEntry("", run.journalSource),
                           .today = DateTextOf(now),
                           .draw = DrawDigits};
  // Only send, receive and hub get this far, so the last branch can mean nothing but hub.
  LeagueReport report = action == "send"      ? SendLeagueEvents(context)
                        : action == "receive" ? ReceiveLeagueStates(context)
                                              : RunLeagueHub(context);
  for (const std::string& line : report.done) run.out += line + "\n";
  for (const std::string& line : report.problems) run.err += "hourhoard-admin: league: " + line + "\n";
  // A run can have both kinds of line: with two done and one problem, the two are still reported
  // and the code is kAdminFindings.
  return report.problems.empty() ? kAdminOk : kAdminFindings;
}
