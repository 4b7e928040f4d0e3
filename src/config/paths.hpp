#pragma once
// The program's two per-user directories. Neither operation creates them.
#include <string>

#include "core/result.hpp"

namespace kov::config {

// KOV_CONFIG_DIR when non-empty; else the platform's directory:
// $XDG_CONFIG_HOME/kov (else ~/.config/kov) on Linux,
// ~/Library/Application Support/kov on macOS.
core::Result<std::string> ConfigDir();

// KOV_DATA_DIR when non-empty; else the same default as ConfigDir. It does
// not follow KOV_CONFIG_DIR.
core::Result<std::string> DataDir();

}  // namespace kov::config
