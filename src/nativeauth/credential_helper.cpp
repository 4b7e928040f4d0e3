/*
 * Classifies git's credential.helper values and finds the first one that can hold the program's
 * tokens. helperValues asks git for the values of one scope. DetectCredentialHelper merges the
 * global scope and then the local one, dropping repeats, and passes each value to
 * ParseCredentialHelper in that order. ParseCredentialHelper decides SupportsTokens by name, and
 * for the keychain helper and Git Credential Manager by whether their programs are on PATH.
 */
#include "core/strings.hpp"
#include "nativeauth/nativeauth.hpp"
#include "process/process.hpp"
#include "tools/tools.hpp"

namespace kov::nativeauth {

namespace {

bool onPath(const std::string& name) { return static_cast<bool>(process::LookPath(name)); }

bool gcmInstalled() { return onPath("git-credential-manager") || onPath("git-credential-manager-core"); }

bool keychainHelperUsable() {
#ifdef __APPLE__
  return onPath("git-credential-osxkeychain");
#else
  return false;
#endif
}

// The values of credential.helper in one scope, in git's order; nothing when
// git fails (no entry, not in a repository, git missing).
std::vector<std::string> helperValues(const char* scope) {
  // --get-all returns one value per line, so a scope that lists several helpers yields each of
  // them in git's order.
  auto out = tools::RunGit(core::Context::Background(), {"config", scope, "--get-all", "credential.helper"});
  if (!out.ok()) return {};
  std::vector<std::string> values;
  for (const auto& line : core::Split(core::TrimSpace(out.Stdout), "\n")) {
    std::string v(core::TrimSpace(line));
    if (!v.empty()) values.push_back(std::move(v));
  }
  return values;
}

}  // namespace

std::optional<CredentialHelperInfo> ParseCredentialHelper(std::string_view raw) {
  std::string_view value = core::TrimSpace(raw);
  if (value.empty()) return std::nullopt;

  std::string name, command;
  // A leading '!' makes git run the rest of the value through the shell. It then names no helper
  // program, so the command's text is searched instead.
  bool shell = value.front() == '!';
  if (shell) {
    command = std::string(core::TrimSpace(value.substr(1)));
    // The gcloud check comes first, so a command that mentions both scripts is reported as the
    // gcloud helper.
    if (core::Contains(command, "gcloud-gcloud.sh")) {
      name = "gcloud-gcloud.sh";
    } else if (core::Contains(command, "git-credential-manager")) {
      name = "git-credential-manager";
    } else {
      name = "custom";
    }
  } else {
    // The value is trimmed and not empty, so Fields always has a first word. Arguments are
    // dropped: "store --file ~/.creds" gives the name and the command "store".
    name = core::Fields(value).front();
    command = name;
  }

  if (name == "osxkeychain") {
    return CredentialHelperInfo{CredentialHelperOSXKeychain, "macOS Keychain", command, keychainHelperUsable()};
  }
  if (name == "gcloud-gcloud.sh") {
    return CredentialHelperInfo{CredentialHelperGCM, "GCM (Google Cloud)", command, gcmInstalled()};
  }
  if (name == "manager" || name == "git-credential-manager" || name == "git-credential-manager-core") {
    return CredentialHelperInfo{CredentialHelperGCM, "Git Credential Manager", command, gcmInstalled()};
  }
  // A shell command that names neither known helper falls through to here.
  if (shell) {
    // An arbitrary shell command: the program cannot know what it stores.
    return CredentialHelperInfo{CredentialHelperGit, "Git Credential Helper", std::string(value.substr(1)), false};
  }
  // Any other bare name, such as "cache", "store" or a path, is taken to hold whatever it is
  // given.
  return CredentialHelperInfo{CredentialHelperGit, name, command, true};
}

std::optional<CredentialHelperInfo> DetectCredentialHelper() {
  std::vector<std::string> values;
  // Global is read before local, so a global helper that can hold tokens wins over a local one.
  for (const char* scope : {"--global", "--local"}) {
    for (auto& v : helperValues(scope)) {
      bool seen = false;
      // A value is a repeat only when its trimmed text is identical.
      for (const auto& s : values) seen = seen || s == v;
      if (!seen) values.push_back(std::move(v));
    }
  }
  for (const auto& v : values) {
    auto info = ParseCredentialHelper(v);
    // A helper that cannot hold tokens is skipped, and the search goes on to the next value.
    if (info && info->SupportsTokens) return info;
  }
  return std::nullopt;
}

}  // namespace kov::nativeauth
