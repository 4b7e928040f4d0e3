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

namespace {

// A value that holds no other: a string as it is, a number or a boolean as
// JSON writes it, anything else nothing.
std::string scalarText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number() || v.is_boolean()) return v.dump();
  return "";
}

}  // namespace

// A list is "[a, b]", an object its members "{key: value}" sorted and joined
// by ", ". The levels are kept on a stack of its own, so a deep body costs
// memory, never the call stack.
std::string parseError(const Json& raw) {
  if (!raw.is_array() && !raw.is_object()) return scalarText(raw);
  struct Level {
    const Json* value;
    Json::const_iterator next;
    std::vector<std::string> parts;
  };
  std::vector<Level> levels;
  levels.push_back({&raw, raw.cbegin(), {}});
  // The text of a member or element of the innermost level.
  auto part = [](const Level& l, std::string text) {
    return l.value->is_object() ? "{" + l.next.key() + ": " + text + "}" : text;
  };
  for (;;) {
    Level& l = levels.back();
    if (l.next != l.value->cend()) {
      const Json& v = *l.next;
      if (v.is_array() || v.is_object()) {
        levels.push_back({&v, v.cbegin(), {}});
        continue;
      }
      l.parts.push_back(part(l, scalarText(v)));
      ++l.next;
      continue;
    }
    std::string text;
    if (l.value->is_array()) {
      text = "[" + core::Join(l.parts, ", ") + "]";
    } else {
      std::sort(l.parts.begin(), l.parts.end());
      text = core::Join(l.parts, ", ");
    }
    levels.pop_back();
    if (levels.empty()) return text;
    Level& outer = levels.back();
    outer.parts.push_back(part(outer, std::move(text)));
    ++outer.next;
  }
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
