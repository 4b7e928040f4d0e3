// The `project` commands: GitHub project boards through the gh tool.
#include "cli/project.hpp"

#include "cli/commands.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "output/json_encode.hpp"

namespace kov::cli {

namespace {

// Whether the command's output format is JSON (any case).
bool wantsJSONOutput(const Connected& r) {
  const auto& cfg = r.app.GetConfig();
  return core::EqualFold(core::TrimSpace(r.app.GetSession().OutputFormat(cfg ? &*cfg : nullptr)), "json");
}

template <class T>
std::string jsonText(const T& v) {
  auto text = output::EncodeJSON(v);
  // Only a timestamp outside years 0..9999 fails, and these records have none.
  return text ? *text : std::string();
}

void bindOwner(cmdtree::FlagSet& f, ProjectOptions& o) {
  f.StringVarP(&o.Owner, "owner", "", "@me", "project owner (login or @me)");
}

std::unique_ptr<Command> projectCommand(std::string use, std::string shortText, Work<ProjectOptions> work,
                                        std::function<void(cmdtree::FlagSet&, ProjectOptions&)> more = {},
                                        std::vector<std::string> required = {}) {
  return Declare<ProjectOptions>({.use = std::move(use), .shortText = std::move(shortText),
                                  .args = cmdtree::ExactArgs(1),
                                  .flags = [more](cmdtree::FlagSet& f, ProjectOptions& o) {
                                    bindOwner(f, o);
                                    if (more) more(f, o);
                                  },
                                  .required = std::move(required), .number = "project", .work = std::move(work)});
}

}  // namespace

std::string projectBoardText(const executor::ProjectBoard& b, bool json) {
  if (json) return jsonText(b);
  std::string out = core::Sprintf("Project #%d\n", b.Number);
  if (!b.Title.empty()) out += core::Sprintf("Title: %s\n", b.Title);
  if (!b.ID.empty()) out += core::Sprintf("ID: %s\n", b.ID);
  if (!b.URL.empty()) out += core::Sprintf("URL: %s\n", b.URL);
  return out;
}

std::string projectItemsText(const core::List<executor::ProjectItem>& items, bool json) {
  if (json) return jsonText(items);
  if (items.empty()) return "No project items found.\n";
  std::string out;
  for (const auto& it : items) {
    std::vector<std::string> parts{it.ID};
    if (it.Number > 0) parts.push_back(core::Sprintf("#%d", it.Number));
    if (!it.Title.empty()) parts.push_back(it.Title);
    if (!it.Status.empty()) parts.push_back("[" + it.Status + "]");
    out += core::Join(parts, " ") + "\n";
    if (!it.URL.empty()) out += "  " + it.URL + "\n";
  }
  return out;
}

std::string projectItemText(const executor::ProjectItem& item, bool json) {
  if (json) return jsonText(item);
  std::string out = core::Sprintf("Selected item: %s\n", item.ID);
  if (item.Number > 0) out += core::Sprintf("Issue: #%d\n", item.Number);
  if (!item.Title.empty()) out += core::Sprintf("Title: %s\n", item.Title);
  if (!item.Status.empty()) out += core::Sprintf("Status: %s\n", item.Status);
  if (!item.URL.empty()) out += core::Sprintf("URL: %s\n", item.URL);
  return out;
}

core::Error RunProjectBoard(Connected& r, const ProjectOptions& o) {
  auto board = projectBoardOp(r.ctx, r.app, o.Owner, o.Number);
  if (!board) return board.err();
  r.out(projectBoardText(*board, wantsJSONOutput(r)));
  return {};
}

core::Error RunProjectItems(Connected& r, const ProjectOptions& o) {
  auto items = projectItemsOp(r.ctx, r.app, o.Owner, o.Number, o.Limit, o.Query);
  if (!items) return items.err();
  r.out(projectItemsText(*items, wantsJSONOutput(r)));
  return {};
}

core::Error RunProjectAddIssue(Connected& r, const ProjectOptions& o) {
  if (auto err = projectAddIssueOp(r.ctx, r.app, o.Owner, o.Number, o.Issue)) return err;
  r.out(core::Sprintf("✓ Added issue #%d to project %d\n", o.Issue, o.Number));
  return {};
}

core::Error RunProjectMove(Connected& r, const ProjectOptions& o) {
  if (auto err = projectMoveOp(r.ctx, r.app, o.Owner, o.Number, o.ItemID, o.Status)) return err;
  r.out(core::Sprintf("✓ Moved item %s to %s\n", o.ItemID, o.Status));
  return {};
}

core::Error RunProjectNext(Connected& r, const ProjectOptions& o) {
  auto item = projectNextOp(r.ctx, r.app, o.Owner, o.Number, o.Limit, o.Query, o.MoveTo);
  if (!item) return item.err();
  r.out(projectItemText(*item, wantsJSONOutput(r)));
  return {};
}

std::unique_ptr<Command> newProjectCommand() {
  auto project = newCommand("project", "Manage GitHub project boards");
  project->AddCommand(projectCommand("board <number>", "View a project board", RunProjectBoard));
  project->AddCommand(projectCommand("items <number>", "List project items", RunProjectItems,
                                     [](cmdtree::FlagSet& f, ProjectOptions& o) {
                                       f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of items to fetch");
                                       f.StringVarP(&o.Query, "query", "", "", "GitHub Projects query filter");
                                     }));

  project->AddCommand(projectCommand(
      "add-issue <number>", "Add a repository issue to a project", RunProjectAddIssue,
      [](cmdtree::FlagSet& f, ProjectOptions& o) {
        f.IntVarP(&o.Issue, "issue", "", 0, "issue number from the current repository to add");
      },
      {"issue"}));
  project->AddCommand(projectCommand(
      "move <number>", "Move a project item to a status", RunProjectMove,
      [](cmdtree::FlagSet& f, ProjectOptions& o) {
        f.StringVarP(&o.ItemID, "item-id", "", "", "project item ID to move");
        f.StringVarP(&o.Status, "status", "", "", "target status name");
      },
      {"item-id", "status"}));

  project->AddCommand(projectCommand("next <number>", "Select the next actionable project item", RunProjectNext,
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
