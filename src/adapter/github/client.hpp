#pragma once
// GitHub's side of the shared REST client: the token as a bearer in the
// Authorization header, GitHub's media type and API version headers, the
// Link header for paging, and the API's error answers as typed errors. The
// retry settings classify failures; nothing retries on its own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adapter/rest/client.hpp"
#include "adapter/rest/json.hpp"
#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "http/http.hpp"
#include "url/url.hpp"

namespace kov::adapter::github {

using rest::Client;
using rest::Json;
using rest::Request;

// The default Accept header, and the one that asks for a pull request as a
// unified diff.
inline constexpr const char* MediaTypeJSON = "application/vnd.github.v3+json";
inline constexpr const char* MediaTypeDiff = "application/vnd.github.v3.diff";
inline constexpr const char* APIVersion = "2022-11-28";

// One entry of the "errors" list of a validation failure.
struct ErrorItem {
  std::string Resource;
  std::string Field;
  std::string Code;
  std::string Message;
};

// An answer outside 200-299. The text is
// "<method> <url>: <status> <message> [<errors>]", each error written as
// {Resource:.. Field:.. Code:.. Message:..}; the status is also what
// http::StatusOf finds, so callers decide by status and never by text.
class Error : public http::StatusError {
 public:
  Error(std::string method, std::string url, int status, std::string message, std::vector<ErrorItem> errors,
        std::string body);
  std::int64_t StatusCode;
  std::string Message;
  std::vector<ErrorItem> Errors;
};

// The answer of a request as a typed error when its status is not 2xx
// (202 Accepted included among the successes).
core::Error CheckResponse(const std::string& method, const std::string& url, const http::Response& resp);

// The shared client's settings for the GitHub API.
rest::ClientOptions ClientOptions();

// Whether a failed request would be worth sending again: transport
// failures that look passing (refused or reset connections, time-outs,
// unreachable networks), and answers with status 429 or 500 and above. A
// classification only: no request is sent again.
bool isRetryable(const core::Error& err);

// The retry settings the adapter holds (from KOV_MAX_RETRIES); nothing
// consults them to send a request again.
struct RetryConfig {
  std::int64_t MaxRetries = 3;
  core::Duration InitialDelay = core::Millisecond * 100;
  core::Duration MaxDelay = core::Second * 10;
  std::function<bool(const core::Error&)> RetryableFunc = &isRetryable;
};

// The rate limiter's waiting steps by default (RateLimiter takes another);
// the context's error when it ends first.
core::Error sleepFor(const core::Context& ctx, core::Duration d);

}  // namespace kov::adapter::github
