#pragma once
// The host and account that git should use, chosen among every account the
// program can find: the plaintext account store, the accounts the
// platforms' own tools (gh, glab, tea) hold, and the tokens of the
// environment. Set Up Git HTTPS, Refresh Git Credentials and Fix Auth share
// the choice.
#include <functional>
#include <string>
#include <vector>

#include "authstore/auth_config.hpp"
#include "core/result.hpp"
#include "detect/detect.hpp"
#include "executor/auth.hpp"
#include "gitcred/gitcred.hpp"

namespace kov::tui {

struct GitAuthTarget {
  std::string Host;
  std::string User;
};

// Asks for the host when several are known and for the user when the host
// has several; with one of each nothing is asked.
core::Result<GitAuthTarget> selectGitAuthTarget();

// The hosts worth offering for a platform, in order, each once: the public
// host and the tools' and variables' hosts, the stored entries of that
// platform, the configuration's platform entries (and glab's hosts for
// GitLab).
std::vector<std::string> tuiCandidateHostsForPlatform(const authstore::AuthConfig* store, const std::string& kind);

// The users `gh auth status` reports as logged in to a host.
std::vector<std::string> detectGHUsersForHost(const std::string& host);

}  // namespace kov::tui

namespace kov::tui {

// The working copy's remotes, whose hosts the listing asks git's credential
// helper about.
inline std::function<core::Result<std::vector<detect::RemoteInfo>>()> listRemotesFunc = [] {
  return detect::ParseRemotes();
};
// git's answer for a host, and the check of one account's token.
inline std::function<core::Result<gitcred::Credential>(const core::Context&, const std::string& host,
                                                       const std::string& protocol, const std::string& user)>
    gitCredentialFillFunc = &gitcred::Fill;
inline std::function<executor::ProbeResult(const std::string& host, const std::string& user, const std::string& token,
                                           const std::string& platform)>
    probeAccountFunc = &executor::ProbeAccountAuthorization;

// The listing of every account found (stored, the tools', the
// environment's, and what git's credential helper holds for the remotes'
// hosts, as the command line's listing shows them), each checked against
// its platform, grouped by host in byte order. Fails only when the account
// store cannot be read.
core::Result<std::string> ExecuteAuthAccounts();

// The platform of a host: recorded in the store, a public host, or a word
// in the host's name; "unknown" otherwise.
std::string getPlatformForTUIHost(const authstore::AuthConfig* store, const std::string& host);

}  // namespace kov::tui
