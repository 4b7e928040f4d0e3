// The adapter factory and registry.
#include <gtest/gtest.h>

#include "adapter/factory.hpp"
#include "adapter/github/adapter.hpp"
#include "adapter/gitlab/adapter.hpp"
#include "adapter/registry.hpp"

namespace kov::adapter {
namespace {

TEST(AdapterFactory, BuildsTheRESTAdapterOfEachKnownKind) {
  auto gh = NewAdapter(models::PlatformGitHub, "ghe.example.com", "https://ghe.example.com/api/v3", "t");
  ASSERT_TRUE(gh) << gh.err().what();
  EXPECT_EQ((*gh)->Type(), models::PlatformGitHub);
  EXPECT_EQ((*gh)->Host(), "ghe.example.com");
  EXPECT_TRUE(std::dynamic_pointer_cast<github::Adapter>(*gh));

  auto gl = NewAdapter(models::PlatformGitLab, "", "", "t");
  ASSERT_TRUE(gl) << gl.err().what();
  EXPECT_EQ((*gl)->Type(), models::PlatformGitLab);
  EXPECT_EQ((*gl)->Host(), "gitlab.com");

  auto hybrid = NewHybridAdapter(models::PlatformGitLab, "gitlab.example.com", "", "t", "jdoe");
  ASSERT_TRUE(hybrid);
  EXPECT_TRUE(std::dynamic_pointer_cast<gitlab::Adapter>(*hybrid));
}

TEST(AdapterFactory, KindsWithoutARowAreUnsupported) {
  for (const char* kind : {"GitHub", "unknown", "", "gitea", "forgejo", "bitbucket", "GITLAB"}) {
    auto a = NewAdapter(models::PlatformType(kind), "h", "", "t");
    ASSERT_FALSE(a) << kind;
    EXPECT_EQ(a.err().what(), std::string("unsupported platform: ") + kind);
    auto h = NewHybridAdapter(models::PlatformType(kind), "h", "", "t", "");
    ASSERT_FALSE(h) << kind;
    EXPECT_EQ(h.err().what(), std::string("unsupported platform: ") + kind);
  }
  EXPECT_FALSE(findAdapterFactory("GitHub"));
  ASSERT_TRUE(findAdapterFactory("github"));
  EXPECT_EQ(findAdapterFactory("github")->displayName, "GitHub");
  EXPECT_EQ(findAdapterFactory("gitlab")->displayName, "GitLab");
}

TEST(AdapterFactory, ConstructorFailures) {
  // NewAdapter hands the constructor's error on unchanged...
  auto a = NewAdapter(models::PlatformGitHub, "h", "https://[::1", "t");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.err().what(), "parse \"https://[::1\": missing ']' in host");
  // ...the connecting factory names the platform and keeps the cause.
  auto h = NewHybridAdapter(models::PlatformGitLab, "h", "https://[::1", "t", "");
  ASSERT_FALSE(h);
  EXPECT_EQ(h.err().what(), "failed to create GitLab adapter: parse \"https://[::1\": missing ']' in host");
  EXPECT_TRUE(h.err().Unwrap());
}

TEST(AdapterRegistry, RegisterReplacesAndDefaultIsAnyHost) {
  Registry r = NewRegistry();
  EXPECT_FALSE(r.Default());
  EXPECT_EQ(r.DefaultHost(), "");
  auto first = *NewAdapter(models::PlatformGitHub, "github.com", "", "a");
  auto second = *NewAdapter(models::PlatformGitHub, "github.com", "", "b");
  r.Register("github.com", first);
  r.Register("github.com", second);
  EXPECT_EQ(r.Get("github.com"), second);
  EXPECT_FALSE(r.Get("gitlab.com"));

  r.SetDefault("never.example.com");
  EXPECT_EQ(r.DefaultHost(), "never.example.com");
  EXPECT_FALSE(r.Default());
  r.SetDefault("github.com");
  EXPECT_EQ(r.Default(), second);
}

}  // namespace
}  // namespace kov::adapter
