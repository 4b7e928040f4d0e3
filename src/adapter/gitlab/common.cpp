// Request helpers shared by the GitLab services: user and milestone
// look-ups, notes.
#include <cctype>

#include <nlohmann/json.hpp>

#include "adapter/gitlab/convert.hpp"
#include "adapter/gitlab/services.hpp"
#include "adapter/rest/paging.hpp"
#include "core/gofmt.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitlab {

// Maps "open" to GitLab's "opened"; any other value, such as "closed", passes through unchanged.
std::string stateFilter(const std::string& state) { return state == "open" ? "opened" : state; }

// Only the first user of the username search counts; no match is an empty optional, not an error,
// so callers choose their own not-found error.
Result<std::optional<Json>> findUser(const Context& ctx, const Client& client, const std::string& username) {
  url::Values q;
  q.Set("username", username);
  auto users = client.DoList(ctx, {.path = "users", .query = q});
  if (!users) return users.err();
  if (users->empty()) return std::optional<Json>();
  return std::optional<Json>((*users)[0]);
}

// One search per name, in order; the first failed request or unknown name stops the loop with that
// error.
Result<std::vector<std::int64_t>> userIDs(const Context& ctx, const Client& client,
                                          const std::vector<std::string>& names) {
  std::vector<std::int64_t> ids;
  for (const auto& name : names) {
    auto u = findUser(ctx, client, name);
    if (!u) return u.err();
    if (!*u) return models::NotFound("user", name);
    ids.push_back(rest::Int(**u, "id"));
  }
  return ids;
}

// Looks up by title first, with include_ancestors so ancestors' milestones count too. Failing
// that, text of 1 to 18 ASCII digits is tried as a milestone iid, for example "3" when no
// milestone is titled "3". Either way the result is the id field.
Result<std::int64_t> resolveMilestone(const Context& ctx, const Client& client, const std::string& project,
                                      const std::string& milestone) {
  std::string path = "projects/" + project + "/milestones";
  url::Values q;
  q.Set("title", milestone);
  q.Set("include_ancestors", "true");
  auto found = client.DoList(ctx, {.path = path, .query = q});
  if (!found) return found.err();
  if (!found->empty()) return rest::Int((*found)[0], "id");
  bool digits = !milestone.empty() && milestone.size() <= 18;
  for (char c : milestone) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) {
    url::Values byNumber;
    byNumber.Set("iids[]", milestone);
    auto m = client.DoList(ctx, {.path = path, .query = byNumber});
    if (!m) return m.err();
    if (!m->empty()) return rest::Int((*m)[0], "id");
  }
  return models::NotFound("milestone", milestone);
}

Result<std::optional<std::int64_t>> milestoneIfGiven(const Context& ctx, const Client& client,
                                                     const std::string& project, const std::string& milestone) {
  // An empty milestone means none was given, so there is no request and the optional is empty.
  if (milestone.empty()) return std::optional<std::int64_t>();
  auto id = resolveMilestone(ctx, client, project, milestone);
  if (!id) return id.err();
  return std::optional<std::int64_t>(*id);
}

// Kind is the path segment between the project and the number, so one helper serves each kind of
// item with notes.
Result<core::List<models::Comment>> notes(const Context& ctx, const Client& client, const std::string& kind,
                                          Str owner, Str repo, std::int64_t number) {
  return rest::ConvertEach(
      client.DoList(ctx,
                    {.path = "projects/" + projectID(owner, repo) + "/" + kind + "/" + std::to_string(number) + "/notes"}),
      convertNote);
}

Result<models::Comment> addNote(const Context& ctx, const Client& client, const std::string& kind, Str owner,
                                Str repo, std::int64_t number, Str body) {
  // POSTs {"body": body} and converts the created note from the answer.
  return client.DoRecord(
      ctx,
      {.method = "POST",
       .path = "projects/" + projectID(owner, repo) + "/" + kind + "/" + std::to_string(number) + "/notes",
       .body = rest::JSONBody().Set("body", body).String()},
      convertNote);
}

}  // namespace kov::adapter::gitlab
