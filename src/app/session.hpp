#pragma once
// What one command (or one terminal-UI session) was asked to work with: the
// host, platform, account, repository and remote chosen by the user, the
// output format, the logging and profiling wanted, and the streams it
// writes to. The command line fills one from its global flags; the
// terminal UI fills its own. The application object and the executors read
// these choices from here and from nowhere else.
#include <memory>
#include <string>

#include "core/iostreams.hpp"

namespace kov::config {
struct Config;
}

namespace kov::app {

struct Session {
  std::string Remote;    // git remote to use; empty: defaults.remote, else "origin", else the first
  std::string Repo;      // "owner/repo" over the remote's
  std::string Host;      // platform host over detection
  std::string Platform;  // platform kind over detection
  std::string Account;   // the account to use where a host has several
  // The output format; empty: the configuration's defaults.output.
  std::string Output;
  bool NoColor = false;
  bool Verbose = false;
  std::string LogLevel;
  std::string LogFile;    // empty: standard error
  std::string LogFormat;  // empty: "json" with JSON output, else "text"
  bool ProfileCPU = false;
  bool ProfileMem = false;
  bool ProfileBlock = false;
  bool ProfileTrace = false;

  // Where the command writes and reads; null means the process's own.
  std::shared_ptr<core::IOStreams> IO;

  // The streams, the process's own when none were given.
  const std::shared_ptr<core::IOStreams>& Streams();

  // The output format in effect: Output, else the configuration's
  // defaults.output, else "table".
  std::string OutputFormat(const config::Config* cfg) const;

  // Whether results are coloured: not with NoColor, not for "json" or
  // "yaml", not with a non-empty NO_COLOR; otherwise when the output stream
  // is a terminal.
  bool UseColor(const std::string& format);
};

using SessionPtr = std::shared_ptr<Session>;

}  // namespace kov::app
