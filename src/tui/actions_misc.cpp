// The actions of the gist, label, organisation and SSH-key menus: the
// questions each operation needs, then the command's work (commands/) on
// the App's connected adapter.
#include "commands/gist.hpp"
#include "commands/label.hpp"
#include "commands/org.hpp"
#include "commands/ssh_key.hpp"
#include "executor/conventions.hpp"
#include "app/app.hpp"
#include "tui/actions.hpp"
#include "tui/inputs.hpp"

namespace kov::tui {

namespace {

// The command's work with its options on the App; without an App, the
// command's not-connected error.
template <class Opts>
Outcome runOn(app::App* a, const core::Context& ctx, const std::string& command,
              core::Error (*work)(commands::Connected&, const Opts&), const Opts& o) {
  // A null App is caught here, before any work runs. The error then names the command string (for
  // example "gist view") instead of dereferencing the pointer.
  if (!a) return failed(executor::notConnected(command));
  // The lambda adapts the two-argument work function to runWork's one-argument callback. It
  // captures o by reference, which holds because o outlives the runWork call.
  return runWork(ctx, *a, [&](commands::Connected& r) { return work(r, o); });
}

}  // namespace

// --- gists ---

Outcome CommandExecutor::executeGistAction(const std::string& action) {
  // Listing needs no answers, so it runs at once with default-constructed options.
  if (action == "list") return runOn(app_, ctx_, "gist list", commands::RunGistList, commands::GistListOptions{});
  // An empty ID makes ExecuteGistView ask for one. The Delete item below does the same.
  if (action == "view") return ExecuteGistView("");
  if (action == "create") return ExecuteGistCreate();
  if (action == "delete") return ExecuteGistDelete("");
  return {};
}

// A caller that already has an ID skips the question. An empty ID brings up the gist-ID prompt.
Outcome CommandExecutor::ExecuteGistView(const std::string& id) {
  commands::GistIDOptions o{id};
  if (o.ID.empty()) {
    auto answer = AskForGistID();
    // A failed answer is returned as the action's error, and the connection is never touched.
    if (!answer) return failed(answer.err());
    o.ID = *answer;
  }
  return runOn(app_, ctx_, "gist view", commands::RunGistView, o);
}

// A gist of exactly one file.
Outcome CommandExecutor::ExecuteGistCreate() {
  // The questions come in a fixed order: description, filename, content, public. The first failing
  // answer ends the action, so nothing is created from partial answers. They are all asked before
  // runOn checks the App, so a disconnected session still prompts first.
  auto description = AskForGistDescription();
  if (!description) return failed(description.err());
  auto filename = AskForGistFilename();
  if (!filename) return failed(filename.err());
  auto content = AskForGistContent();
  if (!content) return failed(content.err());
  auto isPublic = AskForGistPublic();
  if (!isPublic) return failed(isPublic.err());
  // The designators follow the member order of GistCreateOptions, as C++20 designated initializers
  // require. The order differs from the order of the questions.
  commands::GistCreateOptions o{.Description = *description, .Public = *isPublic, .Filename = *filename,
                                .Content = *content};
  return runOn(app_, ctx_, "gist create", commands::RunGistCreate, o);
}

// Deleting asks no yes/no question and shows nothing on success.
Outcome CommandExecutor::ExecuteGistDelete(const std::string& id) {
  // This is the same ID rule as ExecuteGistView. Only an empty ID is asked for.
  commands::GistIDOptions o{id};
  if (o.ID.empty()) {
    auto answer = AskForGistID();
    if (!answer) return failed(answer.err());
    o.ID = *answer;
  }
  return runOn(app_, ctx_, "gist delete", commands::RunGistDelete, o);
}

// --- labels (of the detected repository) ---

Outcome CommandExecutor::executeLabelAction(const std::string& action) {
  if (action == "list") return ExecuteLabelList();
  if (action == "create") return ExecuteLabelCreate();
  if (action == "delete") return ExecuteLabelDelete();
  return {};
}

Outcome CommandExecutor::ExecuteLabelList() {
  return runOn(app_, ctx_, "label list", commands::RunLabelList, commands::LabelListOptions{});
}

Outcome CommandExecutor::ExecuteLabelCreate() {
  // All three answers are collected before o is filled. A failing answer returns early and leaves
  // o unused.
  commands::LabelCreateOptions o;
  auto name = AskForLabelName();
  if (!name) return failed(name.err());
  auto color = AskForLabelColor();
  if (!color) return failed(color.err());
  auto description = AskForLabelDescription();
  if (!description) return failed(description.err());
  o.Name = *name;
  o.Color = *color;
  o.Description = *description;
  return runOn(app_, ctx_, "label create", commands::RunLabelCreate, o);
}

Outcome CommandExecutor::ExecuteLabelDelete() {
  // Only the name is asked; it alone identifies the label to delete in the detected repository.
  auto name = AskForLabelName();
  if (!name) return failed(name.err());
  return runOn(app_, ctx_, "label delete", commands::RunLabelDelete, commands::LabelDeleteOptions{*name});
}

// --- organisations ---

Outcome CommandExecutor::executeOrgAction(const std::string& action) {
  if (action == "list") return ExecuteOrgList();
  if (action == "view") return ExecuteOrgView("");
  return {};
}

Outcome CommandExecutor::ExecuteOrgList() {
  return runOn(app_, ctx_, "org list", commands::RunOrgList, commands::OrgListOptions{});
}

Outcome CommandExecutor::ExecuteOrgView(const std::string& name) {
  // A non-empty name given by the caller is used as it stands. Only an empty one is asked for.
  commands::OrgViewOptions o{name};
  if (o.Name.empty()) {
    auto answer = AskForOrgName();
    if (!answer) return failed(answer.err());
    o.Name = *answer;
  }
  return runOn(app_, ctx_, "org view", commands::RunOrgView, o);
}

// --- SSH keys (of the signed-in account) ---

Outcome CommandExecutor::executeSSHKeyAction(const std::string& action) {
  // Like gist and label listing, this runs with default options and asks nothing.
  if (action == "list") return runOn(app_, ctx_, "ssh-key list", commands::RunSSHKeyList, commands::SSHKeyListOptions{});
  if (action == "add") return ExecuteSSHKeyAdd();
  if (action == "delete") return ExecuteSSHKeyDelete();
  return {};
}

Outcome CommandExecutor::ExecuteSSHKeyAdd() {
  // The title is asked before the key. Either failing answer stops the action before the App is
  // checked.
  auto title = AskForSSHKeyTitle();
  if (!title) return failed(title.err());
  auto key = AskForSSHKeyValue();
  if (!key) return failed(key.err());
  commands::SSHKeyAddOptions o;
  o.Title = *title;
  o.Key = *key;
  return runOn(app_, ctx_, "ssh-key add", commands::RunSSHKeyAdd, o);
}

Outcome CommandExecutor::ExecuteSSHKeyDelete() {
  // The key is chosen by the ID answer alone, with no list shown first.
  auto id = AskForSSHKeyID();
  if (!id) return failed(id.err());
  return runOn(app_, ctx_, "ssh-key delete", commands::RunSSHKeyDelete, commands::SSHKeyDeleteOptions{*id});
}

}  // namespace kov::tui
