// The `label` commands: labels of the current repository.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/label.hpp"

namespace kov::cli {

using namespace commands;  // the options and the work of these commands

// Builds the `label` group from three Declare calls that share the factory f; each child gets its
// own options record, and its flags write into that record.
std::unique_ptr<Command> newLabelCommand(const Factory& f) {
  auto label = newCommand("label", "Manage repository labels");
  label->AddCommand(Declare<LabelListOptions>(f, {.use = "list", .shortText = "List labels", .work = RunLabelList}));

  // Create takes no positional argument. Name and color come only from flags and are listed in
  // .required, so the command will not run without both. The description may stay empty.
  label->AddCommand(Declare<models::LabelCreateOptions>(f,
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

  // The label's name is the single positional argument. ExactArgs(1) is what lets FirstArgInto
  // read args.at(0) into Name.
  label->AddCommand(Declare<LabelDeleteOptions>(f, {.use = "delete <name>",
                                                 .shortText = "Delete a label",
                                                 .args = cmdtree::ExactArgs(1),
                                                 .prepare = FirstArgInto(&LabelDeleteOptions::Name),
                                                 .work = RunLabelDelete}));
  return label;
}

}  // namespace kov::cli
