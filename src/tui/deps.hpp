#pragma once
// What the terminal UI reaches outside itself, as one value: the menu
// loop's question, the reconnection after a refused credential, and the
// operations of other parts that the account screens and the login use.
// Every member defaults to the real thing, so a default-built Deps is the
// production set; whoever starts the UI (the command line) builds one and
// hands it to tui::Run, which hands it down to the actions. A test builds
// its own, replaces the members it fakes and passes it in.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "authflow/authflow.hpp"
#include "authstore/auth_config.hpp"
#include "authstore/auth_file.hpp"
#include "authstore/auth_store.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "credhelper/git_doctor.hpp"
#include "credhelper/git_setup.hpp"
#include "detect/detect.hpp"
#include "executor/auth.hpp"
#include "gitcred/gitcred.hpp"
#include "nativeauth/nativeauth.hpp"
#include "prompt/prompt.hpp"

namespace kov::tui {

// The host and account git should use.
struct GitAuthTarget {
  std::string Host;
  std::string User;
};

// --- the production operations the defaults name ---

// Chooses among every account the program can find (git_target.hpp): asks
// for the host when several are known and for the user when the host has
// several; with one of each nothing is asked.
core::Result<GitAuthTarget> selectGitAuthTarget();
// git's credential helper as the authentication summary sees it: the
// program's own helper (Set Up Git HTTPS installs it in the global
// configuration) when there is one, usable when the program it names can be
// run; else the first helper that can hold tokens.
std::optional<nativeauth::CredentialHelperInfo> detectAuthHomeCredentialHelper();
// Refuses a key the encrypted storage cannot use (missing, unreadable, not
// RSA) before any account is moved.
core::Error checkStorageKey(const std::string& keyPath);

struct Deps {
  // --- the menu loop ---

  // The question of the menus (the actions' own questions go through the
  // prompt facility).
  prompt::AskOneFunc menuAskOne = [](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions& o) {
    return prompt::AskOne(p, a, o);
  };
  // Drops the App's adapter and connects again for --account, after a
  // refused credential.
  std::function<core::Error(app::App&)> reconnect = [](app::App& a) { return a.Reconnect(); };

  // --- the account screens ---

  std::function<core::Error(const std::string& provider, const std::string& store)> setupGit =
      [](const std::string& provider, const std::string& store) { return credhelper::ExecuteSetupGit(provider, store); };
  std::function<core::Result<credhelper::GitAuthDoctorResult>(const std::string& host, const std::string& user,
                                                              const std::string& repo)>
      gitAuthDoctor = [](const std::string& host, const std::string& user, const std::string& repo) {
        return credhelper::executeGitAuthDoctor(host, user, repo, false);
      };
  std::function<core::Result<authstore::StorageType>()> detectActiveStorageType = &authstore::DetectActiveStorageType;
  std::function<core::Error(const std::string& host, const std::string& account, const std::string& repo,
                            bool skipKeyring)>
      syncGit = [](const std::string& host, const std::string& account, const std::string& repo, bool skipKeyring) {
        return credhelper::executeSyncGit(host, account, repo, skipKeyring);
      };
  std::function<authstore::authFileStore::repairResult()> repairPlaintextAuthFile = &authstore::RepairPlaintextAuthFile;
  std::function<core::Result<GitAuthTarget>()> selectGitAuthTarget = &tui::selectGitAuthTarget;
  std::function<core::Error(const std::string& host, const std::string& user, const std::string& repo)> switchAccount =
      &executor::ExecuteSwitchAccount;
  std::function<core::Error(const std::string& host, const std::string& platform, bool all)> logout =
      &executor::ExecuteLogout;
  std::function<bool()> keyringAvailable = &authstore::KeyringAvailable;
  std::function<core::Error()> setupKeyringStorage = &authstore::SetupKeyringStorage;
  std::function<core::Error(const std::string& keyPath)> setupSecureAuthStorage = &authstore::SetupSecureAuthStorage;
  std::function<core::Error(const std::string& keyPath)> checkStorageKey = &tui::checkStorageKey;
  // The accounts and their checks for the authentication summary.
  std::function<core::Result<executor::AuthStatusResult>()> authStatus = &executor::ExecuteAuthStatus;
  std::function<std::optional<nativeauth::CredentialHelperInfo>()> detectCredentialHelper =
      &tui::detectAuthHomeCredentialHelper;
  // The working copy's remotes, whose hosts the account listing asks git's
  // credential helper about.
  std::function<core::Result<std::vector<detect::RemoteInfo>>()> listRemotes = [] { return detect::ParseRemotes(); };
  // git's answer for a host, and the check of one account's token, for the
  // account listing.
  std::function<core::Result<gitcred::Credential>(const core::Context&, const std::string& host,
                                                  const std::string& protocol, const std::string& user)>
      gitCredentialFill = &gitcred::Fill;
  std::function<executor::ProbeResult(const std::string& host, const std::string& user, const std::string& token,
                                      const std::string& platform)>
      probeAccount = &executor::ProbeAccountAuthorization;

  // --- the login ---

  std::function<core::Result<authflow::InteractiveResult>(const authflow::InteractiveRequest&, authflow::UI&)>
      acquireInteractive = &authflow::AcquireInteractive;
  std::function<core::Result<executor::LoginResult>(const std::string& host, const std::string& platform,
                                                    const std::string& user, const std::string& token)>
      login = &executor::ExecuteLogin;
  // The checks of a typed token and of a user name and password against the
  // platform, the command line's own, which its start-up puts here (none:
  // taken unchecked). A token is checked only by the platform's answer,
  // never by its form: what the command line stores is not refused here.
  std::function<core::Error(const std::string& platform, const std::string& host, const std::string& token)>
      validateToken;
  std::function<core::Error(const std::string& platform, const std::string& host, const std::string& user,
                            const std::string& password)>
      validatePassword;
};

}  // namespace kov::tui
