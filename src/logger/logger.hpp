#pragma once
// Leveled key/value logging. One process-wide logger, created on first use;
// the rest of the program logs through Debug, Info, Warn and Error with a
// message followed by alternating keys and values.
//
// Lines go to standard error unless an output is set (--log-file), so they
// never mix with results on standard output. Every secret the run knows
// (core/secrets.hpp) is masked in every line.
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

#include "core/gofmt.hpp"
#include "core/writer.hpp"

namespace kov::logger {

using LogLevel = std::int64_t;
inline constexpr LogLevel LevelDebug = 0;
inline constexpr LogLevel LevelInfo = 1;
inline constexpr LogLevel LevelWarn = 2;
inline constexpr LogLevel LevelError = 3;
inline constexpr LogLevel LevelFatal = 4;

// "DEBUG" .. "FATAL"; empty for other values.
std::string_view LevelName(LogLevel level);
// The level for an exact lower-case name ("debug" .. "fatal").
std::optional<LogLevel> ParseLevel(std::string_view name);

// "json" selects JSON lines; anything else text lines.
using LogFormat = std::string;

class Logger {
 public:
  Logger(LogLevel level, std::shared_ptr<core::Writer> output, LogFormat format);

  template <class... A>
  void Debug(std::string_view msg, A&&... kv) {
    log(LevelDebug, msg, std::forward<A>(kv)...);
  }
  template <class... A>
  void Info(std::string_view msg, A&&... kv) {
    log(LevelInfo, msg, std::forward<A>(kv)...);
  }
  template <class... A>
  void Warn(std::string_view msg, A&&... kv) {
    log(LevelWarn, msg, std::forward<A>(kv)...);
  }
  template <class... A>
  void Error(std::string_view msg, A&&... kv) {
    log(LevelError, msg, std::forward<A>(kv)...);
  }

  void SetLevel(LogLevel level);
  // Null means standard error.
  void SetOutput(std::shared_ptr<core::Writer> output);
  void SetFormat(LogFormat format);
  LogLevel Level() const;

  void Log(LogLevel level, std::string_view msg, std::span<const core::Value> kv);

 private:
  template <class... A>
  void log(LogLevel level, std::string_view msg, A&&... kv) {
    if (level < Level()) return;
    if constexpr (sizeof...(A) == 0) {
      Log(level, msg, {});
    } else {
      const core::Value vals[] = {core::Value(std::forward<A>(kv))...};
      Log(level, msg, vals);
    }
  }

  mutable std::shared_mutex mu_;
  LogLevel level_;
  std::shared_ptr<core::Writer> output_;
  LogFormat format_;
};

// The default logger (level INFO, standard error, text), created once.
Logger& Default();

template <class... A>
void Debug(std::string_view msg, A&&... kv) {
  Default().Debug(msg, std::forward<A>(kv)...);
}
template <class... A>
void Info(std::string_view msg, A&&... kv) {
  Default().Info(msg, std::forward<A>(kv)...);
}
template <class... A>
void Warn(std::string_view msg, A&&... kv) {
  Default().Warn(msg, std::forward<A>(kv)...);
}
template <class... A>
void Error(std::string_view msg, A&&... kv) {
  Default().Error(msg, std::forward<A>(kv)...);
}

void SetLevel(LogLevel level);
void SetOutput(std::shared_ptr<core::Writer> output);
void SetFormat(LogFormat format);

// The clock of the time stamps; tests replace it.
extern core::Time (*Now)();

}  // namespace kov::logger
