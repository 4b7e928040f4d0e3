#pragma once
// The one REST client of the adapters. A platform describes itself in a
// ClientOptions record (how requests carry the token, how an error answer
// reads, how a listing names its next page); everything else is shared:
//
//   - requests go to the client's base URL only, each path segment already
//     escaped by the caller (an owner or repository is one segment);
//   - the token goes in the platform's header on requests to that base, and
//     http::Do drops it on a redirect to another scheme, host or port;
//   - an answer outside 200-299 becomes the platform's typed error, which
//     keeps the HTTP status for http::StatusOf (202 Accepted is a success);
//   - an answer is read strictly: a record must be a JSON object whose
//     members have the types they are read as and that holds the members
//     it is nothing without, a listing a list of objects (DoRecord, DoList,
//     List with ConvertEach); a creation answered with 201 or 204 and no
//     body at all is a success with an empty record; a change the server
//     accepted whose record does not read whole, or whose answer is no
//     object at all (null, a list, a proxy's page), is a success too, with
//     a warning (see AcceptedDespite), so that nobody makes it twice;
//   - a listing ends at an empty page, at a next page that does not move
//     forward, and fails when it has read ListItemBound(limit) items and
//     the server still names a next page;
//   - nothing is retried, cached or held back: each request is sent once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/rest/json.hpp"
#include "core/context.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "http/http.hpp"
#include "url/url.hpp"

namespace kov::adapter::rest {

// How a request carries the token. No token, no credential at all.
struct AuthScheme {
  std::string header = "Authorization";
  std::string prefix = "Bearer ";  // put before the token
  // A token of the form "user:password" goes as HTTP basic authentication
  // (Gitea and Bitbucket take a user name and password that way).
  bool basicForUserPassword = false;
};

// The error of an answer outside 200-299, given the request's method and
// full URL.
using ErrorDecoder = std::function<core::Error(const std::string& method, const std::string& url,
                                               const http::Response& resp)>;

// The most of a server's error body an error's text holds: past it the
// text is cut, so that a server's page of many megabytes does not fill the
// terminal. A few kilobytes keep every real error message whole.
inline constexpr std::size_t MaxErrorTextFromBody = 4096;

// Text taken from an error body for an error's text, its secrets masked
// (core::MaskSecrets) before anything is cut: whole up to
// MaxErrorTextFromBody bytes; longer, cut at the start of a UTF-8 character
// at most that far in and marked "… (<n> more bytes not shown)", the bytes
// counted in the masked text.
std::string ErrorBodyExcerpt(std::string_view body);

// An http::StatusError reading "<method> <url>: <status line>" ("GET
// https://x/y: 404 Not Found"), for platforms whose error bodies say no
// more than the status.
core::Error StatusLineError(const std::string& method, const std::string& url, const http::Response& resp);

// How a listing names its next page.
enum class NextPage {
  LinkHeader,   // the "next" relation of the Link header (GitHub)
  PageHeaders,  // X-Next-Page, else the Link header (GitLab)
  JSONNext,     // an object {"values": [...], "next": "<url>"} (Bitbucket)
};

// The fewest items a listing reads before it gives up on a server that
// keeps naming a next page: far above any real listing that asks for no
// limit, so only a server that names next pages for ever meets it.
inline constexpr std::int64_t MaxListItems = 1'000'000;

// The items a listing may read (kept or not) before it stops: the limit
// asked for, never fewer than MaxListItems (a listing without a limit, or
// one that drops items as it reads them, may read that many).
inline std::int64_t ListItemBound(std::int64_t limit) { return limit > MaxListItems ? limit : MaxListItems; }

// The error of a listing that read `read` items and was stopped, at its
// bound or at a page of items all read before: "listing GET
// repos/o/r/pulls stopped after 1000000 items".
core::Error ListStopped(const std::string& what, std::int64_t read);

struct Paging {
  NextPage next = NextPage::LinkHeader;
  std::string sizeParam = "per_page";  // the page-size query parameter
  std::int64_t maxPageSize = 100;      // the largest page the API hands out
};

struct ClientOptions {
  AuthScheme auth;
  ErrorDecoder decodeError = &StatusLineError;
  Paging paging;
  // Fixed headers of every request (Accept, API version); a request's own
  // accept replaces Accept.
  std::vector<std::pair<std::string, std::string>> headers = {{"Accept", "application/json"}};
};

struct Request {
  std::string method = "GET";
  // Relative to the base URL, each segment already escaped: "repos/o/r/pulls".
  std::string path;
  url::Values query;
  std::optional<std::string> body;  // JSON text
  std::string accept;               // replaces the Accept header when set
  // Takes the body of a successful answer piece by piece as it arrives
  // (see http::Request::bodySink).
  std::function<core::Error(std::string_view chunk)> bodySink;
};

class Client {
 public:
  Client(url::URL base, std::string token, ClientOptions options);

  const url::URL& BaseURL() const { return base_; }
  // The same client with another token.
  Client WithToken(std::string token) const;

  std::string URLFor(const Request& req) const;
  // A request to an absolute URL with the client's fixed headers; the
  // credential is added only when the URL is on the base URL's scheme, host
  // and port (a redirect elsewhere drops it, as http::Do does).
  http::Request Authorized(const std::string& method, const std::string& url) const;
  // Sends the request once; the platform's error for an answer outside
  // 200-299, the transport's error when there is no answer.
  core::Result<http::Response> Do(const core::Context& ctx, const Request& req) const;
  // Do, then the answer's body as JSON (an empty object for a 201 or 204
  // without a body).
  core::Result<Json> DoJSON(const core::Context& ctx, const Request& req) const;
  // DoJSON for an answer that must be a JSON object: "decoding the answer
  // of <method> <path>: not an object" otherwise (see ParseObject: for a
  // change the server accepted, an empty object and a warning).
  core::Result<Json> DoObject(const core::Context& ctx, const Request& req) const;
  // The answer as one record: DoObject, then convert(object, extra...) under
  // a StrictReading (see Decode; a fault of the answer of a change the
  // server accepted is a warning, see AcceptedDespite).
  template <class Convert, class... Extra>
  auto DoRecord(const core::Context& ctx, const Request& req, Convert&& convert, const Extra&... extra) const
      -> core::Result<std::decay_t<decltype(convert(std::declval<const Json&>(), extra...))>> {
    std::optional<std::decay_t<decltype(convert(std::declval<const Json&>(), extra...))>> out;
    if (auto err = readRecord(ctx, req, [&](const Json& j) { out.emplace(convert(j, extra...)); })) return err;
    return std::move(*out);
  }
  // The answer as one page of a listing that must be a list of objects
  // (empty for a 204 without a body).
  core::Result<Listing> DoList(const core::Context& ctx, const Request& req) const;

  // The items of a listing (GET path). With a limit, pages of up to the
  // API's largest page are read, following the next page, until that many
  // items are in (the extra items of the last page are dropped). Without a
  // limit (0 or less) every page is read to the last: from the first, at
  // the API's largest page size, or from the page the query names, in the
  // page size it names (else the API's own). A next page
  // that does not move forward ends the listing. With keep, only the items
  // it accepts count, and pages are as large as the API allows (any number
  // of items may be dropped). Every item must be an object. The items of
  // an answer that is an object sit in its member itemsMember
  // ({"workflow_runs": [...]}; Bitbucket's pages hold them in "values"). A
  // listing fails with ListStopped when a page brings no item it had not
  // read before (a server that answers every page alike), or when it has
  // read ListItemBound(limit) items and is offered yet another page.
  core::Result<Listing> List(const core::Context& ctx, const std::string& path, url::Values query,
                             std::int64_t limit, const std::function<bool(const Json&)>& keep = nullptr,
                             std::string_view itemsMember = {}) const;

 private:
  // DoObject, then read(object) under a StrictReading; the error of either
  // (for a change, a fault of the record is a warning).
  core::Error readRecord(const core::Context& ctx, const Request& req,
                         const std::function<void(const Json&)>& read) const;
  // "GET repos/o/r/pulls": the request in errors about its answer.
  static std::string what(const Request& req) { return req.method + " " + req.path; }
  // The page after the one just read; 0 when there is none.
  std::int64_t nextPage(const http::Response& resp, const Json* page) const;

  url::URL base_;
  std::string token_;
  ClientOptions options_;
};

}  // namespace kov::adapter::rest
