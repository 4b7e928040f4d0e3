#pragma once
// The login dialogue, independent of how the user is asked. The command line
// and the terminal UI each implement UI and call AcquireInteractive; the flow
// picks a method for the platform, guides the user through it, checks the
// credential through the request's callbacks and returns user, credential
// and method. Storing the account is the caller's business.
//
// Also here: the two OAuth logins (the GitHub device flow against the host's
// web endpoints, the GitLab web login of `glab`) and the exchange of a user
// name and password for a Gitea or Forgejo access token.
//
// No token, password or device code reaches a log line.
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/duration.hpp"
#include "core/error.hpp"
#include "core/gofmt.hpp"
#include "core/result.hpp"
#include "core/strkind.hpp"
#include "core/writer.hpp"

namespace kov::authflow {

// --- The outside world of the logins ---

// Where the login requests for a host go: "https://<host>", or, for a
// self-hosted server whose `platforms` entry in the configuration gives an
// api_url, that address without its "/api/v<N>" tail (its scheme, port and
// path prefix kept), so that the login reaches the server the user
// configured. The public services are always "https://<host>".
std::string httpsBase(const std::string& host);
// Waits d (the wait between two polls of the device flow).
void sleepFor(core::Duration d);
// Runs `glab auth login --web --hostname <host>` sharing the terminal, with
// glab's host variables set to host.
core::Error runGitLabWebLogin(const std::string& host);
// The user and token glab holds for a host (nativeauth's lookups).
core::Result<std::string> glabCurrentUser(const std::string& host);
core::Result<std::string> glabAuthToken(const std::string& host);

// What the logins reach outside through: a default-constructed Deps is the
// production set; the front ends hand theirs down (a request's Flows, a
// parameter), and a test builds one that points at a fake server and a fake
// clock.
struct Deps {
  // The address the login requests for a host go to.
  std::function<std::string(const std::string& host)> EndpointBase = &httpsBase;
  // The wait between two polls of the device flow, and the clock it is
  // measured against.
  std::function<void(core::Duration)> Sleep = &sleepFor;
  std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };
  // Where the device flow shows the page and the one-time code (standard
  // output).
  std::function<std::shared_ptr<core::Writer>()> DeviceCodeOutput = [] { return core::Stdout(); };
  // glab's web login, and the user and token glab then holds.
  std::function<core::Error(const std::string& host)> RunGitLabWebLogin = &runGitLabWebLogin;
  std::function<core::Result<std::string>(const std::string& host)> GlabCurrentUser = &glabCurrentUser;
  std::function<core::Result<std::string>(const std::string& host)> GlabAuthToken = &glabAuthToken;
};

// --- The dialogue ---

class Method : public core::StrKind<Method> {
 public:
  using StrKind::StrKind;
};
inline const Method MethodOAuth{"oauth"};
inline const Method MethodToken{"token"};
inline const Method MethodUsernamePassword{"username/password"};

// The methods offered for a platform kind, in order: oauth and token for
// github and gitlab, token and username/password for gitea and forgejo,
// token alone for anything else.
std::vector<Method> MethodsForPlatform(std::string_view platform);

// Whether the OAuth login can run for a platform kind here: GitHub's device
// flow needs an OAuth client (GitHubOAuthClientID); GitLab's web login is
// glab's own. False for kinds without an OAuth login.
bool OAuthConfigured(std::string_view platform);

// The method a choice among methods preselects: the first, except OAuth
// that cannot run here (then the token).
Method PreselectedMethod(std::string_view platform, const std::vector<Method>& methods);

// What a choice shows beside a method: for GitHub's OAuth login when no
// OAuth client is configured, how to configure one; else nothing.
std::string MethodNote(std::string_view platform, const Method& method);

// How the flow talks to the user. An error from a prompt (Confirm,
// PromptPassword, PromptToken, PromptUser, SelectMethod) means the user
// cancelled or the prompt failed; the flow stops and returns it unchanged.
class UI {
 public:
  virtual ~UI() = default;
  virtual core::Result<bool> Confirm(const std::string& question, bool defaultAnswer) = 0;
  virtual core::Error OpenURL(const std::string& url) = 0;
  virtual void Printf(std::string_view format, std::span<const core::Value> args) = 0;
  // An empty line for an empty text.
  virtual void Println(const std::string& line) = 0;
  virtual core::Result<std::string> PromptPassword() = 0;
  virtual core::Result<std::string> PromptToken() = 0;
  // required: an empty answer is not accepted.
  virtual core::Result<std::string> PromptUser(const std::string& defaultUser, bool required) = 0;
  virtual core::Result<Method> SelectMethod(const std::string& platform, const std::vector<Method>& methods) = 0;

  // Printf with the values given in place (a derived class that overrides
  // Printf brings this back with `using UI::Printf;`).
  template <class... A>
  void Printf(std::string_view format, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
      Printf(format, std::span<const core::Value>());
    } else {
      const core::Value vals[] = {core::Value(std::forward<A>(args))...};
      Printf(format, std::span<const core::Value>(vals));
    }
  }
};

// The declarations of a UI that answers every question, in the class body of
// a class deriving from UI (the command line's and the terminal UI's).
#define KOV_AUTHFLOW_UI_OVERRIDES                                                                           \
  using ::kov::authflow::UI::Printf;                                                                        \
  ::kov::core::Result<bool> Confirm(const std::string& question, bool defaultAnswer) override;              \
  ::kov::core::Error OpenURL(const std::string& url) override;                                              \
  void Printf(std::string_view format, std::span<const ::kov::core::Value> args) override;                  \
  void Println(const std::string& line) override;                                                           \
  ::kov::core::Result<std::string> PromptPassword() override;                                               \
  ::kov::core::Result<std::string> PromptToken() override;                                                  \
  ::kov::core::Result<std::string> PromptUser(const std::string& defaultUser, bool required) override;      \
  ::kov::core::Result<::kov::authflow::Method> SelectMethod(                                                \
      const std::string& platform, const std::vector<::kov::authflow::Method>& methods) override;

// What an OAuth login yields.
struct OAuthSession {
  std::string User;
  std::string Token;
};

struct InteractiveRequest {
  std::string Platform;  // platform kind
  std::string Host;
  std::string User;  // offered as the default at the user prompt
  // Each callback is optional; an absent one skips its step.
  std::function<core::Error(const std::string& platform, const std::string& host, const std::string& token)>
      ValidateToken;
  std::function<core::Error(const std::string& platform, const std::string& host, const std::string& user,
                            const std::string& password)>
      ValidatePassword;
  // Turns a validated user name and password into a token (the command line
  // and the terminal UI pass ExchangePasswordForToken).
  std::function<core::Result<std::string>(const std::string& platform, const std::string& host,
                                          const std::string& user, const std::string& password)>
      CreateToken;
  // The OAuth login of the OAuth method; absent: AcquireOAuth with Flows.
  std::function<core::Result<OAuthSession>(const std::string& platform, const std::string& host)> OAuth;
  // What the OAuth login reaches outside through.
  Deps Flows;
};

struct InteractiveResult {
  std::string User;
  std::string Token;
  authflow::Method Method;
};

core::Result<InteractiveResult> AcquireInteractive(const InteractiveRequest& req, UI& ui);

// The page where the user makes a token. GitHub and GitLab always name the
// public service's page; the host is taken as given.
std::string TokenGenerationURL(std::string_view platform, std::string_view host);

// Starts the system URL opener with url and does not wait for it.
core::Error OpenURL(const std::string& url);

// For gitea and forgejo, creates an access token on the server with basic
// authentication (POST /api/v1/users/<user>/tokens, scope "all"); for any
// other platform returns "user:password" without a request.
core::Result<std::string> ExchangePasswordForToken(const std::string& platform, const std::string& host,
                                                   const std::string& user, const std::string& password,
                                                   const Deps& deps = Deps());

// --- OAuth ---

// "github": the device flow; "gitlab": the web login of glab; otherwise
// "oauth is not supported for %s".
core::Result<OAuthSession> AcquireOAuth(const std::string& platform, const std::string& host,
                                        const Deps& deps = Deps());

// The OAuth device flow against the host (the public service when empty),
// then a lookup of the token's user. The one-time code and the page to enter
// it are written to deps.DeviceCodeOutput.
core::Result<OAuthSession> AcquireGitHubOAuthSession(const std::string& host, const Deps& deps = Deps());
// `glab auth login --web` on the terminal, then the user and token that glab
// then holds.
core::Result<OAuthSession> AcquireGitLabOAuthSession(const std::string& host, const Deps& deps = Deps());

// The OAuth client of the device flow: KOV_GITHUB_OAUTH_CLIENT_ID (trimmed),
// else the one the program was built with (the KOV_GITHUB_OAUTH_CLIENT_ID
// build setting); empty when neither gives one.
std::string GitHubOAuthClientID();

// The time limit of one request to an OAuth or token endpoint.
inline constexpr core::Duration RequestTimeout = core::Minute;
// The time limit of glab's web login (the user has to act in a browser).
inline constexpr core::Duration WebLoginTimeout = core::Minute * 15;

}  // namespace kov::authflow
