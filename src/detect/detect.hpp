#pragma once
// Which repository the program works on: the remotes of the working
// directory (`git remote -v`), the current repository (the "origin" remote)
// and, when a host's platform cannot be decided locally, a probe of the
// server's version endpoints.
#include <functional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "core/duration.hpp"
#include "core/result.hpp"
#include "models/types.hpp"

namespace kov::detect {

struct RemoteInfo {
  std::string Name;
  std::string Host;   // with its port, letter case kept; an ssh:// URL's port is SSH's and left out
  std::string Owner;  // every path segment but the last, "/"-joined
  std::string Repo;   // the last segment without ".git"
  std::string URL;    // as git lists it
  std::string Platform;  // never set by the parser
  // An ssh:// URL's host with its port ("ghe.example:2222"); empty without
  // a port. It is the platform's host only where the configuration names a
  // platform by it.
  std::string SSHHostPort;
  friend bool operator==(const RemoteInfo&, const RemoteInfo&) = default;
};

struct CurrentRepository {
  std::string Owner;
  std::string Repo;
  std::string AuthType;  // from the built-in repository table, else "unknown"
  std::string Host;      // the remote's host, with its port, letter case kept
};

// Time limits.
inline constexpr core::Duration DefaultRemoteTimeout = core::Second * 30;
inline constexpr core::Duration CurrentRepositoryTimeout = core::Second * 10;

// How the remotes are read. By default every reading runs `git remote -v`
// afresh. The program turns keeping on at start-up: the first answer (or
// failure) is then kept, and every later reading in the process (the
// remotes, the current repository) shares it instead of running git again.
// Turning it on or off forgets what was kept.
void KeepRemoteListing(bool on);

// Every remote of the working directory, the later line of a remote winning
// (so its push URL). Remotes whose URL is not understood are skipped.
core::Result<std::vector<RemoteInfo>> ParseRemotesWithTimeout(core::Duration timeout);
inline core::Result<std::vector<RemoteInfo>> ParseRemotes() { return ParseRemotesWithTimeout(DefaultRemoteTimeout); }

// Host, owner and repository of one remote URL (https, http, git@host:path,
// ssh:// and git://): "failed to parse remote URL: <url>" otherwise.
core::Result<RemoteInfo> ParseRemoteURL(const std::string& url);

// The URL with any user name and password removed, for logs and messages.
std::string RedactRemoteURL(const std::string& url);

// Owner, repository and auth type from the "origin" remote.
core::Result<CurrentRepository> DetectCurrentRepository();

// Asks a server which platform it runs, within a limit per request.
using HostProber = std::function<models::PlatformType(const std::string& host, core::Duration timeout)>;

// The remote's platform: local routing first, then probe (the four-argument
// form; probeHostWithTimeout otherwise) with the limit per request.
models::PlatformType DetectPlatformWithTimeout(const RemoteInfo& remote, const config::Config* cfg,
                                               core::Duration timeout);
models::PlatformType DetectPlatformWithTimeout(const RemoteInfo& remote, const config::Config* cfg,
                                               core::Duration timeout, const HostProber& probe);
// Local routing only (no account store, no network).
models::PlatformType DetectPlatformFromHost(const std::string& host, const config::Config* cfg);

// Asks the server: GitLab's /api/v4/version, the Gitea API's
// /api/v1/version, GitHub's /api/v3/zen, each bounded by timeout.
models::PlatformType probeHostWithTimeout(const std::string& host, core::Duration timeout);

}  // namespace kov::detect
