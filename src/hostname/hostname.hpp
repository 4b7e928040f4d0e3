#pragma once
// The canonical form of a host. Every host the program takes in (typed by
// the user, read from a remote, a key of the account store, a host known to
// a platform's own tool) goes through NormalizeHost before it is compared or
// stored; comparisons on the result are exact.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kov::hostname {

// "https://user@Git.Example.com:8443/a/b" -> "Git.Example.com:8443";
// "example.com/" -> "example.com"; blanks -> "". Letter case is kept.
std::string NormalizeHost(std::string_view host);

// Whether a list of hosts as a tool reports them holds host (normalised)
// once each entry is normalised; a list that could not be read holds none.
bool HostListed(const core::Result<std::vector<std::string>>& hosts, std::string_view host);

}  // namespace kov::hostname
