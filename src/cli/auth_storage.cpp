// `auth storage setup|status|migrate` (where the accounts are kept) and the
// guided first-time set-up `auth setup` / `kov --setup`.
#include <filesystem>

#include "authstore/auth_store.hpp"
#include "cli/auth.hpp"
#include "cli/auth_git.hpp"
#include "cli/cli.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "cli/runner.hpp"
#include "secureauth/encrypted_file.hpp"

namespace kov::cli {

namespace {

// An empty error passes through as an empty error, so a caller can return wrap(call(), "...")
// without checking first; any other error is wrapped with the given command name through
// errors::WrapError.
core::Error wrap(const core::Error& err, std::string_view command) {
  if (!err) return {};
  return core::Error(errors::WrapError(err, command));
}

// A failing prompt becomes a "prompt cancelled: %w" error that wraps the prompt's error; otherwise
// the result is the answer's Yes flag, starting from the given default.
core::Result<bool> askYesNo(const Factory& f, const std::string& message, bool def) {
  prompt::Answer answer;
  if (auto err = f.askOne(prompt::Confirm{.Message = message, .Default = def}, answer, {})) {
    return core::Errorf("prompt cancelled: %w", err);
  }
  return answer.Yes;
}


}  // namespace

// Asks for a key path with the Required validator, trims it, and expands only a leading "~/"
// against the home directory: with home "/home/u", "~/.ssh/id_ed25519" gives
// "/home/u/.ssh/id_ed25519". A bare "~" or any other path comes back as typed.
core::Result<std::string> askForPrivateKeyPath(const Factory& f) {
  prompt::Answer answer;
  prompt::Input q{.Message = "Which SSH private key should be used for encrypted storage?", .Default = "~/.ssh/id_rsa"};
  if (auto err = f.askOne(q, answer, prompt::WithValidator(&prompt::Required))) {
    return core::Errorf("prompt cancelled: %w", err);
  }
  std::string path(core::TrimSpace(answer.Text));
  // An answer that is only spaces trims to empty and falls back to the question's default
  // "~/.ssh/id_rsa", which is then expanded below like a typed path.
  if (path.empty()) path = q.Default;
  if (path.starts_with("~/")) {
    auto home = core::HomeDir();
    // If the home directory cannot be found, the whole prompt fails with that error instead of
    // returning an unexpanded path.
    if (!home) return home.err();
    return (std::filesystem::path(*home) / path.substr(2)).string();
  }
  return path;
}

// The keychain is tried first. Saying no to it, or having no keychain, leads to SSH-key
// encryption. Only one storage is set up per run. The options argument is not read, so
// RunAuthSetup passes empty ones.
core::Error RunStorageSetup(const Factory& f, commands::Local& r, const commands::AuthStorageSetupOptions&) {
  const app::Session& given = r.session;
  // The current storage is only shown; when none is detected, nothing is printed and set-up goes
  // on.
  if (auto current = authstore::DetectActiveStorageType(); current) {
    r.out(core::Sprintf("Current storage: %s\n\n", storageLabel(current->str())));
  }
  if (authstore::KeyringAvailable()) {
    r.out("System keychain is available for secure storage.\n\n");
    auto yes = askYesNo(f, "Use system keychain for credential storage? (Recommended)", true);
    if (!yes) return yes.err();
    // A "no" does not end the command: control falls through to the SSH-key set-up below.
    if (*yes) {
      if (auto err = authstore::SetupKeyringStorage()) return wrap(err, "keyring setup");
      std::string out =
          "\n✓ System keychain storage has been configured\n"
          "  Existing credentials were carried into the system keychain when present.\n"
          "  New credentials will now be stored securely in the system keychain.\n";
      // The platform detail is added only in verbose mode.
      if (given.Verbose) out += "\n  Platform-specific storage:\n    Linux: Secret Service\n";
      r.out(out);
      return {};
    }
  }
  r.out("\nSetting up SSH key-based encryption...\n");
  auto keyPath = askForPrivateKeyPath(f);
  if (!keyPath) return keyPath.err();
  if (auto err = authstore::SetupSecureAuthStorage(*keyPath)) return wrap(err, "storage setup");
  // The storage path is read only after set-up succeeded; a failure here is still reported under
  // "storage setup", even though the storage is already configured.
  auto path = secureauth::Path();
  if (!path) return wrap(path.err(), "storage setup");
  std::string out =
      "\n✓ Encrypted kov auth storage has been configured\n"
      "  Existing credentials were carried into SSH-encrypted storage when present.\n"
      "  New credentials will now be stored in SSH-encrypted storage.\n";
  if (given.Verbose) out += core::Sprintf("  Storage: %s\n  Key: %s\n\n", *path, *keyPath);
  out +=
      "  Note: System keychain is recommended for better security.\n"
      "  Run 'kov auth storage setup' again to switch storage and carry credentials forward.\n";
  r.out(out);
  return {};
}

// Follows a fixed order. Keychain availability is checked first, then the source is detected. No
// source is an error, and a keychain source ends with a message. A plaintext source is loaded
// before the question is asked. Only a "yes" starts the migration.
core::Error RunStorageMigrate(const Factory& f, commands::Local& r, const commands::AuthStorageMigrateOptions&) {
  if (!authstore::KeyringAvailable()) return core::NewError("system keychain is not available on this platform");
  auto source = authstore::DetectKeyringMigrationSource();
  if (!source) return wrap(source.err(), "detect migration source");
  // A source that was not found maps to "", which the next line turns into the "nothing to
  // migrate" error.
  const std::string from = source->found ? source->type.str() : "";
  if (from.empty()) return core::NewError("no stored credentials found to migrate");
  if (from == "keyring") {
    r.out("Credentials are already stored in the system keychain.\n");
    return {};
  }
  std::shared_ptr<authstore::AuthConfig> store;
  // Only a plaintext source is loaded here, before the prompt, so a load failure ends the command
  // without asking. For other sources store stays null.
  if (from == "plaintext") {
    auto loaded = authstore::LoadAuthWithoutKeyring();
    if (!loaded) return wrap(loaded.err(), "load auth");
    store = *loaded;
  }
  r.out(core::Sprintf("Current storage: %s\nTarget storage: System Keychain\n\n", storageLabel(from)));
  auto yes = askYesNo(f, "Migrate credentials to system keychain?", true);
  if (!yes) return yes.err();
  if (!*yes) {
    r.out("Migration cancelled.\n");
    return {};
  }
  // An "ssh-key" source is migrated from the SSH-encrypted store. Every other source passes the
  // config loaded above.
  core::Error err = from == "ssh-key" ? authstore::SetupKeyringStorageFromSSH()
                                      : authstore::SetupKeyringStorageFromAuth(store);
  if (err) return wrap(err, "migration");
  r.out(core::Sprintf("\n✓ Migrated credentials from %s to system keychain\n", storageLabel(from)));
  r.out("  Your credentials are now stored securely using OS-native encryption.\n");
  return {};
}

// --- guided set-up ---

core::Error RunAuthSetup(const Factory& f, commands::Local& r, const commands::AuthSetupOptions& o) {
  // The four steps run strictly in order. The first failing step returns its error wrapped with
  // that step's name, and the later steps never run.
  r.out("KOV authentication setup\n\n");

  r.out("Step 1/4: Configure credential storage\n");
  if (auto err = RunStorageSetup(f, r, {})) return wrap(err, "auth setup storage");

  r.out("\nStep 2/4: Add an account\n");
  // Only the user from the set-up options reaches login; the git step below receives the whole
  // options.
  if (auto err = RunLogin(f, r, {.User = o.User})) return wrap(err, "auth setup login");

  r.out("\nStep 3/4: Configure Git HTTPS authentication\n");
  if (auto err = RunSetupGit(f, r, o)) return wrap(err, "auth setup git");

  r.out("\nStep 4/4: Verify authentication\n");
  if (auto err = RunDoctor(f, r, {})) return wrap(err, "auth setup doctor");

  r.out("\n✓ Authentication setup complete\n");
  return {};
}

}  // namespace kov::cli
