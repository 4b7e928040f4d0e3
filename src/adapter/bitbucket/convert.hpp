#pragma once
// Bitbucket API 2.0 objects to the shared records. Missing or null fields
// give the empty value; times are RFC 3339 (microseconds and a numeric
// offset, as the API writes them), an unreadable one the zero time.
#include "adapter/rest/json.hpp"
#include "models/records.hpp"

namespace kov::adapter::bitbucket {

using rest::Json;

// A user nested in another object (author, reporter, assignee): Login the
// nickname, URL the web page; ID the number of the UUID.
models::User convertUser(const Json& user);
// The answer of GET user and GET users/<name>: URL the API's own link.
models::User convertClientUser(const Json& user);

// OPEN -> open, MERGED -> merged, DECLINED and SUPERSEDED -> closed.
models::PullRequest convertPullRequest(const Json& pr);
// new, open -> open; resolved, closed, invalid, duplicate, wontfix ->
// closed; anything else (on hold, submitted) -> empty.
models::Issue convertIssue(const Json& issue);
models::Comment convertComment(const Json& comment);
models::Repository convertRepository(const Json& repo);
// A finished (COMPLETED) pipeline's status is its result's: SUCCESSFUL ->
// success, FAILED and ERROR -> failure, STOPPED -> canceled, EXPIRED ->
// skipped, an unknown result -> failure; never success unless it
// succeeded.
models::CIStatus convertPipelineStatus(const Json& state);
models::Pipeline convertPipeline(const Json& pipeline);
models::Job convertStep(const Json& step);
models::Gist convertSnippet(const Json& snippet);
models::SSHKey convertSSHKey(const Json& key);
models::Organization convertWorkspace(const Json& workspace);

// The Bitbucket issue states a shared state filter stands for ("open",
// "closed"); none for "all" or an empty state.
std::vector<std::string> issueStatesFor(const std::string& state);

}  // namespace kov::adapter::bitbucket
