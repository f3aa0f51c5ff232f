// The bank's books as the web console shows them, read and changed through
// the bank's own file modules and the admin tool's commands, so the page
// sees exactly what hourhoard-admin sees. Every answer is JSON text; one
// that could not be made carries "problem" with the path and the reason.
#pragma once

#include <optional>
#include <string>

struct AccountQuery {
  std::string search;             // part of the name, any letter case
  std::string sort = "record";    // record, name, savings, loan, opened, lastSafe
  bool descending = false;
  size_t offset = 0;
  size_t limit = 100;
};

// {"total", "matched", "offset", "accounts": [{"record", "name", "savings",
// "loan", "opened", "lastSafe"}], "warning"} or {"problem"}.
std::string AccountsJson(const std::string& doorDirectory, const AccountQuery& query);

constexpr size_t kMostHistoryLines = 500;  // a page of an account's history

struct HistoryQuery {
  int record = 0;
  std::string event;  // only this event ("" for all)
  std::string from;   // yyyy-mm-dd, inclusive ("" for no bound)
  std::string to;
  size_t offset = 0;  // lines skipped, counted from the newest
  size_t limit = 50;
};

// One account and a page of its journal lines, newest first, read from the
// journal's end so a page costs the same however long the journal is:
// {"account": {...}, "lines": [...], "offset", "more", "journal"} or
// {"problem"}. Each line's "words" tells its detail in words.
std::string AccountHistoryJson(const std::string& doorDirectory, const HistoryQuery& query);

// A journal line's detail ("id=7 temp=/bbs/node1/.DOOR.SYS.x1") in words
// ("hand-over 7, drop file DOOR.SYS").
std::string DetailInWords(const std::string& detail);

// {"jackpot", "winner", "winDate", "combinationSet", "visitsToday",
// "today"} or {"problem"}; `today` is mm-dd-yyyy.
std::string SafeJson(const std::string& doorDirectory, const std::string& today);

// The league the board is in, as league.cfg and its books hold it:
// {"league": false} without league.cfg; else {"league": true, "name",
// "address", "hubAddress", "isHub", "heard", "round", "open", "jackpot",
// "wins", "pending", "pendingCount", "boards", "hubBook"} or {"problem"}.
std::string LeagueJson(const std::string& doorDirectory);

// The admin tool's check, as it prints it: {"damaged", "text"}.
std::string BankCheckJson(const std::string& doorDirectory);

struct AccountChange {
  int record = 0;
  std::optional<int> savings;
  std::optional<int> loan;
};
// Changes an account as `hourhoard-admin set` does, journalled with the
// source "web": {"ok", "text"}, or {"ok": false, "problem"} with `failed`.
std::string ChangeAccountJson(const std::string& doorDirectory, const AccountChange& change, bool& failed);
