/*
 * Connects kov's accounts to git's credential handling. setup-git configures a credential helper
 * through credhelper and, for kov's own helper, then syncs one account. sync-git and doctor pick a
 * host and account and pass them to credhelper, and git-credential is the entry that git itself
 * runs. askForGitSyncTarget is the shared selection path: it builds a host-to-users table from the
 * account store and from external sources, lets a repository pin fill in gaps, and asks only when
 * more than one choice is left. The helper entry sets logging and a passphrase provider before it
 * executes the requested operation.
 */
#include "cli/auth_git.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "cli/cli.hpp"
#include "authstore/auth_file.hpp"
#include "authstore/auth_store.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "errors/kov_error.hpp"
#include "credhelper/git_credential_helper.hpp"
#include "cli/runner.hpp"
#include "hostname/hostname.hpp"
#include "logger/logger.hpp"

namespace kov::cli {

namespace {

core::Error wrap(const core::Error& err, std::string_view command) {
  // An empty error passes through as empty, so callers can wrap a result without checking it
  // first, as RunSetupGit does with the sync result.
  if (!err) return {};
  return core::Error(errors::WrapError(err, command));
}

// The helper logs nothing unless asked (--log-level, --log-file): git
// shows its helpers' standard error to the user on every fetch.
void setupHelperLogging(const app::Session& given) {
  auto level = logger::ParseLevel(given.LogLevel);
  // When LogLevel does not parse, the level is set one step above LevelFatal, so no message passes
  // by default.
  logger::SetLevel(level ? *level : logger::LevelFatal + 1);
  if (!given.LogFile.empty()) {
    // The log file is opened for appending with mode 0600. If it cannot be opened, the output
    // stays where it was and no error is raised.
    if (auto w = core::OpenAppend(given.LogFile, 0600)) logger::SetOutput(*w);
  }
  if (!given.LogFormat.empty()) logger::SetFormat(given.LogFormat);
}

// Checks the command's input descriptor, or descriptor 0 when there is no command. isatty returns
// 1 only for a terminal.
bool stdinIsTerminal(const commands::Local& r) { return ::isatty(r.command ? r.command->InOrStdin() : 0) == 1; }

core::Result<std::string> choose(const Factory& f, const std::string& message,
                                 const std::vector<std::string>& options) {
  prompt::Answer answer;
  if (auto err = f.askOne(prompt::Select{.Message = message, .Options = options}, answer, {})) {
    // Any prompt failure is reported as a cancellation, with the cause kept through %w.
    return core::Errorf("prompt cancelled: %w", err);
  }
  return answer.Text;
}

}  // namespace

core::Result<std::string> helperPassphrase(const Factory& f, const std::string& keyPath) {
  // Standard input belongs to git's protocol, so the terminal is opened directly. O_NOCTTY keeps
  // the open from making it the controlling terminal, and O_CLOEXEC keeps the descriptor out of
  // child processes.
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return core::Errorf("private key %s requires a passphrase and there is no terminal to ask for it", keyPath);
  }
  prompt::Answer answer;
  prompt::AskOptions opts;
  // The same terminal descriptor serves as both the prompt's input and its output.
  opts.IO = prompt::Stdio{fd, fd};
  core::Error err = f.askOne(prompt::Password{core::Sprintf("Passphrase for %s:", keyPath)}, answer, opts);
  ::close(fd);
  // The descriptor is already closed by this point, so an error return does not leak it.
  if (err) return err;
  return answer.Text;
}

core::Error RunGitCredential(const Factory& f, commands::Local& r, const commands::GitCredentialOptions& o) {
  // Logging is set before anything else runs, so that messages from the rest of the helper follow
  // the chosen level and file.
  setupHelperLogging(r.session);
  Command& cmd = *r.command;
  if (gitcred::StartedForKOV()) {
    // The program that started git has asked for the passphrase already
    // (or will): a second question on the same terminal is not asked.
    authstore::SetAuthPassphraseProvider([](const std::string& keyPath) -> core::Result<std::string> {
      return core::Errorf("private key %s requires a passphrase, which is not asked again here", keyPath);
    });
  } else {
    // The provider keeps a pointer to f, so the Factory must outlive every call to the provider
    // that is registered here.
    authstore::SetAuthPassphraseProvider(
        [fp = &f](const std::string& keyPath) { return helperPassphrase(*fp, keyPath); });
  }
  const std::string& op = o.Operation;
  // Reads git's request lines from the command's input and writes the answer to its output,
  // following git's credential helper protocol.
  auto err = credhelper::ExecuteGitCredentialHelper(op, credhelper::FdLineSource(cmd.InOrStdin()), *cmd.OutOrStdout());
  // The helper's errors stay off git's screen, except a credential that was
  // not kept: git takes it for stored.
  if (err && op == "store") (void)cmd.ErrOrStderr()->Write("Error: " + core::SafeLine(err.what()) + "\n");
  return err;
}

core::Result<std::string> askForCredentialStore(const Factory& f) {
  prompt::Answer answer;
  prompt::Select q{.Message = "Which Git Credential Manager store do you want to use?",
                   .Options = {"cache", "gpg"},
                   .Default = "cache",
                   .Descriptions = {"Recommended for quick CLI setup; not durable across all sessions",
                                    "Persistent and secure; requires gpg and pass"}};
  // "cache" is preselected. A prompt failure is reported as a cancellation.
  if (auto err = f.askOne(q, answer, {})) return core::Errorf("prompt cancelled: %w", err);
  return answer.Text;
}

core::Result<std::pair<std::string, std::string>> askForGitSyncTarget(const Factory& f, const std::string& givenHost,
                                                                      const std::string& givenAccount,
                                                                      const std::string& repoKey) {
  auto store = authstore::LoadAuth();
  // If the account store cannot be loaded, the selection stops here and no external source is
  // consulted.
  if (!store) return store.err();
  const authstore::AuthConfig& auth = **store;

  SyncAccountTable table;
  for (const auto& [key, entry] : auth.ListHosts()) {
    auto at = key.find('@');
    std::string host = at == std::string::npos ? key : key.substr(at + 1);
    std::string user = at == std::string::npos ? entry.User : key.substr(0, at);
    auto& users = table[host];
    if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
  }
  // External accounts are added after the stored ones, so stored users keep their place in each
  // host's list.
  addExternalSyncAccounts(f, table);

  std::string host = givenHost, account = givenAccount;
  if (!repoKey.empty()) {
    // The pin fills only the values that are still missing, so a given --host or --account always
    // wins over it.
    if (auto pin = auth.GetRepoAuth(repoKey)) {
      if (host.empty()) host = pin->Host;
      if (account.empty()) account = pin->User;
    }
  }
  // No host means an error, a single host is taken without asking, and several hosts are offered
  // in the map's sorted order.
  if (host.empty()) {
    std::vector<std::string> hosts;
    for (const auto& [h, users] : table) hosts.push_back(h);  // the map keeps them sorted
    if (hosts.empty()) return core::NewError("no accounts found from kov storage, native CLIs, or environment");
    if (hosts.size() == 1) {
      host = hosts.front();
    } else {
      auto h = choose(f, "Which host do you want to sync to Git?", hosts);
      if (!h) return h.err();
      host = *h;
    }
  }
  if (account.empty()) {
    // The store's users for the host come first, then any table users not yet listed. Empty names
    // are skipped, which removes the empty user a bare key with no User adds to the table.
    std::vector<std::string> users = auth.ListUsersForHost(host);
    if (auto it = table.find(host); it != table.end()) {
      for (const auto& u : it->second) {
        if (!u.empty() && std::find(users.begin(), users.end(), u) == users.end()) users.push_back(u);
      }
    }
    if (users.empty()) return core::Errorf("no accounts found for %s", host);
    if (users.size() == 1) {
      account = users.front();
    } else {
      auto a = choose(f, core::Sprintf("Which account do you want to sync for %s?", host), users);
      if (!a) return a.err();
      account = *a;
    }
  }
  return std::pair{host, account};
}

namespace {

// The sync that follows `auth setup-git`: quiet without a terminal unless
// a target was named.
core::Error syncSelectedGitAccount(const Factory& f, commands::Local& r) {
  const app::Session& given = r.session;
  std::string host = hostname::NormalizeHost(given.Host);
  std::string account = given.Account;
  // A --repo alone also counts as a named target, because its pin can supply both host and
  // account.
  bool explicitTarget = !host.empty() || !account.empty() || !given.Repo.empty();
  // With no terminal and nothing named, the sync is skipped silently rather than prompting or
  // failing.
  if (!stdinIsTerminal(r) && !explicitTarget) return {};
  if (host.empty() || account.empty()) {
    auto target = askForGitSyncTarget(f, host, account, given.Repo);
    if (!target) {
      // A failed selection is an error only when the user named a target. Otherwise it is reported
      // as a note and the setup still succeeds.
      if (explicitTarget) return target.err();
      r.out(core::Sprintf("  No Git account synced: %v\n", target.err()));
      return {};
    }
    if (host.empty()) host = target->first;
    if (account.empty()) account = target->second;
  }
  if (auto err = credhelper::executeSyncGit(host, account, given.Repo, false)) return err;
  r.out(core::Sprintf("✓ Synced %s on %s into Git credentials\n", account, host));
  return {};
}

}  // namespace

core::Error RunSetupGit(const Factory& f, commands::Local& r, const commands::AuthSetupGitOptions& o) {
  const app::Session& given = r.session;
  std::string provider = o.CredentialProvider;
  std::string store = o.CredentialStore;
  // The store is asked for only when gcm was chosen without one. The question comes before the
  // setup, so a cancelled prompt changes nothing.
  if (provider == "gcm" && store.empty()) {
    auto chosen = askForCredentialStore(f);
    if (!chosen) return chosen.err();
    store = *chosen;
  }
  // The default of "kov" is applied after the gcm check, so an empty provider never triggers the
  // store question.
  if (provider.empty()) provider = "kov";
  if (auto err = credhelper::ExecuteSetupGit(provider, store)) return wrap(err, "setup-git");
  r.out(core::Sprintf("✓ Git authentication configured to use %s\n", core::ToUpper(provider)));
  if (given.Verbose) r.out(core::Sprintf("  Credential provider: %s\n", provider));
  // Only kov's own helper gets an automatic sync. Every other provider ends with a hint to run
  // sync-git.
  if (provider != "kov") {
    if (provider == "gcm" && given.Verbose && !store.empty()) {
      r.out(core::Sprintf("  Credential store: %s\n", store));
    }
    r.out("  Run 'kov auth sync-git --host <host> --account <user>' to sync an account into Git credentials.\n");
    return {};
  }
  r.out("  Git will now ask kov directly for HTTPS credentials.\n");
  // A sync failure is labelled "sync-git" even though it happens during setup-git, which shows the
  // user which step failed.
  return wrap(syncSelectedGitAccount(f, r), "sync-git");
}

core::Error RunSyncGit(const Factory& f, commands::Local& r, const commands::AuthSyncGitOptions&) {
  const app::Session& given = r.session;
  std::string host = hostname::NormalizeHost(given.Host);
  std::string account = given.Account;
  // These flags are recorded before the selection fills in the values, so the verbose notes can
  // tell which values were chosen for the user.
  const bool hostGiven = !host.empty(), accountGiven = !account.empty();
  if (host.empty() || account.empty()) {
    auto target = askForGitSyncTarget(f, host, account, given.Repo);
    if (!target) return target.err();
    if (host.empty()) host = target->first;
    if (account.empty()) account = target->second;
  }
  if (auto err = credhelper::executeSyncGit(host, account, given.Repo, false)) return wrap(err, "sync-git");
  r.out(core::Sprintf("✓ Synced %s on %s into Git credentials\n", account, host));
  if (given.Verbose) {
    r.out(core::Sprintf("  Host: %s\n", host));
    r.out(core::Sprintf("  Account: %s\n", account));
    if (!given.Repo.empty()) r.out(core::Sprintf("  Repo: %s\n", given.Repo));
    if (!hostGiven) r.out("  Host was selected from your available authentication targets.\n");
    if (!accountGiven) r.out("  Account was selected from your available authentication targets.\n");
  }
  return {};
}

core::Error RunDoctor(const Factory& f, commands::Local& r, const commands::AuthDoctorOptions&) {
  const app::Session& given = r.session;
  // The plaintext auth file is repaired before the target is chosen, because target selection
  // loads that store. A repair error ends the command.
  auto repair = authstore::RepairPlaintextAuthFile();
  if (repair.err) return wrap(repair.err, "repair auth config");
  std::string host = hostname::NormalizeHost(given.Host);
  std::string account = given.Account;
  if (host.empty() || account.empty()) {
    auto target = askForGitSyncTarget(f, host, account, given.Repo);
    if (!target) return target.err();
    if (host.empty()) host = target->first;
    if (account.empty()) account = target->second;
  }
  auto result = credhelper::executeGitAuthDoctor(host, account, given.Repo, false);
  if (!result) return wrap(result.err(), "doctor");
  const auto& doctor = *result;
  // The report is built as one string and written once. The repaired path appears only when a
  // repair actually happened.
  std::string out = "Git Auth Doctor:\n";
  if (repair.repaired) out += core::Sprintf("  Repaired Auth Config: %s\n", repair.path);
  out += core::Sprintf("  Selected Host: %s\n", doctor.SelectedHost);
  out += core::Sprintf("  Selected User: %s\n", doctor.SelectedUser);
  out += core::Sprintf("  GCM Installed: %t\n", doctor.GCMInstalled);
  if (!doctor.Helper.empty()) out += core::Sprintf("  Git Helper: %s\n", doctor.Helper);
  for (const auto& issue : doctor.KOVHelperIssues) out += core::Sprintf("  Warning: %s\n", issue);
  // The fix hint is printed once, however many helper issues were found.
  if (!doctor.KOVHelperIssues.empty()) out += "  Fix: run `kov auth setup-git` to rewrite the kov credential helper path.\n";
  if (!doctor.CredentialStore.empty()) out += core::Sprintf("  Credential Store: %s\n", doctor.CredentialStore);
  out += core::Sprintf("  Git Credential Present: %t\n", doctor.GitCredentialPresent);
  r.out(out);
  return {};
}

}  // namespace kov::cli
