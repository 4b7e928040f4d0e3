/*
 * New builds the GitHub adapter. It reads the retry and cache settings from the environment, makes
 * the rate limiter, and takes either the public API and upload bases or enterprise ones derived
 * from the given base. All of these are handed to the Adapter constructor. The Adapter keeps the
 * REST client in BaseAdapter together with the upload URL, limiter, retry settings and cache. Each
 * service accessor makes a new service object bound to the adapter. Environment values that are
 * missing or unusable fall back to fixed defaults.
 */
#include "adapter/github/adapter.hpp"

#include <cstdlib>

#include "adapter/github/account_services.hpp"
#include "adapter/github/services.hpp"
#include "adapter/github/convert.hpp"
#include "core/env.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/types.hpp"
#include "url/url.hpp"

namespace kov::adapter::github {

namespace {

// A decimal integer at the start of the text (leading blanks, an optional
// sign, anything after the digits ignored); nothing when it does not begin
// with one.
std::optional<std::int64_t> leadingInt(const std::string& s) {
  if (s.empty()) return std::nullopt;
  const char* p = s.c_str();
  char* end = nullptr;
  // strtoll skips leading blanks, accepts a sign and stops at the first non-digit. So "12abc"
  // gives 12, " -4" gives -4, and "abc" leaves end at p, which gives nothing.
  long long n = std::strtoll(p, &end, 10);
  if (end == p) return std::nullopt;
  return n;
}

// Parses an enterprise URL and gives its path the API's own prefix.
core::Result<url::URL> enterpriseURL(const std::string& raw, std::string_view prefix) {
  auto u = url::Parse(raw);
  if (!u) return u.err();
  // A trailing slash is added so the prefix joins as a new segment: "/x" becomes "/x/" and then
  // "/x/api/v3/".
  if (!u->Path.ends_with("/")) u->Path += "/";
  // RawPath is extended only when it is set, keeping it in step with Path.
  if (!u->RawPath.empty() && !u->RawPath.ends_with("/")) u->RawPath += "/";
  std::string host = u->Hostname();
  std::string full = "/" + std::string(prefix);
  // full is "/" plus the prefix, for example "/api/v3/". The prefix is skipped when the path
  // already ends with it, or when the host starts with "api." or contains ".api.".
  if (!u->Path.ends_with(full) && host.rfind("api.", 0) != 0 && !core::Contains(host, ".api.")) {
    u->Path += prefix;
    if (!u->RawPath.empty()) u->RawPath += prefix;
  }
  return u;
}

}  // namespace

std::int64_t maxRetriesFromEnv() {
  auto n = leadingInt(core::Getenv("KOV_MAX_RETRIES"));
  // A missing, non-numeric, zero or negative value gives 3. A value of "5x" gives 5.
  return n && *n > 0 ? *n : 3;
}

// Only the exact text "false" turns the cache off; "FALSE" or "0" leave it on.
bool cacheEnabledFromEnv() { return core::Getenv("KOV_CACHE_ENABLED") != "false"; }

std::int64_t cacheSizeFromEnv() {
  auto n = leadingInt(core::Getenv("KOV_CACHE_SIZE"));
  return n && *n > 0 ? *n : 1000;
}

core::Duration cacheTTLFromEnv() {
  std::string v = core::Getenv("KOV_CACHE_TTL");
  if (!v.empty()) {
    // The text must parse as a duration above zero. Anything else, including "0s", falls back to 5
    // minutes.
    auto d = core::ParseDuration(v);
    if (d && *d > core::Duration()) return *d;
  }
  return core::Minute * 5;
}

core::Result<std::shared_ptr<Adapter>> New(const std::string& hostIn, const std::string& apiBaseURL,
                                           const std::string& token) {
  // An empty host becomes models::PublicGitHubHost.
  std::string host = hostIn.empty() ? std::string(models::PublicGitHubHost) : hostIn;

  RetryConfig retry;
  retry.MaxRetries = maxRetriesFromEnv();

  bool cacheEnabled = cacheEnabledFromEnv();
  std::shared_ptr<cache::Cache> cache;
  // The cache is made only when enabled. Otherwise the pointer stays null, and GetCache hands out
  // that null.
  if (cacheEnabled) cache = std::make_shared<cache::Cache>(cacheSizeFromEnv(), cacheTTLFromEnv());

  auto limiter = NewRateLimiter();

  url::URL base = *url::Parse(core::Sprintf("%s/", PublicAPIURL));
  url::URL upload = *url::Parse(DefaultUploadURL);
  // The public defaults are replaced only when apiBaseURL is non-empty and differs from
  // PublicAPIURL.
  if (!apiBaseURL.empty() && apiBaseURL != PublicAPIURL) {
    auto b = enterpriseURL(apiBaseURL, "api/v3/");
    if (!b) return b.err();
    auto u = enterpriseURL(ResolveGitHubUploadURL(apiBaseURL), "api/uploads/");
    if (!u) return u.err();
    base = *b;
    upload = *u;
  }

  // The REST client gets the chosen base, the token and default ClientOptions.
  return std::make_shared<Adapter>(host, token, Client(base, token, ClientOptions()), upload, std::move(limiter),
                                   retry, std::move(cache), cacheEnabled);
}

Adapter::Adapter(std::string host, std::string token, Client client, url::URL upload,
                 std::shared_ptr<RateLimiter> limiter, RetryConfig retry, std::shared_ptr<cache::Cache> cache,
                 bool cacheEnabled)
    : rest::BaseAdapter(models::PlatformGitHub, std::move(host), std::move(token), std::move(client)),
      upload_(std::move(upload)),
      limiter_(std::move(limiter)),
      retry_(std::move(retry)),
      cache_(std::move(cache)),
      cacheEnabled_(cacheEnabled) {}

models::Capabilities Adapter::Features() const {
  models::Capabilities c;
  // Every capability flag is set to true.
  c.PR = c.Issue = c.Repo = c.CI = c.Release = c.Label = c.Auth = c.User = c.Org = c.SSHKey = c.Gist = c.Board =
      c.Draft = c.Review = c.CICancel = c.CIRetry = c.Fork = true;
  return c;
}

// convertUser takes a pointer, so the address of the JSON is passed.
models::User Adapter::ConvertUser(const Json& user) const { return convertUser(&user); }

// Each call makes a new service object from self<Adapter>(); nothing is cached between calls.
std::shared_ptr<service::PRService> Adapter::PR() { return std::make_shared<prService>(self<Adapter>()); }
std::shared_ptr<service::RepoService> Adapter::Repo() { return std::make_shared<repoService>(self<Adapter>()); }
std::shared_ptr<service::ReleaseService> Adapter::Release() {
  return std::make_shared<releaseService>(self<Adapter>());
}
std::shared_ptr<service::IssueService> Adapter::Issue() { return std::make_shared<issueService>(self<Adapter>()); }

std::string ResolveGitHubUploadURL(std::string_view apiBase) {
  // An empty base gives an empty upload URL.
  if (apiBase.empty()) return "";
  // Trailing slashes are trimmed first, so "/api/v3/" matches the suffix check as well.
  std::string base = core::TrimRight(apiBase, "/");
  constexpr std::string_view v3 = "/api/v3";
  if (base.size() >= v3.size() && base.compare(base.size() - v3.size(), v3.size(), v3) == 0) {
    return base.substr(0, base.size() - v3.size()) + "/api/uploads";
  }
  auto u = url::Parse(base);
  if (u && !u->Scheme.empty() && !u->Host.empty()) return u->Scheme + "://" + u->Host;
  return base;
}
std::shared_ptr<service::CIService> Adapter::CI() { return std::make_shared<ciService>(self<Adapter>()); }
std::shared_ptr<service::LabelService> Adapter::Label() { return std::make_shared<labelService>(self<Adapter>()); }
std::shared_ptr<service::OrgService> Adapter::Org() { return std::make_shared<orgService>(self<Adapter>()); }
std::shared_ptr<service::GistService> Adapter::Gist() { return std::make_shared<gistService>(self<Adapter>()); }
std::shared_ptr<service::SSHKeyService> Adapter::SSHKey() { return std::make_shared<sshKeyService>(self<Adapter>()); }

}  // namespace kov::adapter::github
