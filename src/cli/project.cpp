// The `project` commands: GitHub project boards through the gh tool.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/project.hpp"

namespace kov::cli {

using namespace commands;  // the options and the work of these commands

namespace {

// Every project command gets --owner. It has no short form and defaults to "@me", so the user's
// own projects are used unless a login is given.
void bindOwner(cmdtree::FlagSet& f, ProjectOptions& o) {
  f.StringVarP(&o.Owner, "owner", "", "@me", "project owner (login or @me)");
}

// Builds one project subcommand. Each takes exactly one argument, the project number, parsed into
// Number; a non-number fails with "invalid project number format". The required flag names and the
// work function are passed through unchanged.
std::unique_ptr<Command> projectCommand(const Factory& f, std::string use, std::string shortText,
                                        Work<ProjectOptions> work,
                                        std::function<void(cmdtree::FlagSet&, ProjectOptions&)> more = {},
                                        std::vector<std::string> required = {}) {
  return Declare<ProjectOptions>(f, {.use = std::move(use), .shortText = std::move(shortText),
                                  .args = cmdtree::ExactArgs(1),
                                  .flags = [more](cmdtree::FlagSet& f, ProjectOptions& o) {
                                    // --owner is bound first and the command's own flags after it,
                                    // so every subcommand carries the same owner flag.
                                    bindOwner(f, o);
                                    // more is optional: board passes none and so has only --owner.
                                    if (more) more(f, o);
                                  },
                                  .required = std::move(required), .number = "project", .work = std::move(work)});
}

}  // namespace

std::unique_ptr<Command> newProjectCommand(const Factory& f) {
  auto project = newCommand("project", "Manage GitHub project boards");
  project->AddCommand(projectCommand(f, "board <number>", "View a project board", RunProjectBoard));
  // Items and next both bind Limit (default 30) and Query. Next's help describes its own default
  // query for an empty --query, while items passes an empty query on as it is.
  project->AddCommand(projectCommand(f, "items <number>", "List project items", RunProjectItems,
                                     [](cmdtree::FlagSet& f, ProjectOptions& o) {
                                       f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of items to fetch");
                                       f.StringVarP(&o.Query, "query", "", "", "GitHub Projects query filter");
                                     }));

  project->AddCommand(projectCommand(f,
      "add-issue <number>", "Add a repository issue to a project", RunProjectAddIssue,
      [](cmdtree::FlagSet& f, ProjectOptions& o) {
        // Issue defaults to 0 and is listed as required, so the command will not run until --issue
        // is given explicitly.
        f.IntVarP(&o.Issue, "issue", "", 0, "issue number from the current repository to add");
      },
      {"issue"}));
  project->AddCommand(projectCommand(f,
      "move <number>", "Move a project item to a status", RunProjectMove,
      [](cmdtree::FlagSet& f, ProjectOptions& o) {
        // Move needs both the item ID and the target status, and both are listed as required.
        f.StringVarP(&o.ItemID, "item-id", "", "", "project item ID to move");
        f.StringVarP(&o.Status, "status", "", "", "target status name");
      },
      {"item-id", "status"}));

  project->AddCommand(projectCommand(f, "next <number>", "Select the next actionable project item", RunProjectNext,
                                     [](cmdtree::FlagSet& f, ProjectOptions& o) {
                                       f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of items to inspect");
                                       f.StringVarP(&o.Query, "query", "", "",
                                                    "GitHub Projects query filter (default: is:open -status:Done)");
                                       // An empty --move-to is passed on as it is, since the help
                                       // calls the move optional.
                                       f.StringVarP(&o.MoveTo, "move-to", "", "",
                                                    "optional status to move the selected item to");
                                     }));
  return project;
}

}  // namespace kov::cli
