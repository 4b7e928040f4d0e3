// The `org` commands: the organizations the user belongs to.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

namespace {

struct OrgListOptions {};

struct OrgViewOptions {
  std::string Name;
};

core::Error RunOrgList(Connected& r, const OrgListOptions&) {
  models::OrgListOptions opts;
  opts.Limit = 30;
  return r.print(executor::ExecuteOrgList(r.ctx, *r.app.GetAdapter(), opts), &output::Printer::PrintOrgList);
}

core::Error RunOrgView(Connected& r, const OrgViewOptions& o) {
  return r.print(executor::ExecuteOrgView(r.ctx, *r.app.GetAdapter(), o.Name), &output::Printer::PrintOrg);
}

}  // namespace

std::unique_ptr<Command> newOrgCommand() {
  auto org = newCommand("org", "Manage organizations");
  org->AddCommand(Declare<OrgListOptions>({.use = "list", .shortText = "List organizations", .work = RunOrgList}));
  org->AddCommand(Declare<OrgViewOptions>({.use = "view <name>",
                                           .shortText = "View organization details",
                                           .args = cmdtree::ExactArgs(1),
                                           .prepare = FirstArgInto(&OrgViewOptions::Name),
                                           .work = RunOrgView}));
  return org;
}

}  // namespace kov::cli
