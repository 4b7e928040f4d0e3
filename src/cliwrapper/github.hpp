#pragma once
// The CLIWrapper over GitHub's own tool, gh. Repository-scoped commands name
// the repository with --repo: "owner/repo" on github.com, "host/owner/repo"
// on any other host. The host and token reach gh only through the runner's
// environment (GH_HOST, GH_TOKEN, GH_ENTERPRISE_TOKEN).
#include <memory>
#include <string>

#include "cliwrapper/cliwrapper.hpp"

namespace kov::cliwrapper {

class GitHubWrapper : public ToolWrapper {
 public:
  // host: empty means github.com.
  GitHubWrapper(std::shared_ptr<CLIExecutor> executor, std::string host)
      : ToolWrapper(std::move(executor)), host_(std::move(host)) {}

  KOV_CLIWRAPPER_RECORD_OVERRIDES
  models::PlatformType GetPlatform() override { return models::PlatformGitHub; }

  const std::string& host() const { return host_; }
  // The --repo value for owner and repo.
  std::string repoTarget(const std::string& owner, const std::string& repo) const;

 private:
  std::string host_;
};

}  // namespace kov::cliwrapper
