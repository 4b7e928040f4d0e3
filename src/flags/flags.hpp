#pragma once
// The values of the global command-line flags, readable anywhere. The
// command line registers each as a persistent flag of the root command and
// the parser writes into these variables before any command runs.
#include <functional>
#include <string>

namespace kov::flags {

inline std::string Remote;        // --remote, -R
inline std::string Repo;          // --repo (owner/repo)
inline std::string Host;          // --host
inline std::string Platform;      // --platform
inline std::string Account;       // --account
inline std::string Output = "table";  // --output, -o
inline bool NoColor = false;      // --no-color
inline bool Verbose = false;      // --verbose, -v
inline bool Quiet = false;        // --quiet, -q (accepted; nothing reads it)
inline bool ProfileCPU = false;   // --profile-cpu
inline bool ProfileMem = false;   // --profile-mem
inline bool ProfileBlock = false; // --profile-block
inline bool ProfileTrace = false; // --profile-trace
inline std::string LogLevel;      // --log-level
inline std::string LogFile;       // --log-file
inline std::string LogFormat;     // --log-format

// Whether standard output is a terminal: its file status says character
// device (a status that cannot be read means no).
bool StdoutIsCharDevice();

// Whether coloured output is wanted now, first match wins: --no-color means
// no; an output of exactly "json" or "yaml" means no; a non-empty NO_COLOR
// means no; otherwise colour exactly when standard output is a terminal
// (stdoutIsTerminal; the one-argument-less form asks StdoutIsCharDevice).
bool ShouldUseColor(bool stdoutIsTerminal);
bool ShouldUseColor();

}  // namespace kov::flags
