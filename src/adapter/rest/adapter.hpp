#pragma once
// The base of the REST adapters: what every platform adapter holds (kind,
// host, token, client) and does alike. Every service defaults to the
// placeholder that fails with "<operation> is not available yet for
// <Platform>"; an adapter overrides the accessors of the services it
// serves. The authentication and user services are shared: an adapter says
// how its API's user object reads (ConvertUser) and, where it differs from
// GET users/<login>, how a user is found by login.
//
// Capabilities() is the platform's features (Features) limited to what is
// served: a feature of a placeholder service is reported as absent.
#include <memory>
#include <string>

#include "adapter/rest/client.hpp"
#include "adapter/rest/json.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::rest {

class BaseAdapter : public service::Platform, public std::enable_shared_from_this<BaseAdapter> {
 public:
  BaseAdapter(models::PlatformType kind, std::string host, std::string token, Client client);

  std::string Host() override { return host_; }
  models::PlatformType Type() override { return kind_; }
  models::Capabilities Capabilities() override;

  std::shared_ptr<service::AuthService> Auth() override;
  std::shared_ptr<service::UserService> User() override;
  KOV_PLATFORM_RESOURCE_SERVICE_OVERRIDES
  std::shared_ptr<service::BoardService> Board() override;

  const Client& client() const { return client_; }
  const std::string& token() const { return token_; }
  // "GitHub": the platform's name in messages.
  std::string displayName() const;

  // What the platform offers once its adapter is complete.
  virtual models::Capabilities Features() const = 0;
  // The API's user object as a record.
  virtual models::User ConvertUser(const Json& user) const = 0;
  // The authenticated user: GET "user".
  virtual core::Result<models::User> CurrentUser(const core::Context& ctx);
  // A user by login: the authenticated user for an empty login, else
  // GET "users/<login>" (the login one path segment).
  virtual core::Result<models::User> UserByLogin(const core::Context& ctx, const std::string& login);
  // Whether Login checks the token it is given (GitHub) rather than the
  // adapter's own.
  virtual bool LoginChecksGivenToken() const { return false; }

 protected:
  // This adapter as its own type, for the services it hands out.
  template <class T>
  std::shared_ptr<T> self() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

 private:
  models::PlatformType kind_;
  std::string host_;
  std::string token_;
  Client client_;
};

// The base of an adapter's own services: the adapter it belongs to, and
// nothing else.
template <class A, class Interface>
class AdapterService : public Interface {
 public:
  explicit AdapterService(std::shared_ptr<A> a) : a_(std::move(a)) {}

 protected:
  std::shared_ptr<A> a_;
};

// Declares the service class `Name` of the adapter class `Adapter` (of the
// namespace where it stands) that implements every operation of
// service::Interface itself: KOV_REST_SERVICE(gistService, GistService, GIST)
// declares them with KOV_GIST_SERVICE_OVERRIDES, to be defined out of line.
#define KOV_REST_SERVICE(Name, Interface, OPERATIONS) \
  class Name : public ::kov::adapter::rest::AdapterService<Adapter, ::kov::service::Interface> { \
   public: \
    using AdapterService::AdapterService; \
    KOV_##OPERATIONS##_SERVICE_OVERRIDES \
  }

// The authentication service of every REST adapter.
class authService : public service::AuthService {
 public:
  explicit authService(std::shared_ptr<BaseAdapter> a) : a_(std::move(a)) {}
  // GET "user" with the given token (LoginChecksGivenToken) or the
  // adapter's own; the host is not used: the request goes to the adapter's
  // API. The adapter is not changed.
  core::Error Login(const core::Context& ctx, service::Str host, service::Str token) override;
  // Does nothing.
  core::Error Logout(const core::Context& ctx, service::Str host) override;
  // One active entry for the authenticated user, with an empty scope list.
  core::Result<core::List<models::AuthEntry>> Status(const core::Context& ctx) override;
  // The adapter's token, whatever the host.
  core::Result<std::string> Token(const core::Context& ctx, service::Str host) override;
  // The authenticated user; an answer that holds no user object fails.
  core::Result<models::User> GetUser(const core::Context& ctx);

 private:
  std::shared_ptr<BaseAdapter> a_;
};

// The user service of every REST adapter.
class userService : public service::UserService {
 public:
  explicit userService(std::shared_ptr<BaseAdapter> a) : a_(std::move(a)) {}
  core::Result<models::User> Get(const core::Context& ctx, service::Str login) override;
  core::Result<models::User> Me(const core::Context& ctx) override;

 private:
  std::shared_ptr<BaseAdapter> a_;
};

}  // namespace kov::adapter::rest
