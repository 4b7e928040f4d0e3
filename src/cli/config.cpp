// The `config` commands: the defaults section of the configuration file.
#include "cli/commands.hpp"

namespace kov::cli {

core::Error runConfigGet(Command& cmd, const Args& args) { return notAvailable("config get"); }

core::Error runConfigSet(Command& cmd, const Args& args) { return notAvailable("config set"); }

core::Error runConfigList(Command& cmd, const Args& args) { return notAvailable("config list"); }

core::Error runConfigValidate(Command& cmd, const Args& args) { return notAvailable("config validate"); }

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
