// The shape of the command tree: every command with its usage line,
// aliases, short text, argument rule and local flags.
#include <gtest/gtest.h>

#include <map>

#include "cli/cli.hpp"
#include "cli/factory.hpp"
#include "cli/runner.hpp"
#include "support/temp_env.hpp"

namespace kov::cli {
namespace {

using cmdtree::Command;

// One expected record per command path, compared field by field with the live command in the tree
// test; the commented formats on the fields are what ruleOf and flagsOf produce.
struct Expected {
  std::string use;
  // Empty when the command has no aliases; the test joins the command's aliases in order with
  // commas before comparing, e.g. "rm,delete".
  std::string aliases;  // joined by ","
  // An empty value skips the Short check; only the root record leaves it empty.
  std::string shortText;
  // Must be one of the strings ruleOf can return; "root" is also used for the command without a
  // parent.
  std::string rule;     // group, any, exact1, exact2, min1, max1, oneortwo, oneof
  // Example: "limit/L=30 owner query" is long name, slash and shorthand, then "=" and the default
  // only when it is not the zero value; "issue*" marks a required flag. "help" is never listed.
  std::string flags;    // local flags: name/short=default, sorted by name, "*" when required
  // Defaults to false; only the storage migrate and git-credential records set it.
  bool hidden = false;
};

// path -> expected record
const std::map<std::string, Expected>& expectedTree() {
  // Built once on first call and kept for the process; its 104 entries must match the 104 paths
  // the walk finds, one for one.
  static const std::map<std::string, Expected> t = {
      {"kov",
       {"kov", "", "", "root",
        "account host log-file log-format log-level no-color output/o=table platform profile-block profile-cpu "
        "profile-mem profile-trace quiet/q remote/R repo setup verbose/v"}},
      {"kov auth", {"auth", "", "Manage authentication", "group", "host platform user"}},
      {"kov auth setup",
       {"setup", "", "Run guided first-time authentication setup", "any", "credential-provider=kov credential-store"}},
      {"kov auth login", {"login", "add", "Authenticate with a Git forge platform", "any", "oauth token verbose with-token"}},
      {"kov auth logout", {"logout", "rm,delete", "Logout from a Git platform", "any", "all platform verbose/v yes/y"}},
      {"kov auth status", {"status", "", "Show authentication status", "any", "verbose/v"}},
      {"kov auth switch",
       {"switch", "", "Switch the active account for a host or pin an account to a repository", "any",
        "account verbose/v yes/y"}},
      {"kov auth setup-git",
       {"setup-git", "", "Configure Git authentication so git and kov use the same credentials", "any",
        "credential-provider=kov credential-store"}},
      {"kov auth sync-git", {"sync-git", "", "Sync the selected kov account into Git credentials", "any", "account"}},
      {"kov auth doctor", {"doctor", "", "Inspect Git and kov authentication state", "any", "account"}},
      {"kov auth storage", {"storage", "", "Manage kov's encrypted auth storage", "group", ""}},
      {"kov auth storage setup",
       {"setup", "", "Set up or change auth storage and carry credentials forward", "any", ""}},
      {"kov auth storage migrate",
       {"migrate", "", "Advanced: move existing credentials to the system keychain", "any", "", true}},
      {"kov auth storage status", {"status", "", "Show current storage type and location", "any", ""}},
      {"kov auth git-credential",
       {"git-credential [get|store|erase]", "", "Internal Git credential helper entrypoint", "any", "", true}},
      {"kov auth accounts", {"accounts", "users", "List all configured accounts", "any", "host verbose/v"}},
      {"kov login",
       {"login", "", "Authenticate with GitHub, GitLab, Gitea, Forgejo, or Bitbucket", "any",
        "host oauth platform token user verbose with-token"}},
      {"kov login logout", {"logout", "", "Logout from a Git platform", "any", "all platform verbose/v"}},
      {"kov login status", {"status", "", "Show authentication status", "any", "verbose/v"}},
      {"kov board", {"board", "", "Manage issue boards and kanban lanes", "group", ""}},
      {"kov board list", {"list", "", "List boards for the current repository or owner", "any", "limit/L=30 owner"}},
      {"kov board view", {"view <board>", "", "View a board and its lanes", "exact1", "owner"}},
      {"kov board items", {"items <board>", "", "List items/cards on a board", "exact1", "limit/L=30 owner query"}},
      {"kov board add-issue",
       {"add-issue <board>", "", "Add an existing issue to a board when the provider supports it", "exact1",
        "issue* owner"}},
      {"kov board move",
       {"move <board>", "", "Move a board item to another lane", "exact1", "item-id* list-id owner status"}},
      {"kov board next",
       {"next <board>", "", "Select the next actionable board item", "exact1", "limit/L=30 list-id owner query status"}},
      {"kov worker", {"worker", "", "Run bounded ticket polling workflows", "group", ""}},
      {"kov worker run",
       {"run", "", "Poll a board repeatedly and print the selected work item", "any",
        "board* close-issue comment dry-run interval=1m0s iterations=1 limit/L=30 list-id owner query status "
        "stop-on-empty=true"}},
      {"kov browse", {"browse [owner/repo]", "", "Open repository in browser", "any", ""}},
      {"kov ci", {"ci", "", "Manage CI/CD pipelines", "group", ""}},
      {"kov ci status", {"status [ref]", "", "Show CI status for a branch/ref", "any", ""}},
      {"kov ci list", {"list", "ls", "List CI/CD pipelines", "any", "limit/l=20"}},
      {"kov ci view", {"view <id>", "show", "View a specific pipeline", "exact1", ""}},
      {"kov ci trigger", {"trigger [ref]", "", "Trigger a new pipeline", "any", ""}},
      {"kov ci cancel", {"cancel <id>", "", "Cancel a running pipeline", "exact1", "yes/y"}},
      {"kov ci retry", {"retry <id>", "", "Retry a failed pipeline", "exact1", ""}},
      {"kov ci logs", {"logs <job-id>", "", "View logs for a job", "exact1", ""}},
      {"kov completion",
       {"completion [bash|zsh|fish|powershell]", "", "Generate shell completion scripts", "oneof", ""}},
      {"kov config", {"config", "", "Manage kov configuration", "group", ""}},
      {"kov config get", {"get <key>", "", "Get a configuration value", "exact1", ""}},
      {"kov config set", {"set <key> <value>", "", "Set a configuration value", "exact2", ""}},
      {"kov config list", {"list", "", "List all configuration values", "any", ""}},
      {"kov config validate", {"validate", "", "Validate configuration", "any", ""}},
      {"kov gist", {"gist", "", "Manage gists", "group", ""}},
      {"kov gist list", {"list", "", "List gists", "any", "public/p"}},
      {"kov gist view", {"view <id>", "", "View gist details", "exact1", ""}},
      {"kov gist create", {"create", "", "Create a gist", "any", "content/c* desc/d filename/f* public/p"}},
      {"kov gist delete", {"delete <id>", "", "Delete a gist", "exact1", ""}},
      {"kov issue", {"issue", "issues", "Manage issues", "group", ""}},
      {"kov issue list", {"list", "ls", "List issues", "any", "limit/l=30 state/s=open"}},
      {"kov issue view", {"view <number>", "show", "View issue details", "exact1", ""}},
      {"kov issue create", {"create", "", "Create a new issue", "any", "assignees/a body/b labels/L title/t"}},
      {"kov issue close", {"close <number>", "rm,delete", "Close an issue", "exact1", "comment/c yes/y"}},
      {"kov issue reopen", {"reopen <number>", "", "Reopen a closed issue", "exact1", ""}},
      {"kov issue comments", {"comments <number>", "comment,cmts", "View comments on an issue", "exact1", ""}},
      {"kov issue comment", {"comment <number>", "", "Add a comment to an issue", "exact1", "body/b"}},
      {"kov issue labels", {"labels <number> <labels...>", "", "Set labels on an issue", "min1", "clear"}},
      {"kov issue assign", {"assign <number> <users...>", "", "Assign users to an issue", "min1", "clear"}},
      {"kov label", {"label", "", "Manage repository labels", "group", ""}},
      {"kov label list", {"list", "", "List labels", "any", ""}},
      {"kov label create", {"create", "", "Create a label", "any", "color/c* description/d name/n*"}},
      {"kov label delete", {"delete <name>", "", "Delete a label", "exact1", ""}},
      {"kov org", {"org", "", "Manage organizations", "group", ""}},
      {"kov org list", {"list", "", "List organizations", "any", ""}},
      {"kov org view", {"view <name>", "", "View organization details", "exact1", ""}},
      {"kov pr", {"pr", "pull-request", "Manage pull requests", "group", ""}},
      {"kov pr list", {"list", "ls", "List pull requests", "any", "limit/l=30 progress/p=true state/s=open"}},
      {"kov pr view", {"view <number>", "show", "View pull request details", "exact1", ""}},
      {"kov pr create",
       {"create", "", "Create a new pull request", "any",
        "assignees/a base/B body/b draft/d head/H labels/L milestone/m reviewers/r title/t"}},
      {"kov pr close", {"close <number>", "rm,delete", "Close a pull request", "exact1", "comment/c yes/y"}},
      {"kov pr reopen", {"reopen <number>", "", "Reopen a closed pull request", "exact1", ""}},
      {"kov pr merge",
       {"merge <number>", "", "Merge a pull request", "exact1", "delete-branch=true message/m rebase squash yes/y"}},
      {"kov pr diff", {"diff <number>", "", "View the diff of a pull request", "exact1", ""}},
      {"kov pr comments", {"comments <number>", "comment,cmts", "View comments on a pull request", "exact1", ""}},
      {"kov pr comment", {"comment <number>", "", "Add a comment to a pull request", "exact1", "body/b"}},
      {"kov pr request-review",
       {"request-review <number>", "", "Request reviews from users", "exact1", "reviewers/r"}},
      {"kov project", {"project", "", "Manage GitHub project boards", "group", ""}},
      {"kov project board", {"board <number>", "", "View a project board", "exact1", "owner=@me"}},
      {"kov project items", {"items <number>", "", "List project items", "exact1", "limit/L=30 owner=@me query"}},
      {"kov project add-issue",
       {"add-issue <number>", "", "Add a repository issue to a project", "exact1", "issue* owner=@me"}},
      {"kov project move",
       {"move <number>", "", "Move a project item to a status", "exact1", "item-id* owner=@me status*"}},
      {"kov project next",
       {"next <number>", "", "Select the next actionable project item", "exact1", "limit/L=30 move-to owner=@me query"}},
      {"kov release", {"release", "", "Manage releases", "group", ""}},
      {"kov release list", {"list", "ls", "List releases", "any", "drafts limit/l=20 prerelease"}},
      {"kov release view", {"view <tag>", "show", "View release details", "exact1", ""}},
      {"kov release create",
       {"create <tag>", "", "Create a new release", "exact1", "draft notes/n prerelease target/T title/t"}},
      {"kov release delete", {"delete <tag>", "rm", "Delete a release", "exact1", "force/f yes/y"}},
      {"kov release download", {"download <tag>", "", "Download release assets", "exact1", "asset/a output/o"}},
      {"kov repo", {"repo", "", "Manage repositories", "any", ""}},
      {"kov repo view", {"view [owner/repo]", "show", "View repository details", "any", ""}},
      {"kov repo list", {"list [owner]", "ls", "List repositories", "any", "limit/l=30"}},
      {"kov repo create",
       {"create [name]", "", "Create a repository", "max1",
        "description/d gitignore init-readme license name/n org private"}},
      {"kov repo mirror", {"mirror", "", "Manage repository push mirrors", "any", ""}},
      {"kov repo mirror list",
       {"list [owner/repo]", "ls", "List repository push mirrors", "max1", "limit/l=30"}},
      {"kov repo mirror add",
       {"add [owner/repo]", "", "Add a repository push mirror", "max1",
        "auth-from dest-account interval=8h0m0s password sync-on-commit url/u username"}},
      {"kov repo mirror remove",
       {"remove [owner/repo] <remote>", "delete,rm", "Remove a repository push mirror", "oneortwo", ""}},
      {"kov repo mirror sync", {"sync [owner/repo]", "", "Queue a repository mirror sync", "max1", ""}},
      {"kov ssh-key", {"ssh-key", "", "Manage SSH keys", "group", ""}},
      {"kov ssh-key list", {"list", "", "List SSH keys", "any", ""}},
      {"kov ssh-key add", {"add", "", "Add an SSH key", "any", "key/k* title/t*"}},
      {"kov ssh-key delete", {"delete <id>", "", "Delete an SSH key", "exact1", ""}},
      {"kov status", {"status", "st", "Show current repository status", "any", ""}},
      {"kov tui", {"tui", "", "Launch the interactive terminal UI", "any", ""}},
      {"kov version", {"version", "", "Show kov version information", "any", ""}},
  };
  return t;
}

// Works out a command's argument rule by probing its Args validator with sample lists rather than
// reading it, so any validator that accepts and rejects the same counts reads as the same rule.
std::string ruleOf(Command& c) {
  // Only the root has no parent, so it gets its own label before any probing.
  if (!c.HasParent()) return "root";
  // A command that cannot run is a pure group, whatever its validator says.
  if (!c.Runnable()) return "group";
  // No validator at all means every argument list is accepted.
  if (!c.Args) return "any";
  // A validator returns a falsy value when the list is accepted, so ok is true exactly when Args
  // raises nothing.
  auto ok = [&](std::vector<std::string> args) { return !c.Args(c, args); };
  std::vector<std::string> none, one{"bash"}, two{"bash", "zsh"}, three{"a", "b", "c"};
  // A rule that accepts "bash" but rejects "tcsh" judges by value, not count; it is tested first
  // so a value list is not mistaken for a count rule.
  if (ok(one) && !ok({"tcsh"})) return "oneof";
  // Probes with zero, one, two and three arguments; the pattern of results picks the label below.
  bool o0 = ok(none), o1 = ok(one), o2 = ok(two), o3 = ok(three);
  if (o0 && o1 && o2 && o3) return "any";
  // Example: "view <number>" rejects none, accepts one, rejects two, giving exact1; three is not
  // checked.
  if (!o0 && o1 && !o2) return "exact1";
  if (!o0 && !o1 && o2 && !o3) return "exact2";
  // Accepts one or two but neither zero nor three, as "remove [owner/repo] <remote>" does.
  if (!o0 && o1 && o2 && !o3) return "oneortwo";
  if (!o0 && o1 && o2 && o3) return "min1";
  // Accepts zero or one but not two, as the optional "[owner/repo]" commands do.
  if (o0 && o1 && !o2) return "max1";
  // Any other pattern fails the comparison, since no record expects "?".
  return "?";
}

// Renders a command's own flags in the Expected.flags format; the expected strings are sorted by
// name, so the comparison relies on VisitAll visiting in that order.
std::string flagsOf(Command& c) {
  std::string out;
  c.LocalFlags().VisitAll([&](const cmdtree::FlagPtr& f) {
    // Skipped so that no record has to list help.
    if (f->Name == "help") return;
    if (!out.empty()) out += " ";
    out += f->Name;
    if (!f->Shorthand.empty()) out += "/" + f->Shorthand;
    // Zero defaults such as false or "" print nothing, so "verbose/v" shows no default while
    // "stop-on-empty=true" does.
    if (!f->DefaultIsZeroValue()) out += "=" + f->DefValue;
    if (f->Required()) out += "*";
  });
  return out;
}

// Records every command under its full path, e.g. "kov repo mirror add", recursing into
// subcommands depth first; two commands with the same path would keep only the last, which the
// size check then catches.
void walk(Command& c, std::map<std::string, Command*>& seen) {
  seen[c.CommandPath()] = &c;
  for (auto* sub : c.Commands()) walk(*sub, seen);
}

TEST(CommandTree, EveryCommandWithItsUsageAliasesRuleAndFlags) {
  const Factory f;
  auto root = NewRootCommand(f);
  std::map<std::string, Command*> seen;
  walk(*root, seen);
  // The count, the lookup of each expected path, and the reverse check further down together
  // require the live tree and the table to hold exactly the same paths.
  EXPECT_EQ(seen.size(), 104u);
  for (const auto& [path, want] : expectedTree()) {
    auto it = seen.find(path);
    // ASSERT stops the test here, since the field checks below would dereference a missing
    // command.
    ASSERT_NE(it, seen.end()) << path;
    Command& c = *it->second;
    std::string aliases;
    for (const auto& a : c.Aliases) aliases += (aliases.empty() ? "" : ",") + a;
    EXPECT_EQ(c.Use, want.use) << path;
    EXPECT_EQ(aliases, want.aliases) << path;
    // The root's Short is not checked; every other record names its exact text.
    if (!want.shortText.empty()) {
      EXPECT_EQ(c.Short, want.shortText) << path;
    }
    EXPECT_EQ(ruleOf(c), want.rule) << path;
    EXPECT_EQ(flagsOf(c), want.flags) << path;
    EXPECT_EQ(c.Hidden, want.hidden) << path;
  }
  // The reverse direction: a new command added to the tree without a record fails here.
  for (const auto& [path, c] : seen) EXPECT_TRUE(expectedTree().count(path)) << "unexpected " << path;
  // Beyond the table, the hidden credential helper must silence both error and usage output.
  EXPECT_TRUE(seen["kov auth git-credential"]->SilenceErrors);
  EXPECT_TRUE(seen["kov auth git-credential"]->SilenceUsage);
  // Completion must keep flags out of its use line, which the record gives as "completion
  // [bash|zsh|fish|powershell]".
  EXPECT_TRUE(seen["kov completion"]->DisableFlagsInUseLine);
}

// Checks the persistent flags on the root, their effect on a parsed run, and that a second tree
// does not see values set on the first.
TEST(CommandTree, GlobalFlagsAreRootPersistentFlagsReadIntoTheSession) {
  const Factory f;
  auto root = NewRootCommand(f);
  std::string names;
  root->PersistentFlags().VisitAll([&](const cmdtree::FlagPtr& f) {
    // Joins name and optional shorthand, with no defaults, so the list differs from the root's
    // local flags in leaving out "setup" and the "=table" default.
    names += (names.empty() ? "" : " ") + f->Name + (f->Shorthand.empty() ? "" : "/" + f->Shorthand);
  });
  EXPECT_EQ(names,
            "account host log-file log-format log-level no-color output/o platform profile-block profile-cpu "
            "profile-mem profile-trace quiet/q remote/R repo verbose/v");
  // The help text names the formats the output flag accepts.
  EXPECT_EQ(root->PersistentFlags().Lookup("output")->Usage, "output format (table|json|yaml|xml|csv)");
  // Read before any parse, the value is the flag's default.
  EXPECT_EQ(globalFlagValues(*root).Output, "table");
  // Persistent flags are given after the subcommand name, and "-vq" combines two shorthands into
  // verbose and quiet.
  root->SetArgs({"version", "-o", "json", "--repo", "a/b", "-vq", "--no-color"});
  root->SetErr(std::make_shared<core::StringWriter>());
  root->SetOut(std::make_shared<core::StringWriter>());
  // ExecuteC returns the command that ran along with the error, so the session can be built from
  // the leaf command rather than the root.
  auto [ran, err] = root->ExecuteC();
  ASSERT_FALSE(err);
  ASSERT_TRUE(ran);
  // The session is built from the command that ran, and reads the root's persistent flags as
  // parsed for that run.
  auto given = newCommandSession(ran);
  EXPECT_EQ(given->Output, "json");
  EXPECT_EQ(given->Repo, "a/b");
  EXPECT_TRUE(given->Verbose);
  // --quiet is accepted and read by nothing.
  EXPECT_EQ(ran->Flags().GetBool("quiet").value_or(false), true);
  EXPECT_TRUE(given->NoColor);
  // Another tree starts from the defaults.
  root = NewRootCommand(f);
  EXPECT_EQ(globalFlagValues(*root).Output, "table");
  EXPECT_FALSE(globalFlagValues(*root).Verbose);
  // A session from a root that never ran has an empty Output, even though globalFlagValues on the
  // same root gives the "table" default.
  EXPECT_EQ(newCommandSession(root.get())->Output, "");
}

// The auth group declares its own host, platform and user flags; this checks that values given on
// an auth subcommand still come back through globalFlagValues as the global values.
TEST(CommandTree, AuthFlagsStandForTheGlobalValues) {
  const Factory f;
  testing::TempEnv env;
  auto root = NewRootCommand(f);
  root->SetOut(std::make_shared<core::StringWriter>());
  root->SetErr(std::make_shared<core::StringWriter>());
  root->SetArgs({"auth", "status", "--host", "gitlab.example", "--platform", "gitlab", "-v"});
  // Only the command that ran is used; its error is not checked, since the values come from the
  // parsed flags.
  auto ran = root->ExecuteC().first;
  ASSERT_TRUE(ran);
  // Read from the leaf command, not the root.
  auto given = globalFlagValues(*ran);
  EXPECT_EQ(given.Host, "gitlab.example");
  EXPECT_EQ(given.Platform, "gitlab");
  EXPECT_TRUE(given.Verbose);
  root = NewRootCommand(f);
  root->SetOut(std::make_shared<core::StringWriter>());
  root->SetErr(std::make_shared<core::StringWriter>());
  // Account is a local flag of auth switch, and it is still read as the global account.
  root->SetArgs({"auth", "switch", "--account", "ann"});
  ran = root->ExecuteC().first;
  ASSERT_TRUE(ran);
  EXPECT_EQ(globalFlagValues(*ran).Account, "ann");
  root = NewRootCommand(f);
}

// Checks the order in which the root holds its subcommands.
TEST(CommandTree, StartUpSortsTheHookedCommandsAndAppendsTheRest) {
  const Factory f;
  auto root = NewRootCommand(f);
  std::string order;
  // RawCommands gives the stored order, not a sorted listing.
  for (auto* c : root->RawCommands()) order += (order.empty() ? "" : " ") + c->Name();
  // The first sixteen names, ending with worker, are in alphabetical order; ssh-key, status, tui
  // and version follow although they sort before worker, which marks them as the appended rest.
  EXPECT_EQ(order,
            "auth board browse ci completion config gist issue label login org pr project release repo worker "
            "ssh-key status tui version");
}

}  // namespace
}  // namespace kov::cli
