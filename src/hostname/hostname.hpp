#pragma once
// The canonical form of a host. Every host the program takes in (typed by
// the user, read from a remote, a key of the account store, a host known to
// a platform's own tool) goes through NormalizeHost before it is compared or
// stored; comparisons on the result are exact, except where a host is read
// as DNS reads names (SameHost: git's credential requests, the host a token
// variable serves, the hosts a tool's list names).
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kov::hostname {

// "https://user@Git.Example.com:8443/a/b" -> "Git.Example.com:8443";
// "example.com/" -> "example.com"; blanks -> "". Letter case is kept.
std::string NormalizeHost(std::string_view host);

// A host as DNS reads it, for comparisons only (never stored or sent): the
// normalised host with its name in lower case and one trailing dot of the
// name removed; a port stays as it is. "GitHub.COM." -> "github.com",
// "Git.Example.com.:8443" -> "git.example.com:8443".
std::string DNSForm(std::string_view host);

// Whether two hosts name the same server as DNS reads names: letter case
// aside and a trailing dot ignored, the port (or its absence) the same.
// An empty host names none.
bool SameHost(std::string_view a, std::string_view b);

// Whether two hosts name the same server for an address of scheme: as
// SameHost, with the scheme's default port (443 for "https", 80 for "http")
// the same written or left out. Another port, written, is another server:
// "gl.corp.test:443" is "gl.corp.test" for https, not for http.
bool SameServer(std::string_view a, std::string_view b, std::string_view scheme);

// Whether a list of hosts as a tool or its host variables report them
// (GH_HOST=GitHub.Example.) names host as DNS reads names, the port of
// HTTPS (which the tools speak) written or not (SameServer, each entry
// normalised); a list that could not be read holds none.
bool HostListed(const core::Result<std::vector<std::string>>& hosts, std::string_view host);

}  // namespace kov::hostname
