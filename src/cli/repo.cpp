// The `repo` commands and the `repo mirror` push-mirror commands.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/repo.hpp"
#include "core/strings.hpp"
#include "executor/mirror.hpp"
#include "executor/conventions.hpp"

namespace kov::cli {

using namespace commands;  // the options and the work of these commands

namespace {

// "owner/repo" as owner and repository; a nested group's path keeps its
// slashes in the owner ("group/sub/repo"). Anything else leaves both empty.
void splitOwnerRepo(const std::string& arg, std::string& owner, std::string& repo) {
  // Splits at the last slash, so "group/sub/repo" gives owner "group/sub" and repo "repo". A
  // leading slash, as in "/repo", gives an empty owner. With no slash, both outputs are left as
  // they were.
  auto slash = arg.rfind('/');
  if (slash == std::string::npos) return;
  owner = arg.substr(0, slash);
  repo = arg.substr(slash + 1);
}

core::Error prepareRepoView(const Asker&, const Args& args, RepoViewOptions& o) {
  // View declares no .args, so args may be empty. In that case Owner and Repo stay empty, which
  // means the detected repository.
  if (!args.empty()) splitOwnerRepo(args[0], o.Owner, o.Repo);
  return {};
}

core::Error prepareRepoCreate(const Asker&, const Args& args, RepoCreateOptions& o) {
  // prepare runs after flag parsing, so a positional name replaces --name: `repo create a --name
  // b` uses "a".
  if (!args.empty()) o.Name = args[0];
  return {};
}

// The owner and repository of an optional first argument "owner/repo";
// none (or an empty one) leaves both empty for the detected repository.
core::Result<std::pair<std::string, std::string>> parseOptionalOwnerRepoArg(const Args& args) {
  // Stricter than splitOwnerRepo: there must be exactly two non-empty parts. "group/sub/repo",
  // "owner/" and "repo" are all refused with the OWNER/REPO message, while an empty argument means
  // the detected repository.
  if (args.empty() || args[0].empty()) return std::pair<std::string, std::string>{};
  auto parts = core::Split(args[0], "/");
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) {
    return core::NewError("repository must be in OWNER/REPO format");
  }
  return std::pair<std::string, std::string>{parts[0], parts[1]};
}

// Shared by the mirror commands; it writes the target repository into the MirrorTarget part of
// their options.
core::Error setTarget(const Args& args, MirrorTarget& o) {
  auto t = parseOptionalOwnerRepoArg(args);
  if (!t) return t.err();
  o.Owner = t->first;
  o.Repo = t->second;
  return {};
}

// A template so that it can serve as .prepare for any options type whose record converts to
// MirrorTarget&, such as MirrorListOptions and MirrorTarget itself.
template <class Opts>
core::Error prepareTarget(const Asker&, const Args& args, Opts& o) {
  return setTarget(args, o);
}

}  // namespace

// `repo` alone prints its help; a word that names no subcommand never gets
// here (the tree rejects it as an unknown command).
core::Error runRepo(Command& cmd, const Args& args) { return cmd.Help(); }

// `repo mirror` alone prints its help; any other word is refused.
core::Error runRepoMirror(Command& cmd, const Args& args) {
  // With words after `repo mirror` that no subcommand matched, the first one is named in the
  // error, e.g. "unknown repo mirror subcommand: foo".
  if (args.empty()) return cmd.Help();
  return core::Errorf("unknown repo mirror subcommand: %s", args[0]);
}

std::unique_ptr<Command> newRepoCommand(const Factory& f) {
  auto repo = newCommand("repo", "Manage repositories", runRepo);
  // Set so that a word naming no subcommand is rejected by the tree instead of reaching runRepo.
  repo->RejectUnknownSubcommands = true;

  repo->AddCommand(Declare<RepoViewOptions>(f, {.use = "view [owner/repo]", .shortText = "View repository details",
                                             .aliases = {"show"}, .prepare = prepareRepoView, .work = RunRepoView}));

  repo->AddCommand(Declare<RepoListOptions>(f, {
      .use = "list [owner]", .shortText = "List repositories", .aliases = {"ls"},
      .flags = [](cmdtree::FlagSet& f, RepoListOptions& o) {
        f.IntVarP(&o.Limit, "limit", "l", 30, "maximum number of repos to list");
      },
      .prepare = [](const Asker&, const Args& args, RepoListOptions& o) -> core::Error {
        // An optional owner argument. Without it Owner stays empty, and RunRepoList decides whose
        // repositories to list.
        if (!args.empty()) o.Owner = args[0];
        return {};
      },
      .work = RunRepoList}));

  repo->AddCommand(Declare<RepoCreateOptions>(f, {
      .use = "create [name]", .shortText = "Create a repository", .args = cmdtree::MaximumNArgs(1),
      .flags = [](cmdtree::FlagSet& f, RepoCreateOptions& o) {
        f.StringVarP(&o.Name, "name", "n", "", "repository name");
        f.StringVarP(&o.Description, "description", "d", "", "repository description");
        f.BoolVarP(&o.Private, "private", "", false, "create a private repository");
        f.BoolVarP(&o.InitReadme, "init-readme", "", false, "initialize with a README");
        f.StringVarP(&o.Gitignore, "gitignore", "", "", "gitignore template to apply");
        f.StringVarP(&o.License, "license", "", "", "license template to apply");
        f.StringVarP(&o.Org, "org", "", "", "organization/workspace/namespace to create the repository under");
      },
      .prepare = prepareRepoCreate, .work = RunRepoCreate}));

  // The mirror group has its own run function, so a bare `repo mirror` prints help and a stray
  // word gets a specific error.
  auto mirror = newCommand("mirror", "Manage repository push mirrors", runRepoMirror);

  mirror->AddCommand(Declare<MirrorListOptions>(f, {
      .use = "list [owner/repo]", .shortText = "List repository push mirrors", .args = cmdtree::MaximumNArgs(1),
      .aliases = {"ls"},
      .flags = [](cmdtree::FlagSet& f, MirrorListOptions& o) {
        f.IntVarP(&o.Limit, "limit", "l", 30, "maximum number of push mirrors to list");
      },
      .prepare = prepareTarget<MirrorListOptions>,
      .work = RunRepoMirrorList}));

  mirror->AddCommand(Declare<MirrorAddOptions>(f, {
      .use = "add [owner/repo]", .shortText = "Add a repository push mirror", .args = cmdtree::MaximumNArgs(1),
      .flags = [](cmdtree::FlagSet& f, MirrorAddOptions& o) {
        f.StringVarP(&o.URL, "url", "u", "", "git remote repository URL to push to");
        f.StringVarP(&o.Username, "username", "", "",
                     "remote repository username (optional; inferred from stored auth when possible)");
        f.StringVarP(&o.Password, "password", "", "",
                     "remote repository password or token (discouraged); without it, stored credentials are "
                     "used only with --auth-from, --dest-account or --username, else the mirror gets none");
        f.StringVarP(&o.AuthFrom, "auth-from", "", "",
                     "auth host to read destination credentials from (defaults to host parsed from --url); "
                     "stored credentials are used only with --auth-from, --dest-account or --username");
        f.StringVarP(&o.DestAccount, "dest-account", "", "",
                     "stored destination account/user to use for mirror credentials");
        f.StringVarP(&o.Interval, "interval", "", "8h0m0s",
                     "mirror interval, 0 to disable periodic sync (minimum 10m0s)");
        f.BoolVarP(&o.SyncOnCommit, "sync-on-commit", "", false, "sync when commits are pushed");
      },
      // The executor's own first checks, made here too so that a bad URL or
      // interval fails before anything is connected or sent.
      .prepare = [](const Asker&, const Args& args, MirrorAddOptions& o) -> core::Error {
        // The target is parsed first, so a malformed OWNER/REPO argument is reported before any
        // URL problem.
        if (auto err = setTarget(args, o)) return err;
        if (o.URL.empty()) return executor::RequiredError("git remote repository URL is required", "url");
        if (auto err = executor::ValidateMirrorURL(o.URL)) return err;
        // An empty interval is checked as the flag's default "8h0m0s", so `--interval ""` is
        // validated the same way as leaving the flag out.
        return executor::ValidateMirrorInterval(o.Interval.empty() ? "8h0m0s" : o.Interval);
      },
      .work = RunRepoMirrorAdd}));

  auto oneOrTwo = [](Command&, const Args& args) -> core::Error {
    // A custom argument rule: zero or three arguments fail, e.g. "accepts 1 or 2 args, received
    // 3".
    if (args.size() < 1 || args.size() > 2) return core::Errorf("accepts 1 or 2 args, received %d", args.size());
    return {};
  };
  mirror->AddCommand(Declare<MirrorRemoveOptions>(f, {
      .use = "remove [owner/repo] <remote>", .shortText = "Remove a repository push mirror", .args = oneOrTwo,
      .aliases = {"delete", "rm"},
      // One argument is the remote of the detected repository; two are the
      // repository and the remote.
      .prepare = [](const Asker&, const Args& args, MirrorRemoveOptions& o) -> core::Error {
        // The remote is always the last argument. With two arguments, setTarget reads args[0] as
        // the repository; with one, the target stays empty for the detected repository.
        o.Remote = args.back();
        if (args.size() == 2) return setTarget(args, o);
        return {};
      },
      .work = RunRepoMirrorRemove}));
  // Sync has no flags of its own, so the plain MirrorTarget serves as its whole options record.
  mirror->AddCommand(Declare<MirrorTarget>(f, {.use = "sync [owner/repo]",
                                            .shortText = "Queue a repository mirror sync",
                                            .args = cmdtree::MaximumNArgs(1),
                                            .prepare = prepareTarget<MirrorTarget>,
                                            .work = RunRepoMirrorSync}));
  // The mirror group is added under repo only after its children are declared, because std::move
  // gives up the local pointer.
  repo->AddCommand(std::move(mirror));
  return repo;
}

}  // namespace kov::cli
