#pragma once
// Parts of the shared records that several platforms' APIs spell alike:
// each reads the same keys into the same fields, and the adapter reads the
// rest of the record itself.
#include "adapter/rest/json.hpp"
#include "models/records.hpp"

namespace kov::adapter::rest {

// A pull request's state from "merged_at" (set and not the zero time:
// merged, with MergedAt) and "state" ("closed": closed, with ClosedAt from
// "closed_at"; anything else: open), as GitHub and GitLab give them.
void ReadPullRequestState(const Json& pr, models::PullRequest& out);

// An issue's state from "state" ("closed": closed, with ClosedAt from
// "closed_at"; anything else: open), as GitHub, GitLab and Gitea give it.
void ReadIssueState(const Json& issue, models::Issue& out);

// A repository's fields as GitHub and Gitea name them: "id", "owner"
// ("login"), "name", "full_name" (required: both always send it),
// "description", "html_url", "clone_url",
// "ssh_url", "default_branch", "language", "forks_count",
// "open_issues_count", "private", "fork", "archived", "created_at" and
// "updated_at". Stars, topics, licence, mirror and platform differ.
void ReadRepositoryFields(const Json& r, models::Repository& out);

}  // namespace kov::adapter::rest
