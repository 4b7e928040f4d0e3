#pragma once
// The public host of each platform.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "models/types.hpp"

namespace kov::config {

// The public host of a platform ("github.com" for github); empty for a kind
// outside the five.
std::string_view PublicHostOf(const models::PlatformType& platform);
// The platform whose public host is exactly host; "unknown" for any other.
models::PlatformType PlatformOfPublicHost(std::string_view host);

}  // namespace kov::config
