// The authentication commands: `auth` with its subcommands (storage and
// the git credential helper included) and the top-level `login`.
#include "cli/auth.hpp"

#include "authstore/auth_store.hpp"
#include "cli/auth_git.hpp"
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "config/config.hpp"
#include "config/host.hpp"
#include "core/gofmt.hpp"
#include "errors/kov_error.hpp"
#include "cli/runner.hpp"
#include "hostname/hostname.hpp"
#include "interactive/interactive.hpp"
#include "models/types.hpp"

namespace kov::cli {

namespace {

// An empty error passes through as success, so a command that succeeded is never reported as
// failed. Only a real error gets the command name added through errors::WrapError.
core::Error wrap(const core::Error& err, std::string_view command) {
  if (!err) return {};
  return core::Error(errors::WrapError(err, command));
}

}  // namespace

// The session's Host filters the listing. The table is built from the store's rows plus the
// platform tools' accounts, then the token variables and git's credential helper are added, and
// every row is probed. It is then printed host by host.
core::Error RunAccounts(const Factory& f, commands::Local& r, const commands::AuthAccountsOptions&) {
  const app::Session& given = r.session;
  auto store = authstore::LoadAuth();
  // If the store cannot be loaded, the command fails, wrapped as "accounts", and nothing is
  // listed.
  if (!store) return wrap(store.err(), "accounts");
  const std::string filter = given.Host;
  AccountTable table = buildDetectedHostAccounts(f, store->get(), filter);
  detectEnvAccounts(table, filter);
  detectGitCredentialAccounts(table, filter);
  // This probe runs after every detector. A row added later would keep the default authorized =
  // false and be shown as unauthorized.
  validateDetectedAccounts(store->get(), table);
  // A host whose list is empty is dropped. It would otherwise print a bare heading and stop the
  // "No accounts configured" branch from being taken.
  std::erase_if(table, [](const auto& kv) { return kv.second.empty(); });
  if (table.empty()) {
    r.out("No accounts configured.\n\nTo add an account, run: kov auth login\n");
    return {};
  }
  std::string out = "Configured Accounts:\n\n";
  for (const auto& [host, list] : table) {  // the map keeps the hosts in byte order
    out += core::Sprintf("  %s\n", host);
    for (const auto& a : list) {
      // Inactive rows get a space in place of the star so the user names stay in one column.
      out += core::Sprintf("    %s %s", a.active ? "★" : " ", a.user);
      if (a.active) out += " (active)";
      // The source and the probe's error text are shown only with --verbose. Without it, a failed
      // probe shows just the [unauthorized] tag.
      if (given.Verbose && !a.source.empty()) out += core::Sprintf(" [%s]", a.source);
      if (!a.authorized) {
        out += " [unauthorized]";
        if (given.Verbose && !a.authError.empty()) out += core::Sprintf(" (%s)", a.authError);
      }
      out += "\n";
    }
    out += "\n";
  }
  out += "To switch accounts: kov auth switch --host <host> --account <user>\nTo add an account: kov auth login\n";
  r.out(out);
  return {};
}

namespace {

// The persistent flags of `auth` and `login`: --host and --platform stand
// for the global ones below them (the session reads them); --user goes to
// user, which the commands that log in copy into their options.
void addAuthPersistentFlags(Command& cmd, const std::shared_ptr<std::string>& user) {
  auto& pf = cmd.PersistentFlags();
  pf.StringP("host", "", "", core::Sprintf("platform host (e.g., %s)", models::PublicGitHubHost));
  pf.StringP("platform", "", "", "platform type (github|gitlab|gitea|forgejo|bitbucket)");
  // --user writes into the string the shared pointer owns. Every subcommand's prepare lambda holds
  // a copy of that pointer, so each reads the parsed value when it runs, not the empty value
  // present at declaration.
  pf.StringVarP(user.get(), "user", "", "", "username (optional)");
}

using commands::AuthLoginOptions;
using commands::AuthLogoutOptions;

// `auth login` and `login`; the top-level `login` takes no words of its
// own: a stray word is an unknown command.
std::unique_ptr<Command> declareLogin(const Factory& f, std::string shortText, std::vector<std::string> aliases,
                                      std::shared_ptr<std::string> user, bool wordsAreCommands) {
  return Declare<AuthLoginOptions>(f,
      {.use = "login",
       .shortText = std::move(shortText),
       .aliases = std::move(aliases),
       .flags = [](cmdtree::FlagSet& f, AuthLoginOptions& o) {
         f.StringVarP(&o.Token, "token", "", "", "Personal access token");
         f.BoolVarP(&o.WithToken, "with-token", "", false, "Read the token from standard input (one line)");
         f.BoolVarP(&o.OAuth, "oauth", "", false, "Authenticate with provider OAuth via native CLI");
         // --verbose is bound to no option field; the run reads it from the session.
         f.BoolP("verbose", "", false, "verbose output");
       },
       .prepare = [user, wordsAreCommands](const Asker&, const Args& args, AuthLoginOptions& o) -> core::Error {
         // Only the top-level `login` rejects positional words, e.g. `kov login foo` fails with
         // "unknown command: foo". Under `auth`, extra words are ignored.
         if (wordsAreCommands && !args.empty()) return core::Errorf("unknown command: %s", args[0]);
         // The user is copied here, at prepare time, because only then has --user been parsed.
         o.User = *user;
         return {};
       },
       .local = WithFactory(f, RunLogin)});
}

// `auth logout` (with --yes) and `login logout` (whose questions name the
// command that has it); --user (of `auth` and `login`) names the one account
// to remove, as --account does.
std::unique_ptr<Command> declareLogout(const Factory& f, bool withYes, std::shared_ptr<std::string> user) {
  std::vector<std::string> aliases;
  // Only `auth logout` gets the rm and delete aliases; `login logout` has none.
  if (withYes) aliases = {"rm", "delete"};
  auto logout = Declare<AuthLogoutOptions>(f, {.use = "logout",
                                            .shortText = "Logout from a Git platform",
                                            .aliases = std::move(aliases),
                                            .flags = [withYes](cmdtree::FlagSet& f, AuthLogoutOptions& o) {
                                              f.StringP("platform", "", "", "platform to logout from");
                                              f.BoolP("verbose", "v", false, "verbose output");
                                              f.BoolVarP(&o.All, "all", "", false, "logout from all platforms");
                                              if (withYes) {
                                                f.BoolVarP(&o.Yes, "yes", "y", false, "skip confirmation");
                                              } else {
                                                // No --yes here: the questions name the command that has it.
                                                o.SkipWith = "'kov auth logout --yes'";
                                              }
                                            },
                                            .prepare = [user](const Asker&, const Args&, AuthLogoutOptions& o) {
                                              o.User = *user;
                                              return core::Error();
                                            },
                                            .local = [](commands::Local& r, const AuthLogoutOptions& o) {
                                              // Given, even empty, as the command line holds it.
                                              AuthLogoutOptions given = o;
                                              // UserGiven tells an explicit `--user ""` apart from
                                              // no --user at all. Without a running command it is
                                              // false, so the run treats the user as not given.
                                              given.UserGiven = r.command && r.command->Flags().Changed("user");
                                              return commands::RunLogout(r, given);
                                            }});
  logout->Annotations[std::string(kAccountUseAnnotation)] = "log out";
  return logout;
}

std::unique_ptr<Command> declareAuthStatus(const Factory& f) {
  return Declare<commands::AuthStatusOptions>(f,
      {.use = "status",
       .shortText = "Show authentication status",
       .flags = [](cmdtree::FlagSet& f, commands::AuthStatusOptions&) { f.BoolP("verbose", "v", false, "verbose output"); },
       .local = commands::RunAuthStatus});
}

// --credential-provider and --credential-store, of `auth setup` and
// `auth setup-git`.
void bindGitSetupFlags(cmdtree::FlagSet& f, commands::AuthSetupGitOptions& o, const std::string& providerHelp) {
  // The provider defaults to "kov". The store defaults to empty, which leaves the choice to the
  // run.
  f.StringVarP(&o.CredentialProvider, "credential-provider", "", "kov", providerHelp);
  f.StringVarP(&o.CredentialStore, "credential-store", "", "",
               "credential store to configure for Git Credential Manager (e.g. cache or gpg)");
}

}  // namespace

// Builds a session from cmd and runs the guided set-up with default options. No --user is applied
// here, so the set-up's login gets an empty user. The session outlives r for the whole call.
core::Error performAuthSetup(const Factory& f, Command& cmd) {
  auto session = newCommandSession(&cmd);
  commands::Local r(*session, &cmd);
  return RunAuthSetup(f, r, {});
}

std::unique_ptr<Command> newAuthCommand(const Factory& f) {
  using namespace commands;
  auto auth = newCommand("auth", "Manage authentication");
  auth->Long =
      "Manage the accounts kov uses for each Git platform: log in and out, switch the\n"
      "active account, share credentials with git, and choose where they are stored.";
  // One user string serves every subcommand of `auth`. `login` makes its own in newLoginCommand,
  // so the two trees never share a value.
  auto user = std::make_shared<std::string>();
  addAuthPersistentFlags(*auth, user);

  auth->AddCommand(Declare<AuthSetupOptions>(f,
      {.use = "setup",
       .shortText = "Run guided first-time authentication setup",
       .flags = [](cmdtree::FlagSet& f, AuthSetupOptions& o) {
         bindGitSetupFlags(f, o, "credential provider to configure for Git HTTPS auth (kov or gcm)");
       },
       .prepare = [user](const Asker&, const Args&, AuthSetupOptions& o) {
         o.User = *user;
         return core::Error();
       },
       .local = WithFactory(f, RunAuthSetup)}));

  // Here wordsAreCommands is false, so `auth login` tolerates stray words, unlike the top-level
  // `login`.
  auth->AddCommand(declareLogin(f, "Authenticate with a Git forge platform", {"add"}, user, false));
  auth->AddCommand(declareLogout(f, true, user));
  auth->AddCommand(declareAuthStatus(f));

  auth->AddCommand(Declare<AuthSwitchOptions>(f,
      {.use = "switch",
       .shortText = "Switch the active account for a host or pin an account to a repository",
       .flags = [](cmdtree::FlagSet& f, AuthSwitchOptions& o) {
         f.BoolP("verbose", "v", false, "verbose output");
         f.StringP("account", "", "", "account/user to use");
         f.BoolVarP(&o.Yes, "yes", "y", false, "skip confirmation");
       },
       .local = commands::RunSwitch}));

  auth->AddCommand(Declare<AuthSetupGitOptions>(f,
      {.use = "setup-git",
       .shortText = "Configure Git authentication so git and kov use the same credentials",
       .flags = [](cmdtree::FlagSet& f, AuthSetupGitOptions& o) {
         bindGitSetupFlags(f, o, "credential provider to configure (kov or gcm)");
       },
       .local = WithFactory(f, RunSetupGit)}));

  auth->AddCommand(Declare<AuthSyncGitOptions>(f,
      {.use = "sync-git",
       .shortText = "Sync the selected kov account into Git credentials",
       .flags = [](cmdtree::FlagSet& f, AuthSyncGitOptions&) { f.StringP("account", "", "", "account/user to sync to Git"); },
       .local = WithFactory(f, RunSyncGit)}));

  auth->AddCommand(Declare<AuthDoctorOptions>(f,
      {.use = "doctor",
       .shortText = "Inspect Git and kov authentication state",
       .flags = [](cmdtree::FlagSet& f, AuthDoctorOptions&) { f.StringP("account", "", "", "account/user to inspect"); },
       .local = WithFactory(f, RunDoctor)}));

  auto storage = newCommand("storage", "Manage kov's encrypted auth storage");
  storage->AddCommand(Declare<AuthStorageSetupOptions>(f,
      {.use = "setup",
       .shortText = "Set up or change auth storage and carry credentials forward",
       .local = WithFactory(f, RunStorageSetup)}));
  // migrate is hidden from help but can still be run by name.
  auto migrate = Declare<AuthStorageMigrateOptions>(f,
      {.use = "migrate",
       .shortText = "Advanced: move existing credentials to the system keychain",
       .local = WithFactory(f, RunStorageMigrate)});
  migrate->Hidden = true;
  storage->AddCommand(std::move(migrate));
  storage->AddCommand(Declare<AuthStorageStatusOptions>(f,
      {.use = "status", .shortText = "Show current storage type and location", .local = commands::RunStorageStatus}));
  auth->AddCommand(std::move(storage));

  auto gitCredential = Declare<GitCredentialOptions>(f,
      {.use = "git-credential [get|store|erase]",
       .shortText = "Internal Git credential helper entrypoint",
       .prepare = [](const Asker&, const Args& args, GitCredentialOptions& o) {
         // Only the first word is the operation (get, store or erase). Later words are ignored,
         // and with none the option keeps its default.
         if (!args.empty()) o.Operation = args[0];
         return core::Error();
       },
       .local = WithFactory(f, RunGitCredential)});
  // git runs this as its credential helper. Hiding it and silencing errors and usage keeps help
  // and failure text from being printed around the helper's exchange with git.
  gitCredential->Hidden = true;
  gitCredential->SilenceErrors = true;
  gitCredential->SilenceUsage = true;
  auth->AddCommand(std::move(gitCredential));

  auth->AddCommand(Declare<AuthAccountsOptions>(f,
      {.use = "accounts",
       .shortText = "List all configured accounts",
       .aliases = {"users"},
       .flags = [](cmdtree::FlagSet& f, AuthAccountsOptions&) {
         // This --host shares its name with the persistent one of `auth`; RunAccounts reads the
         // filter from the session's Host.
         f.StringP("host", "", "", "filter by host");
         f.BoolP("verbose", "v", false, "verbose output");
       },
       .local = WithFactory(f, RunAccounts)}));
  return auth;
}

// The top-level `login` carries only logout and status. Its persistent flags are added after
// declareLogin, so --user feeds the same string the login's prepare reads.
std::unique_ptr<Command> newLoginCommand(const Factory& f) {
  auto user = std::make_shared<std::string>();
  auto login = declareLogin(f, "Authenticate with GitHub, GitLab, Gitea, Forgejo, or Bitbucket", {}, user, true);
  addAuthPersistentFlags(*login, user);
  // This logout has no --yes; its questions point to `kov auth logout --yes`.
  login->AddCommand(declareLogout(f, false, user));
  login->AddCommand(declareAuthStatus(f));
  return login;
}

}  // namespace kov::cli
