// Configuration executors: the user settings of config.yaml and the checks
// of the configuration and the account store.
#include "authstore/auth_store.hpp"
#include "config/validate.hpp"
#include "core/gofmt.hpp"
#include "errors/kov_error.hpp"
#include "executor/config.hpp"

namespace kov::executor {

namespace {

// The settings reachable by key (exact, case-sensitive).
std::string* field(config::Config& cfg, const std::string& key) {
  // Only the Defaults strings are reachable; Platforms and Aliases are not settable by key.
  auto& d = cfg.Defaults;
  if (key == "output") return &d.Output;
  if (key == "editor") return &d.Editor;
  if (key == "browser") return &d.Browser;
  if (key == "remote") return &d.Remote;
  if (key == "color") return &d.Color;
  if (key == "prompt") return &d.Prompt;
  // Any other key, such as "Output" in a different case, gives null and so unknownKey.
  return nullptr;
}

Error unknownKey(const std::string& key) {
  // An invalid-input error whose suggestion points at the list of keys.
  auto err = errors::New(errors::ErrorTypeInvalidInput, core::Sprintf("unknown config key: %s", key));
  err->WithSuggestion("Run 'kov config list' to see available config keys");
  return err;
}

}  // namespace

Result<std::string> ExecuteConfigGet(const std::string& key) {
  // Each executor loads the file afresh, so a set is seen by the next get.
  auto cfg = config::Load();
  if (!cfg) return core::Errorf("failed to load config: %w", cfg.err());
  std::string* f = field(*cfg, key);
  if (!f) return unknownKey(key);
  return *f;
}

Error ExecuteConfigSet(const std::string& key, const std::string& value) {
  auto cfg = config::Load();
  if (!cfg) return core::Errorf("failed to load config: %w", cfg.err());
  std::string* f = field(*cfg, key);
  if (!f) return unknownKey(key);
  *f = value;
  // The whole loaded configuration is written back, with every other setting as it was loaded.
  if (auto err = config::Save(*cfg)) return core::Errorf("failed to save config: %w", err);
  return {};
}

Result<config::Config> ExecuteConfigList() {
  auto cfg = config::Load();
  if (!cfg) return core::Errorf("failed to load config: %w", cfg.err());
  return cfg;
}

Result<std::vector<std::string>> ExecuteConfigValidate() {
  auto cfg = config::Load();
  if (!cfg) return core::Errorf("failed to load config: %w", cfg.err());
  // A configuration error is returned as it is, without the wrapping used for load failures.
  if (auto err = config::ValidateConfig(*cfg)) return err;
  auto auth = authstore::LoadAuth();
  // The account store is loaded only after the configuration has passed its own checks.
  if (!auth) return core::Errorf("failed to load auth config: %w", auth.err());
  const auto& store = **auth;
  if (auto err = config::ValidateStorageType(store.GetStorageType().str())) {
    return core::Errorf("auth storage type validation failed: %w", err);
  }
  auto hosts = store.ListHosts();
  // Checks stop at the first failing host, naming it in the error.
  for (const auto& [key, h] : hosts) {
    if (auto err = config::ValidateAuthConfig(key, "", h.User, h.Token)) {
      return core::Errorf("auth config validation failed for host %s: %w", key, err);
    }
  }
  auto pins = store.ListRepoToAuth();
  for (const auto& [key, pin] : pins) {
    // Repository pins are checked with an empty token, since a pin holds only host and user.
    if (auto err = config::ValidateAuthConfig(pin.Host, "", pin.User, "")) {
      return core::Errorf("repo auth validation failed for %s: %w", key, err);
    }
  }
  const auto& d = cfg->Defaults;
  // Only editor and browser show "not set" when empty; the other defaults print as they are.
  auto orNotSet = [](const std::string& v) { return v.empty() ? std::string("not set") : v; };
  std::vector<std::string> lines = {
      "✓ Config file is valid",
      core::Sprintf("✓ Output format: %s", d.Output),
      core::Sprintf("✓ Editor: %s", orNotSet(d.Editor)),
      core::Sprintf("✓ Browser: %s", orNotSet(d.Browser)),
      core::Sprintf("✓ Remote: %s", d.Remote),
      core::Sprintf("✓ Color mode: %s", d.Color),
      core::Sprintf("✓ Prompt mode: %s", d.Prompt),
      core::Sprintf("✓ Auth storage type: %s", store.GetStorageType().str()),
      core::Sprintf("✓ Configured hosts: %d", hosts.size()),
      core::Sprintf("✓ Repo auth mappings: %d", pins.size()),
  };
  // Optional sections start with a newline so that they stand apart from the checks when printed.
  if (!cfg->Platforms.empty()) {
    lines.push_back("\nCustom Platforms:");
    for (const auto& p : cfg->Platforms) lines.push_back(core::Sprintf("  - %s (%s)", p.Host, p.Type));
  }
  if (!cfg->Aliases.empty()) {
    lines.push_back("\nAliases:");
    for (const auto& [alias, target] : cfg->Aliases) lines.push_back(core::Sprintf("  - %s -> %s", alias, target));
  }
  return lines;
}

}  // namespace kov::executor
