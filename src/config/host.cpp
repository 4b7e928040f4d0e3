/*
 * Config-level names for the platform package's public-host lookups in both directions, forwarded
 * unchanged.
 */
#include "config/host.hpp"

#include "core/strings.hpp"
#include "platform/platform.hpp"
#include "url/url.hpp"

namespace kov::config {

std::string_view PublicHostOf(const models::PlatformType& platform) { return platform::PublicHostOf(platform); }

models::PlatformType PlatformOfPublicHost(std::string_view host) { return platform::OfPublicHost(host); }

}  // namespace kov::config
