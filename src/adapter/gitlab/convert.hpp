#pragma once
// GitLab REST v4 objects to the shared records.
#include "adapter/rest/json.hpp"
#include "core/opt.hpp"
#include "models/records.hpp"

namespace kov::adapter::gitlab {

using rest::Json;

// An embedded user (author, assignee, ...): no e-mail, never an admin.
models::User convertUser(const Json& user);
// The answer of the current-user and user-search requests: with "email"
// and "is_admin".
models::User convertFullUser(const Json& user);
models::Milestone convertMilestone(const Json& milestone);

// "merged" when merged_at is set (whatever the state), "closed" for the
// state "closed", "open" otherwise ("opened", "locked").
models::PullRequest convertMergeRequest(const Json& mr);
models::Issue convertIssue(const Json& issue);
// A note; the author keeps the e-mail address the note carries.
models::Comment convertNote(const Json& note);

// Owner and FullName are both the project's full path.
models::Repository convertProject(const Json& project);

// GitLab's pipeline status as the shared status ("failed" -> "failure";
// "created", "manual", "scheduled" and anything unknown -> "pending").
models::CIStatus convertPipelineStatus(const std::string& status);
// A pipeline of a listing: its last update stands in for the finish time.
models::Pipeline convertPipelineInfo(const Json& pipeline);
models::Pipeline convertPipeline(const Json& pipeline);
models::Release convertRelease(const Json& release);
models::Gist convertSnippet(const Json& snippet);

}  // namespace kov::adapter::gitlab
