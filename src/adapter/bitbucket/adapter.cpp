/*
 * Builds the Bitbucket adapter and the helpers its services share: finding the API base, client
 * options for paged JSON listings, turning error answers into status errors and then into the
 * shared adapter errors, hashing UUIDs to numbers, and sending multipart uploads by hand. New
 * resolves the base URL and gives a client to the Adapter, which also keeps a second client with a
 * smaller page size for pull-request listings. Error answers leave the client as http::StatusError
 * from DecodeError and reach callers through wrapError or wrapResult. Most service accessors build
 * a fresh service around the adapter.
 */
#include <nlohmann/json.hpp>

#include "adapter/bitbucket/adapter.hpp"

#include <random>

#include "adapter/bitbucket/convert.hpp"
#include "adapter/bitbucket/services.hpp"
#include "core/base64.hpp"
#include "core/env.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"
#include "models/types.hpp"
#include "version/version.hpp"

namespace kov::adapter::bitbucket {

namespace {

// The API base: the one given, else the environment's, else the public API.
core::Result<url::URL> baseURL(const std::string& given) {
  // A given base is parsed as it is, and its parse error is returned without the environment
  // wording used below.
  if (!given.empty()) return url::Parse(given);
  std::string env = core::Getenv("BITBUCKET_API_BASE_URL");
  // Neither given nor set in the environment: the public API constant is used.
  if (env.empty()) return url::Parse(std::string(PublicAPIBase));
  auto u = url::Parse(env);
  if (!u) return core::Errorf("unable to parse Bitbucket base Url from environment: %w", u.err());
  return u;
}

// A random multipart boundary.
std::string boundary() {
  // The base is thirty random hex digits after the fixed prefix, so the boundary is 34 characters
  // long and is used for every part of one request.
  static const char* hex = "0123456789abcdef";
  std::random_device rd;
  std::string out = "kov-";
  for (int i = 0; i < 30; ++i) out += hex[rd() % 16];
  return out;
}

// The last element of a slash-separated name ("dir/a.txt" -> "a.txt").
std::string baseName(const std::string& name) {
  // Trailing slashes are dropped first, so "dir/sub/" gives "sub". A name that is empty or made
  // only of slashes falls back to "file".
  std::string trimmed = core::TrimRight(name, "/");
  auto slash = trimmed.rfind('/');
  std::string out = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  return out.empty() ? "file" : out;
}

// A form value as the Content-Disposition header quotes it.
std::string quoteForm(const std::string& s) {
  std::string out;
  for (char c : s) {
    // A quote, CR or LF is percent-encoded so a name cannot close the quoted value or start a new
    // header line. Every other byte passes through unchanged.
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

// An adapter error that keeps the failed call's error as its cause, so the
// HTTP status stays in the chain for http::StatusOf.
template <class Base>
class withCause : public Base {
 public:
  // The cause comes first. The remaining arguments go unchanged to the base error's constructor,
  // for example the host and message for models::ErrAuth.
  template <class... A>
  explicit withCause(core::Error cause, A&&... args) : Base(std::forward<A>(args)...), cause_(std::move(cause)) {}
  core::Error Unwrap() const override { return cause_; }

 private:
  core::Error cause_;
};

}  // namespace

rest::ClientOptions ClientOptions(std::int64_t largest) {
  rest::ClientOptions o;
  // Tokens without a colon go as "Bearer <token>", and basicForUserPassword switches a
  // user:password token to Basic. DoMultipart makes the same choice by hand.
  o.auth = {.header = "Authorization", .prefix = "Bearer ", .basicForUserPassword = true};
  o.decodeError = &DecodeError;
  // Pages follow the JSON "next" link. "pagelen" is capped at largest, which is 100 by default and
  // 50 for the pull-request client.
  o.paging = {.next = rest::NextPage::JSONNext, .sizeParam = "pagelen", .maxPageSize = largest};
  o.headers = {{"Accept", "application/json"}};
  return o;
}

core::Error DecodeError(const std::string& method, const std::string& url, const http::Response& resp) {
  // The status text when the answer has one, else the bare number, giving for example "GET <url>:
  // 404".
  std::string line = resp.statusText.empty() ? std::to_string(resp.status) : resp.statusText;
  std::string text = core::Sprintf("%s %s: %s", method, url, line);
  std::string said;
  // A body that does not parse, or that has no error.message, leaves said empty, so the text stops
  // at the status line.
  if (auto body = rest::Parse(resp.body, method + " " + url)) {
    if (const Json* e = rest::Member(*body, "error")) said = rest::ErrorBodyExcerpt(rest::Str(*e, "message"));
  }
  if (!said.empty()) text += ": " + said;
  // The raw body and the API's message travel with the status, so callers can read either one.
  return core::MakeError<http::StatusError>(resp.status, text, resp.body, said);
}

core::Error wrapError(core::Error err) {
  // A null error passes straight through. This lets callers wrap the err() of a call that
  // succeeded.
  if (!err) return err;
  // Only these three statuses change, and each keeps the original as its cause. The 404 names no
  // resource, so callers that know one, like UserRef, test for 404 themselves before wrapping.
  switch (http::StatusOf(err)) {
    case 401:
      return core::MakeError<withCause<models::ErrAuth>>(err, std::string(models::PublicBitbucketHost), err.what());
    case 404:
      return core::MakeError<withCause<models::ErrNotFound>>(err, "resource", "unknown");
    case 429:
      return core::MakeError<withCause<models::ErrRateLimit>>(err, std::string(models::PublicBitbucketHost),
                                                                "unknown");
    default:
      return err;
  }
}

std::int64_t NumericID(const std::string& uuid) {
  // 64-bit FNV-1a, as the header names it: start from its offset basis, then for each code point
  // XOR the point in and multiply by its prime.
  std::uint64_t h = 14695981039346656037ULL;
  // Code points of the UTF-8 text; a byte that starts no valid sequence
  // counts as U+FFFD, as it does when Go ranges over a string.
  const std::size_t n = uuid.size();
  for (std::size_t i = 0; i < n;) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(uuid[k]); };
    unsigned char c = byte(i);
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    // The number of continuation bytes the lead byte announces: one for 110xxxxx, two for
    // 1110xxxx, three for 11110xxx. A stray continuation byte or a byte of 0xF8 and above gives -1
    // and is hashed as U+FFFD.
    int more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (more == 0) {
      cp = c;
    } else if (more > 0) {
      // The lead byte's payload bits: 0x3F >> 1 keeps five for a two-byte sequence, >> 2 keeps
      // four, and >> 3 keeps three.
      std::uint32_t v = c & (0x3F >> more);
      bool ok = true;
      for (int k = 1; ok && k <= more; ++k) {
        // A truncated sequence or a byte that is not 10xxxxxx stops the check. cp stays U+FFFD and
        // only the lead byte is consumed, so the next byte is read afresh.
        if (i + k >= n || (byte(i + k) & 0xC0) != 0x80) {
          ok = false;
        } else {
          v = (v << 6) | (byte(i + k) & 0x3F);
        }
      }
      if (ok) {
        cp = v;
        len = 1 + more;
      }
    }
    h ^= cp;
    h *= 1099511628211ULL;
    i += len;
  }
  auto s = static_cast<std::int64_t>(h);
  // The absolute value; the one number without one stays as it is.
  return s < 0 && s != INT64_MIN ? -s : s;
}

std::string repoPath(const std::string& owner, const std::string& repo) {
  // Both segments are path-escaped, so a slash inside either one cannot add a path level.
  return "repositories/" + url::PathEscape(owner) + "/" + url::PathEscape(repo);
}

core::Result<std::shared_ptr<Adapter>> New(const std::string& hostIn, const std::string& apiBaseURL,
                                           const std::string& token) {
  // An empty host means the public host. The base URL is resolved separately and never from this
  // host.
  std::string host = hostIn.empty() ? std::string(models::PublicBitbucketHost) : hostIn;
  auto base = baseURL(apiBaseURL);
  if (!base) return base.err();
  // The main client uses the default page size, MaxPageLen.
  return std::make_shared<Adapter>(host, token, Client(*base, token, ClientOptions()));
}

Adapter::Adapter(std::string host, std::string token, Client client)
    : rest::BaseAdapter(models::PlatformBitbucket, std::move(host), token, client),
      pullClient_(client.BaseURL(), token, ClientOptions(MaxPullRequestPageLen)) {}

models::Capabilities Adapter::Features() const {
  models::Capabilities c;
  c.PR = c.Issue = c.Repo = c.CI = c.Auth = c.User = c.Org = c.SSHKey = c.Gist = c.Review = c.CICancel = c.Fork =
      true;
  // Retry answers NotSupported. Release, Label and Board hand out services built without the
  // adapter.
  c.Release = c.Label = c.Board = c.Draft = c.CIRetry = false;
  return c;
}

models::User Adapter::ConvertUser(const Json& user) const { return convertClientUser(user); }

core::Result<models::User> Adapter::CurrentUser(const core::Context& ctx) {
  // The base class's lookup, with Bitbucket's 401/404/429 wrapping on top.
  return wrapResult(rest::BaseAdapter::CurrentUser(ctx));
}

core::Result<models::User> Adapter::UserByLogin(const core::Context& ctx, const std::string& login) {
  // An empty login means the authenticated user.
  if (login.empty()) return CurrentUser(ctx);
  // The API takes a trailing "/" on the user path.
  return wrapResult(client().DoRecord(ctx, {.path = "users/" + url::PathEscape(login) + "/"},
                                     [this](const Json& u) { return ConvertUser(u); }));
}

core::Result<std::string> Adapter::Nickname(const core::Context& ctx) const {
  // GET user is read only for its nickname. A successful answer without one is an error, not an
  // empty name.
  auto u = wrapResult(client().DoRecord(ctx, {.path = "user"}, [](const Json& u) { return rest::Str(u, "nickname"); }));
  if (!u) return u.err();
  if (u->empty()) return core::NewError("the Bitbucket API answered GET user without a nickname");
  return u;
}

core::Result<std::string> Adapter::UserUUID(const core::Context& ctx) const {
  auto u = wrapResult(client().DoRecord(ctx, {.path = "user"}, [](const Json& u) { return rest::Str(u, "uuid"); }));
  if (!u) return u.err();
  // The shortest accepted value is "{x}". Any value must be a string braced at both ends, the form
  // that snippet and SSH-key paths need.
  if (u->size() < 3 || u->front() != '{' || u->back() != '}') {
    return core::NewError("the Bitbucket API answered GET user without a UUID");
  }
  return u;
}

core::Result<Json> Adapter::UserRef(const core::Context& ctx, const std::string& name) const {
  std::string n(core::TrimSpace(name));
  if (n.empty()) return core::NewError("empty user name");
  // Braced names pass as UUIDs and names with a colon as account ids, both without a request. Only
  // other names cost a GET.
  if (n.front() == '{' && n.back() == '}') return Json{{"uuid", n}};
  if (core::Contains(n, ":")) return Json{{"account_id", n}};
  auto u = client().DoObject(ctx, {.path = "users/" + url::PathEscape(n) + "/"});
  if (!u) {
    // A 404 here names the user, which is more specific than wrapError's generic resource.
    if (http::StatusOf(u.err()) == 404) return models::NotFound("user", n);
    return wrapError(u.err());
  }
  std::string uuid = rest::Str(*u, "uuid");
  // The UUID is preferred, then the account id. A user object with neither counts as not found.
  if (!uuid.empty()) return Json{{"uuid", uuid}};
  std::string account = rest::Str(*u, "account_id");
  if (!account.empty()) return Json{{"account_id", account}};
  return models::NotFound("user", n);
}

core::Result<Json> Adapter::DoMultipart(const core::Context& ctx, const std::string& method, const std::string& path,
                                        const std::map<std::string, std::string>& fields,
                                        const std::map<std::string, std::string>& files) const {
  // One boundary serves the whole body and is repeated in the Content-Type header below.
  std::string b = boundary();
  std::string body;
  for (const auto& [name, value] : fields) {
    // Field names are quoted but values are sent raw. Fields come before files, and each map is
    // walked in key order.
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + quoteForm(name) + "\"\r\n\r\n" + value + "\r\n";
  }
  for (const auto& [name, content] : files) {
    // Every file part has the form name "file". Only the filename, reduced to the last element of
    // its name, tells the files apart.
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + quoteForm(baseName(name)) +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
  }
  // The closing delimiter is the boundary followed by "--".
  body += "--" + b + "--\r\n";

  http::Request hr;
  hr.method = method;
  // The request is built here rather than through the client, so authorization, Accept and
  // User-Agent are set by hand below.
  hr.url = client().URLFor({.path = path});
  if (const std::string& t = token(); !t.empty()) {
    // A colon marks a user:password token, which is sent Base64-encoded as Basic. Any other token
    // is sent as Bearer. An empty token sends no Authorization header.
    if (core::Contains(t, ":")) {
      hr.headers.Set("Authorization", "Basic " + core::Base64Encode(t));
    } else {
      hr.headers.Set("Authorization", "Bearer " + t);
    }
  }
  hr.headers.Set("Accept", "application/json");
  hr.headers.Set("User-Agent", "kov/" + std::string(version::Version()));
  hr.headers.Set("Content-Type", "multipart/form-data; boundary=" + b);
  hr.body = std::move(body);
  auto resp = http::Do(ctx, hr);
  if (!resp) return resp.err();
  // Answers outside 200-299 go through DecodeError but not wrapError, so callers get the plain
  // status error.
  if (resp->status < 200 || resp->status > 299) return DecodeError(method, hr.url, *resp);
  // The body must be a JSON object. The error context names the path, not the full URL.
  return rest::ParseObject(resp->body, method + " " + path);
}

// Each call builds a new service. Those that talk to the API receive self<Adapter>().
std::shared_ptr<service::AuthService> Adapter::Auth() { return std::make_shared<authService>(self<Adapter>()); }
std::shared_ptr<service::PRService> Adapter::PR() { return std::make_shared<prService>(self<Adapter>()); }
std::shared_ptr<service::IssueService> Adapter::Issue() { return std::make_shared<issueService>(self<Adapter>()); }
std::shared_ptr<service::RepoService> Adapter::Repo() { return std::make_shared<repoService>(self<Adapter>()); }
std::shared_ptr<service::CIService> Adapter::CI() { return std::make_shared<ciService>(self<Adapter>()); }
std::shared_ptr<service::ReleaseService> Adapter::Release() { return std::make_shared<releaseService>(); }
std::shared_ptr<service::LabelService> Adapter::Label() { return std::make_shared<labelService>(); }
std::shared_ptr<service::OrgService> Adapter::Org() { return std::make_shared<orgService>(self<Adapter>()); }
std::shared_ptr<service::SSHKeyService> Adapter::SSHKey() { return std::make_shared<sshKeyService>(self<Adapter>()); }
std::shared_ptr<service::GistService> Adapter::Gist() { return std::make_shared<gistService>(self<Adapter>()); }
std::shared_ptr<service::BoardService> Adapter::Board() { return std::make_shared<boardService>(); }

}  // namespace kov::adapter::bitbucket
