#pragma once
// The fixture of the GitLab service tests: the adapter of a fake GitLab that
// knows the user jdoe (ID 7) and the project a test file names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter/gitlab/adapter.hpp"
#include "support/fake_gitlab.hpp"

namespace kov::adapter::gitlab {

class GitLabServiceTest : public ::testing::Test {
 protected:
  explicit GitLabServiceTest(std::string project) : project_(std::move(project)) {}
  void SetUp() override {
    gl.addUser({.username = "jdoe", .id = 7, .name = "Jane Doe"});
    gl.addProject(project_);
    auto a = New("gitlab.example.com", gl.apiURL(), "glpat");
    ASSERT_TRUE(a);
    adapter = *a;
  }
  // The requests after the first `skip`, as "METHOD path?query".
  std::vector<std::string> sent(std::size_t skip = 0) { return testing::RequestLines(gl.requests(), skip); }
  testing::RecordedRequest last() { return gl.requests().back(); }

  testing::FakeGitLab gl;
  std::shared_ptr<Adapter> adapter;

 private:
  std::string project_;
};

}  // namespace kov::adapter::gitlab
