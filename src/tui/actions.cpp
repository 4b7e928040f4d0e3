// Dispatch of the menu actions to the commands' work.
#include "routing/routing.hpp"
#include "tui/actions.hpp"
#include "tui/actions_repo.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "config/config.hpp"
#include "core/fs.hpp"
#include "core/warnings.hpp"
#include "executor/conventions.hpp"
#include "core/strings.hpp"
#include "core/gofmt.hpp"
#include "commands/issue.hpp"
#include "commands/pr.hpp"
#include "app/app.hpp"
#include "models/options.hpp"
#include "secureauth/ssh_key.hpp"
#include "tui/auth_home.hpp"
#include "tui/inputs.hpp"
#include "tui/login.hpp"

namespace kov::tui {

namespace {

using Actions = std::set<std::string, std::less<>>;

// For each resource menu, the actions that need a connected platform:
// every action item of these menus.
const std::map<std::string, Actions, std::less<>>& platformActions() {
  // Each resource menu maps to the set of its actions that need a connected platform;
  // availableActions copies these sets, so an action added here for pr, issue, gist, label, org,
  // sshkey, board, repo, release or ci also becomes available there. The table is a function-local
  // static, built once on first call.
  static const std::map<std::string, Actions, std::less<>> table = {
      {"pr", {"list", "view", "create", "close", "reopen", "merge", "diff", "comments", "comment", "review"}},
      {"issue", {"list", "view", "create", "close", "reopen", "comments", "comment", "labels", "assign"}},
      {"repo", {"view", "list", "create", "mirror_list", "mirror_add", "mirror_remove", "mirror_sync"}},
      {"release", {"list", "view", "create", "delete", "download"}},
      {"ci", {"status", "list", "view", "trigger", "cancel", "retry", "logs"}},
      {"gist", {"list", "view", "create", "delete"}},
      {"label", {"list", "create", "delete"}},
      {"org", {"list", "view"}},
      {"sshkey", {"list", "add", "delete"}},
      {"board", {"list", "view", "items", "add_issue", "move", "next", "worker"}},
  };
  return table;
}

// The hub actions that need a platform, by menu.
const std::map<std::string, Actions, std::less<>>& hubPlatformActions() {
  // The hub menus (main, dashboard, repository) are not resource menus, so actionNeedsPlatform
  // consults this table for them instead; only the actions listed here trigger a connection from a
  // hub.
  static const std::map<std::string, Actions, std::less<>> table = {
      {"main", {"browse"}},
      {"dashboard", {"status", "repo_view", "browse"}},
      {"repository", {"browse"}},
  };
  return table;
}

// Actions that only read: running one again after a refused credential
// does nothing twice.
const Actions& readingActions() {
  // One flat set across all menus, keyed by action name alone: a name that is reading in one menu
  // counts as reading in every menu, so "list" is reading everywhere and "create" is not.
  static const Actions set = {"list",     "view",       "diff",        "comments", "items",          "status",
                              "logs",     "mirror_list", "repo_view",  "browse",   "auth_home",      "accounts",
                              "get",      "validate",   "storage_status"};
  return set;
}

// The operations built so far, by menu.
const std::map<std::string, Actions, std::less<>>& availableActions() {
  // Lists the operations this build can run; an action found in a menu's catalogue but missing
  // here makes Execute fail with ErrNotAvailable before any connection is made. The config, auth,
  // auth_advanced and hub menus have their sets written out here because they have no entry in
  // platformActions.
  static const std::map<std::string, Actions, std::less<>> table = {
      {"pr", platformActions().at("pr")},
      {"issue", platformActions().at("issue")},
      {"gist", platformActions().at("gist")},
      {"label", platformActions().at("label")},
      {"org", platformActions().at("org")},
      {"sshkey", platformActions().at("sshkey")},
      {"board", platformActions().at("board")},
      {"config", {"get", "set", "list", "validate"}},
      {"auth", {"auth_home", "setup", "doctor", "switch", "login", "logout"}},
      {"dashboard", {"auth_home", "status", "repo_view", "browse"}},
      {"main", {"browse"}},
      {"repository", {"browse"}},
      {"repo", platformActions().at("repo")},
      {"release", platformActions().at("release")},
      {"ci", platformActions().at("ci")},
      {"auth_advanced", {"accounts", "setup_git", "sync_git", "storage_status", "storage_setup"}},
  };
  return table;
}

// Is false when the state has no row in the table, so an unknown menu never holds any action.
bool holds(const std::map<std::string, Actions, std::less<>>& table, const State& state, const std::string& action) {
  auto it = table.find(state);
  return it != table.end() && it->second.count(action) > 0;
}

// The label of the action item that carries the action in the state's
// menu; none when the menu has no such action item.
std::optional<std::string> catalogLabel(const State& state, const std::string& action) {
  // Navigation, back and exit never carry an operation, so they get no label and Execute never
  // reports them as unavailable.
  if (action == "navigate" || action == "back" || action == "exit") return std::nullopt;
  // Build may give no menu, and then there is no label. Otherwise the first item whose action
  // matches supplies the label, such as the text shown in "<label> is not available yet".
  if (auto menu = DefaultCatalog()->Build(state)) {
    for (const auto& item : menu->Items) {
      if (item.Action == action) return item.Label;
    }
  }
  return std::nullopt;
}

}  // namespace

bool stateSupportsAction(const State& state, const std::string& action) {
  return holds(platformActions(), state, action);
}

bool actionNeedsPlatform(const std::string& action, const State& state) {
  // A menu that has a row in platformActions is decided by that row alone; any other menu falls
  // back to the hub table. Config and auth menus appear in neither, so they never need a platform.
  if (platformActions().count(state)) return stateSupportsAction(state, action);
  return holds(hubPlatformActions(), state, action);
}

bool actionChangesSomething(const std::string& action, const State& state) {
  // The state plays no part. Any action name missing from readingActions counts as changing,
  // including names no menu uses.
  return readingActions().count(action) == 0;
}

bool actionAvailable(const std::string& action, const State& state) { return holds(availableActions(), state, action); }

// Returns no error and does nothing when there is no App or it already holds an adapter. It first
// tries DetectPlatform, which may produce an adapter by itself, and calls Connect only if it did
// not. An error is reported only when both steps pass yet no adapter exists.
core::Error CommandExecutor::ensureAdapterForAction(const std::string& action, const State& state) {
  if (!app_ || app_->GetAdapter()) return {};
  if (!actionNeedsPlatform(action, state)) return {};
  if (auto err = app_->DetectPlatform()) return err;
  if (app_->GetAdapter()) return {};
  if (auto err = app_->Connect()) return err;
  if (!app_->GetAdapter()) {
    return core::NewError("no platform connection available. Set --host/--platform or authenticate first");
  }
  return {};
}

Outcome CommandExecutor::Execute(const std::string& action, const State& state) {
  // Reset first so that an unavailable action or a failed connection leaves ActionStarted false
  // for this call, not the value from the previous call.
  started_ = false;
  // An item of the catalogue whose operation is not built yet says so, and
  // connects nothing for it.
  if (!actionAvailable(action, state)) {
    // An unavailable action with no catalogue label (for example navigate) skips this error and
    // goes on to the connection step and the dispatch below.
    if (auto label = catalogLabel(state, action)) return failed(core::MakeError<ErrNotAvailable>(*label));
  }
  if (auto err = ensureAdapterForAction(action, state)) return failed(err);
  started_ = true;
  // Each menu state goes to exactly one handler. Repo, release and ci take the context and App
  // explicitly, while the other handlers reach them through the executor's members.
  if (state == "pr") return executePRAction(action);
  if (state == "issue") return executeIssueAction(action);
  if (state == "gist") return executeGistAction(action);
  if (state == "label") return executeLabelAction(action);
  if (state == "org") return executeOrgAction(action);
  if (state == "sshkey") return executeSSHKeyAction(action);
  if (state == "board") return executeBoardAction(action);
  if (state == "config") return executeConfigAction(action);
  if (state == "repo") return executeRepoAction(ctx_, app_, action);
  if (state == "release") return executeReleaseAction(ctx_, app_, action);
  if (state == "ci") return executeCIAction(ctx_, app_, action);
  if (state == "auth" || state == "auth_advanced") return executeAuthAction(action);
  if (state == "main" || state == "dashboard" || state == "repository") return executeHubAction(action, state);
  // An unknown state gives an empty outcome with no value and no error, yet started_ is already
  // true at this point.
  return {};
}

namespace {

const char* const kGitConfigured =
    "✓ Git authentication configured to use KOV\nGit will ask kov for HTTPS credentials automatically.";

// Wraps the string in std::any, so a caller can read it back with std::any_cast<std::string>, as
// guidedSetupAction does with the doctor's text.
Outcome text(std::string s) { return Outcome{std::any(std::move(s)), {}}; }

// Installs the program as git's credential helper and writes the chosen
// account into git; a missing account still leaves the helper installed.
Outcome setupGitAction(const Deps& d) {
  // The helper is installed before any account is chosen. If the choice then fails, the helper
  // stays installed and the failure is shown as text rather than as an error.
  if (auto err = d.setupGit("", "")) return failed(err);
  auto target = d.selectGitAuthTarget();
  if (!target) return text(std::string(kGitConfigured) + "\nNo Git account synced: " + target.err().what());
  if (auto err = d.syncGit(target->Host, target->User, "", false)) return failed(err);
  return text(core::Sprintf("%s\n✓ Synced %s on %s into Git credentials", kGitConfigured, target->User,
                            target->Host));
}

// Unlike setupGitAction, this does not reinstall the helper, and failing to choose an account is a
// real error.
Outcome syncGitAction(const Deps& d) {
  auto target = d.selectGitAuthTarget();
  if (!target) return failed(target.err());
  if (auto err = d.syncGit(target->Host, target->User, "", false)) return failed(err);
  return text(core::Sprintf("✓ Synced %s on %s into Git credentials\nGit helper refreshed for %s.", target->User,
                            target->Host, target->Host));
}

Outcome doctorSummaryAction(const Deps& d) {
  // The plaintext auth file is repaired before an account is chosen, and the path of a repaired
  // file is reported at the top of the summary.
  auto repair = d.repairPlaintextAuthFile();
  if (repair.err) return failed(repair.err);
  auto target = d.selectGitAuthTarget();
  if (!target) return failed(target.err());
  auto r = d.gitAuthDoctor(target->Host, target->User, "");
  if (!r) return failed(r.err());
  std::string out = "Git Auth Doctor:\n\n";
  if (repair.repaired) out += core::Sprintf("  Repaired auth config: %s\n", repair.path);
  out += core::Sprintf("  Selected host: %s\n", r->SelectedHost);
  if (!r->SelectedUser.empty()) out += core::Sprintf("  Selected user: %s\n", r->SelectedUser);
  if (!r->Helper.empty()) out += core::Sprintf("  Credential helper: %s\n", r->Helper);
  // Every helper issue gets its own warning line, but the single Fix hint below is added only
  // once, and only when at least one issue exists.
  for (const auto& issue : r->KOVHelperIssues) out += core::Sprintf("  Warning: %s\n", issue);
  if (!r->KOVHelperIssues.empty()) {
    out += "  Fix: use Advanced Auth > Set Up Git HTTPS to rewrite the kov credential helper path.\n";
  }
  if (!r->CredentialStore.empty()) out += core::Sprintf("  Credential store: %s\n", r->CredentialStore);
  out += core::Sprintf("  Git Credential Manager installed: %t\n", r->GCMInstalled);
  out += core::Sprintf("  Git credential present: %t\n", r->GitCredentialPresent);
  return text(out);
}

Outcome storageStatusAction(const Deps& d) {
  auto t = d.detectActiveStorageType();
  if (!t) return failed(t.err());
  return text(core::Sprintf("Storage Type: %s", t->str()));
}

// Moves the accounts into the system keychain when the user takes it, else
// into the file encrypted for an SSH key.
core::Result<std::string> storageSetup(const Deps& d) {
  // Without a keychain, or when the user answers no (the default is yes), the flow falls through
  // to SSH-encrypted storage. A failed question aborts the whole setup.
  if (d.keyringAvailable()) {
    auto yes = AskForConfirm("Use system keychain for credential storage? (Recommended)", true);
    if (!yes) return yes.err();
    if (*yes) {
      if (auto err = d.setupKeyringStorage()) return err;
      return std::string(
          "✓ System keychain storage has been configured\nExisting credentials were carried into the system keychain "
          "when present.");
    }
  }
  auto typed = AskForPrivateKeyPath();
  if (!typed) return typed.err();
  // The key is resolved, checked for being RSA, and only then is storage set up, so an unusable
  // key never changes the storage.
  auto path = resolveStorageKeyPath(*typed);
  if (!path) return path.err();
  if (auto err = d.checkStorageKey(*path)) return err;
  if (auto err = d.setupSecureAuthStorage(*path)) return err;
  return std::string(
      "✓ Encrypted kov auth storage has been configured\nExisting credentials were carried into SSH-encrypted storage "
      "when present.");
}

// The four steps of the first set-up; the text is shown once all are done.
Outcome guidedSetupAction(const Deps& d) {
  // The text builds up step by step but is returned only on success. The first failing step
  // returns its error alone, and the progress text gathered so far is dropped.
  std::string out = "KOV authentication setup\n\n";
  out += "Step 1/4: Configure credential storage\n";
  auto storage = storageSetup(d);
  if (!storage) return failed(storage.err());
  if (!storage->empty()) out += *storage + "\n\n";
  out += "Step 2/4: Add an account\n";
  // Login runs with all-empty arguments, so it asks for everything it needs itself.
  if (auto err = ExecuteLogin(d, "", "", "", "")) return failed(err);
  out += "✓ Account saved\n\n";
  out += "Step 3/4: Configure Git HTTPS authentication\n";
  if (auto err = d.setupGit("", "")) return failed(err);
  auto target = d.selectGitAuthTarget();
  if (!target) return failed(target.err());
  if (auto err = d.syncGit(target->Host, target->User, "", false)) return failed(err);
  out += core::Sprintf("✓ Synced %s on %s into Git credentials\n\n", target->User, target->Host);
  out += "Step 4/4: Verify authentication\n";
  Outcome doctor = doctorSummaryAction(d);
  // The doctor's failure is returned as it is. On success its value is always the string made by
  // text, so the any_cast below matches.
  if (doctor.Err) return doctor;
  out += std::any_cast<std::string>(doctor.Value);
  out += "\n✓ Authentication setup complete";
  return text(out);
}

// Makes the chosen account its host's active account; no question besides
// the choice.
Outcome switchAction(const Deps& d) {
  auto target = d.selectGitAuthTarget();
  if (!target) return failed(target.err());
  return doneOf(d.switchAccount(target->Host, target->User, ""));
}

// Removes the accounts of one host of a platform: asks the platform, and
// the host when the plaintext store holds several of that platform.
Outcome logoutAction(const Deps& d) {
  auto platform = AskForPlatform();
  if (!platform) return failed(platform.err());
  auto store = authstore::LoadAuth();
  // If the store fails to load or is empty, logout goes by platform alone, with no host question.
  if (!store || !*store) return doneOf(d.logout("", *platform, false));
  auto cfg = config::LoadSafe();
  std::vector<std::string> hosts;
  for (const auto& [key, entry] : (*store)->ListHosts()) {
    auto at = key.find('@');
    // A key of the form "u@h" gives host "h"; a key with no '@' is used whole as the host.
    std::string host = at == std::string::npos ? key : key.substr(at + 1);
    std::string kind = routing::ResolvePlatformForHostDeterministic(store->get(), &cfg, host).str();
    // When routing cannot tell the platform, the platform recorded in the entry is used instead.
    // Hosts are kept once each, in first-seen order.
    if (kind == "unknown" && !entry.Platform.empty()) kind = entry.Platform;
    if (kind == *platform && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  // The host is asked for only when the platform has two or more hosts. The table holds empty
  // HostAuth values because it serves only as the list of choices.
  if (hosts.size() >= 2) {
    authstore::HostAuthMap table;
    for (const auto& h : hosts) table[h] = authstore::HostAuth{};
    auto host = AskForHostFromList(&table);
    if (!host) return failed(host.err());
    return doneOf(d.logout(*host, "", false));
  }
  return doneOf(d.logout("", *platform, false));
}

}  // namespace

core::Error checkStorageKey(const std::string& keyPath) {
  auto key = secureauth::loadPublicKey(keyPath);
  if (!key) return core::Errorf("cannot use SSH key %s: %w", keyPath, key.err());
  // Existence of the key alone is not enough: any key type other than RSA is refused.
  if (!key->isRSA()) return core::Errorf("cannot use SSH key %s: encrypted storage needs an RSA key", keyPath);
  return {};
}

core::Result<std::string> resolveStorageKeyPath(const std::string& typed) {
  // Example: an answer of blank spaces trims to empty and becomes "~/.ssh/id_rsa"; with a home of
  // "/home/u" this gives "/home/u/.ssh/id_rsa".
  std::string path(core::TrimSpace(typed));
  if (path.empty()) path = "~/.ssh/id_rsa";
  // Only "~" and a leading "~/" are expanded; a form like "~name" is left to the relative-path
  // step below.
  if (path == "~" || path.starts_with("~/")) {
    auto home = core::HomeDir();
    if (!home) return home.err();
    path = *home + path.substr(1);
  }
  // The path can never be empty here because of the default above, so front() is valid. A relative
  // path such as "keys/id" is made absolute against the current directory.
  if (path.front() != '/') {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    if (ec) return core::Errorf("cannot resolve SSH key path %s: %s", path, ec.message());
    path = abs.string();
  }
  return path;
}

// Text screens (auth_home, accounts, storage_setup) return their string as the value. The
// remaining actions return only an error through doneOf or the helpers, and an unknown action
// gives an empty outcome.
Outcome CommandExecutor::executeAuthAction(const std::string& action) {
  if (action == "auth_home") {
    auto home = ExecuteAuthHome(deps_);
    if (!home) return failed(home.err());
    return text(*home);
  }
  if (action == "accounts") {
    auto listing = ExecuteAuthAccounts(deps_);
    if (!listing) return failed(listing.err());
    return text(*listing);
  }
  if (action == "switch") return switchAction(deps_);
  if (action == "setup") return guidedSetupAction(deps_);
  if (action == "login") return doneOf(ExecuteLogin(deps_, "", "", "", ""));
  if (action == "storage_setup") {
    auto r = storageSetup(deps_);
    if (!r) return failed(r.err());
    return text(*r);
  }
  if (action == "logout") return logoutAction(deps_);
  if (action == "setup_git") return setupGitAction(deps_);
  if (action == "sync_git") return syncGitAction(deps_);
  if (action == "doctor") return doctorSummaryAction(deps_);
  if (action == "storage_status") return storageStatusAction(deps_);
  return {};
}

Outcome CommandExecutor::executeHubAction(const std::string& action, const State& state) {
  // Only auth_home goes to the auth screens; every other hub action goes to the repository hub
  // work.
  if (action == "auth_home") return executeAuthAction(action);
  return executeRepoHubAction(ctx_, app_, action);
}

// Connected is given the address of o.Value, so the work writes its result straight into the
// outcome. On error that value is cleared, so a failed outcome carries only its error.
Outcome runWork(const core::Context& ctx, app::App& a, const std::function<core::Error(commands::Connected&)>& work) {
  Outcome o;
  commands::Connected r(ctx, a, &o.Value);
  core::Warnings warnings;
  o.Err = work(r);
  if (o.Err) o.Value.reset();
  auto errOut = a.IO()->ErrOut;
  // Warnings are written even when the work fails. They go to the App's error stream when it has
  // one, otherwise to process stderr.
  executor::WriteWarnings(errOut ? *errOut : *core::Stderr(), warnings.Take());
  return o;
}

Outcome CommandExecutor::executePRAction(const std::string& action) {
  app::App& a = *app_;
  // The inner lambda captures work and opts by reference. This is sound because runWork calls it
  // before returning.
  auto run = [&](auto work, const auto& opts) {
    return runWork(ctx_, a, [&](commands::Connected& r) { return work(r, opts); });
  };
  if (action == "list") {
    commands::PRListOptions o;
    o.Progress = false;
    // Progress is the only option changed; everything else keeps the defaults of PRListOptions.
    return run(commands::RunPRList, o);
  }
  if (action == "create") {
    models::PRCreateOptions opts;
    auto title = AskForTitle();
    if (!title) return failed(title.err());
    auto body = AskForBody();
    if (!body) return failed(body.err());
    auto source = AskForBranch("source");
    if (!source) return failed(source.err());
    auto target = AskForBranch("target");
    if (!target) return failed(target.err());
    opts.Title = *title;
    opts.Body = *body;
    opts.SourceBranch = *source;
    opts.TargetBranch = *target;
    return run(commands::RunPRCreate, opts);
  }
  static const Actions numbered = {"view", "close", "reopen", "merge", "diff", "comments", "comment", "review"};
  // An action outside list, create and this set returns an empty outcome before any number is
  // asked for.
  if (!numbered.count(action)) return {};
  auto number = AskForPRNumber();
  if (!number) return failed(number.err());
  // View, merge, diff and review use PR-specific commands. Close, reopen, comments and comment use
  // the shared item commands with this kind.
  const auto& kind = commands::PRKind();
  commands::NumberOptions item{*number};
  if (action == "view") return run(commands::RunPRView, item);
  if (action == "close") return run([&](auto& r, const auto& o) { return commands::RunItemClose(r, kind, o); },
                                    commands::ItemCloseOptions{item});
  if (action == "reopen") return run([&](auto& r, const auto& o) { return commands::RunItemReopen(r, kind, o); }, item);
  if (action == "merge") return run(commands::RunPRMerge, commands::PRMergeOptions{item});
  if (action == "diff") return run(commands::RunPRDiff, item);
  if (action == "comments") {
    return run([&](auto& r, const auto& o) { return commands::RunItemComments(r, kind, o); }, item);
  }
  if (action == "comment") {
    auto body = AskForBody();
    if (!body) return failed(body.err());
    commands::ItemCommentOptions o{item};
    o.Body = *body;
    return run([&](auto& r, const auto& o) { return commands::RunItemComment(r, kind, o); }, o);
  }
  // Only "review" is left in the set at this point, so reaching here means a review request.
  auto reviewers = AskForReviewers();
  if (!reviewers) return failed(reviewers.err());
  commands::PRRequestReviewOptions o{item};
  o.Reviewers = *reviewers;
  return run(commands::RunPRRequestReview, o);
}

Outcome CommandExecutor::executeIssueAction(const std::string& action) {
  app::App& a = *app_;
  auto run = [&](auto work, const auto& opts) {
    return runWork(ctx_, a, [&](commands::Connected& r) { return work(r, opts); });
  };
  // The issue list runs with default options, unlike the PR list, which turns Progress off.
  if (action == "list") return run(commands::RunIssueList, commands::IssueListOptions{});
  if (action == "create") {
    models::IssueCreateOptions opts;
    auto title = AskForTitle();
    if (!title) return failed(title.err());
    auto body = AskForBody();
    if (!body) return failed(body.err());
    opts.Title = *title;
    opts.Body = *body;
    return run([](auto& r, const auto& o) { return commands::RunIssueCreate(r, o); }, opts);
  }
  static const Actions numbered = {"view", "close", "reopen", "comments", "comment", "labels", "assign"};
  // An unmatched action returns an empty outcome before the issue number is asked for.
  if (!numbered.count(action)) return {};
  auto number = AskForIssueNumber();
  if (!number) return failed(number.err());
  const auto& kind = commands::IssueKind();
  commands::NumberOptions item{*number};
  if (action == "view") return run(commands::RunIssueView, item);
  if (action == "close") return run([&](auto& r, const auto& o) { return commands::RunItemClose(r, kind, o); },
                                    commands::ItemCloseOptions{item});
  if (action == "reopen") return run([&](auto& r, const auto& o) { return commands::RunItemReopen(r, kind, o); }, item);
  if (action == "comments") {
    return run([&](auto& r, const auto& o) { return commands::RunItemComments(r, kind, o); }, item);
  }
  if (action == "comment") {
    auto body = AskForBody();
    if (!body) return failed(body.err());
    commands::ItemCommentOptions o{item};
    o.Body = *body;
    return run([&](auto& r, const auto& o) { return commands::RunItemComment(r, kind, o); }, o);
  }
  // One options record serves both labels and assign; Names holds the labels or the users.
  commands::IssueNamesOptions o{item};
  if (action == "labels") {
    auto labels = AskForLabels();
    if (!labels) return failed(labels.err());
    o.Names = *labels;
    return run(commands::RunIssueLabels, o);
  }
  // Only "assign" remains at this point, so the answers are the users to assign.
  auto users = AskForAssignees();
  if (!users) return failed(users.err());
  o.Names = *users;
  return run(commands::RunIssueAssign, o);
}

}  // namespace kov::tui
