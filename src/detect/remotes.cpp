/*
 * Turns `git remote -v` output into RemoteInfo records and finds the current repository from
 * "origin". Both readers get the listing through listRemotes, which runs git afresh or, once
 * KeepRemoteListing(true) is called, shares one run, success or failure, under a process-wide
 * mutex; the first caller's timeout then applies to everyone. hostAndPath splits each URL form
 * into host and path, and splitRemotePath turns the path into owner and repository.
 */
#include <map>
#include <mutex>
#include <optional>

#include "authstore/known_repos.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "detect/detect.hpp"
#include "logger/logger.hpp"
#include "tools/tools.hpp"
#include "url/url.hpp"

namespace kov::detect {

namespace {

struct OwnerRepo {
  std::string owner, repo;
};

OwnerRepo splitRemotePath(std::string path) {
  // "/group/sub/proj.git" gives owner "group/sub" and repo "proj"; fewer than two segments give an
  // empty pair, which callers reject.
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".git") == 0) path.resize(path.size() - 4);
  path = core::TrimRight(core::TrimLeft(path, "/"), "/");
  auto parts = core::Split(path, "/");
  if (parts.size() < 2) return {};
  std::string repo = parts.back();
  parts.pop_back();
  return {core::Join(parts, "/"), repo};
}

struct HostPath {
  std::string host, path;
  bool ok = false;
  std::string sshHostPort;  // an ssh:// URL's host with its (SSH) port
};

// Host and path of the URL forms git remotes use; sshPathStrip drops the
// leading "/" of an ssh:// path.
HostPath hostAndPath(const std::string& raw, bool allowGitProtocol, bool sshPathStrip) {
  auto fromURL = [&](bool stripSlash) -> HostPath {
    auto u = url::Parse(raw);
    if (!u) return {};
    std::string path = u->Path;
    // Only one leading slash is dropped.
    if (stripSlash && !path.empty() && path[0] == '/') path.erase(0, 1);
    return {u->Host, path, true};
  };
  if (raw.starts_with("ssh://")) {
    // The port of an ssh:// URL is the SSH server's, not the web's.
    auto hp = fromURL(sshPathStrip);
    auto u = url::Parse(raw);
    if (hp.ok && u && !u->Port().empty()) {
      hp.sshHostPort = hp.host;
      hp.host = hp.host.substr(0, hp.host.size() - u->Port().size() - 1);
    }
    return hp;
  }
  if (raw.starts_with("https://") || raw.starts_with("http://")) return fromURL(false);
  if (raw.starts_with("git@")) {
    // The scp-like form: host between "git@" and the first colon after it, path after it;
    // "git@host:o/r.git" gives "host" and "o/r.git".
    auto colon = raw.find(':', 4);
    if (colon == std::string::npos) return {};
    return {raw.substr(4, colon - 4), raw.substr(colon + 1), true};
  }
  if (allowGitProtocol && raw.starts_with("git://")) return fromURL(false);
  return {};
}

struct GitRemoteRun {
  std::string out;
  core::Error err;
  bool timedOut = false;
  core::Duration limit{};  // the deadline the run was given
};

GitRemoteRun runGitRemote(core::Duration timeout) {
  auto ctx = core::Context::Background().WithTimeout(timeout);
  // The safe-directory arguments go before "remote -v".
  std::vector<std::string> args = tools::SafeDirectoryArgs();
  args.push_back("remote");
  args.push_back("-v");
  auto out = tools::RunGit(ctx, args);
  GitRemoteRun r;
  r.out = out.Stdout;
  r.limit = timeout;
  if (!out.ok()) {
    r.err = out.Err;
    // Set only when the deadline passed, so a timeout is told apart from git's own failure.
    r.timedOut = core::Is(ctx.Err(), core::DeadlineExceeded());
  }
  return r;
}

// The listing kept for the process once KeepRemoteListing is on.
struct KeptListing {
  std::mutex mu;
  bool keep = false;
  std::optional<GitRemoteRun> run;
};

KeptListing& kept() {
  // A function-local static, built once on first use in a thread-safe way.
  static KeptListing k;
  return k;
}

// `git remote -v`: the kept answer when there is one, else a run (kept
// when keeping is on; a caller that comes while it runs waits for it).
GitRemoteRun listRemotes(core::Duration timeout) {
  auto& k = kept();
  // Keeping on, the lock is held across the git run, so a concurrent caller waits and then gets
  // the same result; with keeping off the lock is released before running.
  std::unique_lock lock(k.mu);
  if (!k.keep) {
    lock.unlock();
    return runGitRemote(timeout);
  }
  if (!k.run) k.run = runGitRemote(timeout);
  return *k.run;
}

}  // namespace

void KeepRemoteListing(bool on) {
  auto& k = kept();
  std::lock_guard lock(k.mu);
  k.keep = on;
  // Switching in either direction drops the kept run, so the next reading runs git again.
  k.run.reset();
}

std::string RedactRemoteURL(const std::string& raw) {
  auto scheme = raw.find("://");
  if (scheme == std::string::npos) return raw;
  std::size_t start = scheme + 3;
  std::size_t end = raw.find_first_of("/?#", start);
  if (end == std::string::npos) end = raw.size();
  auto at = raw.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return raw;
  return raw.substr(0, start) + raw.substr(at + 1);
}

core::Result<RemoteInfo> ParseRemoteURL(const std::string& raw) {
  auto hp = hostAndPath(raw, true, true);
  OwnerRepo or_ = hp.ok ? splitRemotePath(hp.path) : OwnerRepo{};
  if (!hp.ok || hp.host.empty() || or_.owner.empty() || or_.repo.empty()) {
    // Redacted so that credentials embedded in the URL never reach the message.
    return core::Errorf("failed to parse remote URL: %s", RedactRemoteURL(raw));
  }
  RemoteInfo info;
  info.Host = hp.host;
  info.SSHHostPort = hp.sshHostPort;
  info.Owner = or_.owner;
  info.Repo = or_.repo;
  info.URL = raw;
  return info;
}

core::Result<std::vector<RemoteInfo>> ParseRemotesWithTimeout(core::Duration timeout) {
  logger::Debug("Starting to parse git remotes", "timeout", timeout);
  auto run = listRemotes(timeout);
  if (run.err) {
    if (run.timedOut) return core::Errorf("git remote command timed out after %v", run.limit);
    return core::Errorf("failed to get git remotes: %w", run.err);
  }
  logger::Debug("Git remote command completed successfully");

  std::vector<RemoteInfo> remotes;
  // Lines with fewer than two fields are skipped.
  for (const auto& line : core::Split(run.out, "\n")) {
    auto fields = core::Fields(line);
    if (fields.size() < 2) continue;
    auto info = ParseRemoteURL(fields[1]);
    if (!info) {
      logger::Debug("Failed to parse remote URL", "url", RedactRemoteURL(fields[1]), "error", info.err());
      continue;
    }
    info->Name = fields[0];
    logger::Debug("Parsed remote", "name", info->Name, "host", info->Host, "owner", info->Owner, "repo", info->Repo);
    // git lists each remote twice, fetch then push; the later line replaces the earlier, so the
    // push URL is the one kept.
    bool replaced = false;
    for (auto& r : remotes) {
      if (r.Name == info->Name) {
        r = *info;
        replaced = true;
      }
    }
    if (!replaced) remotes.push_back(*info);
  }
  logger::Debug("Completed parsing git remotes", "count", remotes.size());
  return remotes;
}

core::Result<CurrentRepository> DetectCurrentRepository() {
  auto run = listRemotes(CurrentRepositoryTimeout);
  if (run.err) {
    if (run.timedOut) return core::NewError("git remote command timed out");
    return core::Errorf("failed to get git remotes: %w", run.err);
  }
  for (const auto& line : core::Split(run.out, "\n")) {
    auto fields = core::Fields(line);
    // Unlike ParseRemotesWithTimeout, the first usable origin line, the fetch one, is returned.
    if (fields.size() < 2 || fields[0] != "origin") continue;
    auto hp = hostAndPath(fields[1], false, false);
    if (!hp.ok) continue;
    auto or_ = splitRemotePath(hp.path);
    if (or_.owner.empty() || or_.repo.empty()) continue;
    // AuthType stays "unknown" unless the built-in table has "owner/repo".
    CurrentRepository cur{or_.owner, or_.repo, "unknown"};
    cur.Host = hp.host;
    if (auto row = authstore::LookupKnownRepoAuth(or_.owner + "/" + or_.repo)) cur.AuthType = row->AuthType;
    return cur;
  }
  return core::NewError("failed to detect repository from git remotes");
}

}  // namespace kov::detect
