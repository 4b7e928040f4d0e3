// The `project` commands: GitHub project boards through the gh tool.
#include "cli/commands.hpp"

namespace kov::cli {

namespace {

std::string projectOwner = "@me";  // --owner of all five commands
std::int64_t projectLimit = 30;    // --limit of items and next
std::string projectQuery;          // --query of items and next
std::int64_t projectIssue = 0;
std::string projectItemID, projectStatus, projectMoveTo;

void addOwnerFlag(Command& cmd) {
  cmd.Flags().StringVarP(&projectOwner, "owner", "", "@me", "project owner (login or @me)");
}

}  // namespace

core::Error runProjectBoard(Command& cmd, const Args& args) { return notAvailable("project board"); }

core::Error runProjectItems(Command& cmd, const Args& args) { return notAvailable("project items"); }

core::Error runProjectAddIssue(Command& cmd, const Args& args) { return notAvailable("project add-issue"); }

core::Error runProjectMove(Command& cmd, const Args& args) { return notAvailable("project move"); }

core::Error runProjectNext(Command& cmd, const Args& args) { return notAvailable("project next"); }

std::unique_ptr<Command> newProjectCommand() {
  auto project = newCommand("project", "Manage GitHub project boards");

  auto board = newCommand("board <number>", "View a project board", runProjectBoard, cmdtree::ExactArgs(1));
  addOwnerFlag(*board);
  project->AddCommand(std::move(board));

  auto items = newCommand("items <number>", "List project items", runProjectItems, cmdtree::ExactArgs(1));
  addOwnerFlag(*items);
  items->Flags().IntVarP(&projectLimit, "limit", "L", 30, "maximum number of items to fetch");
  items->Flags().StringVarP(&projectQuery, "query", "", "", "GitHub Projects query filter");
  project->AddCommand(std::move(items));

  auto addIssue = newCommand("add-issue <number>", "Add a repository issue to a project", runProjectAddIssue,
                             cmdtree::ExactArgs(1));
  addOwnerFlag(*addIssue);
  addIssue->Flags().IntVarP(&projectIssue, "issue", "", 0, "issue number from the current repository to add");
  (void)addIssue->MarkFlagRequired("issue");
  project->AddCommand(std::move(addIssue));

  auto move = newCommand("move <number>", "Move a project item to a status", runProjectMove, cmdtree::ExactArgs(1));
  addOwnerFlag(*move);
  move->Flags().StringVarP(&projectItemID, "item-id", "", "", "project item ID to move");
  move->Flags().StringVarP(&projectStatus, "status", "", "", "target status name");
  (void)move->MarkFlagRequired("item-id");
  (void)move->MarkFlagRequired("status");
  project->AddCommand(std::move(move));

  auto next = newCommand("next <number>", "Select the next actionable project item", runProjectNext,
                         cmdtree::ExactArgs(1));
  addOwnerFlag(*next);
  next->Flags().IntVarP(&projectLimit, "limit", "L", 30, "maximum number of items to inspect");
  next->Flags().StringVarP(&projectQuery, "query", "", "",
                           "GitHub Projects query filter (default: is:open -status:Done)");
  next->Flags().StringVarP(&projectMoveTo, "move-to", "", "", "optional status to move the selected item to");
  project->AddCommand(std::move(next));
  return project;
}

}  // namespace kov::cli
