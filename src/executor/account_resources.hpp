#pragma once
// The executors of gists, organisations and SSH keys (see
// executor/conventions.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "executor/conventions.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::executor {

Result<List<models::Gist>> ExecuteGistList(const Context& ctx, service::Platform& p, bool publicOnly);
Result<models::Gist> ExecuteGistView(const Context& ctx, service::Platform& p, const std::string& id);
// The files become the name-to-content map; a later file of the same name
// replaces an earlier one.
Result<models::Gist> ExecuteGistCreate(const Context& ctx, service::Platform& p, const std::string& description,
                                       bool isPublic, const std::vector<models::GistFile>& files);
Error ExecuteGistDelete(const Context& ctx, service::Platform& p, const std::string& id);

Result<List<models::Organization>> ExecuteOrgList(const Context& ctx, service::Platform& p,
                                                  models::OrgListOptions opts);
Result<models::Organization> ExecuteOrgView(const Context& ctx, service::Platform& p, const std::string& name);

Result<List<models::SSHKey>> ExecuteSSHKeyList(const Context& ctx, service::Platform& p);
Result<models::SSHKey> ExecuteSSHKeyAdd(const Context& ctx, service::Platform& p, models::SSHKeyAddOptions opts);
Error ExecuteSSHKeyDelete(const Context& ctx, service::Platform& p, std::int64_t id);

}  // namespace kov::executor
