#pragma once
// The canonical form of a host. Every host the program takes in (typed by
// the user, read from a remote, a key of the account store, a host known to
// a platform's own tool) goes through NormalizeHost before it is compared or
// stored; comparisons on the result are exact.
#include <string>
#include <string_view>

namespace kov::config {

// "https://user@Git.Example.com:8443/a/b" -> "Git.Example.com:8443";
// "example.com/" -> "example.com"; blanks -> "". Letter case is kept.
std::string NormalizeHost(std::string_view host);

}  // namespace kov::config
