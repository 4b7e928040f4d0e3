// Request helpers shared by the GitHub services: repository paths,
// milestones and issue comments.
#include <cctype>

#include <nlohmann/json.hpp>

#include "adapter/github/convert.hpp"
#include "adapter/github/services.hpp"
#include "adapter/rest/paging.hpp"
#include "core/gofmt.hpp"
#include "models/errors.hpp"

namespace kov::adapter::github {

// Owner and repo are each escaped on their own with url::PathEscape, and the path has no leading
// slash.
std::string repoPath(const std::string& owner, const std::string& repo) {
  return "repos/" + url::PathEscape(owner) + "/" + url::PathEscape(repo);
}

Result<std::int64_t> resolveMilestone(const Context& ctx, const Client& client, const std::string& owner,
                                      const std::string& repo, const std::string& milestone) {
  // Only a non-empty string of digits counts as a milestone number.
  bool digits = !milestone.empty();
  for (char c : milestone) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  // Up to 18 digits always fit std::stoll's int64 range. "42" becomes 42 without a request, while
  // "v1.0" or a 19-digit string is looked up by title.
  if (digits && milestone.size() <= 18) return std::stoll(milestone);
  url::Values q;
  q.Set("state", "all");
  // state=all lets closed milestones match too, and a limit of 0 reads every page.
  auto all = client.List(ctx, repoPath(owner, repo) + "/milestones", q, 0);
  if (!all) return all.err();
  for (const auto& m : *all) {
    // The first exact, case-sensitive title match wins, and its "number", not its "id", is
    // returned.
    if (rest::Str(m, "title") == milestone) return rest::Int(m, "number");
  }
  return models::NotFound("milestone", milestone);
}

Result<core::List<models::Comment>> issueComments(const Context& ctx, const Client& client, Str owner, Str repo,
                                                  std::int64_t number) {
  // Issues and pull requests share this comments endpoint. Each listed item goes through
  // convertComment, and a failed listing passes through as the error.
  return rest::ConvertEach(
      client.DoList(ctx, {.path = repoPath(owner, repo) + "/issues/" + std::to_string(number) + "/comments"}),
      convertComment);
}

Result<models::Comment> addIssueComment(const Context& ctx, const Client& client, Str owner, Str repo,
                                        std::int64_t number, Str body) {
  // The request body is {"body": ...}, and the answer is the created comment, converted like a
  // listed one.
  return client.DoRecord(ctx,
                         {.method = "POST",
                          .path = repoPath(owner, repo) + "/issues/" + std::to_string(number) + "/comments",
                          .body = rest::JSONBody().Set("body", body).String()},
                         convertComment);
}

}  // namespace kov::adapter::github
