#include "web/book_plots.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "admin/admin_run.h"
#include "books/journal.h"

namespace {

using nlohmann::json;

constexpr size_t kMostPoints = 600;

double Finite(float value) { return std::isfinite(value) ? value : 0; }

// The jackpot a safe line names in its detail ("jackpot=15"), if any.
bool JackpotOf(const std::string& detail, double& jackpot) {
  size_t at = detail.find("jackpot=");
  if (at == std::string::npos) return false;
  const char* start = detail.c_str() + at + 8;
  char* end = nullptr;
  jackpot = std::strtod(start, &end);
  return end != start && std::isfinite(jackpot);
}

}  // namespace

void AddToSeries(BookSeries& series, const JournalLine& line, std::vector<std::pair<double, double>>& balanceOfRecord) {
  ++series.lines;
  if (line.kind == JournalLineKind::foreign) ++series.skipped;
  if (line.kind != JournalLineKind::entry) return;
  const JournalEntry& entry = line.entry;
  if (entry.record > 0) {
    if (balanceOfRecord.size() <= static_cast<size_t>(entry.record)) balanceOfRecord.resize(entry.record + 1);
    BalancePoint point{entry.time, series.balances.empty() ? 0 : series.balances.back().savings,
                       series.balances.empty() ? 0 : series.balances.back().loan};
    auto& [savings, loan] = balanceOfRecord[static_cast<size_t>(entry.record)];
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
    if (series.days.empty() || series.days.back().day != day) series.days.push_back({day, 0, 0});
    (deposit ? series.days.back().deposits : series.days.back().withdrawals) += Finite(entry.amount);
  }
}

std::string PlotsJson(const std::string& doorDirectory) {
  std::string path = JournalPath(doorDirectory);
  BookSeries series;
  std::vector<std::pair<double, double>> balanceOfRecord;
  JournalRead read = ReadJournal(path, [&](size_t, const JournalLine& line, bool) {
    AddToSeries(series, line, balanceOfRecord);
  });
  if (!read.ok) return json({{"problem", CannotText("read", path, read.error)}}).dump();
  json balances = json::array(), jackpot = json::array(), days = json::array();
  for (const BalancePoint& p : Thinned(series.balances, kMostPoints))
    balances.push_back({{"t", p.time}, {"savings", p.savings}, {"loan", p.loan}});
  for (const JackpotPoint& p : Thinned(series.jackpot, kMostPoints)) jackpot.push_back({{"t", p.time}, {"jackpot", p.jackpot}});
  for (const DayFlow& d : series.days)
    days.push_back({{"day", d.day}, {"deposits", d.deposits}, {"withdrawals", d.withdrawals}});
  return json({{"balances", balances},
               {"jackpot", jackpot},
               {"days", days},
               {"lines", series.lines},
               {"skipped", series.skipped},
               {"journal", path},
               {"exists", read.exists}})
      .dump(-1, ' ', false, json::error_handler_t::replace);
}
