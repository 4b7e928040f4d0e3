#pragma once
// The GitHub REST API client of the adapter: one base URL, the token in the
// Authorization header of requests to that base only, GitHub's media type
// and API version headers, the API's error answers as typed errors, and
// retries of failed reads.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapter/rest/json.hpp"
#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "http/http.hpp"
#include "url/url.hpp"

namespace kov::adapter::github {

using rest::Json;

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

// Whether a failed request is worth sending again: transport failures that
// look passing (refused or reset connections, time-outs, unreachable
// networks), and answers with status 429 or 500 and above.
bool isRetryable(const core::Error& err);

struct RetryConfig {
  std::int64_t MaxRetries = 3;
  core::Duration InitialDelay = core::Millisecond * 100;
  core::Duration MaxDelay = core::Second * 10;
  std::function<bool(const core::Error&)> RetryableFunc = &isRetryable;
};

// Waits between retries; the context's error when it ends first. Tests
// replace it so that back-off takes no time.
core::Error sleepFor(const core::Context& ctx, core::Duration d);
inline std::function<core::Error(const core::Context&, core::Duration)> Sleep = &sleepFor;

struct Request {
  std::string method = "GET";
  // Relative to the base URL, each segment already escaped: "repos/o/r/pulls".
  std::string path;
  url::Values query;
  std::optional<std::string> body;  // JSON text
  std::string accept;               // replaces the default media type when set
};

class Client {
 public:
  Client(url::URL base, url::URL upload, std::string token, RetryConfig retry);

  const url::URL& BaseURL() const { return base_; }
  const url::URL& UploadURL() const { return upload_; }
  // The same client with another token.
  Client WithToken(std::string token) const;

  std::string URLFor(const Request& req) const;
  // Sends the request; reads (GET) are sent again while they fail in a way
  // isRetryable accepts, at most MaxRetries more times, with a doubling
  // delay. Other methods are sent once.
  core::Result<http::Response> Do(const core::Context& ctx, const Request& req) const;
  // Do, then the answer's body as JSON.
  core::Result<Json> DoJSON(const core::Context& ctx, const Request& req) const;

 private:
  core::Result<http::Response> once(const core::Context& ctx, const Request& req, const std::string& target) const;

  url::URL base_;
  url::URL upload_;
  std::string token_;
  RetryConfig retry_;
};

}  // namespace kov::adapter::github
