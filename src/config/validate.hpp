#pragma once
// Checks of the configuration record, of one stored account and of one
// repository target. Each record check collects every problem it finds and
// reports them together behind a fixed prefix, joined with "; ".
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "core/error.hpp"

namespace kov::config {

// "repo info validation failed: ..."
core::Error ValidateRepoInfo(const std::string& owner, const std::string& repo, const std::string& host,
                             const std::string& platform);
// "auth config validation failed: ..."; empty user and token pass.
core::Error ValidateAuthConfig(const std::string& host, const std::string& platform, const std::string& user,
                               const std::string& token);
// "config validation failed: ..."; a null record fails with "config cannot be nil".
core::Error ValidateConfig(const Config* cfg);
inline core::Error ValidateConfig(const Config& cfg) { return ValidateConfig(&cfg); }
// One of "keyring", "ssh-key", "plaintext".
core::Error ValidateStorageType(const std::string& storageType);

// Membership in the validation sets (exact, case-sensitive).
bool IsValidPlatformType(std::string_view platform);
bool IsValidStorageType(std::string_view storageType);
bool IsValidColorMode(std::string_view mode);
bool IsValidPromptMode(std::string_view mode);
bool IsValidOutputFormat(std::string_view format);

}  // namespace kov::config
