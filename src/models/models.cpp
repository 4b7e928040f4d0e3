/*
 * Maps platform identifiers to display names and request wording, and builds the message text of
 * the adapter errors from their fields.
 */
#include "models/errors.hpp"
#include "models/types.hpp"

namespace kov::models {

std::string PlatformType::DisplayName() const {
  const std::string& v = str();
  if (v == "github") return "GitHub";
  if (v == "gitlab") return "GitLab";
  if (v == "gitea") return "Gitea";
  if (v == "forgejo") return "Forgejo";
  if (v == "bitbucket") return "Bitbucket";
  // Any identifier not listed, empty included, reads as Unknown, so ErrNotSupported still forms a
  // sentence, e.g. "Unknown does not support boards".
  return "Unknown";
}

// Only gitlab gets Merge Request; every other value, known or not, gets Pull Request.
std::string PlatformType::PRTerminology() const { return str() == "gitlab" ? "Merge Request" : "Pull Request"; }

std::string ErrNotSupported::Error() const { return Platform.DisplayName() + " does not support " + Feature; }
std::string ErrAuth::Error() const { return "auth error for " + Host + ": " + Message; }
std::string ErrNotFound::Error() const { return Resource + " not found: " + ID; }
std::string ErrRateLimit::Error() const { return "rate limited on " + Host + ", resets at " + ResetAt; }

}  // namespace kov::models
