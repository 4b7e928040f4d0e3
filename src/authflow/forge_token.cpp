/*
 * Turns a user name and password into a credential. For Gitea and Forgejo it POSTs to the server's
 * token endpoint with basic authentication and returns the sha1 field of the answer; for any other
 * kind it joins them as "user:password". The API root comes from the configuration loaded on each
 * call, else from deps.EndpointBase, which lets tests redirect the request.
 */
#include "adapter/gitea/adapter.hpp"
#include "authflow/authflow.hpp"
#include "authflow/json_answer.hpp"
#include "config/config.hpp"
#include "core/base64.hpp"
#include "core/time.hpp"
#include "hostname/hostname.hpp"
#include "http/http.hpp"
#include "logger/logger.hpp"
#include "models/types.hpp"
#include "routing/routing.hpp"
#include "url/url.hpp"

namespace kov::authflow {

namespace {

// The API root the host's adapter uses: the host's configured api_url
// (with or without its "/api/v1"), else the host's own address.
std::string forgeAPIRoot(const std::string& platform, const std::string& host, const Deps& deps) {
  // The configuration is read on every call. A failed load counts as no configuration, which leads
  // to EndpointBase plus "/api/v1".
  auto cfg = config::Load();
  std::string configured = routing::ConfiguredAPIBaseURL(cfg ? &*cfg : nullptr, host);
  if (configured.empty()) return deps.EndpointBase(host) + "/api/v1";
  // The flavour only affects NormalizeBaseURL; every kind other than forgejo is treated as Gitea
  // here.
  auto flavour = platform == models::PlatformForgejo ? adapter::gitea::Flavour::Forgejo : adapter::gitea::Flavour::Gitea;
  return adapter::gitea::NormalizeBaseURL(host, configured, flavour) + "/api/v1";
}

core::Result<std::string> createForgeAccessToken(const std::string& platform, const std::string& rawHost,
                                                 const std::string& user, const std::string& password,
                                                 const Deps& deps) {
  std::string host = hostname::NormalizeHost(rawHost);
  // A host that normalizes to empty falls back to the public Gitea host, even for forgejo.
  if (host.empty()) host = models::PublicGiteaHost;

  http::Request req;
  req.method = "POST";
  req.url = forgeAPIRoot(platform, host, deps) + "/users/" + url::PathEscape(user) + "/tokens";
  req.headers.Set("Authorization", "Basic " + core::Base64Encode(user + ":" + password));
  req.headers.Set("Accept", "application/json");
  req.headers.Set("Content-Type", "application/json");
  req.headers.Set("User-Agent", "kov");
  // The token name carries a UTC timestamp to the second, so two exchanges within the same second
  // send the same name.
  req.body = core::Sprintf(R"({"name":"kov-%s","scopes":["all"]})", core::Time::Now().UTC().Format("%Y%m%dT%H%M%SZ"));
  req.timeout = RequestTimeout;
  logger::Debug("Creating access token", "host", host, "user", user);

  auto resp = http::Do(core::Context::Background(), req);
  if (!resp) return resp.err();

  // An answer that does not decode leaves both fields empty.
  std::string token, message;
  if (!resp->body.empty()) {
    if (detail::DecodeJSON(resp->body, "forgeAccessTokenResponse",
                           {{"sha1", &token}, {"message", &message}})) {
      token.clear();
      message.clear();
    }
  }
  // A non-2xx status prefers the server's message field, else the response's status text, else the
  // code followed by its standard reason phrase.
  if (resp->status < 200 || resp->status > 299) {
    if (!message.empty()) return core::MakeError<http::StatusError>(resp->status, message);
    std::string status = resp->statusText;
    if (status.empty()) status = core::Sprintf("%d %s", resp->status, http::StatusText(resp->status));
    return core::MakeError<http::StatusError>(resp->status, core::Sprintf("token endpoint returned %s", status));
  }
  // A 2xx answer with no sha1 field, or one that did not decode, is still reported as an error.
  if (token.empty()) return core::NewError("token endpoint returned empty token");
  return token;
}

}  // namespace

core::Result<std::string> ExchangePasswordForToken(const std::string& platform, const std::string& host,
                                                   const std::string& user, const std::string& password,
                                                   const Deps& deps) {
  if (platform == models::PlatformGitea || platform == models::PlatformForgejo) {
    return createForgeAccessToken(platform, host, user, password, deps);
  }
  return user + ":" + password;
}

}  // namespace kov::authflow
