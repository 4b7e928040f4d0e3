#include "adapter/gitlab/client.hpp"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"
#include "core/strings.hpp"

namespace kov::adapter::gitlab {

namespace {

std::string errorText(const std::string& method, const std::string& url, int status, const std::string& message) {
  if (message.empty()) return core::Sprintf("%s %s: %d", method, url, status);
  return core::Sprintf("%s %s: %d %s", method, url, status, message);
}

}  // namespace

ErrorResponse::ErrorResponse(std::string method, std::string url, int status, std::string message, std::string body)
    : http::StatusError(status, errorText(method, url, status, message), std::move(body), message),
      Method(std::move(method)),
      URL(std::move(url)),
      Message(std::move(message)) {}

std::string parseError(const Json& raw) {
  if (raw.is_string()) return raw.get<std::string>();
  if (raw.is_array()) {
    std::vector<std::string> parts;
    for (const auto& v : raw) parts.push_back(parseError(v));
    return "[" + core::Join(parts, ", ") + "]";
  }
  if (raw.is_object()) {
    std::vector<std::string> parts;
    for (const auto& [k, v] : raw.items()) parts.push_back("{" + k + ": " + parseError(v) + "}");
    std::sort(parts.begin(), parts.end());
    return core::Join(parts, ", ");
  }
  if (raw.is_number() || raw.is_boolean()) return raw.dump();
  return "";
}

core::Error CheckResponse(const std::string& method, const std::string& url, const http::Response& resp) {
  if (resp.status >= 200 && resp.status <= 299) return nullptr;
  std::string message;
  if (!core::TrimSpace(resp.body).empty()) {
    auto j = rest::Parse(resp.body, method + " " + url);
    message = j ? parseError(*j) : "failed to parse unknown error format: " + resp.body;
  }
  return core::MakeError<ErrorResponse>(method, url, resp.status, rest::ErrorBodyExcerpt(message), resp.body);
}

core::Result<url::URL> NormalizeBaseURL(const std::string& raw) {
  auto u = url::Parse(raw);
  if (!u) return u.err();
  if (!u->Path.ends_with("/")) u->Path += "/";
  if (!u->RawPath.empty() && !u->RawPath.ends_with("/")) u->RawPath += "/";
  if (!u->Path.ends_with("api/v4/")) {
    u->Path += "api/v4/";
    if (!u->RawPath.empty()) u->RawPath += "api/v4/";
  }
  return u;
}

rest::ClientOptions ClientOptions() {
  rest::ClientOptions o;
  o.auth = {.header = "PRIVATE-TOKEN", .prefix = ""};
  o.decodeError = &CheckResponse;
  o.paging = {.next = rest::NextPage::PageHeaders, .sizeParam = "per_page", .maxPageSize = 100};
  o.headers = {{"Accept", "application/json"}};
  return o;
}

}  // namespace kov::adapter::gitlab
