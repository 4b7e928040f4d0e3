#pragma once
// GitHub REST objects to the shared records.
#include "adapter/rest/json.hpp"
#include "core/opt.hpp"
#include "models/options.hpp"
#include "models/records.hpp"
#include "url/url.hpp"

namespace kov::adapter::github {

using rest::Json;

// A REST user; an all-empty User for a missing (null) one. URL is the web
// page ("html_url"), not the API address.
models::User convertUser(const Json* user);
// The same, absent for a missing user.
core::Opt<models::User> ConvertGithubUserToUser(const Json* user);

// A label object, or a bare label name as some answers give it.
models::Label convertLabel(const Json& label);
// Absent for a missing milestone; DueDate is not read.
core::Opt<models::Milestone> convertMilestone(const Json* milestone);

// State "merged" when merged_at is set, else "closed" or "open".
models::PullRequest convertPullRequest(const Json& pr);
// Absent for a missing issue. Pull requests that the issues endpoint lists
// carry a "pull_request" member and come out with IsPR set.
core::Opt<models::Issue> ConvertGithubIssueToIssue(const Json* issue);
models::Comment convertComment(const Json& comment);

// A REST repository. License is the licence's name; Parent and IsMirror are
// not filled; Topics stays absent when the answer has none.
models::Repository convertRepository(const Json& repo);
// A release; Assets absent when it has none, PublishedAt absent when null
// or the zero time.
models::Release ConvertGithubReleaseToRelease(const Json& release);
// An empty record for a missing (null) asset.
models::ReleaseAsset ConvertGithubReleaseAssetToReleaseAsset(const Json* asset);

// The query of an issue listing: each key only when its option is set.
url::Values ConvertGithubIssueListOptions(const models::IssueListOptions* opts);

}  // namespace kov::adapter::github
