// The `config` commands: the defaults section of the configuration file.
#include "cli/commands.hpp"
#include "core/gofmt.hpp"
#include "executor/executor.hpp"
#include "output/config_text.hpp"

namespace kov::cli {

core::Error runConfigGet(Command& cmd, const Args& args) {
  auto v = executor::ExecuteConfigGet(args.at(0));
  if (!v) return v.err();
  printOut(cmd, *v + "\n");
  return {};
}

core::Error runConfigSet(Command& cmd, const Args& args) {
  if (auto err = executor::ExecuteConfigSet(args.at(0), args.at(1))) return err;
  printOut(cmd, core::Sprintf("Config updated: %s = %s\n", args.at(0), args.at(1)));
  return {};
}

core::Error runConfigList(Command& cmd, const Args& args) {
  auto cfg = executor::ExecuteConfigList();
  if (!cfg) return cfg.err();
  std::string text = output::ConfigListText(*cfg);
  printOut(cmd, text);
  return {};
}

core::Error runConfigValidate(Command& cmd, const Args& args) {
  auto lines = executor::ExecuteConfigValidate();
  if (!lines) return core::Errorf("configuration validation failed:\n%w", lines.err());
  std::string text = "Configuration validation:\n";
  for (const auto& l : *lines) text += l + "\n";
  printOut(cmd, text);
  return {};
}

std::unique_ptr<Command> newConfigCommand() {
  auto config = newCommand("config", "Manage kov configuration");
  config->Long =
      "Read and change the defaults of kov's configuration file (output, editor,\n"
      "browser, remote, color and prompt) and check the configuration.";
  config->AddCommand(newCommand("get <key>", "Get a configuration value", runConfigGet, cmdtree::ExactArgs(1)));
  config->AddCommand(newCommand("set <key> <value>", "Set a configuration value", runConfigSet, cmdtree::ExactArgs(2)));
  config->AddCommand(newCommand("list", "List all configuration values", runConfigList));
  config->AddCommand(newCommand("validate", "Validate configuration", runConfigValidate));
  return config;
}

}  // namespace kov::cli
