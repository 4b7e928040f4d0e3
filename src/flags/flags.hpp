#pragma once
// The colour decision of the process's standard output. The values of the
// global command-line flags are not kept here: the root command's flags hold
// them and each command reads them into its session (app::Session).
#include <string>

namespace kov::flags {

// Whether standard output is a terminal: its file status says character
// device (a status that cannot be read means no).
bool StdoutIsCharDevice();

// Whether coloured output is wanted on standard output, first match wins:
// noColor (--no-color) means no; an output of exactly "json" or "yaml"
// means no; a non-empty NO_COLOR means no; otherwise colour exactly when
// standard output is a terminal (stdoutIsTerminal; the two-argument form
// asks StdoutIsCharDevice).
bool ShouldUseColor(bool noColor, const std::string& output, bool stdoutIsTerminal);
bool ShouldUseColor(bool noColor, const std::string& output);

}  // namespace kov::flags
