#pragma once
// Credentials and hosts known outside the program's own account store: the
// platforms' own tools (gh, glab, tea) and Bitbucket token variables of the
// environment. Everything here only reads: tools are queried, their files
// read. The readers are plain functions; code that must be able to run
// against other sources (a test's) takes a Lookups, the set of them as
// function values, and reads through it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/strkind.hpp"
#include "platform/platform.hpp"

namespace kov::nativeauth {

// --- git's credential helpers ---

// The kind of a git credential helper: "osxkeychain", "gcm" or "git".
class CredentialHelperType : public core::StrKind<CredentialHelperType> {
 public:
  using StrKind::StrKind;
};
inline const CredentialHelperType CredentialHelperOSXKeychain{"osxkeychain"};
inline const CredentialHelperType CredentialHelperGCM{"gcm"};
inline const CredentialHelperType CredentialHelperGit{"git"};

// A credential helper found in git's configuration.
struct CredentialHelperInfo {
  CredentialHelperType Type;
  std::string Name;     // display name
  std::string Command;  // the helper as configured (see ParseCredentialHelper)
  bool SupportsTokens = false;
  friend bool operator==(const CredentialHelperInfo&, const CredentialHelperInfo&) = default;
};

// Classifies one credential.helper value; none for an empty value.
//   "!cmd ..."   a shell command: Git Credential Manager or the gcloud helper
//                when its text names them, else an opaque command that cannot
//                hold the program's tokens;
//   "osxkeychain", "manager", "git-credential-manager[-core]": by name;
//   anything else (store, cache, a path): a helper that holds what it is given.
// The keychain helper holds tokens only on macOS with git-credential-osxkeychain
// on PATH, Git Credential Manager only when it is on PATH.
std::optional<CredentialHelperInfo> ParseCredentialHelper(std::string_view value);

// The first helper of `git config --global --get-all credential.helper`, then
// of the same with --local, that can hold tokens; none when there is none.
std::optional<CredentialHelperInfo> DetectCredentialHelper();

// --- gh and glab ---

// Every lookup is made for one host and says so twice: `--hostname <host>`
// on the command line (the public service's host for an empty host, the
// public host itself included) and the tool's host variables set to that
// host for the child (ToolHostEnvironment), so a GH_HOST or GITLAB_HOST the
// user set for another server never decides whose token or user comes
// back. Inside a tools::AnswerScope each lookup is made once.

// The variables that point a platform's tool at host: "GH_HOST=<host>" for
// gh; "GITLAB_HOST=https://<host>" and "GL_HOST=https://<host>" for glab;
// nothing for other tools.
std::vector<std::string> ToolHostEnvironment(std::string_view tool, const std::string& host);

// `gh auth token --hostname <host> [--user <user>]`: the trimmed standard
// output.
core::Result<std::string> GetGHAuthTokenForHost(const std::string& host, const std::string& user);
// `gh auth status --hostname <host>`, standard output and error together.
core::Result<std::string> GetGHAuthStatus(const std::string& host);
// The users of a `gh auth status` report that are logged in to host: the
// "<user>" of each "Logged in to <host> account <user> (...)" line whose
// host is host (a line about another host is never taken), in order.
std::vector<std::string> GHStatusUsers(const std::string& report, const std::string& host);
// The first of GHStatusUsers of GetGHAuthStatus for host.
core::Result<std::string> GetGHCurrentUser(const std::string& host);
// `glab auth status -t --hostname <host>`: the trimmed standard output.
core::Result<std::string> GetGlabAuthToken(const std::string& host);
// The user of `glab auth status --hostname <host>`: a "username: <user>"
// line, else the word after the single " as " of a line ("Logged in to
// <host> as <user>" only for host itself).
core::Result<std::string> GetGlabCurrentUser(const std::string& host);

// One login of `tea`, as `tea logins list -o yaml` prints it.
struct TeaLogin {
  std::string Name;
  std::string URL;
  std::string Token;
  bool Default = false;
  std::string SSHHost;
  friend bool operator==(const TeaLogin&, const TeaLogin&) = default;
};

// --- Hosts known to the tools and the environment (never fail) ---
// Each host normalised (hostname::NormalizeHost), once, in the order met: a
// host variable counts as the host TokenVariableHost reads it as
// ("https://user@gl.corp.test" is gl.corp.test); hostname::HostListed
// compares the entries as DNS reads names.

// GH_HOST, then the top-level keys of ~/.config/gh/hosts.yml and hosts.yaml.
core::Result<std::vector<std::string>> GetGHHosts();
// GL_HOST, GITLAB_HOST, then ~/.config/glab-cli/hosts.yml and config.yml:
// each top-level key and the keys of each top-level mapping.
core::Result<std::vector<std::string>> GetGlabHosts();
// The normalised hosts encoded in the names of non-empty
// BITBUCKET_TOKEN_HOST_<base64url(host)> variables, in environment order.
std::vector<std::string> GetBitbucketHostsFromEnv();

// The hosts a source of the platform table lists (tea's logins through
// GetTeaHosts); none for HostSource::None. Bitbucket's hosts never fail.
core::Result<std::vector<std::string>> KnownHosts(platform::HostSource source);

// --- Bitbucket tokens from the environment ---

// BITBUCKET_TOKEN_HOST_<base64url(host)>, then BITBUCKET_TOKEN_<HOST> (upper
// case, ".", "-", ":" and "/" as "_"), then BITBUCKET_TOKEN; the host is
// normalised first.
core::Result<std::string> GetBitbucketTokenForHost(const std::string& host);
// The variable names tried for a host, in order (for messages and tests).
std::vector<std::string> BitbucketTokenVariables(const std::string& host);

// The variables of the environment that hold a platform's own token, in
// the order they are read (the platform table's: GITHUB_TOKEN, GH_TOKEN for
// github; GITLAB_TOKEN for gitlab; BITBUCKET_TOKEN for bitbucket; none for
// the other kinds). Such a token goes only to a host the user named for its
// platform.
std::vector<std::string> PlatformTokenVariables(std::string_view platform);

// The one host a platform token variable serves, as the platform's tool
// reads it: GITHUB_TOKEN and GH_TOKEN the host GH_HOST names, else the
// public GitHub host; GITLAB_TOKEN the host GITLAB_HOST (else GL_HOST)
// names, else the public GitLab host; BITBUCKET_TOKEN the public Bitbucket
// host. "" for a name that is no platform's token variable. The host is
// normalised.
std::string TokenVariableHost(std::string_view variable);
// Whether a platform token variable serves host: host names the server
// TokenVariableHost gives, as DNS reads names (hostname::SameServer: letter
// case aside and a trailing dot ignored; the port the same, the default one
// of the scheme the host variable names, https unless it says http, written
// or left out: GITLAB_HOST=gl.corp.test:443 serves gl.corp.test).
bool TokenVariableServes(std::string_view variable, std::string_view host);

// Whether a Bitbucket token variable named for host itself
// (BITBUCKET_TOKEN_HOST_<base64url(host)> or BITBUCKET_TOKEN_<HOST>) is set
// and not empty; the general BITBUCKET_TOKEN names no host.
bool HasBitbucketVariableForHost(const std::string& host);

// --- tea ---

// Runs `tea logins list -o yaml` and decodes the list, once tea's version
// probe (tools::ProbeVersion) says it is the Gitea client.
core::Result<std::vector<TeaLogin>> GetTeaLogins();

// Decodes the YAML listing of `tea logins list -o yaml`.
core::Result<std::vector<TeaLogin>> ParseTeaLogins(const std::string& yamlText);

// Whether a login belongs to host: the login's URL ("https://" put in front
// when it does not begin with "http") and the host normalise to the same
// non-empty text. A host that normalises to nothing matches no login.
bool TeaLoginMatchesHost(const TeaLogin& login, const std::string& host);

// The name of tea's login whose server is host (exact host and port) and
// whose token is token; "" when tea holds none.
std::string TeaLoginForAccount(const std::string& host, const std::string& token);

// The hosts (with port) of the tea logins, each once, in listed order.
core::Result<std::vector<std::string>> GetTeaHosts();
// The names of the logins that match host, in listed order.
core::Result<std::vector<std::string>> GetTeaLoginNames(const std::string& host);

// The token of the first login (of the given name, when one is given) that
// matches host and has a token; "no matching tea login found for host %s"
// otherwise. A login never stands in for another host, the default one
// included.
core::Result<std::string> GetTeaAuthTokenForLogin(const std::string& host, const std::string& loginName);
core::Result<std::string> GetTeaAuthToken(const std::string& host);

// --- The lookups as one set ---

// Every reader above as a function value, each defaulting to the reader
// itself. Code that reads credentials or hosts from outside the account
// store for someone else (the credential helper, the account commands)
// takes a Lookups; a test builds one with its own answers and passes it in.
struct Lookups {
  std::function<std::optional<CredentialHelperInfo>()> detectCredentialHelper = &DetectCredentialHelper;
  std::function<core::Result<std::string>(const std::string& host, const std::string& user)> ghAuthTokenForHost =
      &GetGHAuthTokenForHost;
  std::function<core::Result<std::string>(const std::string& host)> ghCurrentUser = &GetGHCurrentUser;
  std::function<core::Result<std::string>(const std::string& host)> glabAuthToken = &GetGlabAuthToken;
  std::function<core::Result<std::string>(const std::string& host)> glabCurrentUser = &GetGlabCurrentUser;
  std::function<core::Result<std::vector<std::string>>()> ghHosts = &GetGHHosts;
  std::function<core::Result<std::vector<std::string>>()> glabHosts = &GetGlabHosts;
  std::function<std::vector<std::string>()> bitbucketHostsFromEnv = &GetBitbucketHostsFromEnv;
  std::function<core::Result<std::string>(const std::string& host)> bitbucketTokenForHost = &GetBitbucketTokenForHost;
  std::function<core::Result<std::vector<std::string>>()> teaHosts = &GetTeaHosts;
  std::function<core::Result<std::vector<std::string>>(const std::string& host)> teaLoginNames = &GetTeaLoginNames;
  std::function<core::Result<std::string>(const std::string& host, const std::string& loginName)>
      teaAuthTokenForLogin = &GetTeaAuthTokenForLogin;

  // KnownHosts through the lookups above.
  core::Result<std::vector<std::string>> knownHosts(platform::HostSource source) const;
};

}  // namespace kov::nativeauth
