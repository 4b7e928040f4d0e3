// The `repo` commands and the `repo mirror` push-mirror commands.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "core/gofmt.hpp"

namespace kov::cli {

namespace {

struct RepoListOptions {
  std::int64_t Limit = 30;
};
struct RepoCreateOptions {
  std::string Name, Description, Gitignore, License, Org;
  bool Private = false, InitReadme = false;
};
struct MirrorAddOptions {
  std::string URL, Username, Password, AuthFrom, DestAccount;
  std::string Interval = "8h0m0s";
  bool SyncOnCommit = false;
};
struct NoOptions {};

}  // namespace

// `repo` alone prints its help; a word that names no subcommand never gets
// here (the tree rejects it as an unknown command).
core::Error runRepo(Command& cmd, const Args& args) { return cmd.Help(); }

// `repo mirror` alone prints its help; any other word is refused.
core::Error runRepoMirror(Command& cmd, const Args& args) {
  if (args.empty()) return cmd.Help();
  return core::Errorf("unknown repo mirror subcommand: %s", args[0]);
}

std::unique_ptr<Command> newRepoCommand() {
  auto repo = newCommand("repo", "Manage repositories", runRepo);
  repo->RejectUnknownSubcommands = true;

  repo->AddCommand(Declare<NoOptions>({.use = "view [owner/repo]", .shortText = "View repository details",
                                       .aliases = {"show"}, .handle = NotYet<NoOptions>("repo view")}));

  repo->AddCommand(Declare<RepoListOptions>({
      .use = "list [owner]", .shortText = "List repositories", .aliases = {"ls"},
      .flags = [](cmdtree::FlagSet& f, RepoListOptions& o) {
        f.IntVarP(&o.Limit, "limit", "l", 30, "maximum number of repos to list");
      },
      .handle = NotYet<RepoListOptions>("repo list")}));

  repo->AddCommand(Declare<RepoCreateOptions>({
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
      .handle = NotYet<RepoCreateOptions>("repo create")}));

  auto mirror = newCommand("mirror", "Manage repository push mirrors", runRepoMirror);

  mirror->AddCommand(Declare<RepoListOptions>({
      .use = "list [owner/repo]", .shortText = "List repository push mirrors", .args = cmdtree::MaximumNArgs(1),
      .aliases = {"ls"},
      .flags = [](cmdtree::FlagSet& f, RepoListOptions& o) {
        f.IntVarP(&o.Limit, "limit", "l", 30, "maximum number of push mirrors to list");
      },
      .handle = NotYet<RepoListOptions>("repo mirror list")}));

  mirror->AddCommand(Declare<MirrorAddOptions>({
      .use = "add [owner/repo]", .shortText = "Add a repository push mirror", .args = cmdtree::MaximumNArgs(1),
      .flags = [](cmdtree::FlagSet& f, MirrorAddOptions& o) {
        f.StringVarP(&o.URL, "url", "u", "", "git remote repository URL to push to");
        f.StringVarP(&o.Username, "username", "", "",
                     "remote repository username (optional; inferred from stored auth when possible)");
        f.StringVarP(&o.Password, "password", "", "",
                     "remote repository password or token (discouraged; stored auth is used when omitted)");
        f.StringVarP(&o.AuthFrom, "auth-from", "", "",
                     "auth host to read destination credentials from (defaults to host parsed from --url)");
        f.StringVarP(&o.DestAccount, "dest-account", "", "",
                     "stored destination account/user to use for mirror credentials");
        f.StringVarP(&o.Interval, "interval", "", "8h0m0s",
                     "mirror interval, 0 to disable periodic sync (minimum 10m0s)");
        f.BoolVarP(&o.SyncOnCommit, "sync-on-commit", "", false, "sync when commits are pushed");
      },
      .handle = NotYet<MirrorAddOptions>("repo mirror add")}));

  auto oneOrTwo = [](Command&, const Args& args) -> core::Error {
    if (args.size() < 1 || args.size() > 2) return core::Errorf("accepts 1 or 2 args, received %d", args.size());
    return {};
  };
  mirror->AddCommand(Declare<NoOptions>({.use = "remove [owner/repo] <remote>",
                                         .shortText = "Remove a repository push mirror",
                                         .args = oneOrTwo,
                                         .aliases = {"delete", "rm"},
                                         .handle = NotYet<NoOptions>("repo mirror remove")}));
  mirror->AddCommand(Declare<NoOptions>({.use = "sync [owner/repo]", .shortText = "Queue a repository mirror sync",
                                         .args = cmdtree::MaximumNArgs(1),
                                         .handle = NotYet<NoOptions>("repo mirror sync")}));
  repo->AddCommand(std::move(mirror));
  return repo;
}

}  // namespace kov::cli
