#pragma once
// The Bitbucket Cloud adapter: the platform interface over the Bitbucket
// REST API 2.0. Pipelines serve as CI, snippets as gists and workspaces as
// organisations; Bitbucket has no releases, labels or boards.
//
// New makes no request. The API base is the one given (the configuration's
// api_url), else BITBUCKET_API_BASE_URL, else the public API: never an
// address made up from a remote's host, so a Bitbucket credential only goes
// to the Bitbucket API it belongs to. A token "user:app-password" goes as
// basic authentication, any other token as a bearer token.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "adapter/rest/adapter.hpp"
#include "adapter/rest/client.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::bitbucket {

using rest::Client;
using rest::Json;
using rest::Request;

// "https://api.bitbucket.org/2.0"
inline constexpr std::string_view PublicAPIBase = "https://api.bitbucket.org/2.0";
// The largest page of the API's listings, and of its pull-request listing.
inline constexpr std::int64_t MaxPageLen = 100;
inline constexpr std::int64_t MaxPullRequestPageLen = 50;

class Adapter : public rest::BaseAdapter {
 public:
  Adapter(std::string host, std::string token, Client client);

  std::shared_ptr<service::AuthService> Auth() override;
  KOV_PLATFORM_RESOURCE_SERVICE_OVERRIDES
  std::shared_ptr<service::BoardService> Board() override;

  models::Capabilities Features() const override;
  models::User ConvertUser(const Json& user) const override;
  core::Result<models::User> CurrentUser(const core::Context& ctx) override;
  core::Result<models::User> UserByLogin(const core::Context& ctx, const std::string& login) override;

  // The client for pull-request listings, whose pages are smaller.
  const Client& pullClient() const { return pullClient_; }

  // A multipart/form-data request (the snippet upload): the text fields,
  // then one part named "file" per file (name -> content), each under the
  // last element of its name. The answer as an object (rest::ParseObject).
  core::Result<Json> DoMultipart(const core::Context& ctx, const std::string& method, const std::string& path,
                                 const std::map<std::string, std::string>& fields,
                                 const std::map<std::string, std::string>& files) const;

  // The current user's nickname (the workspace of a new repository).
  core::Result<std::string> Nickname(const core::Context& ctx) const;
  // The current user's UUID, braces and all: how the paths of snippets and
  // SSH keys name the user (a nickname is only a display name there).
  core::Result<std::string> UserUUID(const core::Context& ctx) const;
  // A user named on the command line as the API names users in a body:
  // a UUID ("{...}") or account id as given, anything else looked up with
  // GET users/<name> and replaced by its UUID. models::ErrNotFound ("user")
  // when there is none.
  core::Result<Json> UserRef(const core::Context& ctx, const std::string& name) const;

 private:
  Client pullClient_;
};

// Builds the adapter for a host (empty: bitbucket.org), an API base URL
// (empty: BITBUCKET_API_BASE_URL, else the public API) and a token. Fails
// only when the base URL does not parse.
core::Result<std::shared_ptr<Adapter>> New(const std::string& host, const std::string& apiBaseURL,
                                           const std::string& token);

// The shared client's settings for the Bitbucket API: "next" links in the
// page objects, "pagelen" up to `largest`.
rest::ClientOptions ClientOptions(std::int64_t largest = MaxPageLen);

// An answer outside 200-299: "<method> <url>: <status line>", followed by
// the API's own message when its error body has one. The status is what
// http::StatusOf finds.
core::Error DecodeError(const std::string& method, const std::string& url, const http::Response& resp);

// The adapter errors of a failed call: 401 is models::ErrAuth for the
// public host, 404 models::ErrNotFound ("resource", "unknown"), 429
// models::ErrRateLimit; everything else unchanged.
core::Error wrapError(core::Error err);
template <class T>
core::Result<T> wrapResult(core::Result<T> r) {
  if (!r) return wrapError(r.err());
  return r;
}

// A number for a Bitbucket UUID (FNV-1a over its code points, made
// non-negative): the same UUID always gives the same number.
std::int64_t NumericID(const std::string& uuid);

// "repositories/<owner>/<repo>", each an escaped path segment.
std::string repoPath(const std::string& owner, const std::string& repo);

}  // namespace kov::adapter::bitbucket
