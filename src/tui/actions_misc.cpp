// The actions of the gist, label, organisation and SSH-key menus: the
// questions each operation needs, then the executor the command line uses,
// on the App's connected adapter.
#include "core/gofmt.hpp"
#include "executor/executor.hpp"
#include "models/options.hpp"
#include "tui/actions.hpp"
#include "tui/inputs.hpp"

namespace kov::tui {

namespace {

// The App's connected adapter when it serves what the command needs;
// otherwise the command's not-connected error.
template <class Svc>
core::Result<app::PlatformPtr> adapterFor(app::App* a, executor::ServiceOf<Svc> get, const std::string& command) {
  app::PlatformPtr adapter = a ? a->GetAdapter() : nullptr;
  if (!adapter || !((*adapter).*get)()) return core::Error(executor::notConnected(command));
  return adapter;
}

}  // namespace

// --- gists ---

Outcome CommandExecutor::executeGistAction(const std::string& action) {
  if (action == "list") {
    auto p = adapterFor(app_, &service::Platform::Gist, "gist list");
    if (!p) return failed(p.err());
    return valueOf(executor::ExecuteGistList(ctx_, **p, false));
  }
  if (action == "view") return ExecuteGistView("");
  if (action == "create") return ExecuteGistCreate();
  if (action == "delete") return ExecuteGistDelete("");
  return {};
}

Outcome CommandExecutor::ExecuteGistView(const std::string& id) {
  std::string gistID = id;
  if (gistID.empty()) {
    auto answer = AskForGistID();
    if (!answer) return failed(answer.err());
    gistID = *answer;
  }
  auto p = adapterFor(app_, &service::Platform::Gist, "gist view");
  if (!p) return failed(p.err());
  return valueOf(executor::ExecuteGistView(ctx_, **p, gistID));
}

// A gist of exactly one file.
Outcome CommandExecutor::ExecuteGistCreate() {
  auto description = AskForGistDescription();
  if (!description) return failed(description.err());
  auto filename = AskForGistFilename();
  if (!filename) return failed(filename.err());
  auto content = AskForGistContent();
  if (!content) return failed(content.err());
  auto isPublic = AskForGistPublic();
  if (!isPublic) return failed(isPublic.err());
  auto p = adapterFor(app_, &service::Platform::Gist, "gist create");
  if (!p) return failed(p.err());
  models::GistFile file;
  file.Filename = *filename;
  file.Content = *content;
  return valueOf(executor::ExecuteGistCreate(ctx_, **p, *description, *isPublic, {file}));
}

// Deleting asks no yes/no question and shows nothing on success.
Outcome CommandExecutor::ExecuteGistDelete(const std::string& id) {
  std::string gistID = id;
  if (gistID.empty()) {
    auto answer = AskForGistID();
    if (!answer) return failed(answer.err());
    gistID = *answer;
  }
  auto p = adapterFor(app_, &service::Platform::Gist, "gist delete");
  if (!p) return failed(p.err());
  return doneOf(executor::ExecuteGistDelete(ctx_, **p, gistID));
}

// --- labels (of the detected repository) ---

Outcome CommandExecutor::executeLabelAction(const std::string& action) {
  if (action == "list") return ExecuteLabelList();
  if (action == "create") return ExecuteLabelCreate();
  if (action == "delete") return ExecuteLabelDelete();
  return {};
}

namespace {

// The adapter and the detected repository of a label command: without a
// repository there is nothing to send the request for.
struct labelTarget {
  app::PlatformPtr platform;
  std::string owner;
  std::string repo;
};

core::Result<labelTarget> labelTargetOf(app::App* a, const std::string& command) {
  auto p = adapterFor(a, &service::Platform::Label, command);
  if (!p) return p.err();
  if (auto err = executor::noRepository(*a, command)) return err;
  auto [owner, repo] = a->GetOwnerRepo();
  return labelTarget{*p, owner, repo};
}

}  // namespace

Outcome CommandExecutor::ExecuteLabelList() {
  auto t = labelTargetOf(app_, "label list");
  if (!t) return failed(t.err());
  return valueOf(executor::ExecuteLabelList(ctx_, *t->platform, t->owner, t->repo));
}

Outcome CommandExecutor::ExecuteLabelCreate() {
  models::LabelCreateOptions opts;
  auto name = AskForLabelName();
  if (!name) return failed(name.err());
  auto color = AskForLabelColor();
  if (!color) return failed(color.err());
  auto description = AskForLabelDescription();
  if (!description) return failed(description.err());
  opts.Name = *name;
  opts.Color = *color;
  opts.Description = *description;
  auto t = labelTargetOf(app_, "label create");
  if (!t) return failed(t.err());
  return valueOf(executor::ExecuteLabelCreate(ctx_, *t->platform, t->owner, t->repo, std::move(opts)));
}

Outcome CommandExecutor::ExecuteLabelDelete() {
  auto name = AskForLabelName();
  if (!name) return failed(name.err());
  auto t = labelTargetOf(app_, "label delete");
  if (!t) return failed(t.err());
  return doneOf(executor::ExecuteLabelDelete(ctx_, *t->platform, t->owner, t->repo, *name));
}

// --- organisations ---

Outcome CommandExecutor::executeOrgAction(const std::string& action) {
  if (action == "list") return ExecuteOrgList();
  if (action == "view") return ExecuteOrgView("");
  return {};
}

Outcome CommandExecutor::ExecuteOrgList() {
  auto p = adapterFor(app_, &service::Platform::Org, "org list");
  if (!p) return failed(p.err());
  models::OrgListOptions opts;
  opts.Limit = 30;
  opts.Page = 0;
  return valueOf(executor::ExecuteOrgList(ctx_, **p, opts));
}

Outcome CommandExecutor::ExecuteOrgView(const std::string& name) {
  std::string org = name;
  if (org.empty()) {
    auto answer = AskForOrgName();
    if (!answer) return failed(answer.err());
    org = *answer;
  }
  auto p = adapterFor(app_, &service::Platform::Org, "org view");
  if (!p) return failed(p.err());
  return valueOf(executor::ExecuteOrgView(ctx_, **p, org));
}

// --- SSH keys (of the signed-in account) ---

Outcome CommandExecutor::executeSSHKeyAction(const std::string& action) {
  if (action == "list") {
    auto p = adapterFor(app_, &service::Platform::SSHKey, "ssh-key list");
    if (!p) return failed(p.err());
    return valueOf(executor::ExecuteSSHKeyList(ctx_, **p));
  }
  if (action == "add") return ExecuteSSHKeyAdd();
  if (action == "delete") return ExecuteSSHKeyDelete();
  return {};
}

Outcome CommandExecutor::ExecuteSSHKeyAdd() {
  auto title = AskForSSHKeyTitle();
  if (!title) return failed(title.err());
  auto key = AskForSSHKeyValue();
  if (!key) return failed(key.err());
  auto p = adapterFor(app_, &service::Platform::SSHKey, "ssh-key add");
  if (!p) return failed(p.err());
  models::SSHKeyAddOptions opts;
  opts.Title = *title;
  opts.Key = *key;
  return valueOf(executor::ExecuteSSHKeyAdd(ctx_, **p, std::move(opts)));
}

Outcome CommandExecutor::ExecuteSSHKeyDelete() {
  auto id = AskForSSHKeyID();
  if (!id) return failed(id.err());
  auto p = adapterFor(app_, &service::Platform::SSHKey, "ssh-key delete");
  if (!p) return failed(p.err());
  return doneOf(executor::ExecuteSSHKeyDelete(ctx_, **p, *id));
}

}  // namespace kov::tui
