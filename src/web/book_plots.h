// The journal as series for the page's plots: the minutes in savings and on
// loan over all accounts after each change, the jackpot after each change of
// the safe, and the minutes deposited and withdrawn per day.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "books/journal.h"

struct BalancePoint {
  std::string time;  // the journal line's time
  double savings = 0;
  double loan = 0;
};
struct JackpotPoint {
  std::string time;
  double jackpot = 0;
};
struct DayFlow {
  std::string day;  // yyyy-mm-dd
  double deposits = 0;
  double withdrawals = 0;
};

struct BookSeries {
  std::vector<BalancePoint> balances;
  std::vector<JackpotPoint> jackpot;
  std::vector<DayFlow> days;
  size_t lines = 0;        // journal lines read
  size_t skipped = 0;      // lines that are not journal lines
  bool exists = false;
};

// Adds one journal line's numbers to the series; `balanceOfRecord` keeps
// each account's last balances between lines.
void AddToSeries(BookSeries& series, const JournalLine& line, std::vector<std::pair<double, double>>& balanceOfRecord);

// A series cut to at most `most` points, keeping the first and the last, so
// a plot of a long journal stays small.
template <typename Point>
std::vector<Point> Thinned(const std::vector<Point>& points, size_t most) {
  if (points.size() <= most || most < 2) return points;
  std::vector<Point> kept;
  double step = static_cast<double>(points.size() - 1) / static_cast<double>(most - 1);
  for (size_t i = 0; i < most; ++i) kept.push_back(points[static_cast<size_t>(static_cast<double>(i) * step + 0.5)]);
  return kept;
}

constexpr size_t kMostBars = 90;  // a plot's width holds this many periods

enum class FlowGrouping { day, week, month };

// The days summed into the shortest periods (days, weeks from Monday, or
// months) of which there are at most `mostBars`; each period is named by
// its first day.
std::vector<DayFlow> GroupedFlows(const std::vector<DayFlow>& days, size_t mostBars, FlowGrouping& grouping);

// The plots' JSON for the journal of `doorDirectory`: {"balances",
// "jackpot", "flows", "grouping", "lines", "skipped", "totals"} or
// {"problem"}; `today` (yyyy-mm-dd) picks the day of the totals' deposits
// and withdrawals.
std::string PlotsJson(const std::string& doorDirectory, const std::string& today);
