/*
 * Builds the two progress reporters that NewProgressBar chooses between. When the output is not a
 * terminal, a lineReporter writes one plain text line per update. On a terminal, a terminalBar
 * redraws one line in place with a bar or spinner, counters, rate and elapsed and remaining time.
 * Both kinds hold their state under a mutex, and both ignore Add and SetCurrent once Finish has
 * run. The terminal bar throttles its redraws by time and pads each drawing over the widest
 * earlier one, measuring text in terminal columns with utf8proc. NewDownloadProgressBar fills a
 * byte-counting config and picks the variant by whether its writer is a terminal.
 */
#include "progress/progress_bar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <vector>
#include <utf8proc.h>

#include "core/gofmt.hpp"

namespace kov::progress {

namespace {

using Clock = std::chrono::steady_clock;

// One plain line per update; nothing is redrawn.
class lineReporter : public ProgressBar {
 public:
  lineReporter(std::shared_ptr<core::Writer> w, std::string description, std::int64_t max)
      : w_(std::move(w)), description_(std::move(description)), max_(max) {}

  // Every Add writes a line at once, with no throttle, so a caller that adds in many small chunks
  // gets one line per chunk.
  void Add(std::int64_t amount) override {
    std::lock_guard lk(mu_);
    if (finished_) return;
    current_ += amount;
    line();
  }
  void SetCurrent(std::int64_t position) override {
    std::lock_guard lk(mu_);
    if (finished_) return;
    current_ = position;
    line();
  }
  // SetTotal and SetDescription write nothing; the next Add or SetCurrent line uses the new
  // values.
  void SetTotal(std::int64_t total) override {
    std::lock_guard lk(mu_);
    max_ = total;
  }
  void SetDescription(const std::string& description) override {
    std::lock_guard lk(mu_);
    description_ = description;
  }
  // The completion line is written only once; later calls stop at the first check.
  void Finish() override {
    std::lock_guard lk(mu_);
    if (finished_) return;
    finished_ = true;
    (void)w_->Write(core::Sprintf("%s: Complete\n", description_));
  }

 private:
  // Runs with mu_ held. For example, current 30 and max 120 write "name: 30/120 (25.0%)"; a max of
  // 0 or less writes "name: 30 processed" instead.
  void line() {
    if (max_ > 0) {
      double pct = double(current_) / double(max_) * 100;
      (void)w_->Write(core::Sprintf("%s: %d/%d (%.1f%%)\n", description_, current_, max_, pct));
    } else {
      (void)w_->Write(core::Sprintf("%s: %d processed\n", description_, current_));
    }
  }

  std::shared_ptr<core::Writer> w_;
  std::string description_;
  std::int64_t max_;
  std::int64_t current_ = 0;
  std::mutex mu_;
  bool finished_ = false;
};

// The spinner shows one frame per drawing, chosen by frame_ modulo 10.
constexpr std::array<std::string_view, 10> kSpinnerFrames = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};

int terminalWidth(const core::Writer& w) {
  struct winsize ws{};
  // Falls back to 80 columns when the writer has no descriptor, the ioctl fails, or the ioctl
  // reports zero columns.
  if (w.Fd() >= 0 && ::ioctl(w.Fd(), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// Terminal columns of a text drawn by the bar (wide characters count two).
std::size_t columns(std::string_view s) {
  std::size_t width = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i), utf8proc_ssize_t(s.size() - i), &cp);
    // A byte that utf8proc cannot decode counts as one column and is skipped alone, so a malformed
    // string is still measured to its end.
    if (n <= 0) {
      width++;
      i++;
      continue;
    }
    i += std::size_t(n);
    // Characters with a negative width count as 0 columns.
    width += std::size_t(std::max(0, utf8proc_charwidth(cp)));
  }
  return width;
}

// Seconds are truncated. For example, 75 s gives "1m15s" and 3725 s gives "1h02m".
std::string shortDuration(std::chrono::nanoseconds d) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (s < 60) return std::to_string(s) + "s";
  if (s < 3600) return core::Sprintf("%dm%02ds", s / 60, s % 60);
  return core::Sprintf("%dh%02dm", s / 3600, s / 60 % 60);
}

// A bar redrawn in place on one terminal line: "\r" and the new text, padded
// over what the previous drawing left.
class terminalBar : public ProgressBar {
 public:
  explicit terminalBar(ProgressBarConfig c) : c_(std::move(c)), start_(Clock::now()) {
    // With ShowTime set, the bar is drawn at construction, forced past the throttle, so it is
    // visible before any progress arrives.
    if (c_.ShowTime) draw(true);
  }

  void Add(std::int64_t amount) override {
    std::lock_guard lk(mu_);
    if (finished_) return;
    current_ += amount;
    update();
  }
  void SetCurrent(std::int64_t position) override {
    std::lock_guard lk(mu_);
    if (finished_) return;
    current_ = position;
    update();
  }
  void SetTotal(std::int64_t total) override {
    std::lock_guard lk(mu_);
    c_.Max = total;
  }
  void SetDescription(const std::string& description) override {
    std::lock_guard lk(mu_);
    c_.Description = description;
  }
  void Finish() override {
    std::lock_guard lk(mu_);
    finish();
  }

 private:
  void update() {
    // Reaching or passing a known total finishes the bar right away, so the last drawing is the
    // completed one.
    if (c_.Max > 0 && current_ >= c_.Max) {
      finish();
      return;
    }
    draw(false);
  }

  // Runs with mu_ held, from Finish or update. It clamps current_ to Max so that the final drawing
  // shows 100% even if the count overshot.
  void finish() {
    if (finished_) return;
    finished_ = true;
    if (c_.Max > 0) current_ = c_.Max;
    draw(true);
    // Clear the line, then the completion's line feed.
    std::string out = "\r" + std::string(lastWidth_, ' ') + "\r\n";
    (void)c_.Writer->Write(out);
    lastWidth_ = 0;
  }

  // Any one of these flags adds the average rate to the stats.
  bool withRate() const { return c_.ShowIterations || c_.ShowTime || c_.ShowPercent || c_.ShowETA || c_.ShowSpeed; }

  std::string amount(std::int64_t n) const { return c_.ShowBytes ? FormatBytes(n) : std::to_string(n); }

  std::string render(Clock::time_point now) {
    auto elapsed = now - start_;
    double secs = std::chrono::duration<double>(elapsed).count();
    // A spinner replaces the bar when the total is unknown or ShowSpinner is set. In that case the
    // counters show only the current amount and no remaining time is estimated.
    bool known = c_.Max > 0 && !c_.ShowSpinner;

    std::string head = c_.Description.empty() ? std::string() : c_.Description + " ";
    std::string tail;
    std::vector<std::string> stats;
    if (c_.ShowCounters) stats.push_back(known ? amount(current_) + "/" + amount(c_.Max) : amount(current_));
    if (withRate() && secs > 0) {
      // The rate is averaged since construction. For example, 5,000,000 bytes after 2 s with
      // ShowBytes gives "2.5 MB/s".
      double rate = double(current_) / secs;
      stats.push_back(c_.ShowBytes ? FormatBytes(std::int64_t(rate)) + "/s" : core::Sprintf("%.2f it/s", rate));
    }
    if (!stats.empty()) {
      tail += " (";
      for (std::size_t i = 0; i < stats.size(); i++) tail += (i ? ", " : "") + stats[i];
      tail += ")";
    }
    if (c_.ShowETA) {
      tail += " [" + shortDuration(elapsed);
      if (known && current_ > 0) {
        // The remaining time extrapolates the average rate: 30 of 120 done after 10 s leaves 10 ×
        // 90 / 30 = 30 s, so the tail reads " [10s:30s]".
        auto left = std::chrono::duration<double>(secs * double(c_.Max - current_) / double(current_));
        tail += ":" + shortDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
      }
      tail += "]";
    }

    if (!known) return head + std::string(kSpinnerFrames[frame_++ % kSpinnerFrames.size()]) + tail;

    // The percentage is an integer capped at 100; 30 of 120 gives " 25% ".
    int pct = int(std::min<std::int64_t>(100, current_ * 100 / c_.Max));
    std::string percent = core::Sprintf("%3d%% ", pct);
    int width = c_.ShowBytes ? 15 : 40;
    if (c_.EnableColor) {
      // The 2 covers the bar's two "|" borders, and one more column is kept free; the bar never
      // gets fewer than 10 columns.
      int fixed = int(columns(head) + columns(percent) + columns(tail)) + 2;
      width = std::max(10, terminalWidth(*c_.Writer) - fixed - 1);
    }
    // Filled cells are truncated: 30 of 120 on a 40-column bar fills 10.
    int filled = int(std::min<std::int64_t>(width, current_ * width / c_.Max));
    std::string bar = "|";
    for (int i = 0; i < filled; i++) bar += "█";
    bar.append(std::size_t(width - filled), ' ');
    bar += "|";
    return head + percent + bar + tail;
  }

  void draw(bool force) {
    auto now = Clock::now();
    auto throttle = c_.ThrottleDuration.chrono();
    // A non-forced drawing within ThrottleDuration of the previous one is dropped, but the first
    // drawing always happens. A dropped update still changed current_, so the next drawing shows
    // it.
    if (!force && drawn_ && now - lastDraw_ < throttle) return;
    std::string text = render(now);
    std::size_t width = columns(text);
    std::string out = "\r" + text;
    // Pads only by how much narrower the text is than the widest earlier drawing; for example, 46
    // columns after 50 adds 4 spaces.
    if (width < lastWidth_) out.append(lastWidth_ - width, ' ');
    (void)c_.Writer->Write(out);
    // lastWidth_ keeps the widest drawing so far, and finish clears exactly that many columns.
    lastWidth_ = std::max(width, lastWidth_);
    lastDraw_ = now;
    drawn_ = true;
  }

  ProgressBarConfig c_;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
  std::mutex mu_;
  std::int64_t current_ = 0;
  std::size_t lastWidth_ = 0;
  std::size_t frame_ = 0;
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace

std::string FormatBytes(std::int64_t n) {
  static constexpr std::array<const char*, 6> units = {"B", "kB", "MB", "GB", "TB", "PB"};
  // Magnitudes under 1000 stay whole numbers, for example "999 B".
  if (n < 1000 && n > -1000) return std::to_string(n) + " B";
  double v = double(n);
  std::size_t u = 0;
  // Divides by 1000 per unit up to PB; for example, 1,500,000 becomes 1500, then 1.5, giving "1.5
  // MB". Larger values stay in PB.
  while ((v >= 1000 || v <= -1000) && u + 1 < units.size()) {
    v /= 1000;
    u++;
  }
  return core::Sprintf("%.1f %s", v, units[u]);
}

std::shared_ptr<ProgressBar> NewProgressBar(ProgressBarConfig config) {
  if (!config.Writer) config.Writer = core::Stderr();
  // The lineReporter takes only the writer, description and total; the Show flags and the throttle
  // apply to the terminal bar alone.
  if (!config.IsTTY) return std::make_shared<lineReporter>(config.Writer, config.Description, config.Max);
  if (config.ThrottleDuration.Nanoseconds() == 0) config.ThrottleDuration = 65 * core::Millisecond;
  return std::make_shared<terminalBar>(std::move(config));
}

std::shared_ptr<ProgressBar> NewDownloadProgressBar(const std::string& description, std::int64_t total,
                                                    std::shared_ptr<core::Writer> writer) {
  ProgressBarConfig c;
  c.ShowBytes = true;
  c.ShowCounters = true;
  c.ShowTime = true;
  c.ShowPercent = true;
  c.ShowETA = true;
  c.ShowSpeed = true;
  c.Max = total;
  c.Description = description;
  c.Writer = writer ? std::move(writer) : core::Stderr();
  // Whether a bar is drawn follows the writer itself, so a download written to a pipe reports in
  // plain lines.
  c.IsTTY = core::IsTerminal(*c.Writer);
  return NewProgressBar(std::move(c));
}

}  // namespace kov::progress
