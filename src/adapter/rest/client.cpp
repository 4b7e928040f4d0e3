#include "adapter/rest/client.hpp"

#include <nlohmann/json.hpp>

#include "adapter/rest/paging.hpp"
#include "core/base64.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "version/version.hpp"

namespace kov::adapter::rest {

core::Error StatusLineError(const std::string& method, const std::string& url, const http::Response& resp) {
  std::string line = resp.statusText.empty() ? std::to_string(resp.status) : resp.statusText;
  return core::MakeError<http::StatusError>(resp.status, core::Sprintf("%s %s: %s", method, url, line), resp.body);
}

Client::Client(url::URL base, std::string token, ClientOptions options)
    : base_(std::move(base)), token_(std::move(token)), options_(std::move(options)) {
  if (!options_.decodeError) options_.decodeError = &StatusLineError;
}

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

core::Result<http::Response> Client::Do(const core::Context& ctx, const Request& req) const {
  std::string target = URLFor(req);
  http::Request hr;
  hr.method = req.method;
  hr.url = target;
  // A request without a token goes out without any credential rather than
  // with an empty one, which some APIs reject even for public data.
  if (!token_.empty()) {
    const auto& auth = options_.auth;
    if (auto colon = token_.find(':'); auth.basicForUserPassword && colon != std::string::npos) {
      hr.headers.Set("Authorization", "Basic " + core::Base64Encode(token_));
    } else {
      hr.headers.Set(auth.header, auth.prefix + token_);
      if (!core::EqualFold(auth.header, "Authorization")) hr.credentialHeaders.push_back(auth.header);
    }
  }
  for (const auto& [name, value] : options_.headers) hr.headers.Set(name, value);
  if (!req.accept.empty()) hr.headers.Set("Accept", req.accept);
  hr.headers.Set("User-Agent", "kov/" + std::string(version::Version()));
  if (req.body) {
    hr.headers.Set("Content-Type", "application/json");
    hr.body = *req.body;
  }
  auto resp = http::Do(ctx, hr);
  if (!resp) return resp.err();
  if (resp->status < 200 || resp->status > 299) return options_.decodeError(req.method, target, *resp);
  return resp;
}

core::Result<Json> Client::DoJSON(const core::Context& ctx, const Request& req) const {
  auto resp = Do(ctx, req);
  if (!resp) return resp.err();
  return Parse(resp->body, req.method + " " + req.path);
}

std::int64_t Client::nextPage(const http::Response& resp, const Json* page) const {
  switch (options_.paging.next) {
    case NextPage::PageHeaders:
      if (auto n = ParsePage(resp.headers.Get("X-Next-Page")); n > 0) return n;
      [[fallthrough]];
    case NextPage::LinkHeader: {
      auto links = ParseLinkHeader(resp.headers.Get("Link"));
      auto it = links.find("next");
      return it == links.end() ? 0 : PageOf(it->second);
    }
    case NextPage::JSONNext:
      // Only the page number of the link is taken: the next request goes
      // to this client's base like every other.
      return page ? PageOf(Str(*page, "next")) : 0;
  }
  return 0;
}

core::Result<std::vector<Json>> Client::List(const core::Context& ctx, const std::string& path, url::Values query,
                                             std::int64_t limit, bool allPages,
                                             const std::function<bool(const Json&)>& keep) const {
  const auto& paging = options_.paging;
  if (keep) {
    query.Set(paging.sizeParam, std::to_string(paging.maxPageSize));
  } else if (limit > 0) {
    query.Set(paging.sizeParam, std::to_string(PageSizeFor(limit, paging.maxPageSize)));
  }
  std::vector<Json> out;
  std::int64_t page = ParsePage(query.Get("page"));
  for (;;) {
    auto resp = Do(ctx, {.method = "GET", .path = path, .query = query});
    if (!resp) return resp.err();
    std::optional<Json> envelope;
    std::vector<Json> items;
    if (paging.next == NextPage::JSONNext) {
      auto j = Parse(resp->body, "GET " + path);
      if (!j) return j.err();
      const Json* values = Member(*j, "values");
      if (!values || !values->is_array()) return core::Errorf("decoding the answer of GET %s: not a list", path);
      items = *values;
      envelope = std::move(*j);
    } else if (auto err = AppendPage(resp->body, path, items, 0)) {
      return err;
    }
    for (auto& item : items) {
      if (LimitReached(out.size(), limit)) break;
      if (!keep || keep(item)) out.push_back(std::move(item));
    }
    if (LimitReached(out.size(), limit)) break;
    if (limit <= 0 && !allPages) break;
    std::int64_t next = nextPage(*resp, envelope ? &*envelope : nullptr);
    // A next page that does not move forward would loop for ever.
    if (next <= (page == 0 ? 1 : page)) break;
    page = next;
    query.Set("page", std::to_string(page));
  }
  return out;
}

}  // namespace kov::adapter::rest
