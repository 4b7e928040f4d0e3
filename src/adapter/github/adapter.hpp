#pragma once
// The GitHub adapter: the platform interface over the GitHub REST API, for
// the public service and enterprise servers alike.
//
// New makes no request. Requests go to the API base URL only (the public
// API, or an enterprise server's /api/v3/), with the token in the
// Authorization header.
//
// The adapter also builds a response cache, a rate limiter and retry
// settings, as configured through KOV_CACHE_*, KOV_MAX_RETRIES; they are
// held and can be inspected, but no request consults them: every request
// is sent once, directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "adapter/github/board_service.hpp"
#include "adapter/github/client.hpp"
#include "adapter/github/rate_limiter.hpp"
#include "adapter/rest/adapter.hpp"
#include "cache/cache.hpp"
#include "platform/platform.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::github {

// The public service's API (the platform table's) and upload bases.
inline constexpr std::string_view PublicAPIURL = platform::Find("github")->publicAPIBase;
inline constexpr const char* DefaultUploadURL = "https://uploads.github.com/";

class Adapter : public rest::BaseAdapter {
 public:
  Adapter(std::string host, std::string token, Client client, url::URL upload, std::shared_ptr<RateLimiter> limiter,
          RetryConfig retry, std::shared_ptr<cache::Cache> cache, bool cacheEnabled);

  KOV_PLATFORM_RESOURCE_SERVICE_OVERRIDES
  std::shared_ptr<service::BoardService> Board() override;

  models::Capabilities Features() const override;
  models::User ConvertUser(const Json& user) const override;
  bool LoginChecksGivenToken() const override { return true; }

  // The response cache; null when KOV_CACHE_ENABLED is "false".
  std::shared_ptr<cache::Cache> GetCache() const { return cache_; }
  bool GetCacheEnabled() const { return cacheEnabled_; }
  // Sets the flag only; the cache is neither made nor dropped.
  void SetCacheEnabled(bool enabled) { cacheEnabled_ = enabled; }
  // (remaining budget, reset time).
  std::pair<std::int64_t, core::Time> GetRateLimitStats() const { return limiter_->getStats(); }

  // Where release assets are uploaded.
  const url::URL& UploadURL() const { return upload_; }
  const RetryConfig& retryConfig() const { return retry_; }
  const std::shared_ptr<RateLimiter>& rateLimiter() const { return limiter_; }

  // Makes the gh runner of each board operation (a fresh one per call):
  // newDefaultProjectCLI("gh") unless another was set (a test's).
  std::shared_ptr<projectCLI> newBoardCLI() const { return newBoardCLI_ ? newBoardCLI_() : newDefaultProjectCLI("gh"); }
  void setBoardCLIFactory(std::function<std::shared_ptr<projectCLI>()> make) { newBoardCLI_ = std::move(make); }

 private:
  std::function<std::shared_ptr<projectCLI>()> newBoardCLI_;
  url::URL upload_;
  std::shared_ptr<RateLimiter> limiter_;
  RetryConfig retry_;
  std::shared_ptr<cache::Cache> cache_;
  bool cacheEnabled_;
};

// Builds the adapter for a host (empty: github.com), an API base URL (empty,
// or exactly https://api.github.com: the public API; anything else an
// enterprise base, extended with "api/v3/" unless it ends so already or its
// host starts with "api." or contains ".api.") and a token. Reads
// KOV_MAX_RETRIES, KOV_CACHE_ENABLED, KOV_CACHE_SIZE and KOV_CACHE_TTL.
// Fails only when an enterprise base or its upload URL does not parse.
core::Result<std::shared_ptr<Adapter>> New(const std::string& host, const std::string& apiBaseURL,
                                           const std::string& token);

// The upload base of a GitHub API base: ".../api/v3" becomes
// ".../api/uploads", any other base its scheme and host.
std::string ResolveGitHubUploadURL(std::string_view apiBase);

// The environment settings as New reads them (bad values give the
// defaults: 3 retries, 1000 entries, 5 minutes).
std::int64_t maxRetriesFromEnv();
bool cacheEnabledFromEnv();
std::int64_t cacheSizeFromEnv();
core::Duration cacheTTLFromEnv();

}  // namespace kov::adapter::github
