// The `label` commands: labels of the current repository.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

struct LabelListOptions {};

core::Error RunLabelList(Connected& r, const LabelListOptions&) {
  auto [owner, repo] = r.app.GetOwnerRepo();
  return r.print(executor::ExecuteLabelList(r.ctx, *r.app.GetAdapter(), owner, repo), &output::Printer::PrintLabelList);
}

core::Error runLabelCreate(Command& cmd, const Args& args) { return notAvailable("label create"); }

core::Error runLabelDelete(Command& cmd, const Args& args) { return notAvailable("label delete"); }

std::unique_ptr<Command> newLabelCommand() {
  auto label = newCommand("label", "Manage repository labels");
  label->AddCommand(Declare<LabelListOptions>({.use = "list", .shortText = "List labels", .work = RunLabelList}));

  auto create = newCommand("create", "Create a label", runLabelCreate);
  create->Flags().StringP("name", "n", "", "Label name");
  create->Flags().StringP("color", "c", "", "Label color");
  create->Flags().StringP("description", "d", "", "Label description");
  (void)create->MarkFlagRequired("name");
  (void)create->MarkFlagRequired("color");
  label->AddCommand(std::move(create));

  label->AddCommand(newCommand("delete <name>", "Delete a label", runLabelDelete, cmdtree::ExactArgs(1)));
  return label;
}

}  // namespace kov::cli
