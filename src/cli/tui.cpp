// Starting the terminal UI: explicitly with `kov tui`, or by running `kov`
// with no words in an interactive terminal.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

#include "app/app.hpp"
#include "cli/auth.hpp"
#include "cli/cli.hpp"
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "cli/runner.hpp"
#include "config/config.hpp"
#include "config/paths.hpp"
#include "core/gofmt.hpp"
#include "core/writer.hpp"
#include "logger/logger.hpp"
#include "tui/tui.hpp"

namespace kov::cli {

namespace {

// The start-up steps; empty ones get their defaults.
struct tuiStartup {
  // The command that starts the terminal UI (the root, or `tui`): its
  // global flag values are the session's.
  Command* command = nullptr;
  std::shared_ptr<core::Writer> errOut;
  std::function<core::Result<config::Config>()> loadConfig;
  std::function<core::Result<std::string>()> configDir;
  std::function<config::Config()> defaultConfig;
  std::function<core::Result<app::AppPtr>(const core::Context&, const config::Config&)> newApp;
  std::function<core::Error(app::App&)> detectPlatform;
  std::function<core::Error(const core::Context&, app::App&)> runUI;
  std::function<bool()> isInteractive;
  std::function<void(const std::string& message, const core::Error& err)> warn;
  std::function<bool()> verbose;

  void withDefaults() {
    if (!errOut) errOut = core::Stderr();
    if (!loadConfig) loadConfig = [] { return config::Load(); };
    if (!configDir) configDir = [] { return config::ConfigDir(); };
    if (!defaultConfig) defaultConfig = [] { return config::DefaultConfig(); };
    if (!newApp) {
      newApp = [s = session()](const core::Context& ctx, const config::Config& cfg) {
        return app::NewForTUI(ctx, s, cfg);
      };
    }
    if (!detectPlatform) detectPlatform = [](app::App& a) { return a.DetectPlatform(); };
    if (!runUI) {
      runUI = [](const core::Context& ctx, app::App& a) {
        // The terminal UI's login checks what it is given against the
        // platform as the command line's does, and takes every token the
        // command line stores: no rule on the token's form.
        tui::Deps deps;
        deps.validateToken = &validateTokenAPI;
        deps.validatePassword = &validatePassword;
        return tui::Run(ctx, &a, deps);
      };
    }
    if (!isInteractive) isInteractive = IsInteractiveTerminal;
    if (!warn) warn = [](const std::string& message, const core::Error& err) { logger::Warn(message, "error", err); };
    if (!verbose) verbose = [this] { return command && globalFlagValues(*command).Verbose; };
  }

  // The terminal UI's session: the global flags as they count for the
  // command, the output format as it stands (given or not), the process's
  // own streams.
  app::SessionPtr session() const {
    auto s = std::make_shared<app::Session>();
    s->Output = "table";
    if (command) readGlobalFlags(*command, *s);
    s->IO = core::IOStreams::System();
    return s;
  }

  void write(const std::string& text) { (void)errOut->Write(text); }

  core::Error runAuto(Command& root) {
    withDefaults();
    if (isInteractive()) return run("auto");
    write("Warning: TUI could not start - terminal not detected as interactive.\n");
    write("To force TUI mode, set KOV_FORCE_TUI=1 environment variable.\n\n");
    return root.Help();
  }

  core::Error runExplicit() {
    withDefaults();
    if (isInteractive()) return run("explicit");
    write("Error: The TUI requires an interactive terminal.\n");
    write("Please run this command in a terminal that supports interactive input.\n");
    return core::NewError("interactive terminal required");
  }

  core::Error run(std::string_view mode) {
    core::Error cfgErr;
    config::Config cfg = loadConfigWithFallback(mode, cfgErr);
    auto ctx = core::Context::Background();
    auto a = newApp(ctx, cfg);
    if (!a) {
      if (cfgErr) {
        return core::Errorf("failed to initialize app with default config: %w (original config error: %s)", a.err(),
                            cfgErr.what());
      }
      if (mode == "explicit") return core::Errorf("failed to initialize app: %w", a.err());
      return a.err();
    }
    if (auto err = detectPlatform(**a)) {
      write(core::Sprintf("Warning: Failed to auto-detect platform for TUI startup: %v\n", err));
      write("The TUI will still start; commands may prompt for host/platform or require authentication later.\n\n");
    }
    return runUI(ctx, **a);
  }

  // The configuration, or the defaults with the load error when the file
  // cannot be used (the file itself is left alone).
  config::Config loadConfigWithFallback(std::string_view mode, core::Error& cfgErr) {
    auto loaded = loadConfig();
    if (loaded) return *loaded;
    cfgErr = loaded.err();
    if (mode == "auto") {
      warn("Config load error", cfgErr);
    } else if (verbose()) {
      write(core::Sprintf("Config load error: %v\n", cfgErr));
    }
    auto dir = configDir();
    std::string path = dir ? *dir + "/config.yaml" : std::string("unknown location");
    write(core::Sprintf("Warning: Failed to load config from %s: %v\n", path, cfgErr));
    write("Using default configuration instead.\n\n");
    printConfigRecoveryAdvice(path);
    return defaultConfig();
  }

  void printConfigRecoveryAdvice(const std::string& path) {
    write("To fix this issue:\n");
    write("  1. Run 'kov config set <key> <value>' to fix specific values\n");
    write(core::Sprintf("  2. Or backup/delete the config file: %s\n\n", path));
    write("Common issues:\n");
    write("  - polish.show_colors should be 'true' or 'false', not 'auto'\n");
    write("  - polish.show_progress should be 'true' or 'false'\n");
    write("  - polish.cache_enabled should be 'true' or 'false'\n");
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

core::Error runAutoTUI(Command& root) { return tuiStartup{.command = &root}.runAuto(root); }

namespace {

struct TUIOptions {};

core::Error runTUI(commands::Local& r, const TUIOptions&) { return tuiStartup{.command = r.command}.runExplicit(); }

}  // namespace

std::unique_ptr<Command> newTUICommand(const Factory& f) {
  return Declare<TUIOptions>(f, {.use = "tui", .shortText = "Launch the interactive terminal UI", .local = runTUI});
}

}  // namespace kov::cli
