/*
 * Implements the logout, auth status, account switch and storage status commands on top of the
 * executor and the stored credentials. Each Run function reads its flags from the session and
 * checks them. It may ask a yes/no question on the session's streams, then calls one executor
 * operation and prints a ✓ line through r.out. Executor errors come back wrapped with the
 * command's name. A "no" answer ends the command with no error after "Cancelled." is printed.
 */
#include "commands/auth.hpp"

#include <filesystem>

#include "authstore/auth_store.hpp"
#include "config/config.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "detect/detect.hpp"
#include "errors/kov_error.hpp"
#include "executor/auth.hpp"
#include "hostname/hostname.hpp"
#include "interactive/interactive.hpp"
#include "routing/routing.hpp"
#include "secureauth/encrypted_file.hpp"

namespace kov::commands {

// Maps the lowercase platform ids to display names. Any other value, including an empty string or
// a different case such as "GitHub", gives "Unknown".
std::string platformDisplayName(const std::string& platform) {
  static const std::pair<const char*, const char*> names[] = {
      {"github", "GitHub"}, {"gitlab", "GitLab"}, {"gitea", "Gitea"}, {"forgejo", "Forgejo"}, {"bitbucket", "Bitbucket"}};
  for (const auto& [k, v] : names) {
    if (platform == k) return v;
  }
  return "Unknown";
}

// Unlike platformDisplayName, an unknown source is shown as its raw id rather than a placeholder.
std::string sourceLabel(const std::string& source) {
  if (source == "gcm") return "Git Credential Manager";
  if (source == "git") return "Git Credential Helper";
  if (source == "kov-file") return "kov secure storage";
  if (source == "osxkeychain") return "macOS Keychain";
  return source;
}

std::string storageLabel(const std::string& storage) {
  if (storage == "keyring") return "System Keychain";
  if (storage == "ssh-key") return "SSH Key Encrypted";
  if (storage == "plaintext") return "Plaintext YAML";
  return storage;
}

// Each call loads the auth store and the config again. When either fails to load, a null pointer
// is passed in its place, and the platform is resolved from the normalized host without it.
std::string getPlatformTypeFromHost(const std::string& host) {
  auto store = authstore::LoadAuth();
  auto cfg = config::Load();
  return routing::ResolvePlatformForHostDeterministic(store ? store->get() : nullptr, cfg ? &*cfg : nullptr,
                                                     hostname::NormalizeHost(host))
      .str();
}

namespace {

core::Error wrap(const core::Error& err, std::string_view command) {
  // A success stays a success, so callers can pass any result through without checking it first.
  if (!err) return {};
  return core::Error(errors::WrapError(err, command));
}

core::Error hostRequired() {
  // RunSwitch returns this when neither --host, --platform nor a detected repository yields a
  // host.
  return core::Error(
      errors::New(errors::ErrorTypeInvalidInput,
                  "host is required. Use --host <host> or run from a repository with a detectable remote")
          ->WithSuggestion("Check the value of 'host'")
          ->WithContext("field", "host"));
}

// The yes/no questions before logging out or switching, on the session's
// streams; skipWith names the way to skip them when the command has no
// --yes of its own.
interactive::Interactive confirmations(Local& r, const std::string& skipWith = "") {
  interactive::Interactive i;
  const auto& io = r.session.Streams();
  i.Out = io->Out;
  // Prompts go to the session's prompt stream, while answers are read from its input.
  i.IO = prompt::Stdio{io->In, io->PromptOut()};
  // SkipWith is set only when given, so RunSwitch, which passes nothing, keeps Interactive's own
  // default.
  if (!skipWith.empty()) i.SkipWith = skipWith;
  return i;
}

// The confirmation's answer: "no" prints "Cancelled.".
core::Result<bool> confirmed(Local& r, core::Result<bool> answer) {
  if (!answer) return answer.err();
  if (!*answer) {
    r.out("Cancelled.\n");
    // A refusal is a value, not an error: callers then return an empty Error, so the command ends
    // successfully.
    return false;
  }
  return true;
}

// The host a logout without --host asks about: the one stored host of the
// platform, its public host when none is stored, or the platform's name.
std::string hostNamedForLogout(const std::string& platform) {
  auto store = authstore::LoadAuth();
  config::Config cfg = config::LoadSafe();
  auto hosts = executor::resolveHostsForPlatform(store ? store->get() : nullptr, &cfg, platform);
  // With two or more stored hosts there is no single host to name, so the question names the
  // platform, for example "GitHub".
  return hosts.size() == 1 ? hosts.front()
         : hosts.empty()   ? executor::defaultHostForPlatform(platform)
                           : platformDisplayName(platform);
}

// The logout of one named account of a host.
core::Error logoutAccount(Local& r, const AuthLogoutOptions& o, const std::string& host, const std::string& account) {
  const app::Session& given = r.session;
  const std::string& platform = given.Platform;
  // Without a host the account is found through the platform, so at least one of the two must be
  // known.
  if (platform.empty() && host.empty()) return core::Error(errors::ErrRequired("--platform flag"));
  if (!o.Yes) {
    std::string named = host.empty() ? hostNamedForLogout(platform) : host;
    auto question = confirmations(r, o.SkipWith).ConfirmDestructive(core::Sprintf("Logout %s from %s", account, named));
    auto ok = confirmed(r, std::move(question));
    if (!ok) return ok.err();
    if (!*ok) return {};
  }
  if (given.Verbose) {
    r.out(core::Sprintf("Logging out %s from %s...\n", account, host.empty() ? platformDisplayName(platform) : host));
  }
  // The result carries the host the account was removed from, which the success line uses even
  // when no host was given, and the account made active afterwards, if any.
  auto removed = executor::ExecuteLogoutAccount(host, platform, account);
  if (!removed) return wrap(removed.err(), "logout");
  r.out(core::Sprintf("✓ Logged out %s from %s\n", account, removed->Host));
  if (!removed->NowActive.empty()) {
    r.out(core::Sprintf("✓ Switched active account for %s to %s\n", removed->Host, removed->NowActive));
  }
  return {};
}

}  // namespace

core::Error RunLogout(Local& r, const AuthLogoutOptions& o) {
  const app::Session& given = r.session;
  const std::string platform = given.Platform;
  const bool all = o.All;
  const bool yes = o.Yes;
  // The host is normalized once here, and every later message and executor call uses this form.
  std::string host = hostname::NormalizeHost(given.Host);
  // A flag given with no name must not become a logout without a name,
  // which removes every account of the host.
  if (o.UserGiven && core::TrimSpace(o.User).empty()) {
    return core::NewError("--user is empty: name the account to log out");
  }
  // The one account to remove: --account, or --user where the command has it.
  const std::string account = given.Account.empty() ? o.User : given.Account;
  if (!given.Account.empty() && !o.User.empty() && given.Account != o.User) {
    return core::Errorf("--account %q and --user %q name different accounts", given.Account, o.User);
  }
  if (!account.empty()) {
    // Combining --all with an account name is refused before any question is asked.
    if (all) return core::NewError("--all cannot be used with --account or --user");
    return logoutAccount(r, o, host, account);
  }
  if (all) {
    if (!yes) {
      // An empty host with all set makes the question cover every platform.
      auto ok = confirmed(r, confirmations(r, o.SkipWith).ConfirmLogout("", true));
      if (!ok) return ok.err();
      if (!*ok) return {};
    }
    if (given.Verbose) r.out("Logging out from all platforms...\n");
  } else {
    if (platform.empty() && host.empty()) return core::Error(errors::ErrRequired("--platform flag"));
    if (!yes) {
      // The question names the host that goes: with only a platform, the
      // host it resolves to when there is exactly one.
      std::string named = host.empty() ? hostNamedForLogout(platform) : host;
      auto ok = confirmed(r, confirmations(r, o.SkipWith).ConfirmLogout(named, false));
      if (!ok) return ok.err();
      if (!*ok) return {};
    }
    if (given.Verbose) {
      r.out(core::Sprintf("Logging out from %s...\n", host.empty() ? platformDisplayName(platform) : host));
    }
  }
  // The ✓ line below is printed only after the executor succeeds; on failure only the wrapped
  // error is returned.
  if (auto err = executor::ExecuteLogout(host, platform, all)) return wrap(err, "logout");
  if (all) {
    r.out("✓ Logged out from all platforms\n");
  } else {
    r.out(core::Sprintf("✓ Logged out from %s\n", host.empty() ? platformDisplayName(platform) : host));
  }
  return {};
}

core::Error RunAuthStatus(Local& r, const AuthStatusOptions&) {
  const app::Session& given = r.session;
  auto result = executor::ExecuteAuthStatus();
  if (!result) return wrap(result.err(), "status");
  // The whole report is built in one string and written once, so an executor failure prints
  // nothing.
  std::string out;
  if (result->DetectedRepo) {
    out += core::Sprintf("Using repository: %s/%s (detected from working directory)\n\n", result->DetectedRepo->Owner,
                         result->DetectedRepo->Repo);
  }
  if (result->Entries.empty()) {
    // With no entries, the detected-repository line, if present, still comes before the login
    // hints.
    out +=
        "No authentication configured.\n\nTo authenticate, run:\n  kov auth login --token <your-token>\n"
        "  kov login --token <your-token>\n";
    r.out(out);
    return {};
  }
  out += "Authentication Status:\n\n";
  for (const auto& e : result->Entries) {
    // Entries with this host are reported as an available helper, with no user, authorization or
    // pin lines.
    if (e.Host == "credential-helper") {
      out += core::Sprintf("  Credential Helper Available (%s)\n", sourceLabel(e.Source));
      out += "  Status: ✓ Configured\n";
      out += core::Sprintf("  Note: Credentials will be retrieved from %s\n", sourceLabel(e.Source));
      if (given.Verbose) out += core::Sprintf("  Protocol: %s\n", e.Auth.Protocol);
      continue;
    }
    // Entries stored without a platform fall back to resolving it from the host.
    std::string platform = e.Auth.Platform.empty() ? getPlatformTypeFromHost(e.Host) : e.Auth.Platform;
    out += e.Auth.User.empty()
               ? core::Sprintf("  %s (%s)\n", platformDisplayName(platform), e.Host)
               : core::Sprintf("  %s (%s as %s)\n", platformDisplayName(platform), e.Host, e.Auth.User);
    if (e.Authorized) {
      out += "  Status: ✓ Authenticated\n";
    } else {
      // An unauthorized entry is marked '!' when AuthProbeUnavailable is set and '✗' otherwise.
      out += e.AuthProbeUnavailable ? "  Status: ! Unreachable\n" : "  Status: ✗ Unauthorized\n";
      if (!e.AuthError.empty()) out += core::Sprintf("  Error: %s\n", e.AuthError);
    }
    if (e.IsActive) out += "  Active Account: yes\n";
    out += core::Sprintf("  Credential Source: %s\n", sourceLabel(e.Source));
    if (!e.Repo.empty()) out += core::Sprintf("  Repository Pin: %s\n", e.Repo);
    if (given.Verbose) out += core::Sprintf("  Protocol: %s\n", e.Auth.Protocol);
  }
  // The total counts every entry, credential-helper entries included.
  out += core::Sprintf("\nTotal: %d account(s) configured\n", result->Entries.size());
  r.out(out);
  return {};
}

core::Error RunSwitch(Local& r, const AuthSwitchOptions& o) {
  const app::Session& given = r.session;
  const std::string account = given.Account;
  std::string host = hostname::NormalizeHost(given.Host);
  const std::string platform = given.Platform;
  std::string repoKey = given.Repo;
  if (account.empty()) return core::Error(errors::ErrRequired("--account flag"));
  // The host comes from --host first, then the platform's default host, then the remote of the
  // repository in the working directory.
  if (host.empty()) {
    if (!platform.empty()) {
      host = executor::defaultHostForPlatform(platform);
    } else if (auto cur = detect::DetectCurrentRepository(); cur) {
      // The repository and its host come from the same remote.
      if (!cur->Owner.empty() && !cur->Repo.empty()) repoKey = cur->Owner + "/" + cur->Repo;
      host = hostname::NormalizeHost(cur->Host);
    }
  }
  if (host.empty()) return hostRequired();
  // The question is asked only when the store loads and the host already has a different active
  // account. A load failure or an empty active account switches without asking.
  if (auto store = authstore::LoadAuth(); store && !o.Yes) {
    auto active = (*store)->GetActiveAccount(host);
    if (active.found && !active.value.empty() && active.value != account) {
      auto ok = confirmed(r, confirmations(r).ConfirmAuthSwitch(host, account, active.value));
      if (!ok) return ok.err();
      if (!*ok) return {};
    }
  }
  if (auto err = executor::ExecuteSwitchAccount(host, account, repoKey)) return wrap(err, "switch");
  // The message reports a repository pin when a repository key is known, and a host-wide change
  // otherwise.
  if (!repoKey.empty()) {
    r.out(core::Sprintf("✓ Repository %s is now pinned to %s on %s\n", repoKey, account, host));
  } else {
    r.out(core::Sprintf("✓ Active account for %s is now %s\n", host, account));
  }
  return {};
}

namespace {

bool fileExists(const std::string& path) {
  std::error_code ec;
  // An empty path or any filesystem error counts as absent, so these checks never make the status
  // report fail.
  return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

core::Error RunStorageStatus(Local& r, const AuthStorageStatusOptions&) {
  const bool available = authstore::KeyringAvailable();
  std::string out = core::Sprintf("Storage Status:\n\n  System Keychain Available: %t\n", available);
  // Keychain contents are checked only when the keychain is available.
  if (available) out += core::Sprintf("  Keychain Has Data: %t\n", authstore::KeyringExists());
  auto active = authstore::DetectActiveStorageType();
  // If detection fails, the lines gathered so far are still printed before the error is returned.
  if (!active) {
    r.out(out);
    return wrap(active.err(), "detect storage");
  }
  const std::string type = active->str();
  out += core::Sprintf("  Active Storage: %s\n", storageLabel(type));
  if (auto home = core::HomeDir(); home) {
    // Looks for the YAML file under ~/.kov; without a home directory the check is skipped.
    std::string legacy = (std::filesystem::path(*home) / ".kov" / "auth.yml").string();
    if (fileExists(legacy)) out += core::Sprintf("  Legacy YAML Found: %s\n", legacy);
  }
  if (auto enc = secureauth::Path(); enc && fileExists(*enc)) out += core::Sprintf("  SSH-Encrypted Storage: %s\n", *enc);
  out += "\nRecommendations:\n";
  // A storage type not listed here gets the Recommendations heading with no line under it.
  if (type == "plaintext") {
    out += "  ⚠ Plaintext storage detected. Run 'kov auth storage setup' for stronger storage.\n";
  } else if (type == "ssh-key") {
    out +=
        "  • SSH key storage is secure but requires key access.\n"
        "  • Run 'kov auth storage setup' from a local desktop session to switch to system keychain.\n";
  } else if (type == "keyring") {
    out += "  ✓ Using recommended secure storage (system keychain).\n";
  }
  r.out(out);
  return {};
}

}  // namespace kov::commands
