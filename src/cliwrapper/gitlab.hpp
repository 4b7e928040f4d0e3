#pragma once
// The CLIWrapper over GitLab's own tool, glab. Repository-scoped commands
// name the project with -R: "owner/repo" on gitlab.com, the project's full
// https address on any other host. The host and token reach glab only
// through the runner's environment (GITLAB_HOST, GL_HOST, GITLAB_TOKEN,
// GLAB_TOKEN), never on its command line.
#include <memory>
#include <string>

#include "cliwrapper/cliwrapper.hpp"

namespace kov::cliwrapper {

class GitLabWrapper : public ToolWrapper {
 public:
  // host: empty means gitlab.com.
  GitLabWrapper(std::shared_ptr<CLIExecutor> executor, std::string host)
      : ToolWrapper(std::move(executor)), host_(std::move(host)) {}

  KOV_CLIWRAPPER_RECORD_OVERRIDES
  models::PlatformType GetPlatform() override { return models::PlatformGitLab; }

  const std::string& host() const { return host_; }
  // The -R value for owner and repo.
  std::string repoTarget(const std::string& owner, const std::string& repo) const;

 private:
  std::string host_;
};

}  // namespace kov::cliwrapper
