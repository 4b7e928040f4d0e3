#pragma once
// The CLIWrapper over the Gitea tool, tea, for Gitea and Forgejo servers
// alike. tea is not pointed at a server by host or token: every run names
// one of the logins stored in tea with --login, and that login brings the
// server and the credentials. Repositories are always "owner/repo".
#include <memory>
#include <string>
#include <string_view>

#include "cliwrapper/cliwrapper.hpp"
#include "tools/tools.hpp"

namespace kov::cliwrapper {

class GiteaWrapper : public ToolWrapper {
 public:
  // host: the server the login points at ("" for gitea.com), where the
  // items tea creates have their addresses.
  GiteaWrapper(std::shared_ptr<CLIExecutor> executor, std::string login, std::string host = {})
      : ToolWrapper(std::move(executor)), login_(std::move(login)), host_(std::move(host)) {}

  KOV_CLIWRAPPER_RECORD_OVERRIDES
  // "gitea", for Forgejo servers too.
  models::PlatformType GetPlatform() override { return models::PlatformGitea; }
  // Whether the executable answers --version as the Gitea client does
  // (IsTeaVersionText): another program called tea is not taken.
  bool IsAvailable() override;

  const std::string& login() const { return login_; }

 private:
  std::string login_;
  std::string host_;
};

// Whether a `tea --version` answer is the Gitea client's (tools' rule).
using tools::IsTeaVersionText;

}  // namespace kov::cliwrapper
