#pragma once
// The host and account that git should use, chosen among every account the
// program can find: the plaintext account store, the accounts the
// platforms' own tools (gh, glab, tea) hold, and the tokens of the
// environment. Set Up Git HTTPS, Refresh Git Credentials and Fix Auth share
// the choice.
#include <string>
#include <vector>

#include "authstore/auth_config.hpp"
#include "core/result.hpp"
#include "tui/deps.hpp"

namespace kov::tui {

// GitAuthTarget and selectGitAuthTarget, the choice, are in tui/deps.hpp:
// the account screens reach the choice through their Deps.

// The hosts worth offering for a platform, in order, each once: the public
// host and the tools' and variables' hosts, the stored entries of that
// platform, the configuration's platform entries (and glab's hosts for
// GitLab).
std::vector<std::string> tuiCandidateHostsForPlatform(const authstore::AuthConfig* store, const std::string& kind);

// The users `gh auth status` reports as logged in to a host.
std::vector<std::string> detectGHUsersForHost(const std::string& host);

}  // namespace kov::tui

namespace kov::tui {

// The listing of every account found (stored, the tools', the
// environment's, and what git's credential helper holds for the remotes'
// hosts, as the command line's listing shows them), each checked against
// its platform, grouped by host in byte order. Fails only when the account
// store cannot be read. The remotes come from deps.listRemotes.
core::Result<std::string> ExecuteAuthAccounts(const Deps& deps);

// The platform of a host: recorded in the store, a public host, or a word
// in the host's name; "unknown" otherwise.
std::string getPlatformForTUIHost(const authstore::AuthConfig* store, const std::string& host);

}  // namespace kov::tui
