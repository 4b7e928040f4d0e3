// The actions of the Settings menu: one setting read or changed, the whole
// configuration, and the checks of the configuration and the account store.
// They need no platform; the executors read and write config.yaml.
#include "core/strings.hpp"
#include "executor/config.hpp"
#include "tui/actions.hpp"
#include "tui/inputs.hpp"

namespace kov::tui {

Outcome CommandExecutor::executeConfigAction(const std::string& action) {
  if (action == "get") return ExecuteConfigGet("");
  if (action == "set") return ExecuteConfigSet("", "");
  if (action == "list") {
    auto cfg = executor::ExecuteConfigList();
    if (!cfg) return failed(cfg.err());
    return Outcome{std::any(std::move(*cfg)), {}};
  }
  if (action == "validate") {
    auto lines = executor::ExecuteConfigValidate();
    if (!lines) return failed(lines.err());
    // One check a line, as the command line shows them.
    return Outcome{std::any(core::Join(*lines, "\n")), {}};
  }
  return {};
}

Outcome CommandExecutor::ExecuteConfigGet(const std::string& key) {
  std::string name = key;
  if (name.empty()) {
    auto answer = AskForConfigKey();
    if (!answer) return failed(answer.err());
    name = *answer;
  }
  auto value = executor::ExecuteConfigGet(name);
  if (!value) return failed(value.err());
  return Outcome{std::any(std::move(*value)), {}};
}

// The value is asked only once a key was given; nothing is written unless
// both were.
Outcome CommandExecutor::ExecuteConfigSet(const std::string& key, const std::string& value) {
  std::string name = key;
  if (name.empty()) {
    auto answer = AskForConfigKey();
    if (!answer) return failed(answer.err());
    name = *answer;
  }
  std::string v = value;
  if (v.empty()) {
    auto answer = AskForConfigValue();
    if (!answer) return failed(answer.err());
    v = *answer;
  }
  return failed(executor::ExecuteConfigSet(name, v));
}

}  // namespace kov::tui
