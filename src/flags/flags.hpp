#pragma once
// The colour decision of the process's standard output. The values of the
// global command-line flags are not kept here: the root command's flags hold
// them and each command reads them into its session (app::Session).
#include <functional>
#include <string>

namespace kov::flags {

// Whether standard output is a terminal: its file status says character
// device (a status that cannot be read means no).
bool StdoutIsCharDevice();
// The terminal test of the colour decision; tests replace it. One of the
// few process-wide seams: the decision is taken once, at start-up, before
// any command or session exists.
inline std::function<bool()> StdoutIsTerminal = &StdoutIsCharDevice;

// Whether coloured output is wanted on standard output, first match wins:
// noColor (--no-color) means no; an output of exactly "json" or "yaml"
// means no; a non-empty NO_COLOR means no; otherwise colour exactly when
// standard output is a terminal.
bool ShouldUseColor(bool noColor, const std::string& output);

}  // namespace kov::flags
