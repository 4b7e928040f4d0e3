// The Bitbucket adapter's snippet, SSH-key, workspace and authentication
// services, and the services Bitbucket does not have.
#include <nlohmann/json.hpp>

#include "adapter/bitbucket/convert.hpp"
#include "adapter/bitbucket/services.hpp"
#include "core/gofmt.hpp"
#include "models/errors.hpp"

namespace kov::adapter::bitbucket {

namespace {

// A short name for the platform constant that every NotSupported below reports.
const models::PlatformType& kBitbucket = models::PlatformBitbucket;

// The current user's snippets and SSH keys live under the user's UUID.
std::string snippetsPath(const std::string& uuid) { return "snippets/" + url::PathEscape(uuid); }

// Both the UUID and the snippet id are path-escaped, so characters such as '/' in either stay
// inside their own path segment.
std::string snippetPath(const std::string& uuid, const std::string& id) {
  return snippetsPath(uuid) + "/" + url::PathEscape(id);
}

// SSH keys sit under "users/<escaped UUID>/ssh-keys", which both listing and adding use and
// deletion extends with a key's UUID.
std::string keysPath(const std::string& uuid) { return "users/" + url::PathEscape(uuid) + "/ssh-keys"; }

}  // namespace

// --- authentication ---

core::Error authService::Login(const Context& ctx, Str host, Str token) {
  // Login is left to the shared REST auth service, and only its error is passed through wrapError.
  return wrapError(rest::authService::Login(ctx, host, token));
}

Result<core::List<models::AuthEntry>> authService::Status(const Context& ctx) {
  // Status comes from the shared REST auth service as well, with its result passed through
  // wrapResult.
  return wrapResult(rest::authService::Status(ctx));
}

Result<std::string> authService::Token(const Context&, Str host) {
  // The host must equal the adapter's host character for character, else an ErrAuth naming the
  // host comes back; on a match the adapter's own token is returned without a request.
  if (host != a_->Host()) return core::Error(core::MakeError<models::ErrAuth>(host, "token not found for this host"));
  return a_->token();
}

// --- snippets ---

Result<core::List<models::Gist>> gistService::List(const Context& ctx, models::GistListOptions opts) {
  // Each snippet call first resolves the current user's UUID, and a failure there is returned as
  // it is, without wrapError.
  auto uuid = a_->UserUUID(ctx);
  if (!uuid) return uuid.err();
  url::Values q;
  // role=owner asks only for the snippets the user owns.
  q.Set("role", "owner");
  // The Public filter runs after the listing, so Limit caps the items before filtering and fewer
  // than Limit can come back.
  auto items = rest::ConvertEach(listAll(ctx, a_->client(), snippetsPath(*uuid), q, opts.Limit), convertSnippet);
  if (!items) return items.err();
  auto out = core::List<models::Gist>::Empty();
  for (auto& g : *items) {
    // opts.Public is optional: unset keeps every snippet, true keeps only public ones, and false
    // keeps only private ones.
    if (opts.Public && g.IsPublic != *opts.Public) continue;
    out.push_back(std::move(g));
  }
  return out;
}

Result<models::Gist> gistService::Get(const Context& ctx, Str id) {
  auto uuid = a_->UserUUID(ctx);
  if (!uuid) return uuid.err();
  return wrapResult(a_->client().DoRecord(ctx, {.path = snippetPath(*uuid, id)}, convertSnippet));
}

Result<models::Gist> gistService::Create(const Context& ctx, models::GistCreateOptions opts) {
  auto uuid = a_->UserUUID(ctx);
  if (!uuid) return uuid.err();
  // The fields are strings because they go as multipart form fields, and is_private inverts
  // Public, so Public true sends "false".
  std::map<std::string, std::string> fields = {
      {"scm", "git"}, {"title", opts.Description}, {"is_private", opts.Public ? "false" : "true"}};
  // Files go as multipart parts through the adapter's DoMultipart instead of a JSON body, and the
  // raw response is decoded by hand below.
  auto s = a_->DoMultipart(ctx, "POST", snippetsPath(*uuid), fields, opts.Files);
  if (!s) return wrapError(s.err());
  // The reply is decoded with convertSnippet under the label "POST " plus the path.
  return rest::Decode(*s, "POST " + snippetsPath(*uuid), convertSnippet);
}

core::Error gistService::Delete(const Context& ctx, Str id) {
  auto uuid = a_->UserUUID(ctx);
  if (!uuid) return uuid.err();
  // Deletion names the snippet by the escaped id under the user's UUID, and only the error is
  // kept.
  return wrapError(a_->client().Do(ctx, {.method = "DELETE", .path = snippetPath(*uuid, id)}).err());
}

// --- SSH keys ---

Result<core::List<models::SSHKey>> sshKeyService::List(const Context& ctx) {
  auto uuid = a_->UserUUID(ctx);
  if (!uuid) return uuid.err();
  // Keys are listed from every page, with no limit.
  return rest::ConvertEach(listAll(ctx, a_->client(), keysPath(*uuid)), convertSSHKey);
}

Result<models::SSHKey> sshKeyService::Add(const Context& ctx, models::SSHKeyAddOptions opts) {
  auto uuid = a_->UserUUID(ctx);
  if (!uuid) return uuid.err();
  // The option's Title is sent as the key's label.
  Json body = {{"label", opts.Title}, {"key", opts.Key}};
  return wrapResult(
      a_->client().DoRecord(ctx, {.method = "POST", .path = keysPath(*uuid), .body = body.dump()}, convertSSHKey));
}

// The key whose UUID gives the number, looked for on every page.
core::Error sshKeyService::Delete(const Context& ctx, std::int64_t id) {
  // Keys are named by UUID but callers pass a number, so every key is listed and NumericID of each
  // UUID is compared with id.
  auto user = a_->UserUUID(ctx);
  if (!user) return user.err();
  auto items = listAll(ctx, a_->client(), keysPath(*user));
  if (!items) return items.err();
  for (const auto& k : *items) {
    std::string uuid = rest::Str(k, "uuid");
    if (NumericID(uuid) != id) continue;
    // Only the first key whose UUID maps to the number is deleted, by its escaped UUID.
    return wrapError(
        a_->client().Do(ctx, {.method = "DELETE", .path = keysPath(*user) + "/" + url::PathEscape(uuid)}).err());
  }
  // When no key on any page matches, including when there are no keys, NotFound reports the id in
  // decimal.
  return models::NotFound("ssh key", std::to_string(id));
}

// --- workspaces ---

Result<core::List<models::Organization>> orgService::List(const Context& ctx, models::OrgListOptions opts) {
  // Workspaces are listed up to opts.Limit items, with no query.
  return rest::ConvertEach(listAll(ctx, a_->client(), "workspaces", {}, opts.Limit), convertWorkspace);
}

Result<models::Organization> orgService::Get(const Context& ctx, Str name) {
  // One workspace is fetched by its path-escaped name.
  return wrapResult(a_->client().DoRecord(ctx, {.path = "workspaces/" + url::PathEscape(name)}, convertWorkspace));
}

// --- what Bitbucket does not have ---

Result<core::List<models::Release>> releaseService::List(const Context&, Str, Str, models::ReleaseListOptions) {
  // Each release operation returns NotSupported for the same "releases" feature and sends no
  // request.
  return models::NotSupported(kBitbucket, "releases");
}
Result<models::Release> releaseService::Get(const Context&, Str, Str, Str) {
  return models::NotSupported(kBitbucket, "releases");
}
Result<models::Release> releaseService::Create(const Context&, Str, Str, models::ReleaseCreateOptions) {
  return models::NotSupported(kBitbucket, "releases");
}
core::Error releaseService::Delete(const Context&, Str, Str, Str) {
  return models::NotSupported(kBitbucket, "releases");
}
core::Error releaseService::DownloadAsset(const Context&, Str, Str, Str, Str, Str) {
  return models::NotSupported(kBitbucket, "releases");
}

Result<core::List<models::Label>> labelService::List(const Context&, Str, Str) {
  // Each label operation names its own action in the NotSupported error.
  return models::NotSupported(kBitbucket, "list labels");
}
Result<models::Label> labelService::Create(const Context&, Str, Str, models::LabelCreateOptions) {
  return models::NotSupported(kBitbucket, "create label");
}
core::Error labelService::Delete(const Context&, Str, Str, Str) {
  return models::NotSupported(kBitbucket, "delete label");
}

Result<core::List<models::Board>> boardService::List(const Context&, Str, Str, models::BoardListOptions) {
  // Every board operation reports the single feature "board".
  return models::NotSupported(kBitbucket, "board");
}
Result<models::Board> boardService::Get(const Context&, Str, Str, Str) {
  return models::NotSupported(kBitbucket, "board");
}
Result<core::List<models::BoardItem>> boardService::Items(const Context&, Str, Str, Str,
                                                          models::BoardItemListOptions) {
  return models::NotSupported(kBitbucket, "board");
}
core::Error boardService::AddIssue(const Context&, Str, Str, Str, std::int64_t) {
  return models::NotSupported(kBitbucket, "board");
}
core::Error boardService::MoveItem(const Context&, Str, Str, Str, Str, models::BoardMoveOptions) {
  return models::NotSupported(kBitbucket, "board");
}

}  // namespace kov::adapter::bitbucket
