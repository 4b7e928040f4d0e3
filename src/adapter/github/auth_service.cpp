// The GitHub adapter's authentication and user services.
#include "adapter/github/convert.hpp"
#include "adapter/github/services.hpp"
#include "core/gofmt.hpp"

namespace kov::adapter::github {

namespace {

Result<models::User> fetchUser(const Context& ctx, const Client& client, const std::string& path) {
  // Any request or decoding error is returned as is, and the JSON's address goes to convertUser.
  auto u = client.DoJSON(ctx, {.path = path});
  if (!u) return u.err();
  return convertUser(&*u);
}

}  // namespace

core::Error authService::Login(const Context& ctx, Str, Str token) {
  // The request uses the given token instead of the adapter's, and the host argument is ignored.
  // Only the error is kept, so success means the API accepted the token for GET user.
  auto resp = a_->client().WithToken(token).Do(ctx, {.path = "user"});
  return resp.err();
}

// Nothing is stored, so logging out always succeeds.
core::Error authService::Logout(const Context&, Str) { return nullptr; }

Result<core::List<models::AuthEntry>> authService::Status(const Context& ctx) {
  auto user = GetUser(ctx);
  if (!user) return user.err();
  models::AuthEntry e;
  e.Host = a_->Host();
  e.User = user->Login;
  e.Platform = models::PlatformGitHub;
  e.Active = true;
  // Scopes are not read and are always an empty list.
  e.Scopes = core::List<std::string>::Empty();
  return core::List<models::AuthEntry>{e};
}

Result<std::string> authService::Token(const Context&, Str) { return a_->token(); }

Result<models::User> authService::GetUser(const Context& ctx) {
  auto u = a_->client().DoJSON(ctx, {.path = "user"});
  if (!u) return u.err();
  // The converted result is tested, and an empty one becomes an error rather than a blank user,
  // unlike fetchUser.
  auto user = ConvertGithubUserToUser(&*u);
  if (!user) return core::NewError("the API answered GET user without a user");
  return *user;
}

Result<models::User> userService::Me(const Context& ctx) { return fetchUser(ctx, a_->client(), "user"); }

Result<models::User> userService::Get(const Context& ctx, Str login) {
  // An empty login means the authenticated user.
  if (login.empty()) return Me(ctx);
  return fetchUser(ctx, a_->client(), "users/" + url::PathEscape(login));
}

}  // namespace kov::adapter::github
