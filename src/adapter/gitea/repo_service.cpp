/*
 * Handles repositories, push mirrors, organisations and SSH keys. Repository calls map onto the
 * repository's path or the listing paths and convert with convertRepository for the adapter's
 * flavour; Topics reuses Get and reads the topics off the converted record instead of making its
 * own request. Push mirror calls use the "push_mirrors" paths, and CreatePushMirror accepts an
 * empty answer. Organisations and SSH keys use the current user's endpoints and convert without a
 * flavour.
 */
#include "adapter/gitea/convert.hpp"

#include <nlohmann/json.hpp>
#include "adapter/gitea/common.hpp"
#include "adapter/gitea/services.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitea {

Result<models::Repository> repoService::Get(const Context& ctx, Str owner, Str repo) {
  // repoPath with no extra segments gives the repository's own path.
  auto path = repoPath(owner, repo);
  if (!path) return path.err();
  return a_->client().DoRecord(ctx, {.path = *path}, convertRepository, a_->flavour());
}

Result<core::List<models::Repository>> repoService::List(const Context& ctx, models::RepoListOptions opts) {
  // Without an Owner the current user's "user/repos" is listed; with one, Path builds
  // users/<owner>/repos and can fail on that name.
  std::string path = "user/repos";
  if (!opts.Owner.empty()) {
    auto p = Path({"users", opts.Owner, "repos"});
    if (!p) return p.err();
    path = *p;
  }
  auto items = listSome(ctx, a_->client(), path, {}, opts.Limit, opts.Page);
  return rest::ConvertEach(std::move(items), convertRepository, a_->flavour());
}

Result<models::Repository> repoService::Create(const Context& ctx, models::RepoCreateOptions opts) {
  if (core::TrimSpace(opts.Name).empty()) return core::NewError("name is empty");
  // size() counts bytes, so 60 characters that take two bytes each make 120 and are refused by the
  // 100 limit.
  if (opts.Name.size() > 100) return core::NewError("name has more than 100 chars");
  if (opts.Description.size() > 2048) return core::NewError("description has more than 2048 chars");
  std::string path = "user/repos";
  // With Org set the repository is created under org/<org>/repos instead of the current user.
  if (!opts.Org.empty()) {
    auto p = Path({"org", opts.Org, "repos"});
    if (!p) return p.err();
    path = *p;
  }
  rest::JSONBody body;
  body.Set("name", opts.Name)
      .Set("description", opts.Description)
      .Set("private", opts.Private)
      .Set("auto_init", opts.InitReadme);
  // The templates are sent only when named, so no empty fields reach the server.
  if (!opts.GitIgnoreTemplate.empty()) body.Set("gitignores", opts.GitIgnoreTemplate);
  if (!opts.LicenseTemplate.empty()) body.Set("license", opts.LicenseTemplate);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = path, .body = body.String()}, convertRepository,
                               a_->flavour());
}

core::Error repoService::Delete(const Context& ctx, Str owner, Str repo) {
  auto path = repoPath(owner, repo);
  if (!path) return path.err();
  return a_->client().Do(ctx, {.method = "DELETE", .path = *path}).err();
}

Result<models::Repository> repoService::Fork(const Context& ctx, Str owner, Str repo, Str org) {
  auto path = repoPath(owner, repo, {"forks"});
  if (!path) return path.err();
  rest::JSONBody body;
  // The organisation field is set only when one is given.
  if (!org.empty()) body.Set("organization", org);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = *path, .body = body.String()}, convertRepository,
                               a_->flavour());
}

Result<core::List<std::string>> repoService::Topics(const Context& ctx, Str owner, Str repo) {
  auto r = Get(ctx, owner, repo);
  if (!r) return r.err();
  // A nil topic list on the record becomes an empty list, so callers never see nil here.
  return r->Topics.IsNil() ? core::List<std::string>::Empty() : r->Topics;
}

core::Error repoService::SetTopics(const Context& ctx, Str owner, Str repo, std::vector<std::string> topics) {
  auto path = repoPath(owner, repo, {"topics"});
  if (!path) return path.err();
  // The whole list goes in one PUT under "topics".
  return a_->client().Do(ctx, {.method = "PUT", .path = *path, .body = rest::JSONBody().Set("topics", topics).String()}).err();
}

// The API has no contributor statistics; the users who starred the
// repository stand in for them.
Result<core::List<models::User>> repoService::Contributors(const Context& ctx, Str owner, Str repo) {
  // Unlike the paged listings, this one takes no Limit or Page and uses listAll.
  auto path = repoPath(owner, repo, {"stargazers"});
  if (!path) return path.err();
  return rest::ConvertEach(listAll(ctx, a_->client(), *path), convertUser);
}

Result<core::List<models::RepoMirror>> repoService::ListPushMirrors(const Context& ctx, Str owner, Str repo,
                                                                   models::RepoMirrorListOptions opts) {
  auto path = repoPath(owner, repo, {"push_mirrors"});
  if (!path) return path.err();
  auto items = listSome(ctx, a_->client(), *path, {}, opts.Limit, opts.Page);
  return rest::ConvertEach(std::move(items), convertPushMirror, a_->flavour());
}

Result<models::RepoMirror> repoService::CreatePushMirror(const Context& ctx, Str owner, Str repo,
                                                         models::RepoMirrorCreateOptions opts) {
  auto path = repoPath(owner, repo, {"push_mirrors"});
  if (!path) return path.err();
  rest::JSONBody body;
  body.Set("remote_address", opts.RemoteAddress)
      .Set("remote_username", opts.RemoteUsername)
      .Set("remote_password", opts.RemotePassword)
      .Set("interval", opts.Interval)
      .Set("sync_on_commit", opts.SyncOnCommit);
  auto resp = a_->client().Do(ctx, {.method = "POST", .path = *path, .body = body.String()});
  if (!resp) return resp.err();
  // A whitespace-only or empty answer is still a success: the mirror is converted from
  // rest::NoRecord() instead of being parsed.
  if (core::TrimSpace(resp->body).empty()) return convertPushMirror(rest::NoRecord(), a_->flavour());
  // "POST <path>" labels both the parse and the decode of the answer.
  auto m = rest::ParseObject(resp->body, "POST " + *path);
  if (!m) return m.err();
  return rest::Decode(*m, "POST " + *path, convertPushMirror, a_->flavour());
}

core::Error repoService::DeletePushMirror(const Context& ctx, Str owner, Str repo, Str remoteName) {
  auto path = repoPath(owner, repo, {"push_mirrors", remoteName});
  if (!path) return path.err();
  return a_->client().Do(ctx, {.method = "DELETE", .path = *path}).err();
}

core::Error repoService::SyncMirror(const Context& ctx, Str owner, Str repo) {
  // owner and repo are checked before repoPath: an empty one, or one holding '/', '?' or '#', such
  // as "a/b", is refused without a request.
  for (const auto& seg : {owner, repo}) {
    if (seg.empty() || seg.find_first_of("/?#") != std::string::npos) {
      return core::Errorf("invalid repository path segment %q", seg);
    }
  }
  auto path = repoPath(owner, repo, {"push_mirrors-sync"});
  if (!path) return path.err();
  auto resp = a_->client().Do(ctx, {.method = "POST", .path = *path});
  // On success a null error is returned and the answer's body is not used.
  if (resp) return nullptr;
  int status = http::StatusOf(resp.err());
  // A status of 0 from StatusOf is taken as no HTTP status, and the original error is returned as
  // it is.
  if (status == 0) return resp.err();
  std::string line = std::to_string(status);
  if (auto text = http::StatusText(status); !text.empty()) line += " " + std::string(text);
  // Otherwise the error is rebuilt with its status, for example a 404 becomes "push mirror sync
  // failed: 404" followed by the text StatusText gives, if any.
  return core::MakeError<http::StatusError>(status, core::Sprintf("push mirror sync failed: %s", line));
}

Result<core::List<models::Organization>> orgService::List(const Context& ctx, models::OrgListOptions opts) {
  // The organisations listed are those of the current user, paged by Limit and Page.
  return rest::ConvertEach(listSome(ctx, a_->client(), "user/orgs", {}, opts.Limit, opts.Page), convertOrganization);
}

Result<models::Organization> orgService::Get(const Context& ctx, Str name) {
  auto path = Path({"orgs", name});
  if (!path) return path.err();
  return a_->client().DoRecord(ctx, {.path = *path}, convertOrganization);
}

Result<core::List<models::SSHKey>> sshKeyService::List(const Context& ctx) {
  return rest::ConvertEach(listAll(ctx, a_->client(), "user/keys"), convertSSHKey);
}

Result<models::SSHKey> sshKeyService::Add(const Context& ctx, models::SSHKeyAddOptions opts) {
  // Keys are always added with read_only set to false.
  auto body = rest::JSONBody().Set("title", opts.Title).Set("key", opts.Key).Set("read_only", false);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = "user/keys", .body = body.String()}, convertSSHKey);
}

core::Error sshKeyService::Delete(const Context& ctx, std::int64_t id) {
  // The numeric id is appended straight to the path, without going through Path.
  return a_->client().Do(ctx, {.method = "DELETE", .path = "user/keys/" + std::to_string(id)}).err();
}

}  // namespace kov::adapter::gitea
