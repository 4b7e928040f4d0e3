// The terminal UI's questions over the prompt facility.
#include "hostname/hostname.hpp"
#include "tui/inputs.hpp"

#include "cmdtree/flag.hpp"
#include "config/host.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/types.hpp"

namespace kov::tui {

namespace {

using prompt::AskOptions;

// Every failure of a prompt call is reported as a cancellation, whatever its cause. The prompt's
// own error is kept inside through %w behind the "prompt cancelled: " prefix.
core::Error cancelled(const core::Error& err) { return core::Errorf("prompt cancelled: %w", err); }

// A required question refuses an empty answer through prompt::Required; an optional one carries no
// validator at all.
AskOptions requiredIf(bool required) { return required ? prompt::WithValidator(prompt::Required) : AskOptions{}; }

// One text question; the answer as typed.
core::Result<std::string> askRaw(prompt::Input p, bool required) {
  // The answer is returned untouched. Trimming is left to the callers that want it.
  auto r = prompt::AskInput(std::move(p), requiredIf(required));
  if (!r) return cancelled(r.err());
  return *r;
}

// The default is offered in the prompt, and the answer is trimmed only after the question has
// passed its validators.
core::Result<std::string> askText(const std::string& message, bool required, const std::string& def = "") {
  auto r = askRaw(prompt::Input{message, def, nullptr}, required);
  if (!r) return r.err();
  return std::string(core::TrimSpace(*r));
}

// A secret; a pasted token is trimmed, a password is taken as typed (blanks
// at its ends are part of it).
core::Result<std::string> askSecret(const std::string& message, bool trim = true) {
  // Secrets are always required, whether or not they are trimmed.
  auto r = prompt::AskPassword(prompt::Password{message}, prompt::WithValidator(prompt::Required));
  if (!r) return cancelled(r.err());
  return trim ? std::string(core::TrimSpace(*r)) : *r;
}

core::Result<std::string> askLines(const std::string& message) {
  // The multiline question starts empty and refuses an empty answer. Only the ends of the whole
  // text are trimmed, not each line.
  auto r = prompt::AskMultiline(prompt::Multiline{message, ""}, prompt::WithValidator(prompt::Required));
  if (!r) return cancelled(r.err());
  return std::string(core::TrimSpace(*r));
}

core::Result<bool> askYesNo(const std::string& message, bool def) {
  auto r = prompt::AskConfirm(prompt::Confirm{message, def});
  if (!r) return cancelled(r.err());
  return *r;
}

// A decimal number (an optional sign, surrounding blanks dropped). A
// typed answer that is no number is refused with "<what>: <parser's
// error>" and the question is asked again; the same text is the error
// when the prompt function in use does not ask again.
core::Result<std::int64_t> parseNumber(const std::string& typed, const std::string& what) {
  // Parsing is base 10 after trimming, so " 42 " gives 42. "4x" with what "invalid PR number"
  // gives "invalid PR number: " followed by the parser's error.
  auto n = cmdtree::ParseGoInt(core::TrimSpace(typed), 10);
  if (!n) return core::Errorf("%s: %w", what, n.err());
  return *n;
}

core::Result<std::int64_t> askNumber(const std::string& message, const std::string& what) {
  AskOptions opts = requiredIf(true);
  // This validator runs after Required and rejects text that is not a number, so the question is
  // asked again.
  opts.Validators.push_back([what](const prompt::Answer& a) -> core::Error {
    if (auto n = parseNumber(a.Text, what); !n) return n.err();
    return {};
  });
  auto r = prompt::AskInput(prompt::Input{message, "", nullptr}, opts);
  if (!r) return cancelled(r.err());
  // The answer is parsed again after the prompt returns. This way a prompt function that ignores
  // validators still yields the parse error instead of a number.
  return parseNumber(*r, what);
}

// The answer is split on commas, and blank pieces are dropped. For example, "a, ,b," gives ["a",
// "b"], while an answer of only commas fails with the caller's "none" message.
core::Result<std::vector<std::string>> askList(const std::string& message, const std::string& none) {
  auto r = askRaw(prompt::Input{message, "", nullptr}, true);
  if (!r) return r.err();
  std::vector<std::string> out;
  for (const auto& piece : core::Split(*r, ",")) {
    auto t = core::TrimSpace(piece);
    if (!t.empty()) out.emplace_back(t);
  }
  if (out.empty()) return core::NewError(none);
  return out;
}

// A single choice through the given prompt function.
core::Result<std::string> askChoice(const prompt::AskOneFunc& ask, prompt::Select p) {
  prompt::Answer a;
  if (auto err = ask(prompt::Prompt(std::move(p)), a, {})) return cancelled(err);
  return a.Text;
}

}  // namespace

core::Result<std::string> AskForBoardID() { return askText("Enter board ID or number:", true); }
core::Result<std::string> AskForBoardItemID() { return askText("Enter board item or issue ID:", true); }
core::Result<std::string> AskForBoardLane() {
  return askText("Enter target lane/status (or list ID for providers that require it):", true);
}
core::Result<std::string> AskForOptionalText(const std::string& message) { return askText(message, false); }
core::Result<std::string> AskForRepoCreateName() { return askText("Enter repository name:", true); }
core::Result<std::string> AskForRepoCreateDescription() {
  return askText("Enter repository description (optional):", false);
}
core::Result<std::string> AskForRepoMirrorURL() { return askText("Enter destination git remote URL:", true); }
core::Result<std::string> AskForRepoMirrorRemoteName() { return askText("Enter push mirror remote name:", true); }
core::Result<std::string> AskForRepoMirrorInterval(const std::string& defaultInterval) {
  // The caller's interval is prefilled as the default. The answer is required, so it is returned
  // as text without being checked as a number.
  return askText("Enter mirror interval (0 disables periodic sync):", true, defaultInterval);
}
core::Result<std::string> AskForRepoOrg() {
  return askText("Enter organization (optional, leave empty for user repo):", false);
}
core::Result<std::string> AskForReleaseTag() { return askText("Enter release tag (e.g., v1.0.0):", true); }
core::Result<std::string> AskForUserWithDefault(const std::string& defaultUser, bool required) {
  // The prompt text and the required flag change together, and the default user is prefilled
  // either way.
  return askText(required ? "Enter username:" : "Enter username (optional):", required, defaultUser);
}
core::Result<std::string> AskForToken() { return askSecret("Enter authentication token:"); }
// Passwords are taken untrimmed, so blanks at their ends survive.
core::Result<std::string> AskForPassword() { return askSecret("Enter password:", false); }

// Completion is by prefix over six fixed keys. An empty input matches all six, and "co" gives
// "color".
std::vector<std::string> configKeyCompletions(const std::string& typed) {
  static const char* const keys[] = {"output", "editor", "browser", "remote", "color", "prompt"};
  std::vector<std::string> out;
  for (const char* k : keys) {
    if (std::string_view(k).starts_with(typed)) out.emplace_back(k);
  }
  return out;
}

core::Result<std::string> AskForConfigKey() {
  // The completion function is passed in the Input's third field. The answer is trimmed only after
  // the required check.
  auto r = askRaw(prompt::Input{"Enter configuration key:", "", &configKeyCompletions}, true);
  if (!r) return r.err();
  return std::string(core::TrimSpace(*r));
}
core::Result<std::string> AskForConfigValue() { return askText("Enter configuration value:", true); }
core::Result<std::string> AskForTitle() { return askText("Enter title:", true); }
core::Result<std::string> AskForBody() { return askLines("Enter body/description (press Enter twice to finish):"); }
core::Result<std::string> AskForBranch(const std::string& kind) {
  return askText(core::Sprintf("Enter %s branch:", kind), true);
}
core::Result<std::string> AskForOwnerRepo() { return askText("Enter owner/repo (e.g., lanternworks/kov):", true); }
core::Result<std::string> AskForAssetName() { return askText("Enter asset name to download:", true); }
core::Result<std::string> AskForAssetDestination(const std::string& assetName) {
  // The default destination is the asset name under the current directory, for example
  // "./app.tar.gz".
  return askText("Enter destination path:", true, "./" + assetName);
}
core::Result<std::string> AskForGistID() { return askText("Enter gist ID:", true); }
core::Result<std::string> AskForGistDescription() { return askText("Enter gist description:", false); }
core::Result<std::string> AskForGistFilename() { return askText("Enter filename:", true); }
core::Result<std::string> AskForGistContent() { return askLines("Enter gist content:"); }
core::Result<std::string> AskForLabelName() { return askText("Enter label name:", true); }
core::Result<std::string> AskForLabelColor() {
  // The color is optional and defaults to "ffffff". It is not checked as hex here.
  return askText("Enter label color (hex, e.g., ff0000):", false, "ffffff");
}
core::Result<std::string> AskForLabelDescription() { return askText("Enter label description (optional):", false); }
core::Result<std::string> AskForOrgName() { return askText("Enter organization name:", true); }
core::Result<std::string> AskForSSHKeyTitle() { return askText("Enter SSH key title:", true); }
core::Result<std::string> AskForSSHKeyValue() { return askLines("Paste SSH public key:"); }

core::Result<std::int64_t> AskForPRNumber() { return askNumber("Enter Pull Request number:", "invalid PR number"); }
core::Result<std::int64_t> AskForIssueNumber() { return askNumber("Enter Issue number:", "invalid issue number"); }
core::Result<std::int64_t> AskForPipelineID() { return askNumber("Enter pipeline ID:", "invalid pipeline ID"); }
core::Result<std::int64_t> AskForJobID() { return askNumber("Enter job ID:", "invalid job ID"); }
core::Result<std::int64_t> AskForSSHKeyID() { return askNumber("Enter SSH key ID:", "invalid SSH key ID"); }

namespace {

// Counts from 1 to INT32_MAX are accepted, and the range check before the cast keeps it from
// overflowing. "0", "-3" and "3000000000" all fail with the same message.
core::Result<int> parseIterations(const std::string& typed) {
  auto n = cmdtree::ParseGoInt(core::TrimSpace(typed), 10);
  if (!n || *n < 1 || *n > INT32_MAX) return core::NewError("invalid iteration count");
  return static_cast<int>(*n);
}

}  // namespace

core::Result<int> AskForIterations(int defaultCount) {
  AskOptions opts = requiredIf(true);
  opts.Validators.push_back([](const prompt::Answer& a) -> core::Error {
    if (auto n = parseIterations(a.Text); !n) return n.err();
    return {};
  });
  // The default count is prefilled as text, so pressing Enter passes it through the same
  // validator.
  auto r = prompt::AskInput(prompt::Input{"Enter worker iterations:", std::to_string(defaultCount), nullptr}, opts);
  if (!r) return cancelled(r.err());
  return parseIterations(*r);
}

core::Result<std::vector<std::string>> AskForReviewers() {
  return askList("Enter reviewers (comma-separated usernames):", "no reviewers provided");
}
core::Result<std::vector<std::string>> AskForLabels() {
  return askList("Enter labels (comma-separated):", "no labels provided");
}
core::Result<std::vector<std::string>> AskForAssignees() {
  return askList("Enter assignees (comma-separated usernames):", "no assignees provided");
}

core::Result<bool> AskForRepoPrivate() { return askYesNo("Create as private repository?", false); }
core::Result<bool> AskForRepoInitReadme() { return askYesNo("Initialize with a README?", false); }
core::Result<bool> AskForGistPublic() { return askYesNo("Make gist public?", false); }

// Yes is seeded with the default before asking, so the default is the result if the prompt
// function leaves it unset.
core::Result<bool> AskForConfirm(const std::string& message, bool defaultYes) {
  prompt::Answer a;
  a.Yes = defaultYes;
  if (auto err = prompt::AskOne(prompt::Prompt(prompt::Confirm{message, defaultYes}), a, {})) return cancelled(err);
  return a.Yes;
}

core::Result<std::string> AskForPlatform() {
  // Five platforms are offered, with "github" preselected.
  return askChoice(prompt::AskOne,
                   prompt::Select{"Select Git platform:", {"github", "gitlab", "gitea", "forgejo", "bitbucket"}, "github"});
}

core::Result<std::string> AskForAuthMethod(const std::string& platformName, const std::vector<std::string>& methods,
                                           const std::string& defaultMethod, const std::vector<std::string>& notes) {
  return askChoice(prompt::AskOne, prompt::Select{core::Sprintf("Select %s authentication method:", platformName), methods,
                                               defaultMethod, notes});
}

// A null or empty map is refused before anything is asked. Hosts are offered in the map's own
// iteration order.
core::Result<std::string> AskForHostFromList(const authstore::HostAuthMap* hosts) {
  if (!hosts || hosts->empty()) return core::NewError("no hosts provided");
  std::vector<std::string> keys;
  for (const auto& [key, _] : *hosts) keys.push_back(key);
  auto r = askChoice(prompt::AskOne, prompt::Select{"Select a host:", keys, ""});
  if (!r) return r.err();
  return std::string(core::TrimSpace(*r));
}

core::Result<std::string> AskForUserFromList(const std::vector<std::string>& users) {
  if (users.empty()) return core::NewError("no users provided");
  auto r = askChoice(prompt::AskOne, prompt::Select{"Select a user:", users, ""});
  if (!r) return r.err();
  return std::string(core::TrimSpace(*r));
}

// There is no required check, so an empty answer is allowed. It returns the platform kind's public
// host as is, while a typed host is normalized.
core::Result<std::string> AskForHost(const std::string& platformKind) {
  std::string def(config::PublicHostOf(models::PlatformType(platformKind)));
  prompt::Answer a;
  auto p = prompt::Input{core::Sprintf("Enter host (optional, press Enter for default %s):", def), "", nullptr};
  if (auto err = prompt::AskOne(prompt::Prompt(std::move(p)), a, {})) return cancelled(err);
  auto answer = core::TrimSpace(a.Text);
  if (answer.empty()) return def;
  return hostname::NormalizeHost(answer);
}

core::Result<std::string> AskForPrivateKeyPath() {
  prompt::Answer a;
  // The default "~/.ssh/id_rsa" is returned as typed: untrimmed, with no expansion of "~" here.
  auto p = prompt::Input{"Enter path to SSH private key:", "~/.ssh/id_rsa", nullptr};
  if (auto err = prompt::AskOne(prompt::Prompt(std::move(p)), a, prompt::WithValidator(prompt::Required))) {
    return cancelled(err);
  }
  return a.Text;
}

}  // namespace kov::tui
