#include "adapter/gitlab/adapter.hpp"

#include "adapter/gitlab/services.hpp"
#include "adapter/rest/pending.hpp"
#include "models/types.hpp"

namespace kov::adapter::gitlab {

namespace {
constexpr const char* kPlatformName = "GitLab";
}  // namespace

core::Result<std::shared_ptr<Adapter>> New(const std::string& hostIn, const std::string& apiBaseURL,
                                           const std::string& token) {
  std::string host = hostIn.empty() ? std::string(models::PublicGitLabHost) : hostIn;
  std::string base = apiBaseURL.empty() ? "https://" + host + "/api/v4" : apiBaseURL;
  auto u = NormalizeBaseURL(base);
  if (!u) return u.err();
  return std::make_shared<Adapter>(host, token, Client(*u, token));
}

std::string projectID(const std::string& owner, const std::string& repo) {
  return url::PathEscape(owner + "/" + repo);
}

Adapter::Adapter(std::string host, std::string token, Client client)
    : host_(std::move(host)), token_(std::move(token)), client_(std::move(client)) {}

models::Capabilities Adapter::Capabilities() {
  models::Capabilities c;
  c.PR = c.Issue = c.Repo = c.CI = c.Release = c.Label = c.Auth = c.User = c.Org = c.SSHKey = c.Gist = c.Board =
      c.Draft = c.CICancel = c.CIRetry = c.Fork = true;
  c.Review = false;
  return c;
}

std::shared_ptr<service::AuthService> Adapter::Auth() { return std::make_shared<authService>(shared_from_this()); }
std::shared_ptr<service::UserService> Adapter::User() { return std::make_shared<userService>(shared_from_this()); }
std::shared_ptr<service::PRService> Adapter::PR() { return std::make_shared<prService>(shared_from_this()); }
std::shared_ptr<service::IssueService> Adapter::Issue() { return std::make_shared<issueService>(shared_from_this()); }

// Services still to come for this adapter.
std::shared_ptr<service::BoardService> Adapter::Board() { return rest::PendingBoardService(kPlatformName); }
std::shared_ptr<service::CIService> Adapter::CI() { return rest::PendingCIService(kPlatformName); }
std::shared_ptr<service::GistService> Adapter::Gist() { return rest::PendingGistService(kPlatformName); }
std::shared_ptr<service::LabelService> Adapter::Label() { return rest::PendingLabelService(kPlatformName); }
std::shared_ptr<service::OrgService> Adapter::Org() { return rest::PendingOrgService(kPlatformName); }
std::shared_ptr<service::ReleaseService> Adapter::Release() { return rest::PendingReleaseService(kPlatformName); }
std::shared_ptr<service::RepoService> Adapter::Repo() { return rest::PendingRepoService(kPlatformName); }
std::shared_ptr<service::SSHKeyService> Adapter::SSHKey() { return rest::PendingSSHKeyService(kPlatformName); }

}  // namespace kov::adapter::gitlab
