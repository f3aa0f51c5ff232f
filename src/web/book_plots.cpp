/*
 * Turns the door's journal into the JSON a web page plots: running totals of savings and loans,
 * the jackpot over time, and deposits and withdrawals per period. PlotsJson reads the journal once
 * and hands its lines to AddToSeries, which grows one BookSeries and a table of the last balances
 * per record. The lines must come in journal order, since a new total builds on the one before.
 * Afterwards the long series are thinned, the days are grouped into few enough bars, and the
 * present totals come from the account file instead.
 */
#include "web/book_plots.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "admin/admin_run.h"
#include "books/account_file.h"
#include "books/journal.h"

namespace {

using nlohmann::json;

constexpr size_t kMostPoints = 600;

// One NaN or infinity would spoil the running sums from then on, and JSON has no number for it, so
// it counts as 0.
double Finite(float value) { return std::isfinite(value) ? value : 0; }

// The jackpot a safe line names in its detail ("jackpot=15"), if any.
bool JackpotOf(const std::string& detail, double& jackpot) {
  size_t at = detail.find("jackpot=");
  if (at == std::string::npos) return false;
  // The 8 skips "jackpot=". strtod stops at the first character that is no part of a number, so
  // "jackpot=15 id=3" gives 15; with no number there, end stays at start and the result is false.
  const char* start = detail.c_str() + at + 8;
  char* end = nullptr;
  jackpot = std::strtod(start, &end);
  return end != start && std::isfinite(jackpot);
}

// The first day of the period of `day` (yyyy-mm-dd); the day itself when
// it is no date.
std::string PeriodStart(const std::string& day, FlowGrouping grouping) {
  using namespace std::chrono;
  int y = 0;
  unsigned m = 0, d = 0;
  if (grouping == FlowGrouping::day || std::sscanf(day.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return day;
  year_month_day date{year(y), month(m), std::chrono::day(d)};
  if (!date.ok()) return day;
  // The weekday less Monday is 0 to 6 days, 6 for a Sunday: Wednesday 2024-05-15 goes back 2 days
  // to 2024-05-13 by week, and to 2024-05-01 by month.
  if (grouping == FlowGrouping::month) date = year_month_day{date.year(), date.month(), std::chrono::day(1)};
  else date = year_month_day{sys_days(date) - (weekday(sys_days(date)) - Monday)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace

std::vector<DayFlow> GroupedFlows(const std::vector<DayFlow>& days, size_t mostBars, FlowGrouping& grouping) {
  std::vector<DayFlow> grouped;
  // Stops at the first grouping that fits: 200 successive days are too many for 90 bars but make
  // only 29 or 30 weeks. Months are the last resort and are returned even when they exceed
  // mostBars. `grouping` is left at the one used.
  for (FlowGrouping by : {FlowGrouping::day, FlowGrouping::week, FlowGrouping::month}) {
    grouping = by;
    grouped.clear();
    for (const DayFlow& flow : days) {
      std::string start = PeriodStart(flow.day, by);
      // Only the last group is compared, so the days must come in date order; a straggler would
      // open a second group with the same start.
      if (grouped.empty() || grouped.back().day != start) grouped.push_back({start, 0, 0});
      grouped.back().deposits += flow.deposits;
      grouped.back().withdrawals += flow.withdrawals;
    }
    if (grouped.size() <= mostBars) break;
  }
  return grouped;
}

void AddToSeries(BookSeries& series, const JournalLine& line, std::vector<std::pair<double, double>>& balanceOfRecord) {
  ++series.lines;
  if (line.kind == JournalLineKind::foreign) ++series.skipped;
  if (line.kind != JournalLineKind::entry) return;
  const JournalEntry& entry = line.entry;
  if (entry.record > 0) {
    // The table is indexed by record number, so slot 0 stays unused. It must grow before the
    // reference below is taken, because a resize can move its elements.
    if (balanceOfRecord.size() <= static_cast<size_t>(entry.record)) balanceOfRecord.resize(entry.record + 1);
    BalancePoint point{entry.time, series.balances.empty() ? 0 : series.balances.back().savings,
                       series.balances.empty() ? 0 : series.balances.back().loan};
    auto& [savings, loan] = balanceOfRecord[static_cast<size_t>(entry.record)];
    // Only the record's change is added to the last total: with 100 in savings overall and this
    // record going from 40 to 55, the new point says 115. A record seen for the first time starts
    // from 0, so its whole balance is added.
    point.savings += Finite(entry.savings) - savings;
    point.loan += Finite(entry.loan) - loan;
    savings = Finite(entry.savings);
    loan = Finite(entry.loan);
    series.balances.push_back(point);
  }
  double jackpot = 0;
  if (entry.event.rfind("safe-", 0) == 0 || entry.event == journal_event::kAdminJackpot ||
      entry.event == journal_event::kAdminCombination) {
    if (JackpotOf(entry.detail, jackpot)) series.jackpot.push_back({entry.time, jackpot});
  }
  bool deposit = entry.event == journal_event::kDeposit;
  if (deposit || entry.event == journal_event::kWithdraw) {
    std::string day = entry.time.substr(0, 10);
    // A day gets an entry only once something was deposited or withdrawn on it.
    if (series.days.empty() || series.days.back().day != day) series.days.push_back({day, 0, 0});
    (deposit ? series.days.back().deposits : series.days.back().withdrawals) += Finite(entry.amount);
  }
}

std::string PlotsJson(const std::string& doorDirectory, const std::string& today) {
  std::string path = JournalPath(doorDirectory);
  BookSeries series;
  std::vector<std::pair<double, double>> balanceOfRecord;
  JournalRead read = ReadJournal(path, [&](size_t, const JournalLine& line, bool) {
    AddToSeries(series, line, balanceOfRecord);
  });
  if (!read.ok) return json({{"problem", CannotText("read", path, read.error)}}).dump();
  json balances = json::array(), jackpot = json::array(), flows = json::array();
  // Each series is thinned on its own: 1199 points give a step of 1198 / 599 = 2, so every second
  // one is kept, the first and last included.
  for (const BalancePoint& p : Thinned(series.balances, kMostPoints))
    balances.push_back({{"t", p.time}, {"savings", p.savings}, {"loan", p.loan}});
  for (const JackpotPoint& p : Thinned(series.jackpot, kMostPoints)) jackpot.push_back({{"t", p.time}, {"jackpot", p.jackpot}});
  FlowGrouping grouping = FlowGrouping::day;
  for (const DayFlow& d : GroupedFlows(series.days, kMostBars, grouping))
    flows.push_back({{"day", d.day}, {"deposits", d.deposits}, {"withdrawals", d.withdrawals}});
  json totals = {{"deposits", 0}, {"withdrawals", 0}, {"day", today}};
  // Only the last day can be today while the journal runs in time order; without a deposit or
  // withdrawal today the zeros stand.
  if (!series.days.empty() && series.days.back().day == today) {
    totals["deposits"] = series.days.back().deposits;
    totals["withdrawals"] = series.days.back().withdrawals;
  }
  // The balances from user.dat itself: they stand whatever became of the journal.
  AccountFileContents accounts = ReadAccountFile(doorDirectory + "/" + kAccountFileName);
  // When the account file cannot be read, savings, loan and accounts are left out of the totals,
  // but the plots are still sent.
  if (accounts.status == AccountFileStatus::ok) {
    double savings = 0, loan = 0;
    for (const AccountRecord& record : accounts.records) {
      savings += Finite(record.savingsBalance);
      loan += Finite(record.loanBalance);
    }
    totals["savings"] = savings;
    totals["loan"] = loan;
    totals["accounts"] = accounts.records.size();
  }
  const char* groupingName = grouping == FlowGrouping::day ? "day" : grouping == FlowGrouping::week ? "week" : "month";
  // The replace handler puts a substitute character for bytes that are not UTF-8, where dump would
  // otherwise throw.
  return json({{"balances", balances},
               {"jackpot", jackpot},
               {"flows", flows},
               {"grouping", groupingName},
               {"totals", totals},
               {"lines", series.lines},
               {"skipped", series.skipped},
               {"journal", path},
               {"exists", read.exists}})
      .dump(-1, ' ', false, json::error_handler_t::replace);
}
