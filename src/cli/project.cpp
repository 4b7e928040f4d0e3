// The `project` commands: GitHub project boards through the gh tool.
#include "cli/commands.hpp"
#include "cli/kit.hpp"

namespace kov::cli {

namespace {

// The options of every project command (each command binds its own).
struct ProjectOptions {
  std::string Owner = "@me";
  std::int64_t Limit = 30;
  std::string Query;
  std::int64_t Issue = 0;
  std::string ItemID, Status, MoveTo;
};

void bindOwner(cmdtree::FlagSet& f, ProjectOptions& o) {
  f.StringVarP(&o.Owner, "owner", "", "@me", "project owner (login or @me)");
}

std::unique_ptr<Command> projectCommand(std::string use, std::string shortText,
                                        std::function<void(cmdtree::FlagSet&, ProjectOptions&)> more = {}) {
  std::string name = "project " + use.substr(0, use.find(' '));
  return Declare<ProjectOptions>({.use = std::move(use), .shortText = std::move(shortText),
                                  .args = cmdtree::ExactArgs(1),
                                  .flags = [more](cmdtree::FlagSet& f, ProjectOptions& o) {
                                    bindOwner(f, o);
                                    if (more) more(f, o);
                                  },
                                  .handle = NotYet<ProjectOptions>(name)});
}

}  // namespace

std::unique_ptr<Command> newProjectCommand() {
  auto project = newCommand("project", "Manage GitHub project boards");
  project->AddCommand(projectCommand("board <number>", "View a project board"));
  project->AddCommand(
      projectCommand("items <number>", "List project items", [](cmdtree::FlagSet& f, ProjectOptions& o) {
        f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of items to fetch");
        f.StringVarP(&o.Query, "query", "", "", "GitHub Projects query filter");
      }));

  auto addIssue = projectCommand(
      "add-issue <number>", "Add a repository issue to a project", [](cmdtree::FlagSet& f, ProjectOptions& o) {
        f.IntVarP(&o.Issue, "issue", "", 0, "issue number from the current repository to add");
      });
  (void)addIssue->MarkFlagRequired("issue");
  project->AddCommand(std::move(addIssue));

  auto move =
      projectCommand("move <number>", "Move a project item to a status", [](cmdtree::FlagSet& f, ProjectOptions& o) {
        f.StringVarP(&o.ItemID, "item-id", "", "", "project item ID to move");
        f.StringVarP(&o.Status, "status", "", "", "target status name");
      });
  (void)move->MarkFlagRequired("item-id");
  (void)move->MarkFlagRequired("status");
  project->AddCommand(std::move(move));

  project->AddCommand(projectCommand("next <number>", "Select the next actionable project item",
                                     [](cmdtree::FlagSet& f, ProjectOptions& o) {
                                       f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of items to inspect");
                                       f.StringVarP(&o.Query, "query", "", "",
                                                    "GitHub Projects query filter (default: is:open -status:Done)");
                                       f.StringVarP(&o.MoveTo, "move-to", "", "",
                                                    "optional status to move the selected item to");
                                     }));
  return project;
}

}  // namespace kov::cli
