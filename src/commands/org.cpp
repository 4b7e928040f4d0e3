/*
 * Lists the organizations and shows one by name, each only after checking that the connected
 * adapter serves organizations.
 */
#include "commands/org.hpp"

#include "commands/serving.hpp"
#include "executor/account_resources.hpp"

namespace kov::commands {

namespace {
// The Platform member returning the organization service; adapterFor calls it to test that the
// adapter offers one.
constexpr executor::ServiceOf<service::OrgService> orgs = &service::Platform::Org;
}  // namespace

core::Error RunOrgList(Connected& r, const OrgListOptions&) {
  auto p = adapterFor(r.app, orgs, "org list");
  if (!p) return p.err();
  models::OrgListOptions opts;
  // The list has a fixed limit of 30 and page 0; OrgListOptions carries no flags for them.
  opts.Limit = 30;
  opts.Page = 0;
  return r.print(executor::ExecuteOrgList(r.ctx, **p, opts), &output::Printer::PrintOrgList);
}

core::Error RunOrgView(Connected& r, const OrgViewOptions& o) {
  auto p = adapterFor(r.app, orgs, "org view");
  if (!p) return p.err();
  return r.print(executor::ExecuteOrgView(r.ctx, **p, o.Name), &output::Printer::PrintOrg);
}

}  // namespace kov::commands
