// The GitLab adapter's authentication and user services.
#include "adapter/gitlab/convert.hpp"
#include "adapter/gitlab/services.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitlab {

// Checks the adapter's own token; the arguments are not used.
core::Error authService::Login(const Context& ctx, Str, Str) {
  // Sends GET user with the adapter's token and keeps only the error, so no error means the token
  // was accepted.
  return a_->client().Do(ctx, {.path = "user"}).err();
}

// Makes no request and always succeeds.
core::Error authService::Logout(const Context&, Str) { return nullptr; }

// A single entry for this adapter's host and the token's user; a failed user request fails the
// whole status.
Result<core::List<models::AuthEntry>> authService::Status(const Context& ctx) {
  auto user = GetUser(ctx);
  if (!user) return user.err();
  models::AuthEntry e;
  e.Host = a_->Host();
  e.User = user->Login;
  e.Platform = models::PlatformGitLab;
  e.Active = true;
  e.Scopes = core::List<std::string>::Empty();
  return core::List<models::AuthEntry>{e};
}

// The adapter's own token, whatever host is asked for.
Result<std::string> authService::Token(const Context&, Str) { return a_->token(); }

Result<models::User> authService::GetUser(const Context& ctx) {
  auto u = a_->client().DoJSON(ctx, {.path = "user"});
  if (!u) return u.err();
  return convertFullUser(*u);
}

Result<models::User> userService::Me(const Context& ctx) {
  auto u = a_->client().DoJSON(ctx, {.path = "user"});
  if (!u) return u.err();
  return convertFullUser(*u);
}

// Same look-up as Adapter::UserByLogin: the first user the username search returns, else a
// not-found error.
Result<models::User> userService::Get(const Context& ctx, Str login) {
  auto u = findUser(ctx, a_->client(), login);
  if (!u) return u.err();
  if (!*u) return models::NotFound("user", login);
  return convertFullUser(**u);
}

}  // namespace kov::adapter::gitlab
