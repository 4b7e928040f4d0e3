// Which platform, host, owner and repository the command works on: the
// current repository, the built-in repository table, the git remotes, the
// session (the global flags) and the configuration, then a probe of the server.
#include "app/app.hpp"
#include "app/connection.hpp"
#include "authstore/known_repos.hpp"
#include "routing/routing.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "logger/logger.hpp"

namespace kov::app {

// Neither value given is an error. A host alone is routed with no account store and no
// configuration, so only hosts the routing knows without them get a platform; any other host fails
// and asks for a platform. A host given with a platform is returned as given, without
// normalization. A platform alone gets PublicHostOf, and a kind with no public host fails as
// unsupported.
core::Result<ExplicitPlatform> resolveExplicitPlatform(const std::string& host, const models::PlatformType& platform) {
  if (host.empty() && platform.empty()) return core::NewError("host or platform is required");
  if (!host.empty() && platform.empty()) {
    auto p = routing::ResolvePlatformForHostDeterministic(nullptr, nullptr, host);
    if (p == models::PlatformUnknown) return core::Errorf("platform is required for custom host %s", host);
    return ExplicitPlatform{host, p};
  }
  if (!host.empty()) return ExplicitPlatform{host, platform};
  auto publicHost = PublicHostOf(platform);
  if (publicHost.empty()) return core::Errorf("unsupported platform: %s", platform);
  return ExplicitPlatform{std::string(publicHost), platform};
}

// An empty host yields an empty platform rather than PlatformUnknown, so callers test for
// emptiness before they use the result.
models::PlatformType App::resolveConfiguredPlatform(const std::string& host) const {
  if (host.empty()) return {};
  return dependencies().resolvePlatformForHost(auth_.get(), cfgPtr(), host);
}

// This returns at once when an adapter already exists, so a connected App is left untouched. When
// host or platform stay unknown it returns no error and no adapter is made; otherwise it returns
// whatever connectPlatform gives for --account.
core::Error App::DetectPlatform() {
  if (adapter_) return {};
  auto d = dependencies();
  // "owner/name" of --repo (a trailing slash allowed) as the repository.
  auto applyRepoFlag = [this] {
    if (session_->Repo.empty()) return;
    auto parts = core::Split(session_->Repo, "/");
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() == 2) {
      owner_ = parts[0];
      repo_ = parts[1];
      detectedRepo_ = owner_ + "/" + repo_;
    }
  };
  logger::Debug("Starting platform detection");
  logger::Debug("Detecting current repository");

  // A failure is only logged, because the remotes and flags below can still supply everything.
  if (auto cur = d.detectCurrentRepository(); !cur) {
    logger::Debug("Failed to detect current repository", "error", cur.err());
  } else {
    detectedRepo_ = cur->Owner + "/" + cur->Repo;
    detectedAuthType_ = cur->AuthType;
    logger::Debug("Detected repository", "owner", cur->Owner, "repo", cur->Repo, "auth_type", cur->AuthType);
    std::string ownerToUse = cur->Owner;
    // The known-repository table can replace the owner and, when --host is absent, the host. Owner
    // and repo are filled only while still empty, so values that are already set are kept.
    if (auto row = authstore::LookupKnownRepoAuth(detectedRepo_)) {
      if (!row->Host.empty() && session_->Host.empty()) host_ = row->Host;
      if (!row->User.empty()) ownerToUse = row->User;
    }
    if (owner_.empty()) owner_ = ownerToUse;
    if (repo_.empty()) repo_ = cur->Repo;
  }

  logger::Debug("Parsing git remotes");
  std::vector<detect::RemoteInfo> remotes;
  // A failure to list remotes is only a warning; detection then takes the branch for no remotes.
  if (auto parsed = d.parseRemotes(RemoteListTimeout); !parsed) {
    logger::Warn("Failed to parse git remotes", "error", parsed.err());
  } else {
    remotes = std::move(*parsed);
  }
  logger::Debug("Found remotes", "count", remotes.size());

  if (!remotes.empty()) {
    std::string wanted = session_->Remote;
    if (wanted.empty() && cfg_ && !cfg_->Defaults.Remote.empty()) wanted = cfg_->Defaults.Remote;
    if (wanted.empty()) wanted = "origin";
    logger::Debug("Selecting remote for platform detection", "remote_flag", wanted);
    // An ssh:// remote's port belongs to its SSH server; the host with that
    // port is the platform's only where a configured platform names it so.
    for (auto& r : remotes) {
      if (!r.SSHHostPort.empty() && cfg_ && cfg_->FindPlatformByHost(r.SSHHostPort).second) r.Host = r.SSHHostPort;
    }
    const detect::RemoteInfo* remote = nullptr;
    for (const auto& r : remotes) {
      if (r.Name == wanted) {
        remote = &r;
        break;
      }
    }
    if (remote) {
      logger::Debug("Selected remote", "name", remote->Name, "host", remote->Host, "owner", remote->Owner, "repo",
                    remote->Repo);
    } else {
      // A missing name is not an error. For example, --remote upstream with only "fork" present
      // uses "fork".
      remote = &remotes.front();
      logger::Debug("Using first remote as fallback", "name", remote->Name, "host", remote->Host);
    }

    detectedRemote_ = remote->Name;
    // --repo overrides the remote's owner and repo. A malformed --repo keeps the current
    // repository's values, or empty ones, instead of the remote's.
    if (!session_->Repo.empty()) {
      applyRepoFlag();
    } else {
      owner_ = remote->Owner;
      repo_ = remote->Repo;
      detectedRepo_ = owner_ + "/" + repo_;
    }

    // --platform wins, and its host is --host normalized, else the selected remote's host. That
    // replaces any host taken from the known-repository table.
    if (!session_->Platform.empty()) {
      platform_ = models::PlatformType(session_->Platform);
      logger::Debug("Using platform from flag", "platform", platform_);
      host_ = !session_->Host.empty() ? d.normalizeHost(session_->Host) : remote->Host;
    } else if (!session_->Host.empty()) {
      host_ = d.normalizeHost(session_->Host);
      logger::Debug("Using host from flag", "host", host_);
      if (auto p = resolveConfiguredPlatform(host_); !p.empty()) {
        platform_ = p;
        logger::Debug("Using resolved platform for host", "host", host_, "platform", platform_);
      }
    }
    // The server is probed only when the resolver answers PlatformUnknown, and the probe is
    // bounded by RemoteProbeTimeout. A host already set by a flag or by the known-repository table
    // is kept.
    if (platform_.empty()) {
      logger::Debug("Detecting platform from remote", "host", remote->Host);
      platform_ = d.resolvePlatformForHost(auth_.get(), cfgPtr(), remote->Host);
      if (platform_ == models::PlatformUnknown) platform_ = d.detectPlatform(*remote, cfgPtr(), RemoteProbeTimeout);
      if (host_.empty()) host_ = remote->Host;
      logger::Debug("Detected platform", "platform", platform_, "host", host_);
    }
  } else {
    logger::Debug("No git remotes available, using flags or auth config");
    // --repo names the repository outside a working copy too.
    applyRepoFlag();
    if (!session_->Host.empty() || !session_->Platform.empty()) {
      std::string flagHost = d.normalizeHost(session_->Host);
      models::PlatformType platform(session_->Platform);
      if (!session_->Host.empty() && session_->Platform.empty()) {
        logger::Debug("Looking up resolved platform for host", "host", flagHost);
        if (auto p = resolveConfiguredPlatform(flagHost); !p.empty()) {
          logger::Debug("Found resolved platform for host", "host", flagHost, "platform", p);
          platform = p;
        }
      }
      logger::Debug("Resolving explicit platform", "host", flagHost, "platform", platform);
      // The error is dropped. With --host present, the host is kept without a platform, so the
      // check below ends without connecting. With only an unsupported --platform, nothing is set.
      if (auto explicitPlatform = resolveExplicitPlatform(flagHost, platform)) {
        host_ = explicitPlatform->host;
        platform_ = explicitPlatform->platform;
        logger::Debug("Resolved platform successfully", "host", host_, "platform", platform_);
      } else if (!session_->Host.empty()) {
        host_ = flagHost;
        logger::Debug("Using host without platform", "host", host_, "error", explicitPlatform.err());
      }
    }
  }

  // This is not treated as an error: the command goes on without an adapter, and because adapter_
  // is still unset, a later call detects again.
  if (host_.empty() || platform_.empty()) {
    logger::Debug("Could not detect host and platform automatically", "host", host_, "platform", platform_);
    return {};
  }
  logger::Debug("Connecting to platform", "host", host_, "platform", platform_, "account", session_->Account);
  return connectPlatform(session_->Account);
}

}  // namespace kov::app
