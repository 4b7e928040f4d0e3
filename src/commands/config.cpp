/*
 * Runs the config commands locally, without a connection: each one calls its executor and writes
 * the outcome through Local's out.
 */
#include "commands/config.hpp"

#include "core/gofmt.hpp"
#include "executor/config.hpp"
#include "output/config_text.hpp"

namespace kov::commands {

core::Error RunConfigGet(Local& r, const ConfigGetOptions& o) {
  auto v = executor::ExecuteConfigGet(o.Key);
  if (!v) return v.err();
  r.out(*v + "\n");
  return {};
}

core::Error RunConfigSet(Local& r, const ConfigSetOptions& o) {
  if (auto err = executor::ExecuteConfigSet(o.Key, o.Value)) return err;
  r.out(core::Sprintf("Config updated: %s = %s\n", o.Key, o.Value));
  return {};
}

core::Error RunConfigList(Local& r, const ConfigListOptions&) {
  auto cfg = executor::ExecuteConfigList();
  if (!cfg) return cfg.err();
  r.out(output::ConfigListText(*cfg));
  return {};
}

core::Error RunConfigValidate(Local& r, const ConfigValidateOptions&) {
  auto lines = executor::ExecuteConfigValidate();
  // %w wraps the executor's error, so it can still be matched under the added heading.
  if (!lines) return core::Errorf("configuration validation failed:\n%w", lines.err());
  std::string text = "Configuration validation:\n";
  // Each check's line is written as given, one per line, under the heading.
  for (const auto& l : *lines) text += l + "\n";
  r.out(text);
  return {};
}

}  // namespace kov::commands
