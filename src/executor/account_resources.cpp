// Gist, organisation and SSH-key executors: they take the connected
// adapter, and show no spinner.
#include "core/gofmt.hpp"
#include "executor/account_resources.hpp"
#include "service/service.hpp"

namespace kov::executor {

Result<List<models::Gist>> ExecuteGistList(const Context& ctx, service::Platform& p, bool publicOnly) {
  models::GistListOptions opts;
  // Each listing asks for at most 30 gists, and callers cannot change that limit here.
  opts.Limit = 30;
  // When publicOnly is false, Public keeps its default value and is not set to false.
  if (publicOnly) opts.Public = true;
  auto gists = p.Gist()->List(ctx, opts);
  // On failure the error goes to Fail together with the command name; on success the adapter's
  // result is returned unchanged.
  if (!gists) return Fail(gists.err(), "gist list");
  return gists;
}

Result<models::Gist> ExecuteGistView(const Context& ctx, service::Platform& p, const std::string& id) {
  auto gist = p.Gist()->Get(ctx, id);
  if (!gist) return Fail(gist.err(), "gist view");
  return gist;
}

Result<models::Gist> ExecuteGistCreate(const Context& ctx, service::Platform& p, const std::string& description,
                                       bool isPublic, const std::vector<models::GistFile>& files) {
  models::GistCreateOptions opts;
  opts.Description = description;
  opts.Public = isPublic;
  // With no files, the request is sent with an empty file map.
  for (const auto& f : files) opts.Files[f.Filename] = f.Content;
  auto gist = p.Gist()->Create(ctx, std::move(opts));
  if (!gist) return Fail(gist.err(), "gist create");
  return gist;
}

Error ExecuteGistDelete(const Context& ctx, service::Platform& p, const std::string& id) {
  // Delete gives an error only on failure, so an empty Error is returned for success.
  if (auto err = p.Gist()->Delete(ctx, id)) return Fail(err, "gist delete");
  return {};
}

Result<List<models::Organization>> ExecuteOrgList(const Context& ctx, service::Platform& p,
                                                  models::OrgListOptions opts) {
  auto orgs = p.Org()->List(ctx, opts);
  if (!orgs) return Fail(orgs.err(), "org list");
  return orgs;
}

Result<models::Organization> ExecuteOrgView(const Context& ctx, service::Platform& p, const std::string& name) {
  auto org = p.Org()->Get(ctx, name);
  // Only the organisation view adds a hint, naming what was asked for: "acme" gives "Check if the
  // organization acme exists".
  if (!org) return Fail(org.err(), "org view", core::Sprintf("Check if the organization %s exists", name));
  return org;
}

Result<List<models::SSHKey>> ExecuteSSHKeyList(const Context& ctx, service::Platform& p) {
  auto keys = p.SSHKey()->List(ctx);
  if (!keys) return Fail(keys.err(), "ssh-key list");
  return keys;
}

// The options are taken by value and moved into the adapter call, so the caller's copy is not
// touched.
Result<models::SSHKey> ExecuteSSHKeyAdd(const Context& ctx, service::Platform& p, models::SSHKeyAddOptions opts) {
  auto key = p.SSHKey()->Add(ctx, std::move(opts));
  if (!key) return Fail(key.err(), "ssh-key add");
  return key;
}

// The key is named by its numeric id, not by title or fingerprint.
Error ExecuteSSHKeyDelete(const Context& ctx, service::Platform& p, std::int64_t id) {
  if (auto err = p.SSHKey()->Delete(ctx, id)) return Fail(err, "ssh-key delete");
  return {};
}

}  // namespace kov::executor
