#pragma once
// The user configuration (config.yaml): defaults, polish, configured
// platforms and command aliases; loading with the built-in defaults filled
// in key by key, and saving.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/list.hpp"
#include "core/result.hpp"

namespace kov::config {

struct Defaults {
  std::string Output;
  std::string Editor;
  std::string Browser;
  std::string Remote;
  std::string Color;
  std::string Pager;
  std::string Prompt;
  friend bool operator==(const Defaults&, const Defaults&) = default;
};

struct Polish {
  bool CacheEnabled = false;
  std::int64_t CacheSize = 0;
  std::string CacheTTL;  // a duration text ("5m")
  std::int64_t MaxRetries = 0;
  std::string RetryDelay;  // a duration text ("100ms")
  bool ShowProgress = false;
  bool ShowColors = false;
  friend bool operator==(const Polish&, const Polish&) = default;
};

// One entry of `platforms`: a host served by a platform kind, optionally
// with its own API base URL. Auth is free text that nothing interprets.
struct Platform {
  std::string Host;
  std::string Type;
  std::string APIURL;
  std::string Auth;
  friend bool operator==(const Platform&, const Platform&) = default;
};

struct Config {
  config::Defaults Defaults;
  config::Polish Polish;
  core::List<Platform> Platforms;
  std::map<std::string, std::string> Aliases;

  // The first platform entry whose normalised host equals the normalised
  // wanted host (exact, case-sensitive).
  std::pair<Platform, bool> FindPlatformByHost(std::string_view host) const;

  friend bool operator==(const Config&, const Config&) = default;
};

// The built-in defaults, with a present, empty platform list and alias map.
Config DefaultConfig();
Defaults DefaultDefaults();
Polish DefaultPolish();

// Reads the first existing config.<ext> (or config) of the configuration
// directory as YAML, fills every key the file leaves out with its default
// and normalises the result. No file means the defaults.
core::Result<Config> Load();
// Load, or the defaults when Load fails.
Config LoadSafe();
// Validates, normalises and writes config.yaml in the configuration
// directory (created 0755). The file is replaced atomically; a failed save
// leaves the previous file as it was.
core::Error Save(const Config& cfg);

// The file names tried by Load, in order.
const std::vector<std::string>& ConfigFileNames();

}  // namespace kov::config
