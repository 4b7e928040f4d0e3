// The checks a guided login runs on a credential before it is stored: the
// token's shape, then one request to the platform's current-user endpoint
// (the host's configured API), or a user name and password against the
// same endpoint for Gitea and Forgejo.
#include "adapter/gitea/adapter.hpp"
#include "cli/auth.hpp"
#include "config/config.hpp"
#include "core/base64.hpp"
#include "core/context.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "hostname/hostname.hpp"
#include "http/http.hpp"
#include "models/types.hpp"
#include "routing/routing.hpp"

namespace kov::cli {

namespace {

// Every check request waits at most ten seconds, so a slow or unreachable host turns into an error
// from http::Do instead of holding up the login.
constexpr core::Duration kCheckTimeout = core::Second * 10;
constexpr const char* kHelpURL = "https://github.com/kov-cli/kov#authentication";

// The field name goes into both the suggestion and the error context, so the message points the
// user at the exact value to recheck.
core::Error invalidField(const std::string& message, const std::string& field) {
  return core::Error(errors::New(errors::ErrorTypeInvalidInput, message)
                         ->WithSuggestion(core::Sprintf("Check the value of '%s'", field))
                         ->WithContext("field", field));
}

// Pairs a platform's display label, which is used in the 401 suggestion, with the function that
// writes that platform's authentication headers for a token.
struct Check {
  const char* label;
  std::function<void(http::Headers&, const std::string& token)> headers;
};

core::Result<int> getUser(const std::string& base, const http::Headers& headers, const char* failure) {
  http::Request req;
  req.method = "GET";
  req.url = core::Sprintf("%s/user", base);
  req.headers = headers;
  req.timeout = kCheckTimeout;
  req.maxBodyBytes = 0;
  auto resp = http::Do(core::Context::Background(), req);
  if (!resp) return core::Errorf("%s: %w", failure, resp.err());
  return resp->status;
}

}  // namespace

// When the config fails to load, a null config is passed on, so routing still resolves a base
// without it.
std::string resolvedAPIBaseURL(const std::string& platform, const std::string& host) {
  auto cfg = config::Load();
  std::string base = routing::ResolveAPIBaseURL(cfg ? &*cfg : nullptr, platform, host);
  // Gitea and Forgejo take an api_url with or without its "/api/v1", as
  // their adapter does.
  if (platform == models::PlatformGitea || platform == models::PlatformForgejo) {
    auto flavour =
        platform == models::PlatformForgejo ? adapter::gitea::Flavour::Forgejo : adapter::gitea::Flavour::Gitea;
    // The result is the normalized base with "/api/v1" added, so getUser asks for
    // ".../api/v1/user" on these platforms.
    return adapter::gitea::NormalizeBaseURL(hostname::NormalizeHost(host), base, flavour) + "/api/v1";
  }
  return base;
}

// An empty token fails on every platform. GitHub and GitLab are checked by case-sensitive prefix
// and Bitbucket only by length, while Gitea, Forgejo and any other name accept every non-empty
// token. For example, "glpat-abc" passes for gitlab and "ghs_x" fails for github.
core::Error validateTokenFormat(const std::string& platform, const std::string& token) {
  if (token.empty()) return core::Error(errors::ErrRequired("token"));
  if (platform == "github") {
    for (const char* prefix : {"ghp_", "gho_", "ghu_", "github_pat_"}) {
      if (token.starts_with(prefix)) return {};
    }
    return invalidField(
        "invalid GitHub token format. Expected format: ghp_xxx, gho_xxx, ghu_xxx, or github_pat_xxx", "token");
  }
  if (platform == "gitlab") {
    if (token.starts_with("glpat-")) return {};
    return invalidField("invalid GitLab token format. Expected format: glpat-xxx", "token");
  }
  if (platform == "bitbucket") {
    // Bitbucket has no prefix rule, so a length of at least ten characters is the only check.
    if (token.size() >= 10) return {};
    return invalidField("invalid Bitbucket app password format", "token");
  }
  return {};
}

// An unknown platform is rejected here, before any header is built or any request is sent.
core::Error validateTokenAPI(const std::string& platform, const std::string& host, const std::string& token) {
  Check check;
  if (platform == "github") {
    check = {"GitHub", [](http::Headers& h, const std::string& t) {
               h.Set("Authorization", "Bearer " + t);
               h.Set("Accept", "application/vnd.github+json");
             }};
  } else if (platform == "gitlab") {
    check = {"GitLab", [](http::Headers& h, const std::string& t) { h.Set("PRIVATE-TOKEN", t); }};
  } else if (platform == "gitea" || platform == "forgejo") {
    check = {"Gitea/Forgejo", [](http::Headers& h, const std::string& t) { h.Set("Authorization", "token " + t); }};
  } else if (platform == "bitbucket") {
    check = {"Bitbucket", [](http::Headers& h, const std::string& t) { h.Set("Authorization", "Bearer " + t); }};
  } else {
    return core::Error(errors::ErrNotSupported("platform " + platform));
  }
  http::Headers headers;
  check.headers(headers, token);
  auto status = getUser(resolvedAPIBaseURL(platform, host), headers, "failed to validate token");
  if (!status) return status.err();
  // Only 200 counts as success. A 401 names the platform label, a 403 gets its own permissions
  // error only on GitHub, and any other status, such as a 404 from a wrong API base, is reported
  // with its code.
  if (*status == 200) return {};
  if (*status == 401) {
    return core::Error(
        errors::New(errors::ErrorTypeAuth, "invalid token: authentication failed")
            ->WithSuggestion(core::Sprintf("Verify your %s token is valid and has not expired", check.label)));
  }
  if (*status == 403 && platform == "github") {
    auto e = errors::New(errors::ErrorTypeAuth, "token lacks required permissions");
    e->Command = "token validation";
    return core::Error(e->WithSuggestion("Check your token scopes and ensure it has the required permissions")
                           ->WithHelpURL(kHelpURL));
  }
  return core::Errorf("token validation failed: unexpected status code %d", *status);
}

core::Error validateToken(const std::string& platform, const std::string& host, const std::string& token) {
  // The shape check runs first, so a malformed token is never sent over the network.
  if (auto err = validateTokenFormat(platform, token)) return err;
  return validateTokenAPI(platform, host, token);
}

core::Error validatePassword(const std::string& platform, const std::string& host, const std::string& user,
                             const std::string& password) {
  // Empty credentials are rejected before the platform is checked, so that error also comes first
  // for platforms that have no password support.
  if (user.empty() || password.empty()) return invalidField("username and password are required", "credentials");
  if (platform != "gitea" && platform != "forgejo") {
    return core::Error(errors::ErrNotSupported("username/password authentication for " + platform));
  }
  http::Headers headers;
  // Standard Basic scheme: the header carries the base64 of "user:password", so user "ann" with
  // password "pw" encodes "ann:pw".
  headers.Set("Authorization", "Basic " + core::Base64Encode(user + ":" + password));
  auto status = getUser(resolvedAPIBaseURL(platform, host), headers, "failed to validate password");
  if (!status) return status.err();
  if (*status == 200) return {};
  if (*status == 401) {
    auto e = errors::New(errors::ErrorTypeAuth, "invalid username or password");
    e->Command = "password validation";
    return core::Error(e->WithSuggestion("Run 'kov auth login' to authenticate")->WithHelpURL(kHelpURL));
  }
  return core::Errorf("password validation failed: unexpected status code %d", *status);
}

}  // namespace kov::cli
