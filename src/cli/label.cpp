// The `label` commands: labels of the current repository.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "core/gofmt.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

struct LabelListOptions {};

struct LabelDeleteOptions {
  std::string Name;
};

core::Error RunLabelList(Connected& r, const LabelListOptions&) {
  auto [owner, repo] = r.app.GetOwnerRepo();
  return r.print(executor::ExecuteLabelList(r.ctx, *r.app.GetAdapter(), owner, repo), &output::Printer::PrintLabelList);
}

core::Error RunLabelCreate(Connected& r, const models::LabelCreateOptions& o) {
  auto [owner, repo] = r.app.GetOwnerRepo();
  return r.print(executor::ExecuteLabelCreate(r.ctx, *r.app.GetAdapter(), owner, repo, o), &output::Printer::PrintLabel);
}

core::Error RunLabelDelete(Connected& r, const LabelDeleteOptions& o) {
  auto [owner, repo] = r.app.GetOwnerRepo();
  if (auto err = executor::ExecuteLabelDelete(r.ctx, *r.app.GetAdapter(), owner, repo, o.Name)) return err;
  r.out(core::Sprintf("Label deleted: %s\n", o.Name));
  return {};
}

std::unique_ptr<Command> newLabelCommand() {
  auto label = newCommand("label", "Manage repository labels");
  label->AddCommand(Declare<LabelListOptions>({.use = "list", .shortText = "List labels", .work = RunLabelList}));

  label->AddCommand(Declare<models::LabelCreateOptions>(
      {.use = "create",
       .shortText = "Create a label",
       .flags =
           [](cmdtree::FlagSet& f, models::LabelCreateOptions& o) {
             f.StringVarP(&o.Name, "name", "n", "", "Label name");
             f.StringVarP(&o.Color, "color", "c", "", "Label color");
             f.StringVarP(&o.Description, "description", "d", "", "Label description");
           },
       .required = {"name", "color"},
       .work = RunLabelCreate}));

  label->AddCommand(Declare<LabelDeleteOptions>({.use = "delete <name>",
                                                 .shortText = "Delete a label",
                                                 .args = cmdtree::ExactArgs(1),
                                                 .prepare = FirstArgInto(&LabelDeleteOptions::Name),
                                                 .work = RunLabelDelete}));
  return label;
}

}  // namespace kov::cli
