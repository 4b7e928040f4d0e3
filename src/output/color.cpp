/*
 * Builds ANSI-coloured status text behind a process-wide switch. The switch is an atomic holding
 * -1 until the first ColorEnabled call fills it from the environment, and SetColorEnabled may
 * overwrite it at any time. paint wraps text in a colour's sequence and the reset only while the
 * switch is on. Success and Error add a mark and pass the message through core::SafeText.
 * ColorWanted is a separate decision, made from the flag, the format and NO_COLOR, that leaves the
 * switch untouched.
 */
#include "output/color.hpp"

#include <array>
#include <atomic>
#include <cstdlib>

#include "core/terminal_text.hpp"

namespace kov::output {

namespace {

constexpr std::array<std::string_view, 29> kCodes = {
    "\x1b[0m",  "\x1b[1m",  "\x1b[2m",  "\x1b[3m",  "\x1b[4m",  "\x1b[30m", "\x1b[31m", "\x1b[32m",
    "\x1b[33m", "\x1b[34m", "\x1b[35m", "\x1b[36m", "\x1b[37m", "\x1b[90m", "\x1b[91m", "\x1b[92m",
    "\x1b[93m", "\x1b[94m", "\x1b[95m", "\x1b[96m", "\x1b[97m", "\x1b[40m", "\x1b[41m", "\x1b[42m",
    "\x1b[43m", "\x1b[44m", "\x1b[45m", "\x1b[46m", "\x1b[47m"};

// -1 until first read, then 0 or 1.
std::atomic<int> colorSwitch{-1};

std::string paint(Color c, std::string_view text) {
  if (!ColorEnabled()) return std::string(text);
  std::string out(ColorCode(c));
  out += text;
  out += ColorCode(ColorReset);
  return out;
}

}  // namespace

std::string_view ColorCode(Color c) {
  // Any index outside the table, negative ones included, gives an empty sequence instead of an
  // out-of-range read.
  if (c < 0 || c >= int(kCodes.size())) return {};
  return kCodes[std::size_t(c)];
}

bool ColorFromEnvironment() {
  // NO_COLOR counts only when it is non-empty; set but empty, it leaves colour on.
  if (const char* v = std::getenv("NO_COLOR"); v != nullptr && *v != '\0') return false;
  const char* term = std::getenv("TERM");
  // This is a substring match, so any TERM value containing "dumb" turns colour off.
  if (term != nullptr && std::string_view(term).find("dumb") != std::string_view::npos) return false;
  return true;
}

bool ColorEnabled() {
  int v = colorSwitch.load(std::memory_order_acquire);
  if (v < 0) {
    int fresh = ColorFromEnvironment() ? 1 : 0;
    // A setter that ran meanwhile wins.
    if (colorSwitch.compare_exchange_strong(v, fresh, std::memory_order_acq_rel)) return fresh == 1;
  }
  return v == 1;
}

void SetColorEnabled(bool on) { colorSwitch.store(on ? 1 : 0, std::memory_order_release); }

std::string Red(std::string_view text) { return paint(ColorRed, text); }
std::string Green(std::string_view text) { return paint(ColorGreen, text); }

std::string Success(std::string_view message) {
  std::string out = Green("✓");
  out += ' ';
  out += core::SafeText(message);
  return out;
}

std::string Error(std::string_view message) {
  std::string out = Red("✗");
  out += ' ';
  out += core::SafeText(message);
  return out;
}

bool ColorWanted(bool noColor, std::string_view format, bool outputIsTerminal) {
  if (noColor) return false;
  if (format == "json" || format == "yaml") return false;
  if (const char* v = std::getenv("NO_COLOR"); v != nullptr && *v != '\0') return false;
  return outputIsTerminal;
}

}  // namespace kov::output
