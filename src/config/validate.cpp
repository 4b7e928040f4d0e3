/*
 * Checks user input and configuration records against fixed rules. The per-value checks return the
 * first problem they find, while ValidateRepoInfo, ValidateAuthConfig and ValidateConfig run every
 * check and collect each message. joined then turns the collected list into one error whose text
 * separates the messages with "; ", or no error when the list is empty. Set membership is an
 * exact, case-sensitive string match. Platform types are checked against the platform package's
 * registry, and output formats against models::OutputFormats.
 */
#include "config/validate.hpp"

#include <cerrno>
#include <sys/stat.h>

#include <array>
#include <vector>

#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/types.hpp"
#include "platform/platform.hpp"
#include "url/url.hpp"

namespace kov::config {

namespace {

// Exact spellings only: "Auto", for example, is not a valid color mode.
constexpr std::array<std::string_view, 3> validStorageTypes = {"keyring", "ssh-key", "plaintext"};
constexpr std::array<std::string_view, 3> validColorModes = {"auto", "always", "never"};
constexpr std::array<std::string_view, 2> validPromptModes = {"enabled", "disabled"};

// Token length bounds are inclusive, so lengths from 8 through 1024 pass the length checks.
constexpr std::size_t minTokenLength = 8;
constexpr std::size_t maxTokenLength = 1024;
constexpr std::size_t maxUserLength = 256;
// Cache sizes from 1 to 9 are rejected, while 0 and anything from 10 up pass.
constexpr std::int64_t minCacheSize = 10;
constexpr std::int64_t maxRetries = 10;

// A linear scan suited to these sets of two or three names.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view v) {
  for (auto s : set) {
    if (s == v) return true;
  }
  return false;
}

// prefix must contain one %s, which receives the problems joined with "; ". An empty list means
// success.
core::Error joined(const char* prefix, const std::vector<std::string>& problems) {
  if (problems.empty()) return {};
  return core::Errorf(prefix, core::Join(problems, "; "));
}

// Compares lengths before and after TrimSpace; for example, " bob" and "bob\n" both count as
// having edge space.
bool hasEdgeSpace(std::string_view s) { return core::TrimSpace(s).size() != s.size(); }

// Only newline, carriage return and tab are caught; other control characters pass this check.
bool hasControlWhitespace(std::string_view s) { return s.find_first_of("\n\r\t") != std::string_view::npos; }

// A value containing "://" must parse as a URL with a host. Any other value is rejected only when
// it contains "..". For example, "example.com/x" passes and "a..b" fails.
core::Error validateHost(const std::string& host) {
  if (host.empty()) return core::NewError("host cannot be empty");
  if (core::Contains(host, "://")) {
    auto u = url::Parse(host);
    if (!u) return core::Errorf("failed to parse host as URL: %w", u.err());
    if (u->Host.empty()) return core::NewError("host has no valid domain");
    return {};
  }
  if (core::Contains(host, "..")) return core::NewError("host contains invalid path components");
  return {};
}

// Edge whitespace is checked before length, so a long user with a leading space reports only the
// whitespace problem.
core::Error validateUser(const std::string& user) {
  if (hasEdgeSpace(user)) return core::NewError("user cannot start or end with whitespace");
  if (user.size() > maxUserLength) return core::NewError("user is too long (max 256 characters)");
  if (hasControlWhitespace(user)) return core::NewError("user contains invalid characters");
  return {};
}

// Length is checked first, so a 5-character token that also has edge spaces reports only that it
// is too short.
core::Error validateToken(const std::string& token) {
  if (token.size() < minTokenLength) return core::Errorf("token is too short (min %d characters)", minTokenLength);
  if (token.size() > maxTokenLength) return core::Errorf("token is too long (max %d characters)", maxTokenLength);
  if (hasEdgeSpace(token)) return core::NewError("token cannot start or end with whitespace");
  if (hasControlWhitespace(token)) return core::NewError("token contains invalid characters");
  return {};
}

// The error lists every valid format, in the order of models::OutputFormats.
core::Error validateOutputFormat(const std::string& format) {
  if (format.empty()) return core::NewError("output format cannot be empty");
  if (!IsValidOutputFormat(format)) {
    std::vector<std::string> names(models::OutputFormats.begin(), models::OutputFormats.end());
    return core::Errorf("invalid output format: %s (valid: %s)", format, core::Join(names, ", "));
  }
  return {};
}

// An absolute path must exist; anything else (a bare command name) is
// accepted unexamined.
core::Error validateToolPath(const std::string& path, const char* what) {
  if (path.empty() || path[0] != '/') return {};
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return {};
  int e = errno;
  if (e == ENOENT) return core::Errorf("%s path does not exist: %s", what, path);
  // Failures other than a missing file, such as a permission error, are wrapped with the stat path
  // error.
  return core::Errorf("failed to access %s path: %w", what, core::NewError(core::PathError("stat", path, e)));
}

core::Error validateURL(const std::string& raw) {
  if (raw.empty()) return {};
  auto u = url::Parse(raw);
  if (!u) return core::Errorf("failed to parse URL: %w", u.err());
  if (u->Scheme.empty()) return core::NewError("URL must include a scheme (http or https)");
  std::string scheme = core::ToLower(u->Scheme);
  if (scheme != "http" && scheme != "https") return core::NewError("URL scheme must be http or https");
  if (u->Host.empty()) return core::NewError("URL must include a host");
  return {};
}

// A format string shared by ValidateRepoInfo and ValidateAuthConfig; it expects the rejected type
// as its one argument.
const char* const platformProblem = "unsupported platform type: %s (valid: github, gitlab, gitea, forgejo, bitbucket)";

}  // namespace

// Valid exactly when the platform registry finds the name.
bool IsValidPlatformType(std::string_view platform) { return platform::Find(platform) != nullptr; }
bool IsValidStorageType(std::string_view storageType) { return contains(validStorageTypes, storageType); }
bool IsValidColorMode(std::string_view mode) { return contains(validColorModes, mode); }
bool IsValidPromptMode(std::string_view mode) { return contains(validPromptModes, mode); }
bool IsValidOutputFormat(std::string_view format) {
  for (auto f : models::OutputFormats) {
    if (f == format) return true;
  }
  return false;
}

// Every field is checked and every problem is reported together. Owner and repo reject both kinds
// of slash, and an empty platform is allowed.
core::Error ValidateRepoInfo(const std::string& owner, const std::string& repo, const std::string& host,
                             const std::string& platform) {
  std::vector<std::string> problems;
  if (owner.empty()) {
    problems.push_back("owner cannot be empty");
  } else if (owner.find_first_of("/\\") != std::string::npos) {
    problems.push_back("owner contains invalid characters");
  }
  if (repo.empty()) {
    problems.push_back("repo cannot be empty");
  } else if (repo.find_first_of("/\\") != std::string::npos) {
    problems.push_back("repo contains invalid characters");
  }
  if (host.empty()) {
    problems.push_back("host cannot be empty");
  } else if (auto err = validateHost(host)) {
    problems.push_back(core::Sprintf("invalid host: %v", err));
  }
  if (!platform.empty() && !IsValidPlatformType(platform)) problems.push_back(core::Sprintf(platformProblem, platform));
  return joined("repo info validation failed: %s", problems);
}

// Host is required. Platform, user and token are checked only when non-empty, so an empty token
// passes here even though validateToken would call it too short.
core::Error ValidateAuthConfig(const std::string& host, const std::string& platform, const std::string& user,
                               const std::string& token) {
  std::vector<std::string> problems;
  if (host.empty()) {
    problems.push_back("host cannot be empty");
  } else if (auto err = validateHost(host)) {
    problems.push_back(core::Sprintf("invalid host: %v", err));
  }
  if (!platform.empty() && !IsValidPlatformType(platform)) problems.push_back(core::Sprintf(platformProblem, platform));
  if (!user.empty()) {
    if (auto err = validateUser(user)) problems.push_back(core::Sprintf("invalid user: %v", err));
  }
  if (!token.empty()) {
    if (auto err = validateToken(token)) problems.push_back(core::Sprintf("invalid token: %v", err));
  }
  return joined("auth config validation failed: %s", problems);
}

// Empty Color, Prompt, Output or Remote all fail, since their checks do not skip empty values.
// Editor and browser are examined only when set.
core::Error ValidateConfig(const Config* cfg) {
  if (!cfg) return core::NewError("config cannot be nil");
  std::vector<std::string> problems;
  const auto& d = cfg->Defaults;
  // This message goes in without an "invalid ..." prefix, unlike the editor and browser messages.
  if (auto err = validateOutputFormat(d.Output)) problems.push_back(err.what());
  if (!d.Editor.empty()) {
    if (auto err = validateToolPath(d.Editor, "editor")) problems.push_back(core::Sprintf("invalid editor: %v", err));
  }
  if (!d.Browser.empty()) {
    if (auto err = validateToolPath(d.Browser, "browser")) problems.push_back(core::Sprintf("invalid browser: %v", err));
  }
  if (d.Remote.empty()) problems.push_back("remote cannot be empty");
  if (!IsValidColorMode(d.Color)) problems.push_back(core::Sprintf("invalid color mode: %s (valid: auto, always, never)", d.Color));
  if (!IsValidPromptMode(d.Prompt)) problems.push_back(core::Sprintf("invalid prompt mode: %s (valid: enabled, disabled)", d.Prompt));

  const auto& p = cfg->Polish;
  if (p.CacheSize < 0) problems.push_back("polish.cache_size must be non-negative");
  if (p.MaxRetries < 0) problems.push_back("polish.max_retries must be non-negative");
  // 0 passes as the off value, but 1 to 9 fail; 5, for example, adds this problem.
  if (p.CacheSize > 0 && p.CacheSize < minCacheSize) problems.push_back("polish.cache_size must be at least 10 when enabled");
  if (p.MaxRetries > maxRetries) problems.push_back("polish.max_retries must not exceed 10");

  // Each problem names its index, so one call can report several platforms.
  for (std::size_t i = 0; i < cfg->Platforms.size(); ++i) {
    const auto& pl = cfg->Platforms[i];
    if (pl.Host.empty()) {
      problems.push_back(core::Sprintf("platforms[%d].host cannot be empty", i));
    } else if (auto err = validateHost(pl.Host)) {
      problems.push_back(core::Sprintf("platforms[%d].host is invalid: %v", i, err));
    }
    if (pl.Type.empty()) {
      problems.push_back(core::Sprintf("platforms[%d].type cannot be empty", i));
    } else if (!IsValidPlatformType(pl.Type)) {
      problems.push_back(core::Sprintf("platforms[%d].type is invalid: %s (valid: github, gitlab, gitea, forgejo, bitbucket)", i, pl.Type));
    }
    if (!pl.APIURL.empty()) {
      if (auto err = validateURL(pl.APIURL)) problems.push_back(core::Sprintf("platforms[%d].api_url is invalid: %v", i, err));
    }
  }
  // Entries are visited in map key order, so the empty key, if present, is checked first.
  for (const auto& [name, value] : cfg->Aliases) {
    if (name.empty()) problems.push_back("alias key cannot be empty");
    if (value.empty()) problems.push_back(core::Sprintf("alias value for '%s' cannot be empty", name));
  }
  return joined("config validation failed: %s", problems);
}

// The name must be one of the three storage types, spelled exactly.
core::Error ValidateStorageType(const std::string& storageType) {
  if (storageType.empty()) return core::NewError("storage type cannot be empty");
  if (!IsValidStorageType(storageType)) {
    return core::Errorf("invalid storage type: %s (valid: keyring, ssh-key, plaintext)", storageType);
  }
  return {};
}

}  // namespace kov::config
