#pragma once
// GMock doubles of a connected platform and its services, for tests of the
// application object and the executors.
//
//   auto platform = std::make_shared<MockPlatform>();
//   auto prs = platform->withPR();
//   EXPECT_CALL(*prs, Close(_, "owner", "repo", 7)).WillOnce(Return(core::Error{}));
//
// A service that was not asked for is null, as an adapter without it would
// answer. Every operation must be given an expectation: Result<T> has no
// default value.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "service/service.hpp"

namespace kov::testing {

using service::Str;

// One mocked operation from a list line of service.hpp.
#define KOV_MOCK_OPERATION_(Ret, Name, Params, Args, Label) MOCK_METHOD(Ret, Name, Params, (override));

class MockPRService : public service::PRService {
 public:
  KOV_PR_SERVICE_OPERATIONS(KOV_MOCK_OPERATION_)
};

class MockIssueService : public service::IssueService {
 public:
  KOV_ISSUE_SERVICE_OPERATIONS(KOV_MOCK_OPERATION_)
};

class MockReleaseService : public service::ReleaseService {
 public:
  KOV_RELEASE_SERVICE_OPERATIONS(KOV_MOCK_OPERATION_)
};

class MockRepoService : public service::RepoService {
 public:
  KOV_REPO_SERVICE_OPERATIONS(KOV_MOCK_OPERATION_)
};

class MockUserService : public service::UserService {
 public:
  KOV_USER_SERVICE_OPERATIONS(KOV_MOCK_OPERATION_)
};

// A platform whose services are the mocks given to it (null otherwise).
class MockPlatform : public service::Platform {
 public:
  explicit MockPlatform(models::PlatformType type = models::PlatformGitHub, std::string host = "github.com")
      : type_(std::move(type)), host_(std::move(host)) {}

  std::shared_ptr<MockPRService> withPR() { return pr_ = std::make_shared<::testing::StrictMock<MockPRService>>(); }
  std::shared_ptr<MockIssueService> withIssue() {
    return issue_ = std::make_shared<::testing::StrictMock<MockIssueService>>();
  }
  std::shared_ptr<MockReleaseService> withRelease() {
    return release_ = std::make_shared<::testing::StrictMock<MockReleaseService>>();
  }
  std::shared_ptr<MockRepoService> withRepo() {
    return repo_ = std::make_shared<::testing::StrictMock<MockRepoService>>();
  }
  std::shared_ptr<MockUserService> withUser() {
    return user_ = std::make_shared<::testing::StrictMock<MockUserService>>();
  }

  std::shared_ptr<service::AuthService> Auth() override { return nullptr; }
  std::shared_ptr<service::BoardService> Board() override { return nullptr; }
  std::shared_ptr<service::CIService> CI() override { return nullptr; }
  models::Capabilities Capabilities() override { return {}; }
  std::shared_ptr<service::GistService> Gist() override { return nullptr; }
  std::string Host() override { return host_; }
  std::shared_ptr<service::IssueService> Issue() override { return issue_; }
  std::shared_ptr<service::LabelService> Label() override { return nullptr; }
  std::shared_ptr<service::OrgService> Org() override { return nullptr; }
  std::shared_ptr<service::PRService> PR() override { return pr_; }
  std::shared_ptr<service::ReleaseService> Release() override { return release_; }
  std::shared_ptr<service::RepoService> Repo() override { return repo_; }
  std::shared_ptr<service::SSHKeyService> SSHKey() override { return nullptr; }
  models::PlatformType Type() override { return type_; }
  std::shared_ptr<service::UserService> User() override { return user_; }

 private:
  models::PlatformType type_;
  std::string host_;
  std::shared_ptr<MockPRService> pr_;
  std::shared_ptr<MockIssueService> issue_;
  std::shared_ptr<MockReleaseService> release_;
  std::shared_ptr<MockRepoService> repo_;
  std::shared_ptr<MockUserService> user_;
};

}  // namespace kov::testing
