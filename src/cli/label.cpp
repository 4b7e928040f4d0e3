// The `label` commands: labels of the current repository.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "core/gofmt.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

struct LabelListOptions {};

namespace {

// The repository whose labels a command works on; an error, before any
// request, when none is known.
core::Result<std::pair<std::string, std::string>> labelRepository(Connected& r, const std::string& command) {
  if (auto err = executor::noRepository(r.app, command)) return err;
  return r.app.GetOwnerRepo();
}

}  // namespace

struct LabelDeleteOptions {
  std::string Name;
};

core::Error RunLabelList(Connected& r, const LabelListOptions&) {
  auto where = labelRepository(r, "label list");
  if (!where) return where.err();
  auto [owner, repo] = *where;
  return r.print(executor::ExecuteLabelList(r.ctx, *r.app.GetAdapter(), owner, repo), &output::Printer::PrintLabelList);
}

core::Error RunLabelCreate(Connected& r, const models::LabelCreateOptions& o) {
  auto where = labelRepository(r, "label create");
  if (!where) return where.err();
  auto [owner, repo] = *where;
  return r.print(executor::ExecuteLabelCreate(r.ctx, *r.app.GetAdapter(), owner, repo, o), &output::Printer::PrintLabel);
}

core::Error RunLabelDelete(Connected& r, const LabelDeleteOptions& o) {
  auto where = labelRepository(r, "label delete");
  if (!where) return where.err();
  auto [owner, repo] = *where;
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
