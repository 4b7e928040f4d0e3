#pragma once
// The `config` commands: the defaults section of the configuration file.
#include <string>

#include "commands/local.hpp"
#include "core/error.hpp"

namespace kov::commands {

struct ConfigGetOptions {
  std::string Key;
};
struct ConfigSetOptions {
  std::string Key, Value;
};
struct ConfigListOptions {};
struct ConfigValidateOptions {};

// The value of a key, on a line of its own.
core::Error RunConfigGet(Local& r, const ConfigGetOptions& o);
// Stores a value: "Config updated: <key> = <value>".
core::Error RunConfigSet(Local& r, const ConfigSetOptions& o);
// Every value, as the configuration listing shows them.
core::Error RunConfigList(Local& r, const ConfigListOptions& o);
// The checks' lines under "Configuration validation:", or the error
// "configuration validation failed:\n<problems>".
core::Error RunConfigValidate(Local& r, const ConfigValidateOptions& o);

}  // namespace kov::commands
