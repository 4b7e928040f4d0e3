#pragma once
// The Gitea adapter: the platform interface over the Gitea API v1. Forgejo
// serves the same API and is the same adapter in its Forgejo flavour
// (NewForgejo): the kind it reports, the spelling of the merge fields, the
// branches of a pull request (head and base labels) and the absence of
// Actions runs are what differ.
//
// New makes no request. Requests go to "<base>/api/v1/" only; a token goes
// as "Authorization: token <t>", a "user:password" credential as HTTP basic
// authentication. Every owner, repository, tag or name is escaped as one
// path segment, and an empty one is refused before anything is sent.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "adapter/rest/adapter.hpp"
#include "adapter/rest/client.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::gitea {

using rest::Client;
using rest::Json;
using rest::Request;

enum class Flavour { Gitea, Forgejo };

// Gitea's largest page (MAX_RESPONSE_ITEMS): a listing asks for at most
// this many items a request and follows the Link header for more.
inline constexpr std::int64_t kMaxPageSize = 50;

// An answer outside 200-299: the "message" of the server's JSON error body,
// else "<status line>: <body>". The status is what http::StatusOf finds.
class ErrorResponse : public http::StatusError {
 public:
  ErrorResponse(int status, std::string message, std::string body, std::string answerText = {})
      : http::StatusError(status, std::move(message), std::move(body), std::move(answerText)) {}
};

core::Error CheckResponse(const std::string& method, const std::string& url, const http::Response& resp);

class Adapter : public rest::BaseAdapter {
 public:
  Adapter(Flavour flavour, std::string host, std::string apiBaseURL, std::string token, Client client);

  Flavour flavour() const { return flavour_; }
  bool forgejo() const { return flavour_ == Flavour::Forgejo; }
  // The server's base URL, without "/api/v1" and without a trailing "/".
  const std::string& apiBaseURL() const { return apiBaseURL_; }

  KOV_PLATFORM_RESOURCE_SERVICE_OVERRIDES
  std::shared_ptr<service::BoardService> Board() override;

  models::Capabilities Features() const override;
  models::User ConvertUser(const Json& user) const override;

 private:
  Flavour flavour_;
  std::string apiBaseURL_;
};

// Builds a Gitea adapter for a host and an API base URL (either may be
// empty: the base is the API base URL, else the host, else the public Gitea
// service; "https://" is put before a base without a scheme, trailing "/"
// and one "/api/v1" are removed) and a credential. Never makes a request.
core::Result<std::shared_ptr<Adapter>> New(const std::string& host, const std::string& apiBaseURL,
                                           const std::string& token);
// The same for Forgejo (default: the public Forgejo service).
core::Result<std::shared_ptr<Adapter>> NewForgejo(const std::string& host, const std::string& apiBaseURL,
                                                  const std::string& token);

// The path of escaped segments joined by "/"; an empty segment fails with
// "path segment [<index>] is empty" (the index counted from 0).
core::Result<std::string> Path(std::initializer_list<std::string> segments);

// The normalised server base of New.
std::string NormalizeBaseURL(const std::string& host, const std::string& apiBaseURL, Flavour flavour);

}  // namespace kov::adapter::gitea
