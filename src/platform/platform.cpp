/*
 * Answers questions about platform kinds and host names by scanning the compile-time rows of
 * kPlatforms and kHostWords. A kind without a row yields an empty host, an empty API base, no
 * token variables or "unknown".
 */
#include "platform/platform.hpp"

#include "core/strings.hpp"

namespace kov::platform {

std::string_view PublicHostOf(const models::PlatformType& kind) {
  const Facts* row = Find(kind);
  return row ? row->publicHost : std::string_view();
}

models::PlatformType OfPublicHost(std::string_view host) {
  for (const auto& row : kPlatforms) {
    if (host == row.publicHost) return models::PlatformType(row.kind);
  }
  return models::PlatformUnknown;
}

// An exact public host is checked first. Otherwise "Code.GitLab.Internal" lower-cases to text
// containing "gitlab", the first word tried, so the result is gitlab.
models::PlatformType GuessFromHostName(std::string_view host) {
  if (auto p = OfPublicHost(host); p != models::PlatformUnknown) return p;
  std::string lower = core::ToLower(host);
  for (const auto& [word, kind] : kHostWords) {
    if (core::Contains(lower, word)) return models::PlatformType(kind);
  }
  return models::PlatformUnknown;
}

std::string DefaultAPIBase(const models::PlatformType& kind, std::string_view host) {
  const Facts* row = Find(kind);
  if (!row) return "";
  if (host.empty() || host == row->publicHost) return std::string(row->publicAPIBase);
  return "https://" + std::string(host) + std::string(row->selfHostedAPIPath);
}

std::vector<std::string> TokenVariables(const models::PlatformType& kind) {
  std::vector<std::string> names;
  if (const Facts* row = Find(kind)) {
    for (auto name : row->tokenVariables) names.emplace_back(name);
  }
  return names;
}

}  // namespace kov::platform
