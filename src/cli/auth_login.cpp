// `auth login` and `login`: the target (platform and host), the credential
// (flag, standard input, OAuth, guided dialogue), the stored account, the
// repository pin and the report of where the token went.
#include <algorithm>

#include "authflow/authflow.hpp"
#include "authstore/auth_store.hpp"
#include "authstore/known_repos.hpp"
#include "cli/auth.hpp"
#include "cli/cli.hpp"
#include "config/config.hpp"
#include "config/host.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "cli/runner.hpp"
#include "hostname/hostname.hpp"
#include "nativeauth/nativeauth.hpp"
#include "prompt/prompt.hpp"
#include "routing/routing.hpp"

namespace kov::cli {

namespace {

// Returns empty for no error, so a result can be wrapped without checking it first.
core::Error wrap(const core::Error& err, std::string_view command) {
  if (!err) return {};
  return core::Error(errors::WrapError(err, command));
}

// The field name goes into both the suggestion and the error context.
core::Error invalidInput(const std::string& message, const std::string& field) {
  return core::Error(errors::New(errors::ErrorTypeInvalidInput, message)
                         ->WithSuggestion(core::Sprintf("Check the value of '%s'", field))
                         ->WithContext("field", field));
}

// A general-type error whose text names the step the user cancelled. confirmStep uses it in place
// of the prompt's own error.
core::Error cancelledByUser(const std::string& what) {
  return core::Error(errors::New(errors::ErrorTypeGeneral, core::Sprintf("%s cancelled by user", what)));
}

// Decides by the command's input stream through the factory's own terminal check, which is what
// controls whether any prompting is allowed.
bool stdinTerminal(const Factory& f, Command& cmd) { return f.isTerminal(cmd.InOrStdin()); }

// One line of standard input without its line end (the token of
// --with-token).
core::Result<std::string> readTokenLine(int fd) {
  // Reads one byte at a time, so nothing after the first line is taken from the descriptor. An
  // interrupted read is retried, end of input without a line end still ends the line, and the
  // whole line then goes through TrimSpace.
  std::string line;
  char c;
  while (true) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::Errorf("failed to read token from standard input: %s", core::ErrnoText(errno));
    }
    if (n == 0 || c == '\n') break;
    line += c;
  }
  return std::string(core::TrimSpace(line));
}

// The report of where a login's token went: the keyring, the encrypted
// file or the plaintext file, each named as it is.
std::string storageReport(const executor::LoginResult& stored, bool guided) {
  // Matching is done on the storage type's string form. An unknown type gives an empty report,
  // which RunLogin skips. The guided flag only changes the advice line printed for plaintext
  // storage.
  const std::string& type = stored.Storage.str();
  if (type == authstore::StorageTypeKeyring.str()) return "Your token has been securely stored in the system keychain.\n";
  if (type == authstore::StorageTypeSSHKey.str()) {
    // The location is optional: without one, the SSH key message simply has no parenthesis.
    std::string where = stored.Location.empty() ? "" : core::Sprintf(" (%s)", stored.Location);
    return core::Sprintf("Your token has been encrypted and stored using your SSH key%s.\n", where);
  }
  if (type == authstore::StorageTypePlaintext.str()) {
    std::string file = stored.Location.empty() ? "a local config file" : stored.Location;
    std::string out = core::Sprintf("Your token has been stored in %s (0600 permissions).\n", file);
    out += guided ? "⚠ For stronger storage, run: kov auth storage setup\n"
                  : "  For extra security, consider: kov auth storage setup\n";
    return out;
  }
  return "";
}

authflow::InteractiveRequest interactiveRequest(const Factory& f, const std::string& platform,
                                                const std::string& host, const std::string& user) {
  authflow::InteractiveRequest req;
  req.Platform = platform;
  req.Host = host;
  req.User = user;
  // The token and password checks from the auth checks are passed as function pointers. The token
  // creator captures f.loginFlows by value, so it does not refer back to f.
  req.ValidateToken = &validateToken;
  req.ValidatePassword = &validatePassword;
  req.CreateToken = [flows = f.loginFlows](const std::string& platform, const std::string& host,
                                           const std::string& user, const std::string& password) {
    return authflow::ExchangePasswordForToken(platform, host, user, password, flows);
  };
  req.Flows = f.loginFlows;
  return req;
}

core::Result<authflow::InteractiveResult> collectCredentialForHost(const Factory& f, Command& cmd,
                                                                   const std::string& platform, const std::string& host,
                                                                   const std::string& user) {
  // The UI object lives only for the duration of this one acquisition.
  cliAuthUI ui(f, cmd);
  return authflow::AcquireInteractive(interactiveRequest(f, platform, host, user), ui);
}

core::Result<std::string> askForPlatform(const Factory& f) {
  prompt::Answer answer;
  prompt::Select q{.Message = "What platform do you want to authenticate with?",
                   .Options = {"github", "gitlab", "gitea", "forgejo", "bitbucket"},
                   .Default = "github"};
  if (auto err = f.askOne(q, answer, {})) return core::Errorf("prompt cancelled: %w", err);
  return answer.Text;
}

core::Result<std::string> askForHost(const Factory& f, const std::string& platform) {
  const std::string def = executor::defaultHostForPlatform(platform);
  prompt::Answer answer;
  if (auto err = f.askOne(prompt::Input{.Message = "What is your host?", .Default = def}, answer, {})) {
    return core::Errorf("prompt cancelled: %w", err);
  }
  std::string host(core::TrimSpace(answer.Text));
  // A blank or all-space answer falls back to the platform's default host.
  return host.empty() ? def : host;
}

// The guided questions' yes/no, with the flow's own cancellation error.
core::Result<bool> confirmStep(const Factory& f, const std::string& message, bool def, const std::string& name) {
  prompt::Answer answer;
  // Any prompt failure becomes cancelledByUser(name) and the underlying error is dropped.
  if (auto err = f.askOne(prompt::Confirm{.Message = message, .Default = def}, answer, {})) return cancelledByUser(name);
  return answer.Yes;
}

}  // namespace

// --- names ---

// --- the terminal side of the dialogue ---

core::Result<bool> cliAuthUI::Confirm(const std::string& question, bool defaultAnswer) {
  prompt::Answer answer;
  // Unlike confirmStep, a prompt failure is wrapped as "prompt cancelled" and the cause is kept.
  if (auto err = f_.askOne(prompt::Confirm{.Message = question, .Default = defaultAnswer}, answer, {})) {
    return core::Errorf("prompt cancelled: %w", err);
  }
  return answer.Yes;
}

core::Error cliAuthUI::OpenURL(const std::string& url) { return authflow::OpenURL(url); }

void cliAuthUI::Printf(std::string_view format, std::span<const core::Value> args) {
  // The format is filled by SprintfV and then written to the command's output.
  printOut(cmd_, core::SprintfV(format, args));
}

void cliAuthUI::Println(const std::string& line) { printOut(cmd_, line + "\n"); }

core::Result<std::string> cliAuthUI::PromptPassword() {
  prompt::Answer answer;
  // The Required validator turns away an empty answer before it ever reaches the flow.
  if (auto err = f_.askOne(prompt::Password{"Enter your password:"}, answer, prompt::WithValidator(&prompt::Required))) {
    return core::Errorf("prompt cancelled: %w", err);
  }
  // A password may begin or end with blanks: only the line end goes.
  std::string pw = answer.Text;
  while (!pw.empty() && (pw.back() == '\n' || pw.back() == '\r')) pw.pop_back();
  return pw;
}

core::Result<std::string> cliAuthUI::PromptToken() {
  prompt::Answer answer;
  if (auto err = f_.askOne(prompt::Password{"Paste your authentication token:"}, answer,
                           prompt::WithValidator(&prompt::Required))) {
    return core::Errorf("prompt cancelled: %w", err);
  }
  // A token is trimmed on both sides, unlike a password, since tokens carry no meaningful blanks.
  return std::string(core::TrimSpace(answer.Text));
}

core::Result<std::string> cliAuthUI::PromptUser(const std::string& defaultUser, bool required) {
  prompt::Answer answer;
  prompt::Input q{.Message = required ? "What is your username?"
                                      : "What is your username? (optional, press Enter to skip)",
                  .Default = defaultUser};
  prompt::AskOptions opts;
  // Only a required username gets the validator, so the optional prompt can return an empty
  // string.
  if (required) opts = prompt::WithValidator(&prompt::Required);
  if (auto err = f_.askOne(q, answer, opts)) return core::Errorf("prompt cancelled: %w", err);
  return std::string(core::TrimSpace(answer.Text));
}

core::Result<authflow::Method> cliAuthUI::SelectMethod(const std::string& platform,
                                                       const std::vector<authflow::Method>& methods) {
  // Names and notes are built side by side, so the index of a description matches the index of its
  // option.
  std::vector<std::string> names, notes;
  bool noted = false;
  for (const auto& m : methods) {
    names.push_back(m.str());
    notes.push_back(authflow::MethodNote(platform, m));
    noted = noted || !notes.back().empty();
  }
  prompt::Answer answer;
  prompt::Select q{.Message = "How do you want to authenticate?", .Options = names,
                   .Default = authflow::PreselectedMethod(platform, methods).str()};
  // Descriptions are attached only when at least one method has a note.
  if (noted) q.Descriptions = notes;
  if (auto err = f_.askOne(q, answer, {})) return core::Errorf("prompt cancelled: %w", err);
  return authflow::Method(answer.Text);
}

// --- the target ---

detect::RemoteInfo preferredLoginRemote(const std::vector<detect::RemoteInfo>& remotes, const std::string& named) {
  // Preference order is the named remote, then "origin", then the first name in alphabetical
  // order. With remotes "upstream" and "fork" and no name given, "fork" is chosen. The list must
  // not be empty, or front() has nothing to return.
  if (!named.empty()) {
    for (const auto& r : remotes) {
      if (r.Name == named) return r;
    }
  }
  for (const auto& r : remotes) {
    if (r.Name == "origin") return r;
  }
  auto sorted = remotes;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return sorted.front();
}

namespace {

std::string platformOf(const detect::RemoteInfo& remote) {
  auto store = authstore::LoadAuth();
  auto cfg = config::Load();
  // A store or config that fails to load is passed on as null, so resolution continues with what
  // is available.
  const authstore::AuthConfig* s = store ? store->get() : nullptr;
  const config::Config* c = cfg ? &*cfg : nullptr;
  auto platform = routing::ResolvePlatformForHostDeterministic(s, c, hostname::NormalizeHost(remote.Host));
  if (platform != models::PlatformUnknown) return platform.str();
  // A network probe with a three-second limit runs only when the deterministic lookup leaves the
  // platform unknown.
  return detect::DetectPlatformWithTimeout(remote, c, core::Second * 3).str();
}

}  // namespace

core::Result<LoginTarget> resolveLoginTarget(const std::string& rawHost, const std::string& remoteName) {
  const std::string github(models::PublicGitHubHost);
  std::string host = hostname::NormalizeHost(rawHost);
  // A host that was given must resolve to a platform; otherwise the user is told to add
  // --platform.
  if (!host.empty()) {
    detect::RemoteInfo remote;
    remote.Host = host;
    std::string platform = platformOf(remote);
    if (!platform.empty() && platform != models::PlatformUnknown.str()) return LoginTarget{host, platform};
    return invalidInput("platform is required for custom host. Use --platform with --host for unknown hosts",
                        "platform");
  }
  auto remotes = detect::ParseRemotes();
  // No remotes, or remotes that fail to parse, fall back to the public GitHub host.
  if (!remotes || remotes->empty()) return LoginTarget{github, "github"};
  auto remote = preferredLoginRemote(*remotes, remoteName);
  std::string platform = platformOf(remote);
  if (platform.empty() || platform == models::PlatformUnknown.str()) return LoginTarget{github, "github"};
  // The remote's host is returned as it is; RunLogin normalizes it later.
  return LoginTarget{remote.Host, platform};
}

// --- login ---

core::Error RunLogin(const Factory& f, commands::Local& r, const commands::AuthLoginOptions& o) {
  Command& cmd = *r.command;
  const app::Session& given = r.session;
  std::string token = o.Token;
  const bool withToken = o.WithToken;
  std::string host = given.Host;
  const bool hostGiven = !host.empty();
  std::string platform = given.Platform;
  std::string user = o.User;
  const bool oauth = o.OAuth;

  // --with-token excludes both --token and --oauth, and needs a non-empty first line on standard
  // input.
  if (withToken) {
    if (!token.empty()) return core::NewError("--token and --with-token cannot be used together");
    if (oauth) return core::NewError("--oauth and --with-token cannot be used together");
    auto line = readTokenLine(cmd.InOrStdin());
    if (!line) return line.err();
    if (line->empty()) return core::NewError("no token found on standard input");
    token = *line;
  }

  std::string owner, repo, repoHost;
  // When no repository is detected, owner and repo stay empty and repoKey becomes "/", which is
  // what haveRepo tests for. Owner "a" with repo "b" gives "a/b".
  if (auto cur = f.detectCurrentRepository(); cur) {
    owner = cur->Owner;
    repo = cur->Repo;
    repoHost = hostname::NormalizeHost(cur->Host);
  }
  const std::string repoKey = owner + "/" + repo;
  const bool haveRepo = repoKey != "/";

  // With no flag at all the guided dialogue runs. --with-token already filled token, so it never
  // ends up here.
  if (token.empty() && host.empty() && platform.empty() && user.empty() && !oauth) {
    return performInteractiveLogin(f, cmd);
  }

  if (platform.empty()) {
    // With --oauth, a target that fails to resolve falls back to GitHub instead of failing, and no
    // host at all always means GitHub.
    if (oauth) {
      if (host.empty()) {
        platform = "github";
      } else if (auto t = resolveLoginTarget(host, given.Remote); t) {
        host = t->host;
        platform = t->platform;
      } else {
        platform = "github";
      }
    } else {
      // Without --oauth, a failure to resolve the target ends the login.
      auto t = resolveLoginTarget(host, given.Remote);
      if (!t) return t.err();
      platform = t->platform;
      if (host.empty()) host = t->host;
    }
  }
  if (host.empty()) host = executor::defaultHostForPlatform(platform);
  // The host is normalized only after the default is filled in, so every later use and the stored
  // account see one form of it.
  host = hostname::NormalizeHost(host);
  // A host that came from the working copy's remote or from a default is
  // named before anything is asked or sent: the secret goes there.
  const std::string loggingIn = core::Sprintf("Logging in to %s (%s)\n", host, platformDisplayName(platform));
  // A host given by the user is echoed only later, and only in verbose mode.
  if (!hostGiven) printOut(cmd, loggingIn);

  const bool interactive = stdinTerminal(f, cmd);
  if (oauth) {
    // The platform is checked after target resolution, so a host detected as Gitea rejects --oauth
    // here.
    if (platform != "github" && platform != "gitlab") {
      return invalidInput("--oauth is only supported for GitHub and GitLab", "oauth");
    }
    // A terminal is required because AcquireOAuth runs an interactive flow.
    if (!interactive) return core::NewError("OAuth login requires an interactive terminal");
    auto session = authflow::AcquireOAuth(platform, host, f.loginFlows);
    if (!session) return session.err();
    user = session->User;
    token = session->Token;
  }
  if (token.empty()) {
    // Without a terminal no prompt is tried, and an empty token falls through to the error below.
    // The same error applies if the interactive flow returns no token.
    if (interactive) {
      auto got = collectCredentialForHost(f, cmd, platform, host, user);
      if (!got) return got.err();
      user = got->User;
      token = got->Token;
    }
    if (token.empty()) {
      return core::Error(errors::New(errors::ErrorTypeAuth, "token is required")
                             ->WithSuggestion("Use --token flag or run 'kov auth login' without flags for interactive mode"));
    }
  }

  // The working copy's repository is pinned only to an account of its own
  // remote's host.
  const bool pin = haveRepo && !repoHost.empty() && repoHost == host;
  // The "configured to use" note is printed only in verbose mode and only for auth types other
  // than kov-file; a repository with no row always gets its note.
  if (pin) {
    std::string out = core::Sprintf("Using repository: %s (detected from working directory)\n\n", repoKey);
    if (auto row = authstore::LookupKnownRepoAuth(repoKey)) {
      if (row->AuthType != "kov-file" && given.Verbose) {
        out += core::Sprintf("Note: This repository is configured to use %s authentication\n", row->AuthType);
      }
    } else {
      out += "Note: This repository is not configured in RepoToAuth mapping\n";
    }
    out += "\n";
    printOut(cmd, out);
  }
  if (hostGiven && given.Verbose) printOut(cmd, loggingIn);

  // The account is stored first. A failure is labelled "login" and stops the command before any
  // pin is written.
  auto stored = executor::executeLogin(host, platform, user, token, f.accounts);
  if (!stored) return wrap(stored.err(), "login");
  // A token alone is stored for the user the platform named.
  if (!stored->User.empty()) user = stored->User;

  // A pin names an account: without a user it would point at nobody.
  if (pin && !user.empty()) {
    // Through the storage the accounts are in, under the store's lock.
    core::Error err;
    // The load, the change and the save all happen while the store's lock is held, so no other
    // writer can interleave. The pin records the stored host under the "kov-file" type.
    if (auto lock = authstore::LockAuthStore(); lock) {
      if (auto loaded = authstore::LoadAuth(); loaded) {
        (*loaded)->SetRepoAuth(repoKey, authstore::RepoAuth{stored->Host, user, "kov-file"});
        err = (*loaded)->saveLocked(false);
      }
    } else {
      err = lock.err();
    }
    // A pin that could not be saved leaves the login successful, and the warning appears only in
    // verbose mode.
    if (err && given.Verbose) {
      // A best-effort warning: failing to write it changes nothing.
      (void)core::Stderr()->Write(core::Sprintf("Warning: failed to persist repo auth mapping: %v\n", err));
    }
  }

  std::string out = core::Sprintf("✓ Successfully authenticated with %s\n", platformDisplayName(platform));
  // The host in the summary is the one the store reports, which matches the host written to the
  // pin.
  out += core::Sprintf("  Host: %s\n", stored->Host);
  if (!user.empty()) out += core::Sprintf("  User: %s\n", user);
  // The storage report is preceded by a blank line only when the report is not empty.
  if (std::string report = storageReport(*stored, false); !report.empty()) out += "\n" + report;
  printOut(cmd, out);
  return {};
}

core::Error performInteractiveLogin(const Factory& f, Command& cmd) {
  printOut(cmd, "Let's authenticate you with a Git forge platform\n\n");
  auto helper = nativeauth::DetectCredentialHelper();
  // A helper that cannot handle tokens is treated as if no helper had been found.
  if (helper && !helper->SupportsTokens) helper.reset();
  if (helper) {
    printOut(cmd, core::Sprintf("Detected credential helper: %s\n", helper->Name));
    printOut(cmd, "Git will handle authentication automatically for most operations.\n\n");
  }

  auto loaded = authstore::LoadAuth();
  // A failed load is reported as having no authentication. An empty host list prints nothing and
  // continues without the re-authenticate question.
  if (!loaded) {
    printOut(cmd, "No existing authentication found.\n");
  } else if (auto hosts = (*loaded)->ListHosts(); !hosts.empty()) {
    std::string out = "You're already authenticated with these platforms:\n";
    for (const auto& [key, entry] : hosts) {
      // Entries without a source are labelled as stored in kov's own file.
      std::string source = sourceLabel(entry.Source.empty() ? "kov-file" : entry.Source);
      out += entry.User.empty() ? core::Sprintf("  ✓ %s via %s\n", key, source)
                                : core::Sprintf("  ✓ %s (as %s) via %s\n", key, entry.User, source);
    }
    out += "\n";
    printOut(cmd, out);
    auto again = confirmStep(f, "Do you want to re-authenticate or add a new account?", false, "re-authenticate prompt");
    if (!again) return again.err();
    // The default answer is no, and declining ends the command successfully with a hint about
    // logout.
    if (!*again) {
      printOut(cmd, "\nAuthentication cancelled.\nTo logout from a platform, run: kov auth logout\n");
      return {};
    }
  }

  auto platform = askForPlatform(f);
  if (!platform) return platform.err();
  auto host = askForHost(f, *platform);
  if (!host) return host.err();
  printOut(cmd, core::Sprintf("\nYou're authenticating with: %s (%s)\n", platformDisplayName(*platform), *host));
  // The first line shows the host as typed, the second its normalized form. The typed form is what
  // gets passed on to credential collection and to storage.
  printOut(cmd, core::Sprintf("Logging in to %s (%s)\n", hostname::NormalizeHost(*host), platformDisplayName(*platform)));

  // An empty user lets the flow ask for a username or take one from the platform.
  auto got = collectCredentialForHost(f, cmd, *platform, *host, "");
  if (!got) return got.err();

  std::string summary = "Confirm authentication:\n";
  summary += core::Sprintf("  Platform: %s\n", platformDisplayName(*platform));
  summary += core::Sprintf("  Host: %s\n", *host);
  summary += core::Sprintf("  Auth Method: %s\n", got->Method.str());
  if (!got->User.empty()) summary += core::Sprintf("  Username: %s\n", got->User);
  // With a token-capable helper, storing is optional and defaults to no; without one, saving
  // defaults to yes. Declining either way returns success with nothing stored.
  if (helper) {
    printOut(cmd, core::Sprintf("Note: You have %s configured as your Git credential helper.\n", helper->Name));
    printOut(cmd,
             "Git will handle authentication automatically for most operations.\n"
             "Storing your token in kov's secure storage is optional but can be useful for some kov features.\n\n" +
                 summary);
    auto yes = confirmStep(f, "Store token in kov's secure storage?", false, "store token prompt");
    if (!yes) return yes.err();
    if (!*yes) {
      printOut(cmd, "\nToken not stored. Git will handle authentication via credential helper.\n");
      return {};
    }
  } else {
    printOut(cmd, summary);
    auto yes = confirmStep(f, "Save this authentication?", true, "save authentication prompt");
    if (!yes) return yes.err();
    if (!*yes) {
      printOut(cmd, "\nAuthentication cancelled.\n");
      return {};
    }
  }

  printOut(cmd, "\nSaving authentication...\n");
  auto stored = executor::executeLogin(*host, *platform, got->User, got->Token, f.accounts);
  if (!stored) return wrap(stored.err(), "login");
  // The user the store reports wins over the one collected in the dialogue, which is used only
  // when the store reports none.
  printOut(cmd, core::Sprintf("✓ Logged in as %s on %s\n\n", stored->User.empty() ? got->User : stored->User,
                              stored->Host));
  // The guided form of the report recommends stronger storage more firmly when the token went to
  // the plaintext file.
  printOut(cmd, storageReport(*stored, true));
  printOut(cmd,
           "\nNext steps:\n"
           "  Run 'kov pr list' to view pull requests\n"
           "  Run 'kov pr create' to create a pull request\n"
           "  Run 'kov auth status' to view your authentication status\n");
  return {};
}

}  // namespace kov::cli
