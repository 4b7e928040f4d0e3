// The `config` commands: the defaults section of the configuration file.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/config.hpp"

namespace kov::cli {

// Every `config` subcommand is declared with `.local`, so declareErased runs it through
// commands::Local on the command's session and never connects to a platform.
std::unique_ptr<Command> newConfigCommand(const Factory& f) {
  using namespace commands;
  auto config = newCommand("config", "Manage kov configuration");
  config->Long =
      "Read and change the defaults of kov's configuration file (output, editor,\n"
      "browser, remote, color and prompt) and check the configuration.";
  // ExactArgs(1) lets `get` run only with a single argument, which FirstArgInto stores as the key
  // before RunConfigGet sees the options.
  config->AddCommand(Declare<ConfigGetOptions>(f, {.use = "get <key>",
                                                .shortText = "Get a configuration value",
                                                .args = cmdtree::ExactArgs(1),
                                                .prepare = FirstArgInto(&ConfigGetOptions::Key),
                                                .local = RunConfigGet}));
  config->AddCommand(Declare<ConfigSetOptions>(f, {.use = "set <key> <value>",
                                                .shortText = "Set a configuration value",
                                                .args = cmdtree::ExactArgs(2),
                                                .prepare = [](const Asker&, const Args& args, ConfigSetOptions& o) {
                                                  // prepare runs after ExactArgs(2) has passed, so
                                                  // both at() calls succeed: `kov config set editor
                                                  // vim` gives Key "editor" and Value "vim".
                                                  o.Key = args.at(0);
                                                  o.Value = args.at(1);
                                                  return core::Error();
                                                },
                                                .local = RunConfigSet}));
  // `list` and `validate` have no prepare step; their options reach the local work as declared.
  config->AddCommand(Declare<ConfigListOptions>(f,
      {.use = "list", .shortText = "List all configuration values", .local = RunConfigList}));
  config->AddCommand(Declare<ConfigValidateOptions>(f,
      {.use = "validate", .shortText = "Validate configuration", .local = RunConfigValidate}));
  return config;
}

}  // namespace kov::cli
