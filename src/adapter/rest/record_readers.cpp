/*
 * Reads state and repository fields that platforms spell alike into the shared records with the
 * lenient readers, leaving every other field to the caller.
 */
#include "adapter/rest/record_readers.hpp"

#include <nlohmann/json.hpp>

namespace kov::adapter::rest {

void ReadPullRequestState(const Json& pr, models::PullRequest& out) {
  // A merged_at that is set wins over "state", so a merged pull request reported as "closed" reads
  // as merged and gets no ClosedAt.
  if (auto mergedAt = NonZeroTime(pr, "merged_at")) {
    out.State = models::PRStateMerged;
    out.MergedAt = mergedAt;
  } else if (Str(pr, "state") == "closed") {
    out.State = models::PRStateClosed;
    out.ClosedAt = NonZeroTime(pr, "closed_at");
  } else {
    out.State = models::PRStateOpen;
  }
}

void ReadIssueState(const Json& issue, models::Issue& out) {
  // Only the exact text "closed" reads as closed. A missing or other state reads as open.
  out.State = Str(issue, "state") == "closed" ? models::IssueStateClosed : models::IssueStateOpen;
  if (out.State == models::IssueStateClosed) out.ClosedAt = NonZeroTime(issue, "closed_at");
}

void ReadRepositoryFields(const Json& r, models::Repository& out) {
  out.ID = Int(r, "id");
  if (const Json* owner = Member(r, "owner")) out.Owner = Str(*owner, "login");
  out.Name = Str(r, "name");
  // The one required member, so under a StrictReading an answer without full_name fails.
  out.FullName = RequiredStr(r, "full_name");
  out.Description = Str(r, "description");
  out.URL = Str(r, "html_url");
  out.CloneURL = Str(r, "clone_url");
  out.SSHURL = Str(r, "ssh_url");
  out.DefaultBranch = Str(r, "default_branch");
  out.Language = Str(r, "language");
  out.Forks = Int(r, "forks_count");
  out.OpenIssues = Int(r, "open_issues_count");
  out.IsPrivate = Bool(r, "private");
  out.IsFork = Bool(r, "fork");
  out.IsArchived = Bool(r, "archived");
  out.CreatedAt = Time(r, "created_at");
  out.UpdatedAt = Time(r, "updated_at");
}

}  // namespace kov::adapter::rest
