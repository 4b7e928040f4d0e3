#pragma once
// The human-readable printer and the default output format: detail blocks
// for single records, borderless tables for lists (with a "Showing" line for
// six of them), one sentence for an empty list, and one-line status notices
// that are coloured when the printer's colour flag is set. Texts from the
// records and the notices are shown without control characters or escape
// sequences and with the run's secrets masked (output/safe_text.hpp).
#include <functional>
#include <memory>
#include <string>

#include "core/time.hpp"
#include "core/writer.hpp"
#include "output/printer.hpp"

namespace kov::output {

class TablePrinter : public Printer {
 public:
  TablePrinter(std::shared_ptr<core::Writer> w, bool color);

  // The clock that relative times ("5m ago") are measured against.
  void SetClock(std::function<core::Time()> now) { now_ = std::move(now); }

  KOV_PRINTER_OVERRIDES

 private:
  void write(const std::string& text);
  void statusLine(std::string_view sgr, const std::string& line);
  std::string relative(const core::Time& t) const;

  std::shared_ptr<core::Writer> w_;
  bool color_;
  std::function<core::Time()> now_;
};

// "● Open", "● Closed", "● Merged"; any other state unchanged.
std::string StateSymbol(std::string_view state);
// "✓ Success", "✗ Failure", "◉ Running", "○ Pending", "⊘ Skipped",
// "⊘ Canceled"; any other status unchanged.
std::string StatusSymbol(std::string_view status);
// 2024-03-09 14:05:07 in the timestamp's own offset.
std::string DateTimeText(const core::Time& t);
// 2024-03-09 in the timestamp's own offset.
std::string DateText(const core::Time& t);
// "Just now" (under a minute, or in the future), "%dm ago", "%dh ago",
// "%dd ago" (under a week), else the date text.
std::string RelativeTime(const core::Time& t, const core::Time& now);

}  // namespace kov::output
