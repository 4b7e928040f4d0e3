#pragma once
// Request helpers shared by the Gitea services (internal to the adapter):
// paths, listings, label look-ups, comments and item edits. Defined in
// common.cpp.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "adapter/gitea/adapter.hpp"
#include "adapter/rest/json.hpp"
#include "core/context.hpp"
#include "core/list.hpp"
#include "core/result.hpp"
#include "models/records.hpp"
#include "service/service.hpp"

namespace kov::adapter::gitea {

using core::Context;
using core::Result;
using service::Str;

// A listing read in full (every page): the small per-repository or
// per-user collections (labels, comments, keys, stargazers).
Result<rest::Listing> listAll(const Context& ctx, const Client& client, const std::string& path,
                              url::Values query = {});
// A listing of at most `limit` items (0 or less: every item), from page
// `page` on when one is asked for (see rest::Client::List).
Result<rest::Listing> listSome(const Context& ctx, const Client& client, const std::string& path,
                               url::Values query, std::int64_t limit, std::int64_t page);

// "repos/<owner>/<repo>" followed by further segments.
Result<std::string> repoPath(Str owner, Str repo, std::initializer_list<std::string> more = {});

// The ids of labels named exactly (letter case counts) in the repository;
// a name no label has fails with models::ErrNotFound ("label", name).
Result<std::vector<std::int64_t>> labelIDs(const Context& ctx, const Client& client, Str owner, Str repo,
                                           const std::vector<std::string>& names);

// The comments of an issue or pull request, and a new one.
Result<core::List<models::Comment>> listComments(const Context& ctx, Adapter& a, Str owner, Str repo,
                                                 std::int64_t number);
Result<models::Comment> addComment(const Context& ctx, Adapter& a, Str owner, Str repo, std::int64_t number,
                                   Str body);

// An issue or a pull request (`kind` "issues" or "pulls") changed by a
// PATCH with `body`.
core::Error editItem(const Context& ctx, const Client& client, Str owner, Str repo, const char* kind,
                     std::int64_t number, const std::string& body);
// The same for an update of its title and body: only the ones given are
// sent (an empty one stays as it is), a title of blanks is "title is
// empty"; the item as the API answers (an object), and the request that
// answered it in `what`.
Result<Json> updateItem(const Context& ctx, const Client& client, Str owner, Str repo, const char* kind,
                        std::int64_t number, Str title, Str body, std::string& what);

}  // namespace kov::adapter::gitea
