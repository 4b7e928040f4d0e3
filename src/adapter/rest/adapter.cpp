/*
 * Implements what every REST adapter shares: the display name, the capability report, the shared
 * authentication and user services, and placeholder services for accessors a subclass leaves
 * alone. The auth and user services keep a shared pointer to the adapter and reach the API through
 * its client. Every user lookup is read through the subclass's ConvertUser.
 */
#include "adapter/rest/adapter.hpp"

#include <nlohmann/json.hpp>

#include "adapter/rest/pending.hpp"
#include "core/gofmt.hpp"
#include "platform/platform.hpp"
#include "url/url.hpp"

namespace kov::adapter::rest {

BaseAdapter::BaseAdapter(models::PlatformType kind, std::string host, std::string token, Client client)
    : kind_(std::move(kind)), host_(std::move(host)), token_(std::move(token)), client_(std::move(client)) {}

std::string BaseAdapter::displayName() const {
  const platform::Facts* row = platform::Find(kind_);
  // A platform kind with no facts row is named by its raw string form.
  return row ? std::string(row->displayName) : kind_.str();
}

models::Capabilities BaseAdapter::Capabilities() {
  // Starts from what the platform would offer and turns off each service whose accessor still
  // returns a placeholder; e.g. Features with PR and Draft set but PR() not overridden gives PR
  // false, and then Draft false below.
  models::Capabilities c = Features();
  c.PR = c.PR && !IsPending(PR());
  c.Issue = c.Issue && !IsPending(Issue());
  c.Repo = c.Repo && !IsPending(Repo());
  c.CI = c.CI && !IsPending(CI());
  c.Release = c.Release && !IsPending(Release());
  c.Label = c.Label && !IsPending(Label());
  c.Auth = c.Auth && !IsPending(Auth());
  c.User = c.User && !IsPending(User());
  c.Org = c.Org && !IsPending(Org());
  c.SSHKey = c.SSHKey && !IsPending(SSHKey());
  c.Gist = c.Gist && !IsPending(Gist());
  c.Board = c.Board && !IsPending(Board());
  // The features that belong to a service.
  c.Draft = c.Draft && c.PR;
  c.Review = c.Review && c.PR;
  c.CICancel = c.CICancel && c.CI;
  c.CIRetry = c.CIRetry && c.CI;
  c.Fork = c.Fork && c.Repo;
  return c;
}

std::shared_ptr<service::AuthService> BaseAdapter::Auth() {
  // shared_from_this needs the adapter to be owned by a shared_ptr already; the service then keeps
  // it alive.
  return std::make_shared<authService>(shared_from_this());
}
std::shared_ptr<service::UserService> BaseAdapter::User() {
  return std::make_shared<userService>(shared_from_this());
}

// Services this adapter does not serve yet.
std::shared_ptr<service::PRService> BaseAdapter::PR() { return PendingPRService(displayName()); }
std::shared_ptr<service::IssueService> BaseAdapter::Issue() { return PendingIssueService(displayName()); }
std::shared_ptr<service::RepoService> BaseAdapter::Repo() { return PendingRepoService(displayName()); }
std::shared_ptr<service::CIService> BaseAdapter::CI() { return PendingCIService(displayName()); }
std::shared_ptr<service::ReleaseService> BaseAdapter::Release() { return PendingReleaseService(displayName()); }
std::shared_ptr<service::LabelService> BaseAdapter::Label() { return PendingLabelService(displayName()); }
std::shared_ptr<service::OrgService> BaseAdapter::Org() { return PendingOrgService(displayName()); }
std::shared_ptr<service::SSHKeyService> BaseAdapter::SSHKey() { return PendingSSHKeyService(displayName()); }
std::shared_ptr<service::GistService> BaseAdapter::Gist() { return PendingGistService(displayName()); }
std::shared_ptr<service::BoardService> BaseAdapter::Board() { return PendingBoardService(displayName()); }

core::Result<models::User> BaseAdapter::CurrentUser(const core::Context& ctx) {
  // The answer is turned into a record by the subclass's ConvertUser.
  return client_.DoRecord(ctx, {.path = "user"}, [this](const Json& u) { return ConvertUser(u); });
}

core::Result<models::User> BaseAdapter::UserByLogin(const core::Context& ctx, const std::string& login) {
  // An empty login means the authenticated user, not a GET of "users/" with nothing after it.
  if (login.empty()) return CurrentUser(ctx);
  return client_.DoRecord(ctx, {.path = "users/" + url::PathEscape(login)},
                          [this](const Json& u) { return ConvertUser(u); });
}

core::Error authService::Login(const core::Context& ctx, service::Str, service::Str token) {
  // Only the error is kept; the response body is ignored.
  if (a_->LoginChecksGivenToken()) return a_->client().WithToken(token).Do(ctx, {.path = "user"}).err();
  return a_->client().Do(ctx, {.path = "user"}).err();
}

core::Error authService::Logout(const core::Context&, service::Str) { return nullptr; }

core::Result<core::List<models::AuthEntry>> authService::Status(const core::Context& ctx) {
  auto user = GetUser(ctx);
  if (!user) return user.err();
  models::AuthEntry e;
  e.Host = a_->Host();
  e.User = user->Login;
  e.Platform = a_->Type();
  e.Active = true;
  // Set to a present empty list rather than left absent.
  e.Scopes = core::List<std::string>::Empty();
  return core::List<models::AuthEntry>{e};
}

// The host argument is ignored; only this adapter's token is returned.
core::Result<std::string> authService::Token(const core::Context&, service::Str) { return a_->token(); }

core::Result<models::User> authService::GetUser(const core::Context& ctx) {
  return a_->client().DoRecord(ctx, {.path = "user"}, [this](const Json& u) { return a_->ConvertUser(u); });
}

core::Result<models::User> userService::Me(const core::Context& ctx) { return a_->CurrentUser(ctx); }

core::Result<models::User> userService::Get(const core::Context& ctx, service::Str login) {
  return a_->UserByLogin(ctx, login);
}

}  // namespace kov::adapter::rest
