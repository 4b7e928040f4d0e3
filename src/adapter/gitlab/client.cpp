#include "adapter/gitlab/client.hpp"

#include <algorithm>
#include <vector>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "version/version.hpp"

namespace kov::adapter::gitlab {

namespace {

std::string errorText(const std::string& method, const std::string& url, int status, const std::string& message) {
  if (message.empty()) return core::Sprintf("%s %s: %d", method, url, status);
  return core::Sprintf("%s %s: %d %s", method, url, status, message);
}

}  // namespace

ErrorResponse::ErrorResponse(std::string method, std::string url, int status, std::string message, std::string body)
    : http::StatusError(status, errorText(method, url, status, message), std::move(body)),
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
    try {
      message = parseError(Json::parse(resp.body));
    } catch (const Json::exception&) {
      message = "failed to parse unknown error format: " + resp.body;
    }
  }
  return core::MakeError<ErrorResponse>(method, url, resp.status, std::move(message), resp.body);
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

Client::Client(url::URL base, std::string token) : base_(std::move(base)), token_(std::move(token)) {}

std::string Client::URLFor(const Request& req) const {
  std::string target = base_.String();
  if (target.empty() || target.back() != '/') target += "/";
  target += req.path;
  if (!req.query.empty()) target += "?" + req.query.Encode();
  return target;
}

core::Result<http::Response> Client::Do(const core::Context& ctx, const Request& req) const {
  std::string target = URLFor(req);
  http::Request hr;
  hr.method = req.method;
  hr.url = target;
  if (!token_.empty()) hr.headers.Set("PRIVATE-TOKEN", token_);
  hr.headers.Set("Accept", "application/json");
  hr.headers.Set("User-Agent", "kov/" + std::string(version::Version()));
  if (req.body) {
    hr.headers.Set("Content-Type", "application/json");
    hr.body = *req.body;
  }
  auto resp = http::Do(ctx, hr);
  if (!resp) return resp.err();
  if (auto err = CheckResponse(req.method, target, *resp)) return err;
  return resp;
}

core::Result<Json> Client::DoJSON(const core::Context& ctx, const Request& req) const {
  auto resp = Do(ctx, req);
  if (!resp) return resp.err();
  return rest::Parse(resp->body, req.method + " " + req.path);
}

}  // namespace kov::adapter::gitlab
