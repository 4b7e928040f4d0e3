// The GitHub adapter's label, organisation, gist and SSH-key services.
#include <nlohmann/json.hpp>

#include "adapter/github/account_services.hpp"

#include "adapter/github/convert.hpp"
#include "core/gofmt.hpp"
#include "http/http.hpp"
#include "models/errors.hpp"
#include "url/url.hpp"

namespace kov::adapter::github {

namespace {

// Every page of a listing that the API hands out whole, at its largest page.
Result<rest::Listing> allPages(const Context& ctx, const Client& client, const std::string& path) {
  // An empty query and a limit of 0 make this the "none" case of limitedList, so Client::List
  // reads every page from the first one on.
  return client.List(ctx, path, {}, 0);
}

// A listing from a page on, up to a limit (none: every page from there on).
Result<rest::Listing> limitedList(const Context& ctx, const Client& client, const std::string& path,
                                  std::int64_t limit, std::int64_t page) {
  url::Values q;
  // A page of 0 or below sends no "page" parameter, so the listing starts at the API's first page.
  // For example, page 3 sends page=3 and Client::List reads on from there.
  if (page > 0) q.Set("page", std::to_string(page));
  return client.List(ctx, path, q, limit);
}

}  // namespace

// Each field is read by key through rest::Int, Str and Time. The "login" member becomes Name, and
// "name" becomes DisplayName.
models::Organization convertOrganization(const Json& o) {
  models::Organization out;
  out.ID = rest::Int(o, "id");
  out.Name = rest::Str(o, "login");
  out.DisplayName = rest::Str(o, "name");
  out.Description = rest::Str(o, "description");
  out.URL = rest::Str(o, "html_url");
  out.AvatarURL = rest::Str(o, "avatar_url");
  out.MemberCount = -1;  // the listing does not carry it
  // RepoCount comes from the "public_repos" member.
  out.RepoCount = rest::Int(o, "public_repos");
  out.CreatedAt = rest::Time(o, "created_at");
  return out;
}

models::Gist convertGist(const Json& g) {
  models::Gist out;
  out.ID = rest::Str(g, "id");
  out.Description = rest::Str(g, "description");
  out.IsPublic = rest::Bool(g, "public");
  // Files keeps its default unless "files" is a non-empty object, so an empty object does not
  // produce an empty list. The map key is not used; each entry's own "filename" member gives
  // Filename.
  if (const Json* files = rest::Member(g, "files"); files && files->is_object() && !files->empty()) {
    auto list = core::List<models::GistFile>::Empty();
    for (const auto& [name, f] : files->items()) {
      models::GistFile file;
      file.Filename = rest::Str(f, "filename");
      file.Language = rest::Str(f, "language");
      file.Size = rest::Int(f, "size");
      file.RawURL = rest::Str(f, "raw_url");
      list.push_back(std::move(file));
    }
    out.Files = std::move(list);
  }
  // The pointer from rest::Member is passed on as it is. It is null when "owner" is absent.
  out.Author = convertUser(rest::Member(g, "owner"));
  out.URL = rest::Str(g, "html_url");
  out.CreatedAt = rest::Time(g, "created_at");
  out.UpdatedAt = rest::Time(g, "updated_at");
  out.Platform = models::PlatformGitHub;
  return out;
}

models::SSHKey ConvertGithubKeyToSSHKey(const Json* k) {
  models::SSHKey out;
  // A null pointer or a JSON null gives a default SSHKey with no field set.
  if (!k || k->is_null()) return out;
  out.ID = rest::Int(*k, "id");
  out.Title = rest::Str(*k, "title");
  out.Key = rest::Str(*k, "key");
  out.CreatedAt = rest::Time(*k, "created_at");
  // A boolean "read_only" wins. Otherwise "verified" is inverted: verified true gives IsReadOnly
  // false. When neither member is a boolean, IsReadOnly keeps its default.
  if (const Json* ro = rest::Member(*k, "read_only"); ro && ro->is_boolean()) {
    out.IsReadOnly = ro->get<bool>();
  } else if (const Json* v = rest::Member(*k, "verified"); v && v->is_boolean()) {
    out.IsReadOnly = !v->get<bool>();
  }
  return out;
}

// Labels

Result<core::List<models::Label>> labelService::List(const Context& ctx, Str owner, Str repo) {
  // Null entries become a default Label and never reach convertLabel.
  return rest::ConvertEach(allPages(ctx, a_->client(), repoPath(owner, repo) + "/labels"),
                           [](const Json& l) { return l.is_null() ? models::Label{} : convertLabel(l); });
}

Result<models::Label> labelService::Create(const Context& ctx, Str owner, Str repo, models::LabelCreateOptions opts) {
  rest::JSONBody body;
  body.Set("name", opts.Name).Set("color", opts.Color).Set("description", opts.Description);
  return a_->client().DoRecord(
      ctx, {.method = "POST", .path = repoPath(owner, repo) + "/labels", .body = body.String()}, convertLabel);
}

core::Error labelService::Delete(const Context& ctx, Str owner, Str repo, Str name) {
  // The name is path-escaped, so a label containing a space or a slash stays one path segment.
  auto r = a_->client().Do(ctx, {.method = "DELETE", .path = repoPath(owner, repo) + "/labels/" + url::PathEscape(name)});
  // Only a 404 becomes NotFound("label", name); every other error passes through unchanged. On
  // success r.err() is the empty error.
  if (!r && http::StatusOf(r.err()) == 404) return models::NotFound("label", name);
  return r.err();
}

// Organisations

Result<core::List<models::Organization>> orgService::List(const Context& ctx, models::OrgListOptions opts) {
  // Lists the authenticated user's organisations from opts.Page on, capped at opts.Limit.
  return rest::ConvertEach(limitedList(ctx, a_->client(), "user/orgs", opts.Limit, opts.Page), convertOrganization);
}

Result<models::Organization> orgService::Get(const Context& ctx, Str name) {
  return a_->client().DoRecord(ctx, {.path = "orgs/" + url::PathEscape(name)}, convertOrganization);
}

// Gists

Result<core::List<models::Gist>> gistService::List(const Context& ctx, models::GistListOptions opts) {
  return rest::ConvertEach(limitedList(ctx, a_->client(), "gists", opts.Limit, opts.Page), convertGist);
}

Result<models::Gist> gistService::Get(const Context& ctx, Str id) {
  return a_->client().DoRecord(ctx, {.path = "gists/" + url::PathEscape(id)}, convertGist);
}

Result<models::Gist> gistService::Create(const Context& ctx, models::GistCreateOptions opts) {
  Json files = Json::object();
  // Each file name maps to an object holding its content. The finished body has the shape
  // {"description": d, "public": true, "files": {"a.txt": {"content": "hi"}}}.
  for (const auto& [name, content] : opts.Files) files[name] = Json{{"content", content}};
  Json body = Json::object();
  body["description"] = opts.Description;
  body["public"] = opts.Public;
  body["files"] = std::move(files);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = "gists", .body = body.dump()}, convertGist);
}

core::Error gistService::Delete(const Context& ctx, Str id) {
  // Unlike label deletion, a 404 here comes back as the raw HTTP error, not as models::NotFound.
  return a_->client().Do(ctx, {.method = "DELETE", .path = "gists/" + url::PathEscape(id)}).err();
}

// SSH keys

Result<core::List<models::SSHKey>> sshKeyService::List(const Context& ctx) {
  // The converter takes a pointer, so the lambda passes the address of each entry.
  return rest::ConvertEach(allPages(ctx, a_->client(), "user/keys"),
                           [](const Json& k) { return ConvertGithubKeyToSSHKey(&k); });
}

Result<models::SSHKey> sshKeyService::Add(const Context& ctx, models::SSHKeyAddOptions opts) {
  rest::JSONBody body;
  body.Set("title", opts.Title).Set("key", opts.Key);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = "user/keys", .body = body.String()},
                               [](const Json& k) { return ConvertGithubKeyToSSHKey(&k); });
}

core::Error sshKeyService::Delete(const Context& ctx, std::int64_t id) {
  // The numeric id is written in decimal and needs no path escaping.
  return a_->client().Do(ctx, {.method = "DELETE", .path = "user/keys/" + std::to_string(id)}).err();
}

}  // namespace kov::adapter::github
