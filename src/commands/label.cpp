/*
 * Runs the label list, create and delete commands against the App's current repository. Each first
 * resolves a labelTarget: the connected adapter that serves labels, plus the App's owner and
 * repository. If that fails, it returns the error before any executor call; otherwise it calls the
 * label executor with that adapter.
 */
#include "commands/label.hpp"

#include "commands/serving.hpp"
#include "core/gofmt.hpp"
#include "executor/label.hpp"

namespace kov::commands {

namespace {

// The adapter and the repository whose labels a command works on; an
// error, before any request, when none is known.
struct labelTarget {
  app::PlatformPtr platform;
  std::string owner;
  std::string repo;
};

core::Result<labelTarget> labelTargetOf(app::App& a, const std::string& command) {
  // Fails with the command's not-connected error when there is no adapter or it serves no labels.
  auto p = adapterFor(a, &service::Platform::Label, command);
  if (!p) return p.err();
  // Checked after the adapter, so a missing connection is reported ahead of a missing repository.
  if (auto err = executor::noRepository(a, command)) return err;
  auto [owner, repo] = a.GetOwnerRepo();
  return labelTarget{*p, owner, repo};
}

}  // namespace

core::Error RunLabelList(Connected& r, const LabelListOptions&) {
  auto t = labelTargetOf(r.app, "label list");
  if (!t) return t.err();
  return r.print(executor::ExecuteLabelList(r.ctx, *t->platform, t->owner, t->repo), &output::Printer::PrintLabelList);
}

core::Error RunLabelCreate(Connected& r, const LabelCreateOptions& o) {
  auto t = labelTargetOf(r.app, "label create");
  if (!t) return t.err();
  // The creation is passed as a callable; a returned label with an empty Name counts as an answer
  // that named no label.
  return r.printCreated([&] { return executor::ExecuteLabelCreate(r.ctx, *t->platform, t->owner, t->repo, o); },
                        &output::Printer::PrintLabel, [](const models::Label& made) { return made.Name.empty(); },
                        "label list", "label");
}

core::Error RunLabelDelete(Connected& r, const LabelDeleteOptions& o) {
  auto t = labelTargetOf(r.app, "label delete");
  if (!t) return t.err();
  if (auto err = executor::ExecuteLabelDelete(r.ctx, *t->platform, t->owner, t->repo, o.Name)) return err;
  // Echoes the requested name, not anything the platform returned.
  r.out(core::Sprintf("Label deleted: %s\n", o.Name));
  return {};
}

}  // namespace kov::commands
