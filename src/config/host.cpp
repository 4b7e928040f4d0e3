#include "config/host.hpp"

#include "core/strings.hpp"
#include "url/url.hpp"

namespace kov::config {

std::string_view PublicHostOf(const models::PlatformType& platform) {
  if (platform == models::PlatformGitHub) return models::PublicGitHubHost;
  if (platform == models::PlatformGitLab) return models::PublicGitLabHost;
  if (platform == models::PlatformGitea) return models::PublicGiteaHost;
  if (platform == models::PlatformForgejo) return models::PublicForgejoHost;
  if (platform == models::PlatformBitbucket) return models::PublicBitbucketHost;
  return {};
}

models::PlatformType PlatformOfPublicHost(std::string_view host) {
  for (const auto& p : {models::PlatformGitHub, models::PlatformGitLab, models::PlatformGitea, models::PlatformForgejo,
                        models::PlatformBitbucket}) {
    if (host == PublicHostOf(p)) return p;
  }
  return models::PlatformUnknown;
}

}  // namespace kov::config
