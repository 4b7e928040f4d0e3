#pragma once
// The `repo` commands' and the `repo mirror` push-mirror commands' options
// and their connected work.
#include <cstdint>
#include <string>

#include "commands/connected.hpp"

namespace kov::commands {

struct RepoListOptions {
  std::int64_t Limit = 30;
  std::string Owner;  // empty: the signed-in user's repositories
};
// Both empty: the detected repository.
struct RepoViewOptions {
  std::string Owner, Repo;
};
struct RepoCreateOptions {
  std::string Name, Description, Gitignore, License, Org;
  bool Private = false, InitReadme = false;
};

// The repository the mirror commands act on; both empty: the detected one.
struct MirrorTarget {
  std::string Owner, Repo;
};
struct MirrorListOptions : MirrorTarget {
  std::int64_t Limit = 30;
};
struct MirrorAddOptions : MirrorTarget {
  std::string URL, Username, Password, AuthFrom, DestAccount;
  std::string Interval = "8h0m0s";
  bool SyncOnCommit = false;
  // Empty credential answers take the host's stored account (the terminal
  // UI's questions say so).
  bool UseStoredAuth = false;
};
struct MirrorRemoveOptions : MirrorTarget {
  std::string Remote;
};

core::Error RunRepoView(Connected& r, const RepoViewOptions& o);
core::Error RunRepoList(Connected& r, const RepoListOptions& o);
core::Error RunRepoCreate(Connected& r, const RepoCreateOptions& o);
core::Error RunRepoMirrorList(Connected& r, const MirrorListOptions& o);
core::Error RunRepoMirrorAdd(Connected& r, const MirrorAddOptions& o);
core::Error RunRepoMirrorRemove(Connected& r, const MirrorRemoveOptions& o);
// The terminal UI keeps "Mirror sync queued".
core::Error RunRepoMirrorSync(Connected& r, const MirrorTarget& o);

}  // namespace kov::commands
