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
#include "flags/flags.hpp"
#include "hostname/hostname.hpp"
#include "interactive/interactive.hpp"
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
  f.BoolP("with-token", "", false, "Read the token from standard input (one line)");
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

namespace {

core::Error wrap(const core::Error& err, std::string_view command) {
  if (!err) return {};
  return core::Error(errors::WrapError(err, command));
}

bool flagBool(Command& cmd, std::string_view name) { return cmd.Flags().GetBool(name).value_or(false); }

core::Error hostRequired() {
  return core::Error(
      errors::New(errors::ErrorTypeInvalidInput,
                  "host is required. Use --host <host> or run from a repository with a detectable remote")
          ->WithSuggestion("Check the value of 'host'")
          ->WithContext("field", "host"));
}

// The yes/no questions before logging out or switching, on the command's
// streams. `login logout` has no --yes: its questions name the command
// that has.
interactive::Interactive confirmations(Command& cmd) {
  auto confirm = Asker(newCommandSession(&cmd)).confirmations();
  if (!cmd.Flags().Lookup("yes")) confirm.SkipWith = "'kov auth logout --yes'";
  return confirm;
}

// The confirmation's answer: "no" prints "Cancelled.".
core::Result<bool> confirmed(Command& cmd, core::Result<bool> answer) { return proceedAfter(cmd, std::move(answer)); }

}  // namespace

core::Error performLogout(Command& cmd, const Args&) {
  const std::string platform = flags::Platform;
  const bool all = flagBool(cmd, "all");
  const bool yes = flagBool(cmd, "yes");
  std::string host = hostname::NormalizeHost(flags::Host);
  if (all) {
    if (!yes) {
      auto ok = confirmed(cmd, confirmations(cmd).ConfirmLogout("", true));
      if (!ok) return ok.err();
      if (!*ok) return {};
    }
    if (flags::Verbose) printOut(cmd, "Logging out from all platforms...\n");
  } else {
    if (platform.empty() && host.empty()) return core::Error(errors::ErrRequired("--platform flag"));
    if (!yes) {
      // The question names the host that goes: with only a platform, the
      // host it resolves to when there is exactly one.
      std::string named = host;
      if (named.empty()) {
        auto store = authstore::LoadAuth();
        config::Config cfg = config::LoadSafe();
        auto hosts = executor::resolveHostsForPlatform(store ? store->get() : nullptr, &cfg, platform);
        named = hosts.size() == 1   ? hosts.front()
                : hosts.empty()     ? executor::defaultHostForPlatform(platform)
                                    : platformDisplayName(platform);
      }
      auto ok = confirmed(cmd, confirmations(cmd).ConfirmLogout(named, false));
      if (!ok) return ok.err();
      if (!*ok) return {};
    }
    if (flags::Verbose) {
      printOut(cmd, core::Sprintf("Logging out from %s...\n", host.empty() ? platformDisplayName(platform) : host));
    }
  }
  if (auto err = logoutExecutor(host, platform, all)) return wrap(err, "logout");
  if (all) {
    printOut(cmd, "✓ Logged out from all platforms\n");
  } else {
    printOut(cmd, core::Sprintf("✓ Logged out from %s\n", host.empty() ? platformDisplayName(platform) : host));
  }
  return {};
}

core::Error performStatus(Command& cmd, const Args&) {
  auto result = statusExecutor();
  if (!result) return wrap(result.err(), "status");
  std::string out;
  if (result->DetectedRepo) {
    out += core::Sprintf("Using repository: %s/%s (detected from working directory)\n\n", result->DetectedRepo->Owner,
                         result->DetectedRepo->Repo);
  }
  if (result->Entries.empty()) {
    out +=
        "No authentication configured.\n\nTo authenticate, run:\n  kov auth login --token <your-token>\n"
        "  kov login --token <your-token>\n";
    printOut(cmd, out);
    return {};
  }
  out += "Authentication Status:\n\n";
  for (const auto& e : result->Entries) {
    if (e.Host == "credential-helper") {
      out += core::Sprintf("  Credential Helper Available (%s)\n", sourceLabel(e.Source));
      out += "  Status: ✓ Configured\n";
      out += core::Sprintf("  Note: Credentials will be retrieved from %s\n", sourceLabel(e.Source));
      if (flags::Verbose) out += core::Sprintf("  Protocol: %s\n", e.Auth.Protocol);
      continue;
    }
    std::string platform = e.Auth.Platform.empty() ? getPlatformTypeFromHost(e.Host) : e.Auth.Platform;
    out += e.Auth.User.empty()
               ? core::Sprintf("  %s (%s)\n", platformDisplayName(platform), e.Host)
               : core::Sprintf("  %s (%s as %s)\n", platformDisplayName(platform), e.Host, e.Auth.User);
    if (e.Authorized) {
      out += "  Status: ✓ Authenticated\n";
    } else {
      out += e.AuthProbeUnavailable ? "  Status: ! Unreachable\n" : "  Status: ✗ Unauthorized\n";
      if (!e.AuthError.empty()) out += core::Sprintf("  Error: %s\n", e.AuthError);
    }
    if (e.IsActive) out += "  Active Account: yes\n";
    out += core::Sprintf("  Credential Source: %s\n", sourceLabel(e.Source));
    if (!e.Repo.empty()) out += core::Sprintf("  Repository Pin: %s\n", e.Repo);
    if (flags::Verbose) out += core::Sprintf("  Protocol: %s\n", e.Auth.Protocol);
  }
  out += core::Sprintf("\nTotal: %d account(s) configured\n", result->Entries.size());
  printOut(cmd, out);
  return {};
}

core::Error performSwitch(Command& cmd, const Args&) {
  const std::string account = flags::Account;
  std::string host = hostname::NormalizeHost(flags::Host);
  const std::string platform = flags::Platform;
  std::string repoKey = flags::Repo;
  if (account.empty()) return core::Error(errors::ErrRequired("--account flag"));
  if (host.empty()) {
    if (!platform.empty()) {
      host = executor::defaultHostForPlatform(platform);
    } else if (auto cur = detectCurrentRepository(); cur) {
      // The repository and its host come from the same remote.
      if (!cur->Owner.empty() && !cur->Repo.empty()) repoKey = cur->Owner + "/" + cur->Repo;
      host = hostname::NormalizeHost(cur->Host);
    }
  }
  if (host.empty()) return hostRequired();
  if (auto store = authstore::LoadAuth(); store && !flagBool(cmd, "yes")) {
    auto active = (*store)->GetActiveAccount(host);
    if (active.found && !active.value.empty() && active.value != account) {
      auto ok = confirmed(cmd, confirmations(cmd).ConfirmAuthSwitch(host, account, active.value));
      if (!ok) return ok.err();
      if (!*ok) return {};
    }
  }
  if (auto err = switchExecutor(host, account, repoKey)) return wrap(err, "switch");
  if (!repoKey.empty()) {
    printOut(cmd, core::Sprintf("✓ Repository %s is now pinned to %s on %s\n", repoKey, account, host));
  } else {
    printOut(cmd, core::Sprintf("✓ Active account for %s is now %s\n", host, account));
  }
  return {};
}

core::Error performAccounts(Command& cmd, const Args&) {
  auto store = authstore::LoadAuth();
  if (!store) return wrap(store.err(), "accounts");
  const std::string filter = flags::Host;
  AccountTable table = buildDetectedHostAccounts(store->get(), filter);
  detectEnvAccounts(table, filter);
  detectGitCredentialAccounts(table, filter);
  validateDetectedAccounts(store->get(), table);
  std::erase_if(table, [](const auto& kv) { return kv.second.empty(); });
  if (table.empty()) {
    printOut(cmd, "No accounts configured.\n\nTo add an account, run: kov auth login\n");
    return {};
  }
  std::string out = "Configured Accounts:\n\n";
  for (const auto& [host, list] : table) {  // the map keeps the hosts in byte order
    out += core::Sprintf("  %s\n", host);
    for (const auto& a : list) {
      out += core::Sprintf("    %s %s", a.active ? "★" : " ", a.user);
      if (a.active) out += " (active)";
      if (flags::Verbose && !a.source.empty()) out += core::Sprintf(" [%s]", a.source);
      if (!a.authorized) {
        out += " [unauthorized]";
        if (flags::Verbose && !a.authError.empty()) out += core::Sprintf(" (%s)", a.authError);
      }
      out += "\n";
    }
    out += "\n";
  }
  out += "To switch accounts: kov auth switch --host <host> --account <user>\nTo add an account: kov auth login\n";
  printOut(cmd, out);
  return {};
}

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
  installExternalSyncAccounts();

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
