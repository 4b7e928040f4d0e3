#include "adapter/github/client.hpp"

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "logger/logger.hpp"
#include "version/version.hpp"

namespace kov::adapter::github {

namespace {

std::string errorText(const std::string& method, const std::string& url, int status, const std::string& message,
                      const std::vector<ErrorItem>& errors) {
  std::string list = "[";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const auto& e = errors[i];
    if (i) list += " ";
    list += "{Resource:" + e.Resource + " Field:" + e.Field + " Code:" + e.Code + " Message:" + e.Message + "}";
  }
  list += "]";
  return core::Sprintf("%v %v: %d %v %v", method, url, status, message, list);
}

}  // namespace

Error::Error(std::string method, std::string url, int status, std::string message, std::vector<ErrorItem> errors,
             std::string body)
    : http::StatusError(status, errorText(method, url, status, message, errors), std::move(body)),
      StatusCode(status),
      Message(std::move(message)),
      Errors(std::move(errors)) {}

core::Error CheckResponse(const std::string& method, const std::string& url, const http::Response& resp) {
  if (resp.status >= 200 && resp.status <= 299) return nullptr;
  std::string message;
  std::vector<ErrorItem> items;
  try {
    auto j = Json::parse(resp.body);
    message = rest::Str(j, "message");
    for (const auto& e : rest::Array(j, "errors")) {
      if (e.is_string()) {
        items.push_back({.Message = e.get<std::string>()});
        continue;
      }
      items.push_back({rest::Str(e, "resource"), rest::Str(e, "field"), rest::Str(e, "code"), rest::Str(e, "message")});
    }
  } catch (const Json::exception&) {
    // Not JSON (a proxy's page, an empty body): the status says enough.
  }
  return core::MakeError<Error>(method, url, resp.status, std::move(message), std::move(items), resp.body);
}

bool isRetryable(const core::Error& err) {
  if (!err) return false;
  std::string text = err.what();
  for (const char* fragment : {"connection refused", "connection reset", "broken pipe", "timeout",
                               "temporarily unavailable", "network is unreachable"}) {
    if (core::Contains(text, fragment)) return true;
  }
  if (auto re = core::As<http::RequestError>(err)) return re->Timeout();
  if (auto se = core::As<http::StatusError>(err)) return se->Status() >= 500 || se->Status() == 429;
  return false;
}

core::Error sleepFor(const core::Context& ctx, core::Duration d) {
  if (ctx.WaitFor(d)) return ctx.Err();
  return nullptr;
}

Client::Client(url::URL base, url::URL upload, std::string token, RetryConfig retry)
    : base_(std::move(base)), upload_(std::move(upload)), token_(std::move(token)), retry_(std::move(retry)) {}

Client Client::WithToken(std::string token) const {
  Client c = *this;
  c.token_ = std::move(token);
  return c;
}

std::string Client::URLFor(const Request& req) const {
  std::string target = base_.String();
  if (target.empty() || target.back() != '/') target += "/";
  target += req.path;
  if (!req.query.empty()) target += "?" + req.query.Encode();
  return target;
}

core::Result<http::Response> Client::once(const core::Context& ctx, const Request& req,
                                          const std::string& target) const {
  http::Request hr;
  hr.method = req.method;
  hr.url = target;
  // A request without a token goes out unauthenticated rather than with an
  // empty bearer, which GitHub rejects even for public data.
  if (!token_.empty()) hr.headers.Set("Authorization", "Bearer " + token_);
  hr.headers.Set("Accept", req.accept.empty() ? MediaTypeJSON : req.accept);
  hr.headers.Set("X-GitHub-Api-Version", APIVersion);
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

core::Result<http::Response> Client::Do(const core::Context& ctx, const Request& req) const {
  // Every request is sent once: the retry settings describe what a failure
  // is worth retrying, but nothing retries on its own.
  return once(ctx, req, URLFor(req));
}

core::Result<Json> Client::DoJSON(const core::Context& ctx, const Request& req) const {
  auto resp = Do(ctx, req);
  if (!resp) return resp.err();
  return rest::Parse(resp->body, req.method + " " + req.path);
}

}  // namespace kov::adapter::github
