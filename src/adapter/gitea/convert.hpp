#pragma once
// Gitea API v1 objects to the shared records. The Forgejo flavour differs
// in a pull request's branches (the "label" of head and base), in when a
// pull request counts as merged ("merged_at" set), and in a milestone's
// number (its id); the records carry the flavour's platform kind.
#include <string>

#include "adapter/gitea/adapter.hpp"
#include "adapter/rest/json.hpp"
#include "models/records.hpp"

namespace kov::adapter::gitea {

models::PlatformType kindOf(Flavour f);

// Empty for a missing or null user.
models::User convertUser(const Json& user);
models::Label convertLabel(const Json& label);
models::Issue convertIssue(const Json& issue, Flavour f);
models::PullRequest convertPullRequest(const Json& pr, Flavour f);
models::Comment convertComment(const Json& comment);
models::Repository convertRepository(const Json& repo, Flavour f);
models::Organization convertOrganization(const Json& org);
models::SSHKey convertSSHKey(const Json& key);
models::RepoMirror convertPushMirror(const Json& mirror, Flavour f);
models::Release convertRelease(const Json& release, Flavour f);
// A commit status of a ref, asked for as `ref`.
models::Pipeline convertCommitStatus(const Json& status, const std::string& ref, Flavour f);
models::Pipeline convertActionRun(const Json& run, Flavour f);
models::CIStatus commitStatusOf(const std::string& status);
models::CIStatus runStatusOf(const std::string& conclusion, const std::string& status);

}  // namespace kov::adapter::gitea
