#pragma once
// The fixture of the GitHub service tests: the adapter of a fake enterprise
// GitHub that knows the user hubot and the repository octo/hello. Retries of
// failed reads take no time here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter/github/adapter.hpp"
#include "support/fake_github.hpp"

namespace kov::adapter::github {

class GitHubServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gh.addUser({.login = "hubot", .name = "Hubot"});
    gh.addRepo("octo", "hello");
    auto a = New("ghe.example.com", gh.apiURL(), "ghp_token");
    ASSERT_TRUE(a);
    adapter = *a;
    adapter->rateLimiter()->setSleeper([](const core::Context&, core::Duration) { return core::Error(); });
  }
  // The requests after the first `skip`, as "METHOD path?query".
  std::vector<std::string> sent(std::size_t skip = 0) { return testing::RequestLines(gh.requests(), skip); }
  testing::RecordedRequest last() { return gh.requests().back(); }

  testing::FakeGitHub gh;
  std::shared_ptr<Adapter> adapter;
};

}  // namespace kov::adapter::github
