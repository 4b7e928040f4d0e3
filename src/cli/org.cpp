// The `org` commands: the organizations the user belongs to.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/org.hpp"

namespace kov::cli {

using namespace commands;  // the options and the work of these commands

std::unique_ptr<Command> newOrgCommand(const Factory& f) {
  auto org = newCommand("org", "Manage organizations");
  org->AddCommand(Declare<OrgListOptions>(f, {.use = "list", .shortText = "List organizations", .work = RunOrgList}));
  org->AddCommand(Declare<OrgViewOptions>(f, {.use = "view <name>",
                                           .shortText = "View organization details",
                                           .args = cmdtree::ExactArgs(1),
                                           .prepare = FirstArgInto(&OrgViewOptions::Name),
                                           .work = RunOrgView}));
  return org;
}

}  // namespace kov::cli
