#pragma once
// GitLab's side of the shared REST client: a base URL ending in "/api/v4/",
// the token in the PRIVATE-TOKEN header, X-Next-Page (else the Link header)
// for paging, and the API's error answers as typed errors.
#include <cstdint>
#include <optional>
#include <string>

#include "adapter/rest/client.hpp"
#include "adapter/rest/json.hpp"
#include "core/context.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "http/http.hpp"
#include "url/url.hpp"

namespace kov::adapter::gitlab {

using rest::Client;
using rest::Json;
using rest::Request;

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

// The error body in the flattened form of ErrorResponse's message, read
// without recursion (a body read by rest::Parse is at most
// core::MaxJSONDepth deep; a deeper one does not parse, and its text is the
// message).
std::string parseError(const Json& raw);

// The shared client's settings for the GitLab API.
rest::ClientOptions ClientOptions();

// A base URL as the client uses it: a trailing "/" added and "api/v4/"
// appended unless the path ends with it already.
core::Result<url::URL> NormalizeBaseURL(const std::string& raw);

}  // namespace kov::adapter::gitlab
