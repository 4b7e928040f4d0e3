// The authentication summary screen.
#include "tui/auth_home.hpp"

#include <unistd.h>

#include "core/gofmt.hpp"
#include "credhelper/git_setup.hpp"

namespace kov::tui {

std::optional<nativeauth::CredentialHelperInfo> detectAuthHomeCredentialHelper() {
  // The program's own helper is a shell function, which git's generic
  // reading takes for an unknown script that cannot hold tokens: look for it
  // first, so that a set-up done here is seen as done.
  if (auto values = credhelper::globalCredentialHelpers()) {
    for (const auto& v : *values) {
      if (!credhelper::isKOVCredentialHelperValue(v)) continue;
      // Only the first recognized value is returned. Any later ones are ignored.
      std::string path = credhelper::extractKOVHelperPath(v);
      // The helper counts as runnable only if the extracted path is non-empty and access() finds
      // it executable. That result becomes SupportsTokens.
      bool runnable = !path.empty() && ::access(path.c_str(), X_OK) == 0;
      return nativeauth::CredentialHelperInfo{nativeauth::CredentialHelperGit, "kov", path, runnable};
    }
  }
  return nativeauth::DetectCredentialHelper();
}

core::Result<authHomeSnapshot> collectAuthHomeSnapshot(const Deps& deps) {
  auto status = deps.authStatus();
  // A failed status read ends the whole snapshot. A failed storage check is kept in storageError,
  // and the screen still renders.
  if (!status) return status.err();
  authHomeSnapshot s;
  auto storage = deps.detectActiveStorageType();
  if (storage) {
    s.storageType = *storage;
  } else {
    s.storageError = storage.err();
  }
  for (const auto& e : status->Entries) {
    // Entries whose Host is "credential-helper" are left out of accounts, so they count in no
    // summary, active account or failure.
    if (e.Host != "credential-helper") s.accounts.push_back(e);
  }
  s.credentialHelper = deps.detectCredentialHelper();
  s.detectedRepo = status->DetectedRepo;
  for (const auto& e : s.accounts) {
    // An account counts as failing only when its probe ran and it was not authorized. An
    // unavailable probe is not a failure.
    if (!e.Authorized && !e.AuthProbeUnavailable) ++s.failingAccounts;
  }
  return s;
}

std::string authHomeSnapshot::storageSummary() const {
  // The error is tested first, so a failed storage check never shows the default storageType.
  if (storageError) return core::Sprintf("unavailable (%s)", storageError.what());
  if (storageType == authstore::StorageTypeKeyring) return "system keychain";
  if (storageType == authstore::StorageTypeSSHKey) return "SSH-encrypted storage";
  if (storageType == authstore::StorageTypePlaintext) return "plaintext storage";
  // A storage type without a friendly label shows its raw name.
  return storageType.str();
}

std::string authHomeSnapshot::accountSummary() const {
  if (accounts.empty()) return "none found";
  if (accounts.size() == 1) {
    const auto& e = accounts.front();
    if (e.Auth.User.empty()) return core::Sprintf("1 configured on %s", e.Host);
    return core::Sprintf("1 configured (%s on %s)", e.Auth.User, e.Host);
  }
  // With several accounts only the count is shown, for example "3 configured".
  return core::Sprintf("%d configured", accounts.size());
}

std::string authHomeSnapshot::activeAccount() const {
  auto show = [](const executor::AuthStatusEntry& e) {
    return e.Auth.User.empty() ? e.Host : core::Sprintf("%s on %s", e.Auth.User, e.Host);
  };
  for (const auto& e : accounts) {
    // The first account marked active wins. If none is active and there is exactly one account,
    // that one is shown; otherwise the result is empty, and Render leaves the line out.
    if (e.IsActive) return show(e);
  }
  if (accounts.size() == 1) return show(accounts.front());
  return "";
}

std::string authHomeSnapshot::gitHTTPSSummary() const {
  if (!credentialHelper) return "not configured for kov";
  // The helper's Name is preferred, and its Type's text is used only when the name is empty.
  std::string name = credentialHelper->Name.empty() ? credentialHelper->Type.str() : credentialHelper->Name;
  if (credentialHelper->SupportsTokens) return name + " configured";
  return name + " configured but not usable for tokens";
}

std::string authHomeSnapshot::recommendation() const {
  // The checks run in priority order, so only the first matching problem is named. Plaintext
  // storage together with failing accounts gives the storage advice.
  if (accounts.empty()) return "Run Setup Auth.";
  if (storageError || storageType == authstore::StorageTypePlaintext) {
    return "Run Setup Auth or Advanced Auth > Change Storage.";
  }
  if (!credentialHelper || !credentialHelper->SupportsTokens) return "Run Fix Auth or Advanced Auth > Set Up Git HTTPS.";
  if (failingAccounts > 0) return "Run Fix Auth.";
  if (accounts.size() > 1) return "Use Switch Account when Git uses the wrong account.";
  return "Authentication looks configured.";
}

std::string authHomeSnapshot::Render() const {
  std::string out = "Auth:\n\n";
  out += core::Sprintf("  Storage: %s\n", storageSummary());
  out += core::Sprintf("  Accounts: %s\n", accountSummary());
  // The active-account line appears only when activeAccount returns text.
  if (auto active = activeAccount(); !active.empty()) out += core::Sprintf("  Active account: %s\n", active);
  if (detectedRepo) {
    out += core::Sprintf("  Repository: %s/%s (%s)\n", detectedRepo->Owner, detectedRepo->Repo, detectedRepo->AuthType);
  }
  out += core::Sprintf("  Git HTTPS: %s\n", gitHTTPSSummary());
  if (failingAccounts > 0) {
    out += core::Sprintf("  Warnings: %d account(s) failed authorization checks\n", failingAccounts);
  }
  out += "\nRecommended next action: " + recommendation();
  return out;
}

core::Result<std::string> ExecuteAuthHome(const Deps& deps) {
  auto s = collectAuthHomeSnapshot(deps);
  // Only a failed status read is an error here. Every other problem appears inside the rendered
  // text.
  if (!s) return s.err();
  return s->Render();
}

}  // namespace kov::tui
