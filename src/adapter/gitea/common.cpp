// Request helpers shared by the Gitea services: paths, listings, label
// look-ups and comments.
#include "adapter/gitea/convert.hpp"

#include <nlohmann/json.hpp>
#include "adapter/gitea/common.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitea {

// A limit of 0 asks the client for every page.
Result<rest::Listing> listAll(const Context& ctx, const Client& client, const std::string& path,
                              url::Values query) {
  return client.List(ctx, path, std::move(query), 0);
}

Result<rest::Listing> listSome(const Context& ctx, const Client& client, const std::string& path,
                               url::Values query, std::int64_t limit, std::int64_t page) {
  // The page is sent only when positive; 0 or less leaves the server's first page.
  if (page > 0) query.Set("page", std::to_string(page));
  return client.List(ctx, path, std::move(query), limit);
}

// Owner and repo go through Path together, so an empty owner reports index 0 and an empty repo
// index 1. Every further segment is checked alone, so an empty one there also reports index 0.
// Example: ("o", "r", {"issues", "7"}) gives "repos/o/r/issues/7".
Result<std::string> repoPath(Str owner, Str repo, std::initializer_list<std::string> more) {
  auto base = Path({owner, repo});
  if (!base) return base.err();
  std::string out = "repos/" + *base;
  for (const auto& s : more) {
    auto seg = Path({s});
    if (!seg) return seg.err();
    out += "/" + *seg;
  }
  return out;
}

core::Error editItem(const Context& ctx, const Client& client, Str owner, Str repo, const char* kind,
                     std::int64_t number, const std::string& body) {
  auto path = repoPath(owner, repo, {kind, std::to_string(number)});
  if (!path) return path.err();
  // Only the error is returned; the answer body is discarded.
  return client.Do(ctx, {.method = "PATCH", .path = *path, .body = body}).err();
}

Result<Json> updateItem(const Context& ctx, const Client& client, Str owner, Str repo, const char* kind,
                        std::int64_t number, Str title, Str body, std::string& what) {
  // An empty title means "leave unchanged", but a non-empty title made only of blanks is refused
  // before any request.
  if (!title.empty() && core::TrimSpace(title).empty()) return core::NewError("title is empty");
  auto path = repoPath(owner, repo, {kind, std::to_string(number)});
  if (!path) return path.err();
  rest::JSONBody b;
  if (!title.empty()) b.Set("title", title);
  if (!body.empty()) b.Set("body", body);
  // what is set only after the path is built, so a failure before this point leaves the caller's
  // value untouched.
  what = "PATCH " + *path;
  return client.DoObject(ctx, {.method = "PATCH", .path = *path, .body = b.String()});
}

// An empty name list returns at once without a request. Otherwise all labels are read once, and
// each name takes the id of the first label with that exact name. The ids keep the order of the
// names, so a repeated name repeats its id. The first name without a label stops the call with
// NotFound.
Result<std::vector<std::int64_t>> labelIDs(const Context& ctx, const Client& client, Str owner, Str repo,
                                           const std::vector<std::string>& names) {
  std::vector<std::int64_t> ids;
  if (names.empty()) return ids;
  auto path = repoPath(owner, repo, {"labels"});
  if (!path) return path.err();
  auto labels = listAll(ctx, client, *path);
  if (!labels) return labels.err();
  for (const auto& name : names) {
    bool found = false;
    for (const auto& l : *labels) {
      if (rest::Str(l, "name") == name) {
        ids.push_back(rest::Int(l, "id"));
        found = true;
        break;
      }
    }
    if (!found) return models::NotFound("label", name);
  }
  return ids;
}

Result<core::List<models::Comment>> listComments(const Context& ctx, Adapter& a, Str owner, Str repo,
                                                 std::int64_t number) {
  // Pull request comments are read through the issues path as well, since both share one number
  // space here.
  auto path = repoPath(owner, repo, {"issues", std::to_string(number), "comments"});
  if (!path) return path.err();
  // The API answers every comment at once; it takes no page parameters.
  return rest::ConvertEach(a.client().DoList(ctx, {.path = *path}), convertComment);
}

Result<models::Comment> addComment(const Context& ctx, Adapter& a, Str owner, Str repo, std::int64_t number,
                                   Str body) {
  // Only an empty body is refused; a body of blanks is sent as it is.
  if (body.empty()) return core::NewError("body is empty");
  auto path = repoPath(owner, repo, {"issues", std::to_string(number), "comments"});
  if (!path) return path.err();
  return a.client().DoRecord(
      ctx, {.method = "POST", .path = *path, .body = rest::JSONBody().Set("body", body).String()}, convertComment);
}

}  // namespace kov::adapter::gitea
