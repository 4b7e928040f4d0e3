#pragma once
// The GitLab REST API v4 client of the adapter: one base URL ending in
// "/api/v4/", the token in the PRIVATE-TOKEN header of requests to that base
// only, and the API's error answers as typed errors. Nothing is retried.
#include <cstdint>
#include <optional>
#include <string>

#include "adapter/rest/json.hpp"
#include "core/context.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "http/http.hpp"
#include "url/url.hpp"

namespace kov::adapter::gitlab {

using rest::Json;

// An answer outside 200-299: "<method> <url>: <status> <message>", where the
// message is the error body flattened ({"message":"404 Not found"} reads
// "{message: 404 Not found}"); just "<method> <url>: <status>" without a
// body. The status is what http::StatusOf finds.
class ErrorResponse : public http::StatusError {
 public:
  ErrorResponse(std::string method, std::string url, int status, std::string message, std::string body);
  std::string Method;
  std::string URL;
  std::string Message;
};

core::Error CheckResponse(const std::string& method, const std::string& url, const http::Response& resp);

// The error body in the flattened form of ErrorResponse's message.
std::string parseError(const Json& raw);

struct Request {
  std::string method = "GET";
  // Relative to the base URL, already escaped: "projects/group%2Frepo/issues".
  std::string path;
  url::Values query;
  std::optional<std::string> body;  // JSON text
};

class Client {
 public:
  Client(url::URL base, std::string token);

  const url::URL& BaseURL() const { return base_; }
  std::string URLFor(const Request& req) const;
  core::Result<http::Response> Do(const core::Context& ctx, const Request& req) const;
  core::Result<Json> DoJSON(const core::Context& ctx, const Request& req) const;

 private:
  url::URL base_;
  std::string token_;
};

// A base URL as the client uses it: a trailing "/" added and "api/v4/"
// appended unless the path ends with it already.
core::Result<url::URL> NormalizeBaseURL(const std::string& raw);

}  // namespace kov::adapter::gitlab
