#pragma once
// Shows that a long operation is under way: a bar drawn on a terminal, or
// one plain line per update when the output is not a terminal.
#include <cstdint>
#include <memory>
#include <string>

#include "core/duration.hpp"
#include "core/writer.hpp"

namespace kov::progress {

class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual void Add(std::int64_t amount) = 0;
  virtual void Finish() = 0;
  virtual void SetCurrent(std::int64_t position) = 0;
  virtual void SetDescription(const std::string& description) = 0;
  virtual void SetTotal(std::int64_t total) = 0;
};

struct ProgressBarConfig {
  std::int64_t Max = 0;      // total; 0 or less means unknown
  std::string Description;   // label before the bar or line
  bool ShowBytes = false;    // amounts as byte sizes, bar 15 columns wide
  bool ShowCounters = false; // the count
  bool ShowIterations = false;
  bool ShowTime = false;     // also draws the empty bar at creation
  bool ShowPercent = false;
  bool ShowSpinner = false;  // a spinner in place of the bar
  bool ShowETA = false;      // elapsed and predicted remaining time
  bool ShowSpeed = false;
  core::Duration ThrottleDuration;  // least time between redraws; 0 means 65ms
  std::shared_ptr<core::Writer> Writer;  // null: standard error
  bool EnableColor = false;  // the bar spans the terminal's width
  bool IsTTY = false;        // true: draw a bar; false: write plain lines
};

// A terminal bar when IsTTY is set, else the line reporter: "%s: %d/%d
// (%.1f%%)" per update with a known total, "%s: %d processed" without, and
// "%s: Complete" when finished.
std::shared_ptr<ProgressBar> NewProgressBar(ProgressBarConfig config);

// A bar for a download of total bytes (-1 or 0: unknown) drawn on the
// writer, as a terminal bar exactly when the writer is a terminal.
std::shared_ptr<ProgressBar> NewDownloadProgressBar(const std::string& description, std::int64_t total,
                                                    std::shared_ptr<core::Writer> writer);

// "1.5 MB": a byte count in decimal units with one decimal.
std::string FormatBytes(std::int64_t n);

}  // namespace kov::progress
