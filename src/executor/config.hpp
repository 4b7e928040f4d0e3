#pragma once
// The executors of the configuration file (see executor/conventions.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "executor/conventions.hpp"

namespace kov::executor {

Result<std::string> ExecuteConfigGet(const std::string& key);
// Saved only when the whole configuration passes validation; atomically.
Error ExecuteConfigSet(const std::string& key, const std::string& value);
Result<config::Config> ExecuteConfigList();
Result<std::vector<std::string>> ExecuteConfigValidate();

}  // namespace kov::executor
