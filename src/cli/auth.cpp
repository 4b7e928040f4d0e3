// The authentication commands: `auth` with its subcommands (storage and
// the git credential helper included) and the top-level `login`.
#include "cli/auth_git.hpp"
#include "cli/commands.hpp"
#include "core/gofmt.hpp"
#include "flags/flags.hpp"
#include "models/types.hpp"

namespace kov::cli {

namespace {

// Flag values that are not global values.
bool oauthFlag = false;  // --oauth of `auth login` and `login`
bool yesFlag = false;    // --yes of `auth logout` and `auth switch`

// The persistent flags of `auth` and `login`: --host and --platform hold
// the global values, --user is read by name.
void addAuthPersistentFlags(Command& cmd) {
  auto& pf = cmd.PersistentFlags();
  pf.StringVarP(&flags::Host, "host", "", "", core::Sprintf("platform host (e.g., %s)", models::PublicGitHubHost));
  pf.StringVarP(&flags::Platform, "platform", "", "", "platform type (github|gitlab|gitea|forgejo|bitbucket)");
  pf.StringP("user", "", "", "username (optional)");
}

// The local flags of `auth login` and `login`.
void addLoginFlags(Command& cmd) {
  auto& f = cmd.Flags();
  f.StringP("token", "", "", "Personal access token");
  f.BoolVarP(&oauthFlag, "oauth", "", false, "Authenticate with provider OAuth via native CLI");
  f.BoolVarP(&flags::Verbose, "verbose", "", false, "verbose output");
}

void addLogoutFlags(Command& cmd, bool withYes) {
  auto& f = cmd.Flags();
  f.StringVarP(&flags::Platform, "platform", "", "", "platform to logout from");
  f.BoolVarP(&flags::Verbose, "verbose", "v", false, "verbose output");
  f.BoolP("all", "", false, "logout from all platforms");
  if (withYes) f.BoolVarP(&yesFlag, "yes", "y", false, "skip confirmation");
}

void addVerboseFlag(Command& cmd) { cmd.Flags().BoolVarP(&flags::Verbose, "verbose", "v", false, "verbose output"); }

}  // namespace

core::Error performAuthSetup(Command& cmd, const Args& args) { return notAvailable("auth setup"); }

core::Error performLogin(Command& cmd, const Args& args) { return notAvailable("login"); }

core::Error performLogout(Command& cmd, const Args& args) { return notAvailable("logout"); }

core::Error performStatus(Command& cmd, const Args& args) { return notAvailable("auth status"); }

core::Error performSwitch(Command& cmd, const Args& args) { return notAvailable("auth switch"); }

core::Error performStorageSetup(Command& cmd, const Args& args) { return notAvailable("auth storage setup"); }

core::Error performStorageMigrate(Command& cmd, const Args& args) { return notAvailable("auth storage migrate"); }

core::Error performStorageStatus(Command& cmd, const Args& args) { return notAvailable("auth storage status"); }

core::Error performAccounts(Command& cmd, const Args& args) { return notAvailable("auth accounts"); }

// `login` takes no words of its own: a stray word is an unknown command.
core::Error runLogin(Command& cmd, const Args& args) {
  if (!args.empty()) return core::Errorf("unknown command: %s", args[0]);
  return performLogin(cmd, args);
}

std::unique_ptr<Command> newAuthCommand() {
  auto auth = newCommand("auth", "Manage authentication");
  auth->Long =
      "Manage the accounts kov uses for each Git platform: log in and out, switch the\n"
      "active account, share credentials with git, and choose where they are stored.";
  addAuthPersistentFlags(*auth);

  auto setup = newCommand("setup", "Run guided first-time authentication setup", performAuthSetup);
  setup->Flags().StringP("credential-provider", "", "kov",
                         "credential provider to configure for Git HTTPS auth (kov or gcm)");
  setup->Flags().StringP("credential-store", "", "",
                         "credential store to configure for Git Credential Manager (e.g. cache or gpg)");
  auth->AddCommand(std::move(setup));

  auto login = newCommand("login", "Authenticate with a Git forge platform", performLogin, {}, {"add"});
  addLoginFlags(*login);
  auth->AddCommand(std::move(login));

  auto logout = newCommand("logout", "Logout from a Git platform", performLogout, {}, {"rm", "delete"});
  addLogoutFlags(*logout, true);
  auth->AddCommand(std::move(logout));

  auto status = newCommand("status", "Show authentication status", performStatus);
  addVerboseFlag(*status);
  auth->AddCommand(std::move(status));

  auto sw = newCommand("switch", "Switch the active account for a host or pin an account to a repository",
                       performSwitch);
  addVerboseFlag(*sw);
  sw->Flags().StringVarP(&flags::Account, "account", "", "", "account/user to use");
  sw->Flags().BoolVarP(&yesFlag, "yes", "y", false, "skip confirmation");
  auth->AddCommand(std::move(sw));

  auto setupGit =
      newCommand("setup-git", "Configure Git authentication so git and kov use the same credentials", performSetupGit);
  setupGit->Flags().StringP("credential-provider", "", "kov", "credential provider to configure (kov or gcm)");
  setupGit->Flags().StringP("credential-store", "", "",
                            "credential store to configure for Git Credential Manager (e.g. cache or gpg)");
  auth->AddCommand(std::move(setupGit));

  auto syncGit = newCommand("sync-git", "Sync the selected kov account into Git credentials", performSyncGit);
  syncGit->Flags().StringVarP(&flags::Account, "account", "", "", "account/user to sync to Git");
  auth->AddCommand(std::move(syncGit));

  auto doctor = newCommand("doctor", "Inspect Git and kov authentication state", performDoctor);
  doctor->Flags().StringVarP(&flags::Account, "account", "", "", "account/user to inspect");
  auth->AddCommand(std::move(doctor));

  auto storage = newCommand("storage", "Manage kov's encrypted auth storage");
  storage->AddCommand(
      newCommand("setup", "Set up or change auth storage and carry credentials forward", performStorageSetup));
  auto migrate = newCommand("migrate", "Advanced: move existing credentials to the system keychain", performStorageMigrate);
  migrate->Hidden = true;
  storage->AddCommand(std::move(migrate));
  storage->AddCommand(newCommand("status", "Show current storage type and location", performStorageStatus));
  auth->AddCommand(std::move(storage));

  auto gitCredential = newCommand("git-credential [get|store|erase]", "Internal Git credential helper entrypoint",
                                  runGitCredential);
  gitCredential->Hidden = true;
  gitCredential->SilenceErrors = true;
  gitCredential->SilenceUsage = true;
  auth->AddCommand(std::move(gitCredential));

  auto accounts = newCommand("accounts", "List all configured accounts", performAccounts, {}, {"users"});
  accounts->Flags().StringVarP(&flags::Host, "host", "", "", "filter by host");
  addVerboseFlag(*accounts);
  auth->AddCommand(std::move(accounts));
  return auth;
}

std::unique_ptr<Command> newLoginCommand() {
  auto login = newCommand("login", "Authenticate with GitHub, GitLab, Gitea, Forgejo, or Bitbucket", runLogin);
  addAuthPersistentFlags(*login);
  addLoginFlags(*login);

  auto logout = newCommand("logout", "Logout from a Git platform", performLogout);
  addLogoutFlags(*logout, false);
  login->AddCommand(std::move(logout));

  auto status = newCommand("status", "Show authentication status", performStatus);
  addVerboseFlag(*status);
  login->AddCommand(std::move(status));
  return login;
}

}  // namespace kov::cli
