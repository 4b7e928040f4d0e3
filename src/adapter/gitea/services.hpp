#pragma once
// The Gitea adapter's services (internal to the adapter). Each holds the
// adapter it belongs to and nothing else.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapter/gitea/adapter.hpp"
#include "adapter/rest/json.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::gitea {

using core::Context;
using core::Result;
using service::Str;

// The "page" and "limit" of a listing as its options give them: the page
// when one is asked for (the limit then is that page's size), else pages
// of the API's largest size until `limit` items are in (0: the first page
// of the server's default size).
url::Values pageQuery(std::int64_t page);
// A listing read in full (every page): the small per-repository or
// per-user collections (labels, comments, keys, stargazers).
Result<rest::Listing> listAll(const Context& ctx, const Client& client, const std::string& path,
                              url::Values query = {});
// A listing of at most `limit` items (0: the server's first page), or the
// one page `page` of `limit` items.
Result<rest::Listing> listSome(const Context& ctx, const Client& client, const std::string& path,
                               url::Values query, std::int64_t limit, std::int64_t page);

// The Authorization header's value for the adapter's credential: "token
// <t>", or basic authentication for "user:password"; empty without one.
std::string authorization(const std::string& token);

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

KOV_REST_SERVICE(issueService, IssueService, ISSUE);
KOV_REST_SERVICE(prService, PRService, PR);
KOV_REST_SERVICE(labelService, LabelService, LABEL);
KOV_REST_SERVICE(ciService, CIService, CI);
KOV_REST_SERVICE(releaseService, ReleaseService, RELEASE);

class repoService : public rest::AdapterService<Adapter, service::RepoService>, public service::RepoMirrorService {
 public:
  using AdapterService::AdapterService;
  KOV_REPO_SERVICE_OVERRIDES
  KOV_REPO_MIRROR_SERVICE_OVERRIDES
};

KOV_REST_SERVICE(orgService, OrgService, ORG);
KOV_REST_SERVICE(sshKeyService, SSHKeyService, SSH_KEY);

// Neither platform has gists (snippets) or project boards through its API.
KOV_REST_SERVICE(gistService, GistService, GIST);
KOV_REST_SERVICE(boardService, BoardService, BOARD);

}  // namespace kov::adapter::gitea
