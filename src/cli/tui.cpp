// Starting the terminal UI: explicitly with `kov tui`, or by running `kov`
// with no words in an interactive terminal.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

#include "cli/cli.hpp"
#include "cli/commands.hpp"
#include "core/writer.hpp"

namespace kov::cli {

namespace {

// The start-up steps; empty ones get their defaults.
struct tuiStartup {
  std::shared_ptr<core::Writer> errOut;
  std::function<bool()> isInteractive;
  // Loads the configuration, builds the terminal UI's application object,
  // detects the platform and runs the UI, in the given mode ("auto" or
  // "explicit").
  std::function<core::Error(std::string_view mode)> run;

  void withDefaults() {
    if (!errOut) errOut = core::Stderr();
    if (!isInteractive) isInteractive = IsInteractiveTerminal;
    if (!run) run = [](std::string_view) { return notAvailable("the terminal UI"); };
  }

  core::Error runAuto(Command& root) {
    withDefaults();
    if (isInteractive()) return run("auto");
    (void)errOut->Write("Warning: TUI could not start - terminal not detected as interactive.\n");
    (void)errOut->Write("To force TUI mode, set KOV_FORCE_TUI=1 environment variable.\n\n");
    return root.Help();
  }

  core::Error runExplicit() {
    withDefaults();
    if (isInteractive()) return run("explicit");
    (void)errOut->Write("Error: The TUI requires an interactive terminal.\n");
    (void)errOut->Write("Please run this command in a terminal that supports interactive input.\n");
    return core::NewError("interactive terminal required");
  }
};

bool isCharDevice(int fd) { return core::IsCharDevice(fd); }

}  // namespace

bool IsInteractiveTerminal() {
  const char* force = std::getenv("KOV_FORCE_TUI");
  if (force && std::string_view(force) == "1") return true;
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::string_view(term) == "dumb") return false;
  // A real terminal, not merely a character device: /dev/null is one too,
  // and a run with its input from /dev/null (cron, CI) is not interactive.
  return isCharDevice(0) && ::isatty(0) == 1;
}

core::Error runAutoTUI(Command& root) { return tuiStartup{}.runAuto(root); }

core::Error runTUI(Command& cmd, const Args& args) { return tuiStartup{}.runExplicit(); }

std::unique_ptr<Command> newTUICommand() {
  return newCommand("tui", "Launch the interactive terminal UI", runTUI);
}

}  // namespace kov::cli
