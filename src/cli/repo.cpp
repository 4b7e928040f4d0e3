// The `repo` commands and the `repo mirror` push-mirror commands.
#include "cli/commands.hpp"
#include "cli/runner.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

namespace {

std::int64_t repoListLimit = 30;
std::string repoCreateName, repoCreateDescription, repoCreateGitignore, repoCreateLicense, repoCreateOrg;
bool repoCreatePrivate = false, repoCreateInitReadme = false;
std::int64_t mirrorListLimit = 30;
std::string mirrorURL, mirrorUsername, mirrorPassword, mirrorAuthFrom, mirrorDestAccount;
std::string mirrorInterval = "8h0m0s";
bool mirrorSyncOnCommit = false;

}  // namespace

// `repo` alone prints its help; a word that names no subcommand never gets
// here (the tree rejects it as an unknown command).
core::Error runRepo(Command& cmd, const Args& args) { return cmd.Help(); }

// `repo mirror` alone prints its help; any other word is refused.
core::Error runRepoMirror(Command& cmd, const Args& args) {
  if (args.empty()) return cmd.Help();
  return core::Errorf("unknown repo mirror subcommand: %s", args[0]);
}

core::Error runRepoViewCommand(Command& cmd, const Args& args) { return notAvailable("repo view"); }

core::Error runRepoListCommand(Command& cmd, const Args& args) { return notAvailable("repo list"); }

core::Error runRepoCreateCommand(Command& cmd, const Args& args) { return notAvailable("repo create"); }

// The owner and repository of an optional first argument "owner/repo";
// none (or an empty one) leaves both empty for the detected repository.
core::Result<std::pair<std::string, std::string>> parseOptionalOwnerRepoArg(const Args& args) {
  if (args.empty() || args[0].empty()) return std::pair<std::string, std::string>{};
  auto parts = core::Split(args[0], "/");
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) {
    return core::NewError("repository must be in OWNER/REPO format");
  }
  return std::pair<std::string, std::string>{parts[0], parts[1]};
}

core::Error runRepoMirrorListCommand(Command& cmd, const Args& args) {
  auto target = parseOptionalOwnerRepoArg(args);
  if (!target) return target.err();
  return runAppCommandWithAuthRecovery("repo mirror list", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    models::RepoMirrorListOptions opts;
    opts.Limit = mirrorListLimit;
    auto list = executor::ExecuteRepoMirrorList(ctx, a, target->first, target->second, opts);
    if (!list) return list.err();
    a.GetPrinter()->PrintRepoMirrorList(*list);
    return {};
  });
}

core::Error runRepoMirrorAddCommand(Command& cmd, const Args& args) {
  auto target = parseOptionalOwnerRepoArg(args);
  if (!target) return target.err();
  executor::RepoMirrorAddOptions opts{.URL = mirrorURL,
                                      .Username = mirrorUsername,
                                      .Password = mirrorPassword,
                                      .AuthFrom = mirrorAuthFrom,
                                      .DestAccount = mirrorDestAccount,
                                      .Interval = mirrorInterval,
                                      .SyncOnCommit = mirrorSyncOnCommit};
  // The executor's own first checks, made here too so that a bad URL or
  // interval fails before anything is connected or sent.
  if (opts.URL.empty()) return executor::RequiredError("git remote repository URL is required", "url");
  if (auto err = executor::ValidateMirrorInterval(opts.Interval.empty() ? "8h0m0s" : opts.Interval)) return err;
  return runAppCommandWithAuthRecovery("repo mirror add", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto m = executor::ExecuteRepoMirrorAdd(ctx, a, target->first, target->second, opts);
    if (!m) return m.err();
    a.GetPrinter()->PrintRepoMirror(*m);
    return {};
  });
}

core::Error runRepoMirrorRemoveCommand(Command& cmd, const Args& args) {
  std::pair<std::string, std::string> target;
  std::string remote = args.back();
  if (args.size() == 2) {
    auto t = parseOptionalOwnerRepoArg(args);
    if (!t) return t.err();
    target = *t;
  }
  return runAppCommandWithAuthRecovery("repo mirror remove", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecuteRepoMirrorRemove(ctx, a, target.first, target.second, remote)) return err;
    a.GetPrinter()->PrintSuccess(core::Sprintf("Removed push mirror %s", remote));
    return {};
  });
}

core::Error runRepoMirrorSyncCommand(Command& cmd, const Args& args) {
  auto target = parseOptionalOwnerRepoArg(args);
  if (!target) return target.err();
  return runAppCommandWithAuthRecovery("repo mirror sync", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecuteRepoMirrorSync(ctx, a, target->first, target->second)) return err;
    a.GetPrinter()->PrintSuccess("Mirror sync queued");
    return {};
  });
}

std::unique_ptr<Command> newRepoCommand() {
  auto repo = newCommand("repo", "Manage repositories", runRepo);
  repo->RejectUnknownSubcommands = true;

  repo->AddCommand(newCommand("view [owner/repo]", "View repository details", runRepoViewCommand, {}, {"show"}));

  auto list = newCommand("list [owner]", "List repositories", runRepoListCommand, {}, {"ls"});
  list->Flags().IntVarP(&repoListLimit, "limit", "l", 30, "maximum number of repos to list");
  repo->AddCommand(std::move(list));

  auto create = newCommand("create [name]", "Create a repository", runRepoCreateCommand, cmdtree::MaximumNArgs(1));
  auto& cf = create->Flags();
  cf.StringVarP(&repoCreateName, "name", "n", "", "repository name");
  cf.StringVarP(&repoCreateDescription, "description", "d", "", "repository description");
  cf.BoolVarP(&repoCreatePrivate, "private", "", false, "create a private repository");
  cf.BoolVarP(&repoCreateInitReadme, "init-readme", "", false, "initialize with a README");
  cf.StringVarP(&repoCreateGitignore, "gitignore", "", "", "gitignore template to apply");
  cf.StringVarP(&repoCreateLicense, "license", "", "", "license template to apply");
  cf.StringVarP(&repoCreateOrg, "org", "", "", "organization/workspace/namespace to create the repository under");
  repo->AddCommand(std::move(create));

  auto mirror = newCommand("mirror", "Manage repository push mirrors", runRepoMirror);

  auto mlist = newCommand("list [owner/repo]", "List repository push mirrors", runRepoMirrorListCommand,
                          cmdtree::MaximumNArgs(1), {"ls"});
  mlist->Flags().IntVarP(&mirrorListLimit, "limit", "l", 30, "maximum number of push mirrors to list");
  mirror->AddCommand(std::move(mlist));

  auto add = newCommand("add [owner/repo]", "Add a repository push mirror", runRepoMirrorAddCommand,
                        cmdtree::MaximumNArgs(1));
  auto& af = add->Flags();
  af.StringVarP(&mirrorURL, "url", "u", "", "git remote repository URL to push to");
  af.StringVarP(&mirrorUsername, "username", "", "",
                "remote repository username (optional; inferred from stored auth when possible)");
  af.StringVarP(&mirrorPassword, "password", "", "",
                "remote repository password or token (discouraged; stored auth is used when omitted)");
  af.StringVarP(&mirrorAuthFrom, "auth-from", "", "",
                "auth host to read destination credentials from (defaults to host parsed from --url)");
  af.StringVarP(&mirrorDestAccount, "dest-account", "", "",
                "stored destination account/user to use for mirror credentials");
  af.StringVarP(&mirrorInterval, "interval", "", "8h0m0s",
                "mirror interval, 0 to disable periodic sync (minimum 10m0s)");
  af.BoolVarP(&mirrorSyncOnCommit, "sync-on-commit", "", false, "sync when commits are pushed");
  mirror->AddCommand(std::move(add));

  auto oneOrTwo = [](Command&, const Args& args) -> core::Error {
    if (args.size() < 1 || args.size() > 2) return core::Errorf("accepts 1 or 2 args, received %d", args.size());
    return {};
  };
  mirror->AddCommand(newCommand("remove [owner/repo] <remote>", "Remove a repository push mirror",
                                runRepoMirrorRemoveCommand, oneOrTwo, {"delete", "rm"}));
  mirror->AddCommand(newCommand("sync [owner/repo]", "Queue a repository mirror sync", runRepoMirrorSyncCommand,
                                cmdtree::MaximumNArgs(1)));
  repo->AddCommand(std::move(mirror));
  return repo;
}

}  // namespace kov::cli
