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

class MockPRService : public service::PRService {
 public:
  MOCK_METHOD(core::Result<models::Comment>, AddComment,
              (const core::Context&, Str, Str, std::int64_t, Str), (override));
  MOCK_METHOD(core::Error, Close, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<core::List<models::Comment>>, Comments, (const core::Context&, Str, Str, std::int64_t),
              (override));
  MOCK_METHOD(core::Result<models::PullRequest>, Create, (const core::Context&, Str, Str, models::PRCreateOptions),
              (override));
  MOCK_METHOD(core::Result<std::string>, Diff, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<models::PullRequest>, Get, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<core::List<models::PullRequest>>, List, (const core::Context&, Str, Str, models::PRListOptions),
              (override));
  MOCK_METHOD(core::Error, Merge, (const core::Context&, Str, Str, std::int64_t, models::PRMergeOptions), (override));
  MOCK_METHOD(core::Error, Reopen, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Error, RequestReview, (const core::Context&, Str, Str, std::int64_t, std::vector<std::string>),
              (override));
  MOCK_METHOD(core::Result<models::PullRequest>, Update,
              (const core::Context&, Str, Str, std::int64_t, models::PRCreateOptions), (override));
};

class MockIssueService : public service::IssueService {
 public:
  MOCK_METHOD(core::Result<models::Comment>, AddComment,
              (const core::Context&, Str, Str, std::int64_t, Str), (override));
  MOCK_METHOD(core::Error, Close, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<core::List<models::Comment>>, Comments, (const core::Context&, Str, Str, std::int64_t),
              (override));
  MOCK_METHOD(core::Result<models::Issue>, Create, (const core::Context&, Str, Str, models::IssueCreateOptions),
              (override));
  MOCK_METHOD(core::Result<models::Issue>, Get, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<core::List<models::Issue>>, List, (const core::Context&, Str, Str, models::IssueListOptions),
              (override));
  MOCK_METHOD(core::Error, Reopen, (const core::Context&, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Error, SetAssignees, (const core::Context&, Str, Str, std::int64_t, std::vector<std::string>),
              (override));
  MOCK_METHOD(core::Error, SetLabels, (const core::Context&, Str, Str, std::int64_t, std::vector<std::string>),
              (override));
  MOCK_METHOD(core::Result<models::Issue>, Update,
              (const core::Context&, Str, Str, std::int64_t, models::IssueCreateOptions), (override));
};

class MockRepoService : public service::RepoService {
 public:
  MOCK_METHOD(core::Result<core::List<models::User>>, Contributors, (const core::Context&, Str, Str), (override));
  MOCK_METHOD(core::Result<models::Repository>, Create, (const core::Context&, models::RepoCreateOptions), (override));
  MOCK_METHOD(core::Error, Delete, (const core::Context&, Str, Str), (override));
  MOCK_METHOD(core::Result<models::Repository>, Fork, (const core::Context&, Str, Str, Str), (override));
  MOCK_METHOD(core::Result<models::Repository>, Get, (const core::Context&, Str, Str), (override));
  MOCK_METHOD(core::Result<core::List<models::Repository>>, List, (const core::Context&, models::RepoListOptions),
              (override));
  MOCK_METHOD(core::Error, SetTopics, (const core::Context&, Str, Str, std::vector<std::string>), (override));
  MOCK_METHOD(core::Result<core::List<std::string>>, Topics, (const core::Context&, Str, Str), (override));
};

class MockUserService : public service::UserService {
 public:
  MOCK_METHOD(core::Result<models::User>, Get, (const core::Context&, Str), (override));
  MOCK_METHOD(core::Result<models::User>, Me, (const core::Context&), (override));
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
  std::shared_ptr<service::ReleaseService> Release() override { return nullptr; }
  std::shared_ptr<service::RepoService> Repo() override { return repo_; }
  std::shared_ptr<service::SSHKeyService> SSHKey() override { return nullptr; }
  models::PlatformType Type() override { return type_; }
  std::shared_ptr<service::UserService> User() override { return user_; }

 private:
  models::PlatformType type_;
  std::string host_;
  std::shared_ptr<MockPRService> pr_;
  std::shared_ptr<MockIssueService> issue_;
  std::shared_ptr<MockRepoService> repo_;
  std::shared_ptr<MockUserService> user_;
};

}  // namespace kov::testing
