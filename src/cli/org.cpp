// The `org` commands: the organizations the user belongs to.
#include "cli/commands.hpp"

namespace kov::cli {

core::Error runOrgList(Command& cmd, const Args& args) { return notAvailable("org list"); }

core::Error runOrgView(Command& cmd, const Args& args) { return notAvailable("org view"); }

std::unique_ptr<Command> newOrgCommand() {
  auto org = newCommand("org", "Manage organizations");
  org->AddCommand(newCommand("list", "List organizations", runOrgList));
  org->AddCommand(newCommand("view <name>", "View organization details", runOrgView, cmdtree::ExactArgs(1)));
  return org;
}

}  // namespace kov::cli
