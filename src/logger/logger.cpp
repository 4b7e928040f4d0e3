/*
 * Writes levelled log lines, as text or JSON, through a replaceable Writer, with secrets masked.
 * Each Logger guards its level, output and format with one shared mutex. Log checks the level
 * under a shared lock, builds the entry without holding it, then renders and writes the line under
 * the exclusive lock, so the writes of one Logger never interleave. Default is a process-wide
 * logger, and the free setters act on it.
 */
#include "logger/logger.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "core/secrets.hpp"
#include "core/utf8.hpp"

namespace kov::logger {

// A replaceable pointer; every entry's time comes from it.
core::Time (*Now)() = &core::Time::Now;

std::string_view LevelName(LogLevel level) {
  switch (level) {
    case LevelDebug: return "DEBUG";
    case LevelInfo: return "INFO";
    case LevelWarn: return "WARN";
    case LevelError: return "ERROR";
    case LevelFatal: return "FATAL";
    // A value outside the five levels gets an empty name, so its level field is blank.
    default: return "";
  }
}

// Only lowercase names match: "INFO" or "Warn" give nullopt.
std::optional<LogLevel> ParseLevel(std::string_view name) {
  if (name == "debug") return LevelDebug;
  if (name == "info") return LevelInfo;
  if (name == "warn") return LevelWarn;
  if (name == "error") return LevelError;
  if (name == "fatal") return LevelFatal;
  return std::nullopt;
}

Logger::Logger(LogLevel level, std::shared_ptr<core::Writer> output, LogFormat format)
    : level_(level), output_(output ? std::move(output) : core::Stderr()), format_(std::move(format)) {}

void Logger::SetLevel(LogLevel level) {
  std::unique_lock lk(mu_);
  level_ = level;
}

void Logger::SetOutput(std::shared_ptr<core::Writer> output) {
  std::unique_lock lk(mu_);
  output_ = output ? std::move(output) : core::Stderr();
}

void Logger::SetFormat(LogFormat format) {
  std::unique_lock lk(mu_);
  format_ = std::move(format);
}

LogLevel Logger::Level() const {
  std::shared_lock lk(mu_);
  return level_;
}

namespace {

// A text that holds a line break or another control character is written
// quoted, so no value can start a line of its own.
std::string safeText(std::string s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = core::DecodeRune(s, i);
    // Flags C0 and C1 controls, DEL, the Unicode line and paragraph separators, and single
    // undecodable bytes.
    bool bad = (d.rune < 0x20) || d.rune == 0x7F || (d.rune >= 0x80 && d.rune < 0xA0) || d.rune == 0x2028 ||
               d.rune == 0x2029 || (d.rune == core::RuneError && d.size == 1);
    // The whole text is quoted, not just the offending character.
    if (bad) return core::Quote(s);
    i += d.size;
  }
  return s;
}

void appendJSONValue(std::string& out, const core::Value& v) {
  const auto& st = v.storage();
  if (auto* i = std::get_if<std::int64_t>(&st)) {
    out += std::to_string(*i);
  } else if (auto* u = std::get_if<std::uint64_t>(&st)) {
    out += std::to_string(*u);
  } else if (auto* b = std::get_if<bool>(&st)) {
    out += *b ? "true" : "false";
  } else if (auto* d = std::get_if<core::Duration>(&st)) {
    // Durations are written as integer nanoseconds: 1.5 seconds becomes 1500000000.
    out += std::to_string(d->Nanoseconds());
  } else if (std::holds_alternative<std::monostate>(st)) {
    out += "null";
  } else if (auto* t = std::get_if<core::Time>(&st)) {
    // Times are written as RFC 3339 strings with nanoseconds.
    core::AppendJSONString(out, t->FormatRFC3339Nano());
  } else if (auto* l = std::get_if<std::vector<std::string>>(&st)) {
    out.push_back('[');
    for (std::size_t k = 0; k < l->size(); k++) {
      if (k) out.push_back(',');
      core::AppendJSONString(out, core::MaskSecrets((*l)[k]), core::JSONControls::All);
    }
    out.push_back(']');
  } else if (auto* f = std::get_if<double>(&st)) {
    // Doubles are written unquoted, from the value's own text.
    out += v.String();
    (void)f;
  } else {
    // Everything else, strings included, becomes a masked JSON string with every control character
    // escaped.
    core::AppendJSONString(out, core::MaskSecrets(v.String()), core::JSONControls::All);
  }
}

}  // namespace

void Logger::Log(LogLevel level, std::string_view msg, std::span<const core::Value> kv) {
  {
    std::shared_lock lk(mu_);
    // Entries below the level return here, before any formatting; the shared lock lets concurrent
    // callers make this check together.
    if (level < level_) return;
  }
  // The entry: time, level, msg, then the pairs; a later key replaces an
  // earlier one, a trailing key without value is dropped.
  std::vector<std::pair<std::string, core::Value>> entry;
  // The three fixed fields, plus one per pair.
  entry.reserve(3 + kv.size() / 2);
  entry.emplace_back("time", core::Value(Now().FormatRFC3339()));
  entry.emplace_back("level", core::Value(std::string(LevelName(level))));
  entry.emplace_back("msg", core::Value(std::string(msg)));
  // i + 1 < size stops before an unpaired last key: five values give two pairs, and the fifth is
  // dropped.
  for (std::size_t i = 0; i + 1 < kv.size(); i += 2) {
    std::string key = kv[i].String();
    // A pair can also replace a fixed field: ("level", "x") overrides the level value in the JSON
    // form.
    auto it = std::find_if(entry.begin(), entry.end(), [&](const auto& e) { return e.first == key; });
    if (it != entry.end()) {
      // A replaced key keeps its first position and takes the later value.
      it->second = kv[i + 1];
    } else {
      entry.emplace_back(std::move(key), kv[i + 1]);
    }
  }

  std::unique_lock lk(mu_);
  std::string line;
  // Any format other than "json" produces the text form.
  if (format_ == "json") {
    // Keys are sorted by byte order, so the fixed fields sit among the caller's keys
    // alphabetically; duplicates are already gone, which makes the order fixed.
    std::sort(entry.begin(), entry.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    line.push_back('{');
    for (std::size_t i = 0; i < entry.size(); i++) {
      if (i) line.push_back(',');
      core::AppendJSONString(line, core::MaskSecrets(entry[i].first), core::JSONControls::All);
      line.push_back(':');
      appendJSONValue(line, entry[i].second);
    }
    line += "}\n";
  } else {
    // Text lines start with time and level; the loop starts at index 3 to skip the msg field, and
    // the message is written last from the msg argument, e.g. "<time> INFO a=1 b=2 hello".
    line = entry[0].second.String() + " " + entry[1].second.String();
    for (std::size_t i = 3; i < entry.size(); i++) {
      line += " " + safeText(core::MaskSecrets(entry[i].first)) + "=" +
              safeText(core::MaskSecrets(entry[i].second.String()));
    }
    line += " ";
    // The message goes last, after the pairs, and is masked like every other text.
    line += core::MaskSecrets(std::string(msg));
    line += "\n";
  }
  // No secret of the run reaches a log line, whatever value carried it:
  // each text is masked before its controls are escaped (a secret with an
  // ESC or a NUL inside is still found), and the line once more.
  (void)output_->Write(core::MaskSecrets(std::move(line)));
}

Logger& Default() {
  static Logger* l = new Logger(LevelInfo, nullptr, "text");  // never destroyed: usable during exit
  return *l;
}

// The free setters act on the Default logger.
void SetLevel(LogLevel level) { Default().SetLevel(level); }
void SetOutput(std::shared_ptr<core::Writer> output) { Default().SetOutput(std::move(output)); }
void SetFormat(LogFormat format) { Default().SetFormat(std::move(format)); }

}  // namespace kov::logger
