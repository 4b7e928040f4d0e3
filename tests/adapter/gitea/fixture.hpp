#pragma once
// A Gitea adapter (or its Forgejo flavour) on a FakeGitea of the same kind,
// signed in as alice with a token, with the repository alice/repo.
#include <gtest/gtest.h>

#include "adapter/gitea/adapter.hpp"
#include "support/fake_gitea.hpp"

namespace kov::adapter::gitea {

using testing::FakeGitea;
using Kind = FakeGitea::Kind;

class GiteaService : public ::testing::TestWithParam<Kind> {
 protected:
  GiteaService() : fake(GetParam()) {
    fake.addToken("tok", "alice");
    fake.addRepo("alice", "repo", {.description = "the repo", .topics = {"cli"}});
    auto made = forgejo() ? NewForgejo("git.example.org", fake.baseURL(), "tok")
                          : New("git.example.org", fake.baseURL(), "tok");
    EXPECT_TRUE(made) << made.err().what();
    a = *made;
  }
  bool forgejo() const { return GetParam() == Kind::Forgejo; }
  models::PlatformType kind() const { return forgejo() ? models::PlatformForgejo : models::PlatformGitea; }
  // The recorded requests as "METHOD path?query" lines (without /api/v1),
  // from the n-th on.
  std::vector<std::string> lines(std::size_t from = 0) const {
    std::vector<std::string> out;
    auto reqs = fake.requests();
    for (std::size_t i = from; i < reqs.size(); ++i) {
      out.push_back(reqs[i].method + " " + reqs[i].path + (reqs[i].query.empty() ? "" : "?" + reqs[i].query));
    }
    return out;
  }
  std::size_t count() const { return fake.requests().size(); }

  FakeGitea fake;
  std::shared_ptr<Adapter> a;
  const core::Context ctx;
};

#define KOV_GITEA_KINDS(Suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Kinds, Suite, ::testing::Values(Kind::Gitea, Kind::Forgejo),          \
                           [](const auto& info) { return info.param == Kind::Gitea ? "Gitea" : "Forgejo"; })

}  // namespace kov::adapter::gitea
