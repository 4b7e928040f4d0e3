/*
 * Builds the GitLab adapter and answers its platform-wide questions. New fills in a default host
 * and API base URL, normalizes the URL and gives the adapter a client carrying the token. Features
 * lists the enabled capabilities. User look-ups search by username and convert the first match. PR
 * and Issue make a new service object tied to this adapter on each call.
 */
#include "adapter/gitlab/adapter.hpp"

#include <nlohmann/json.hpp>

#include "adapter/gitlab/convert.hpp"
#include "adapter/gitlab/services.hpp"
#include "models/errors.hpp"
#include "models/types.hpp"

namespace kov::adapter::gitlab {

core::Result<std::shared_ptr<Adapter>> New(const std::string& hostIn, const std::string& apiBaseURL,
                                           const std::string& token) {
  std::string host = hostIn.empty() ? std::string(models::PublicGitLabHost) : hostIn;
  std::string base = apiBaseURL.empty() ? "https://" + host + "/api/v4" : apiBaseURL;
  auto u = NormalizeBaseURL(base);
  if (!u) return u.err();
  return std::make_shared<Adapter>(host, token, Client(*u, token, ClientOptions()));
}

std::string projectID(const std::string& owner, const std::string& repo) {
  return url::PathEscape(owner + "/" + repo);
}

Adapter::Adapter(std::string host, std::string token, Client client)
    : rest::BaseAdapter(models::PlatformGitLab, std::move(host), std::move(token), std::move(client)) {}

models::Capabilities Adapter::Features() const {
  models::Capabilities c;
  c.PR = c.Issue = c.Repo = c.CI = c.Release = c.Label = c.Auth = c.User = c.Org = c.SSHKey = c.Gist = c.Board =
      c.Draft = c.CICancel = c.CIRetry = c.Fork = true;
  // Review is the one capability switched off here; any field not named keeps the default of
  // models::Capabilities.
  c.Review = false;
  return c;
}

models::User Adapter::ConvertUser(const Json& user) const { return convertFullUser(user); }

core::Result<models::User> Adapter::UserByLogin(const core::Context& ctx, const std::string& login) {
  auto u = findUser(ctx, client(), login);
  if (!u) return u.err();
  if (!*u) return models::NotFound("user", login);
  return convertFullUser(**u);
}

std::shared_ptr<service::PRService> Adapter::PR() { return std::make_shared<prService>(self<Adapter>()); }
std::shared_ptr<service::IssueService> Adapter::Issue() { return std::make_shared<issueService>(self<Adapter>()); }

}  // namespace kov::adapter::gitlab
