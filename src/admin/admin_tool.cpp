/*
 * Reads the options in front of the command name, checks the bank's directory and passes the
 * remaining arguments to the command found in a table. All commands share one signature and one
 * AdminRun, which carries the directory in and the texts out; their return value becomes the exit
 * code.
 */
#include "admin/admin_tool.h"

#include <sys/stat.h>

#include <cerrno>

#include "admin/account_commands.h"
#include "admin/bank_check.h"
#include "admin/bulletin_command.h"
#include "admin/journal_replay.h"
#include "admin/league_command.h"
#include "admin/safe_command.h"

const char* const kAdminHelp =
    "usage: hourhoard-admin [-C DIR] COMMAND [ARGUMENTS]\n"
    "       hourhoard-admin --help | --version\n"
    "The bank's books, for the sysop. DIR is the door's directory (default: the\n"
    "current one). Safe while nodes are running: it takes the door's locks.\n"
    "\n"
    "commands:\n"
    "  accounts [--sort KEY] [--json|--csv]  every account: record, name, savings, loan\n"
    "  show NAME                             one account and its journal lines\n"
    "  set NAME [--savings N] [--loan N]     change balances (journalled)\n"
    "  safe [--new-combination] [--jackpot N]  the safe; changes are journalled\n"
    "  check [--repair]                      find damage in user.dat and safe.dat\n"
    "  replay JOURNAL [--write]              rebuild balances from a journal\n"
    "  bulletin [--ansi|--ascii|--json] [--top N] [-o FILE]\n"
    "                                        top savers and the safe, for the BBS\n"
    "  league [status|send|receive|hub]      a league safe's mail (league.cfg)\n"
    "\n"
    "COMMAND --help tells more. The journal is bank.log in DIR, or the file\n"
    "HOURHOARD_JOURNAL names. Exit codes: 0 done, 1 findings, 2 failure.\n";

namespace {

using Command = int (*)(AdminRun&, const std::vector<std::string>&);

struct NamedCommand {
  const char* name;
  Command run;
};

// A new command needs an entry here to be reachable; its line in kAdminHelp is separate text and
// must be added by hand.
constexpr NamedCommand kCommands[] = {
    {"accounts", AccountsCommand}, {"show", ShowCommand},   {"set", SetCommand},
    {"safe", SafeCommand},         {"check", CheckCommand}, {"replay", ReplayCommand},
    {"bulletin", BulletinCommand}, {"league", LeagueCommand},
};

bool IsDirectory(const std::string& path, int& error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    error = errno;
    return false;
  }
  // Set in advance for the case where the path exists but is no directory, since stat succeeds
  // then and leaves no errno to report.
  error = ENOTDIR;
  return S_ISDIR(status.st_mode);
}

}  // namespace

int RunAdmin(AdminRun& run, const std::vector<std::string>& args) {
  size_t next = 0;
  // Stops at the first argument without a dash, so in "show --help" the option belongs to the
  // command. A second -C replaces the first one; the two are not joined.
  while (next < args.size() && args[next].starts_with("-")) {
    const std::string& option = args[next];
    if (option == "--help" || option == "-h") return run.out += kAdminHelp, kAdminOk;
    if (option == "--version") return run.out += "hourhoard-admin " HOURHOARD_VERSION "\n" HOURHOARD_LICENSE_LINE "\n", kAdminOk;
    // A -C without a directory after it fails this test and is reported as an unknown option.
    if ((option == "-C" || option == "--dir") && next + 1 < args.size()) {
      run.directory = args[next + 1];
      next += 2;
      continue;
    }
    return AdminError(run, "unknown option: " + option + " (see --help)");
  }
  if (next == args.size()) return run.err += kAdminHelp, kAdminFailed;
  int error = 0;
  // Checked before the command is looked up, so even a command's --help needs a directory that
  // exists.
  if (!IsDirectory(run.directory, error)) return AdminError(run, CannotText("use the directory", run.directory, error));
  const std::string& name = args[next];
  std::vector<std::string> rest(args.begin() + static_cast<long>(next) + 1, args.end());
  for (const NamedCommand& command : kCommands)
    if (name == command.name) return command.run(run, rest);
  return AdminError(run, "unknown command: " + name + " (see --help)");
}
