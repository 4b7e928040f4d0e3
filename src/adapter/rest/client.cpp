#include "adapter/rest/client.hpp"

#include <nlohmann/json.hpp>

#include "adapter/rest/paging.hpp"
#include "core/base64.hpp"
#include "core/gofmt.hpp"
#include "core/secrets.hpp"
#include "core/strings.hpp"
#include "version/version.hpp"

namespace kov::adapter::rest {

std::string ErrorBodyExcerpt(std::string_view body) {
  // Masked whole before it is cut: a secret that straddles the cut is
  // found only in the whole text, and its head would show.
  std::string text = core::MaskSecrets(std::string(body));
  if (text.size() <= MaxErrorTextFromBody) return text;
  std::size_t cut = MaxErrorTextFromBody;
  // Back to the first byte of a character (never more than three steps in
  // UTF-8; a run of stray continuation bytes is cut where it stands).
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i) --cut;
  if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = MaxErrorTextFromBody;
  return text.substr(0, cut) + core::Sprintf("… (%d more bytes not shown)", text.size() - cut);
}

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

namespace {

std::string originOf(const url::URL& u) {
  std::string port = u.Port();
  if (port.empty()) port = u.Scheme == "https" ? "443" : u.Scheme == "http" ? "80" : "";
  return core::ToLower(u.Scheme) + "://" + core::ToLower(u.Hostname()) + ":" + port;
}

}  // namespace

http::Request Client::Authorized(const std::string& method, const std::string& target) const {
  http::Request hr;
  hr.method = method;
  hr.url = target;
  auto parsed = url::Parse(target);
  bool ownOrigin = parsed && originOf(*parsed) == originOf(base_);
  // A request without a token goes out without any credential rather than
  // with an empty one, which some APIs reject even for public data.
  if (!token_.empty() && ownOrigin) {
    const auto& auth = options_.auth;
    if (auto colon = token_.find(':'); auth.basicForUserPassword && colon != std::string::npos) {
      hr.headers.Set("Authorization", "Basic " + core::Base64Encode(token_));
    } else {
      hr.headers.Set(auth.header, auth.prefix + token_);
      if (!core::EqualFold(auth.header, "Authorization")) hr.credentialHeaders.push_back(auth.header);
    }
  }
  for (const auto& [name, value] : options_.headers) hr.headers.Set(name, value);
  hr.headers.Set("User-Agent", "kov/" + std::string(version::Version()));
  return hr;
}

core::Result<http::Response> Client::Do(const core::Context& ctx, const Request& req) const {
  std::string target = URLFor(req);
  http::Request hr = Authorized(req.method, target);
  if (!req.accept.empty()) hr.headers.Set("Accept", req.accept);
  if (req.body) {
    hr.headers.Set("Content-Type", "application/json");
    hr.body = *req.body;
  }
  // The receiver's own error, when it stopped the transfer.
  core::Error sinkErr;
  if (req.bodySink) {
    hr.bodySink = [&](std::string_view chunk) {
      sinkErr = req.bodySink(chunk);
      return !sinkErr;
    };
  }
  auto resp = http::Do(ctx, hr);
  if (!resp) return sinkErr ? sinkErr : resp.err();
  if (resp->status < 200 || resp->status > 299) return options_.decodeError(req.method, target, *resp);
  return resp;
}

namespace {

// A creation the platform answers with 201 or 204 and nothing at all: done,
// with no record to read.
bool emptyCreation(const http::Response& resp) {
  return (resp.status == 201 || resp.status == 204) && core::TrimSpace(resp.body).empty();
}

// "item 3 is not an object" for the first item of a page that is no object
// (counted from first, the position of the page's first item).
core::Error checkItems(const std::vector<Json>& items, const std::string& what, std::size_t first) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_object()) {
      return core::Errorf("decoding the answer of %s: item %d is not an object", what, first + i + 1);
    }
  }
  return nullptr;
}

}  // namespace

core::Result<Json> Client::DoJSON(const core::Context& ctx, const Request& req) const {
  auto resp = Do(ctx, req);
  if (!resp) return resp.err();
  if (emptyCreation(*resp)) return NoRecord();
  return Parse(resp->body, what(req));
}

core::Result<Json> Client::DoObject(const core::Context& ctx, const Request& req) const {
  auto resp = Do(ctx, req);
  if (!resp) return resp.err();
  if (emptyCreation(*resp)) return NoRecord();
  return ParseObject(resp->body, what(req));
}

core::Error Client::readRecord(const core::Context& ctx, const Request& req,
                               const std::function<void(const Json&)>& read) const {
  auto resp = Do(ctx, req);
  if (!resp) return resp.err();
  StrictReading strict;
  if (emptyCreation(*resp)) {
    // Done, and nothing to read: not even a required member is missed.
    read(NoRecord());
    return nullptr;
  }
  Json j;
  if (auto fault = ReadObject(resp->body, j); !fault.empty()) {
    if (!AcceptedDespite(what(req), fault)) return core::Errorf("decoding the answer of %s: %s", what(req), fault);
    // Done, and nothing to read but the warning.
    read(NoRecord());
    return nullptr;
  }
  read(j);
  if (!strict.Fault().empty() && !AcceptedDespite(what(req), strict.Fault())) {
    return core::Errorf("decoding the answer of %s: %s", what(req), strict.Fault());
  }
  return nullptr;
}

core::Result<Listing> Client::DoList(const core::Context& ctx, const Request& req) const {
  auto resp = Do(ctx, req);
  if (!resp) return resp.err();
  Listing out;
  out.what = what(req);
  if (resp->status == 204 && core::TrimSpace(resp->body).empty()) return out;
  if (auto err = AppendPage(resp->body, req.path, out, 0)) return err;
  if (auto err = checkItems(out, out.what, 0)) return err;
  return out;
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

core::Error ListStopped(const std::string& what, std::int64_t read) {
  return core::Errorf("listing %s stopped after %d items", what, read);
}

core::Result<Listing> Client::List(const core::Context& ctx, const std::string& path, url::Values query,
                                  std::int64_t limit, const std::function<bool(const Json&)>& keep,
                                  std::string_view itemsMember) const {
  const auto& paging = options_.paging;
  if (keep) {
    query.Set(paging.sizeParam, std::to_string(paging.maxPageSize));
  } else if (limit > 0) {
    query.Set(paging.sizeParam, std::to_string(PageSizeFor(limit, paging.maxPageSize)));
  } else if (query.Get("page").empty()) {
    // Every page: as few as the API allows. (A page the query names counts
    // in the page size it names, or the API's own.)
    query.Set(paging.sizeParam, std::to_string(paging.maxPageSize));
  }
  Listing out;
  out.what = "GET " + path;
  std::size_t seen = 0;  // items read, kept or not
  ReadItems read;        // which ones
  std::int64_t page = ParsePage(query.Get("page"));
  const std::int64_t bound = ListItemBound(limit);
  for (;;) {
    auto resp = Do(ctx, {.method = "GET", .path = path, .query = query});
    if (!resp) return resp.err();
    std::optional<Json> envelope;
    std::vector<Json> items;
    if (!itemsMember.empty()) {
      auto j = Parse(resp->body, out.what);
      if (!j) return j.err();
      if (!j->is_object()) return core::Errorf("decoding the answer of %s: not an object", out.what);
      // A page without the member holds nothing.
      if (auto m = j->find(std::string(itemsMember)); m != j->end() && !m->is_null()) {
        if (!m->is_array()) {
          return core::Errorf("decoding the answer of %s: member %q is %s, not a list", out.what,
                              std::string(itemsMember), KindOf(*m));
        }
        for (auto& v : *m) items.push_back(std::move(v));
      }
    } else if (paging.next == NextPage::JSONNext) {
      auto j = Parse(resp->body, out.what);
      if (!j) return j.err();
      auto values = j->is_object() ? j->find("values") : j->end();
      if (values == j->end() || !values->is_array()) {
        return core::Errorf("decoding the answer of GET %s: not a list", path);
      }
      for (auto& v : *values) items.push_back(std::move(v));
      envelope = std::move(*j);
    } else if (auto err = AppendPage(resp->body, path, items, 0)) {
      return err;
    }
    if (auto err = checkItems(items, out.what, seen)) return err;
    seen += items.size();
    // An empty page is the end, whatever it says comes next.
    if (items.empty()) break;
    bool fresh = false;
    for (const auto& item : items) fresh = read.Add(item) || fresh;
    std::int64_t next = nextPage(*resp, envelope ? &*envelope : nullptr);
    // A next page that does not move forward would loop for ever.
    const bool more = next > (page == 0 ? 1 : page);
    // A page of items all read before that names yet another page: the
    // server answers every page alike (or names pages without end over the
    // same items), and reading on would bring nothing new. A last page may
    // repeat items that moved while the list was read; it ends the listing
    // as any last page does.
    if (!fresh && more) return ListStopped(out.what, static_cast<std::int64_t>(seen));
    for (auto& item : items) {
      if (LimitReached(out.size(), limit)) break;
      if (!keep || keep(item)) out.push_back(std::move(item));
    }
    if (LimitReached(out.size(), limit)) break;
    if (!more) break;
    if (static_cast<std::int64_t>(seen) >= bound) return ListStopped(out.what, static_cast<std::int64_t>(seen));
    page = next;
    query.Set("page", std::to_string(page));
  }
  return out;
}

}  // namespace kov::adapter::rest
