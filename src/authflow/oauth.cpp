/*
 * Obtains an OAuth access token and the account name behind it. GitHub uses the device
 * authorization grant; GitLab runs glab's web login and then reads the user and token that glab
 * holds. AcquireOAuth picks the path by platform. The GitHub path posts for a device code, writes
 * the codes to the Deps output, polls the token endpoint until it gets a token, a final error or
 * the deadline, and then asks the API for the login. Endpoint bases, the clock, sleeping and the
 * glab calls all go through Deps, and the client ID is taken from the environment first, then from
 * the build default.
 */
#include <cstdlib>
#include <thread>

#include "authflow/authflow.hpp"
#include "authflow/json_answer.hpp"
#include "config/config.hpp"
#include "config/host.hpp"
#include "routing/routing.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "hostname/hostname.hpp"
#include "http/http.hpp"
#include "logger/logger.hpp"
#include "models/types.hpp"
#include "nativeauth/nativeauth.hpp"
#include "tools/tools.hpp"
#include "url/url.hpp"

#ifndef KOV_DEFAULT_GITHUB_OAUTH_CLIENT_ID
// An empty default leaves the environment variable as the only source of a client ID.
#define KOV_DEFAULT_GITHUB_OAUTH_CLIENT_ID ""
#endif

namespace kov::authflow {

std::string httpsBase(const std::string& rawHost) {
  std::string host = hostname::NormalizeHost(rawHost);
  if (config::PlatformOfPublicHost(host) != models::PlatformUnknown) return "https://" + host;
  config::Config cfg = config::LoadSafe();
  auto [entry, found] = cfg.FindPlatformByHost(host);
  // A host the config does not know, or one without an API URL, gets plain https on the normalised
  // host.
  if (!found || entry.APIURL.empty()) return "https://" + host;
  std::string base(core::TrimRight(entry.APIURL, "/"));
  // ".../api/v3" (GitHub Enterprise), ".../api/v4", ".../api/v1" (Gitea).
  if (auto tail = base.rfind("/api/v"); tail != std::string::npos && tail + 6 < base.size() &&
                                        base.find_first_not_of("0123456789", tail + 6) == std::string::npos) {
    // Only a trailing "/api/v" followed by one or more digits and nothing else is cut;
    // "/api/version" stays because of its letters.
    base.erase(tail);
  }
  return base;
}

void sleepFor(core::Duration d) { std::this_thread::sleep_for(d.chrono()); }

core::Result<std::string> glabCurrentUser(const std::string& host) { return nativeauth::GetGlabCurrentUser(host); }
core::Result<std::string> glabAuthToken(const std::string& host) { return nativeauth::GetGlabAuthToken(host); }

std::string GitHubOAuthClientID() {
  // The environment wins whenever it holds more than whitespace; a blank value falls through to
  // the build default.
  if (const char* v = std::getenv("KOV_GITHUB_OAUTH_CLIENT_ID")) {
    std::string id(core::TrimSpace(v));
    if (!id.empty()) return id;
  }
  return std::string(core::TrimSpace(KOV_DEFAULT_GITHUB_OAUTH_CLIENT_ID));
}

core::Result<OAuthSession> AcquireOAuth(const std::string& platform, const std::string& host, const Deps& deps) {
  if (platform == models::PlatformGitHub) return AcquireGitHubOAuthSession(host, deps);
  if (platform == models::PlatformGitLab) return AcquireGitLabOAuthSession(host, deps);
  return core::Errorf("oauth is not supported for %s", platform);
}

// --- GitHub: the device authorization grant (RFC 8628) ---

namespace {

struct deviceCodeResponse {
  std::string DeviceCode, UserCode, VerificationURI, VerificationURIComplete;
  // Zero means the field was absent. deviceFlowToken then polls every 5 seconds within a
  // 900-second lifetime.
  std::int64_t ExpiresIn = 0, Interval = 0;
  std::string Error, ErrorDescription;
};

struct tokenResponse {
  std::string AccessToken, TokenType, Scope, Error, ErrorDescription;
};

core::Error oauthError(const std::string& code, const std::string& description) {
  // Without an error code only a generic message is left. With both parts the text is "code:
  // description".
  if (code.empty()) return core::NewError("GitHub OAuth endpoint returned an error");
  if (description.empty()) return core::NewError(code);
  return core::Errorf("%s: %s", code, description);
}

bool success(int status) { return status >= 200 && status <= 299; }

// POSTs a form and decodes the whole JSON answer with decode (also for an
// error status); the answer's status.
core::Result<int> postForm(const std::string& endpoint, const url::Values& form,
                           const std::function<core::Error(std::string_view)>& decode) {
  http::Request req;
  req.method = "POST";
  req.url = endpoint;
  req.body = form.Encode();
  req.headers.Set("Accept", "application/json");
  req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  req.headers.Set("User-Agent", "kov");
  req.timeout = RequestTimeout;
  auto resp = http::Do(core::Context::Background(), req);
  if (!resp) return resp.err();
  // Decoding comes before the status check, so callers can read the endpoint's error fields from a
  // non-2xx answer. A body that fails to decode is returned in place of the status.
  if (auto err = decode(resp->body)) return err;
  return resp->status;
}

// The endpoint's error for an answer outside 2xx, keeping the status.
core::Error endpointError(int status, const std::string& code, const std::string& description) {
  // The HTTP status is kept in a StatusError, with the OAuth error text as its message.
  return core::MakeError<http::StatusError>(status, oauthError(code, description).what());
}

core::Result<std::string> deviceFlowToken(const std::string& host, const Deps& deps) {
  std::string clientID = GitHubOAuthClientID();
  if (clientID.empty()) {
    return core::NewError(
        "no GitHub OAuth client ID configured: set KOV_GITHUB_OAUTH_CLIENT_ID to the client ID of an OAuth app "
        "with the device flow enabled");
  }

  deviceCodeResponse dc;
  url::Values form;
  form.Set("client_id", clientID);
  form.Set("scope", "repo read:org gist");
  logger::Debug("Requesting GitHub device code", "host", host);
  auto status = postForm(
      deps.EndpointBase(host) + "/login/device/code", form,
      [&](std::string_view body) {
        return detail::DecodeJSON(body, "gitHubDeviceCodeResponse",
                                  {{"device_code", &dc.DeviceCode},
                                   {"user_code", &dc.UserCode},
                                   {"verification_uri", &dc.VerificationURI},
                                   {"verification_uri_complete", &dc.VerificationURIComplete},
                                   {"expires_in", &dc.ExpiresIn},
                                   {"interval", &dc.Interval},
                                   {"error", &dc.Error},
                                   {"error_description", &dc.ErrorDescription}});
      });
  if (!status) return status.err();
  // The checks run in this order: a non-2xx status, then an error field inside a 2xx answer, then
  // a missing device code.
  if (!success(*status)) return endpointError(*status, dc.Error, dc.ErrorDescription);
  if (!dc.Error.empty()) return oauthError(dc.Error, dc.ErrorDescription);
  if (dc.DeviceCode.empty()) return core::NewError("empty device code returned");

  // The code and the addresses are the server's words: each is shown on one
  // line of its own, without control characters or escape sequences.
  std::string text = core::Sprintf(
      "GitHub OAuth login URL: %s\n",
      core::SafeLine(dc.VerificationURI.empty() ? core::Sprintf("https://%s/login/device", host) : dc.VerificationURI));
  if (!dc.UserCode.empty()) text += core::Sprintf("GitHub OAuth one-time code: %s\n", core::SafeLine(dc.UserCode));
  if (!dc.VerificationURIComplete.empty()) {
    text += core::Sprintf("GitHub OAuth direct URL: %s\n", core::SafeLine(dc.VerificationURIComplete));
  }
  // A failed write does not stop the flow. With no output set, the codes go unshown.
  if (auto out = deps.DeviceCodeOutput()) (void)out->Write(text);

  // Example: interval 0 and expires_in 0 give a poll every 5 s until 15 minutes after Deps::Now.
  core::Duration interval = dc.Interval > 0 ? core::Second * dc.Interval : core::Second * 5;
  core::Duration lifetime = dc.ExpiresIn > 0 ? core::Second * dc.ExpiresIn : core::Second * 900;
  auto deadline = deps.Now() + lifetime.chrono();

  url::Values poll;
  poll.Set("client_id", clientID);
  poll.Set("device_code", dc.DeviceCode);
  poll.Set("grant_type", "urn:ietf:params:oauth:grant-type:device_code");
  // The deadline is checked before each sleep, so the last poll can land up to one interval after
  // it.
  while (deps.Now() < deadline) {
    // Sleeping first means even the first poll waits one interval after the codes are shown.
    deps.Sleep(interval);
    logger::Debug("Polling GitHub OAuth token endpoint", "host", host, "interval", interval);
    tokenResponse tok;
    auto status = postForm(
        deps.EndpointBase(host) + "/login/oauth/access_token", poll,
        [&](std::string_view body) {
          return detail::DecodeJSON(body, "gitHubOAuthTokenResponse",
                                    {{"access_token", &tok.AccessToken},
                                     {"token_type", &tok.TokenType},
                                     {"scope", &tok.Scope},
                                     {"error", &tok.Error},
                                     {"error_description", &tok.ErrorDescription}});
        });
    if (!status) return status.err();
    // Pending and slow_down are acted on only inside 2xx answers; any non-2xx answer ends the
    // polling at once.
    if (!success(*status)) return endpointError(*status, tok.Error, tok.ErrorDescription);
    if (tok.Error.empty()) {
      if (tok.AccessToken.empty()) return core::NewError("empty token returned");
      return tok.AccessToken;
    }
    if (tok.Error == "authorization_pending") continue;
    if (tok.Error == "slow_down") {
      // Each slow_down adds 5 s to every later wait: 5 s becomes 10 s, then 15 s after a second
      // slow_down.
      interval = interval + core::Second * 5;
      continue;
    }
    if (tok.Error == "access_denied") return core::NewError("authorization denied");
    if (tok.Error == "expired_token") return core::NewError("device code expired");
    // Any other error code is returned as it stands.
    return core::NewError(tok.Error);
  }
  // Reached when the deadline passes before the user approves.
  return core::NewError("device code expired");
}

core::Result<std::string> gitHubUser(const std::string& host, const std::string& token, const Deps& deps) {
  http::Request req;
  // The public host's API sits on a separate API host with /user at its root. Any other host takes
  // the /api/v3 prefix on its own base.
  req.url = host == models::PublicGitHubHost ? deps.EndpointBase(std::string(routing::PublicGitHubAPIHost)) + "/user"
                                             : deps.EndpointBase(host) + "/api/v3/user";
  req.headers.Set("Accept", "application/vnd.github+json");
  req.headers.Set("Authorization", "Bearer " + token);
  req.headers.Set("User-Agent", "kov");
  req.timeout = RequestTimeout;
  auto resp = http::Do(core::Context::Background(), req);
  if (!resp) return resp.err();
  std::string login, message;
  // The body is decoded before the status is checked, so a failed call's message can go into the
  // error.
  if (auto err = detail::DecodeJSON(resp->body, "gitHubUserResponse", {{"login", &login}, {"message", &message}})) {
    return err;
  }
  if (!success(resp->status)) {
    std::string status = resp->statusText;
    // Without a status line from the transport, one is built from the code, e.g. "401
    // Unauthorized".
    if (status.empty()) status = core::Sprintf("%d %s", resp->status, http::StatusText(resp->status));
    if (!message.empty()) {
      return core::MakeError<http::StatusError>(resp->status,
                                                core::Sprintf("GitHub API returned %s: %s", status, message));
    }
    return core::MakeError<http::StatusError>(resp->status, core::Sprintf("GitHub API returned %s", status));
  }
  if (login.empty()) return core::NewError("GitHub API returned empty login");
  return login;
}

}  // namespace

core::Result<OAuthSession> AcquireGitHubOAuthSession(const std::string& rawHost, const Deps& deps) {
  std::string host = hostname::NormalizeHost(rawHost);
  // An empty host after normalising means public GitHub.
  if (host.empty()) host = models::PublicGitHubHost;
  auto token = deviceFlowToken(host, deps);
  // The user is looked up with the token only once a token is in hand.
  if (!token) return core::Errorf("GitHub OAuth login failed: %w", token.err());
  auto user = gitHubUser(host, *token, deps);
  if (!user) return core::Errorf("failed to determine GitHub user after OAuth login: %w", user.err());
  return OAuthSession{*user, *token};
}

// --- GitLab: glab's web login ---

core::Error runGitLabWebLogin(const std::string& host) {
  // The host is named, the public one included, and glab's host variables
  // are that host: a GITLAB_HOST the user set for another server must not
  // decide where the login happens.
  std::vector<std::string> args{"auth", "login", "--web", "--hostname", host};
  tools::RunOptions opts;
  opts.interactive = true;
  opts.env = nativeauth::ToolHostEnvironment("glab", host);
  // The login is interactive and bounded by WebLoginTimeout. Only its error is used, not its
  // output.
  auto out = tools::RunTool(core::Context::Background().WithTimeout(WebLoginTimeout), "glab", args, opts);
  // What glab holds has changed: its earlier answers no longer count.
  tools::ForgetAnswers();
  return out.Err;
}

core::Result<OAuthSession> AcquireGitLabOAuthSession(const std::string& rawHost, const Deps& deps) {
  std::string host = hostname::NormalizeHost(rawHost);
  if (host.empty()) host = models::PublicGitLabHost;
  // The login runs first; the user and then the token are read from glab only after it succeeds.
  if (auto err = deps.RunGitLabWebLogin(host)) return core::Errorf("GitLab OAuth login failed: %w", err);
  auto user = deps.GlabCurrentUser(host);
  if (!user) return core::Errorf("failed to determine GitLab user after OAuth login: %w", user.err());
  auto token = deps.GlabAuthToken(host);
  if (!token) return core::Errorf("failed to import GitLab OAuth token: %w", token.err());
  // A read that succeeds but yields an empty token still counts as a failure.
  if (token->empty()) return core::NewError("failed to import GitLab OAuth token: empty token returned");
  return OAuthSession{*user, *token};
}

}  // namespace kov::authflow
