// A repository as GitHub and Gitea (and Forgejo) describe it: the fields
// both APIs spell alike read alike, and each platform's own spellings
// (stars, topics, licence, mirror) read as that platform gives them.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <nlohmann/json.hpp>

#include "adapter/gitea/convert.hpp"
#include "adapter/github/convert.hpp"

namespace kov::adapter {
namespace {

using rest::Json;

// One record carries both platforms' spellings side by side: stargazers_count 7 against
// stars_count 9, a license object against a licenses array, and mirror set. Each converter must
// pick its own field, so GitHub expects 7 and "MIT License" while Gitea and Forgejo expect 9 and
// "Apache-2.0".
const char* const FullRepository = R"({
  "id": 42, "owner": {"login": "octo"}, "name": "hello", "full_name": "octo/hello",
  "description": "Hi there", "html_url": "https://h/octo/hello", "clone_url": "https://h/octo/hello.git",
  "ssh_url": "git@h:octo/hello.git", "default_branch": "trunk", "language": "C++",
  "stargazers_count": 7, "stars_count": 9, "forks_count": 3, "open_issues_count": 5,
  "private": true, "fork": true, "archived": true, "mirror": true,
  "topics": ["cli", "git"], "license": {"name": "MIT License"}, "licenses": ["Apache-2.0"],
  "created_at": "2024-01-02T03:04:05Z", "updated_at": "2024-02-03T04:05:06Z"
})";

// Holds only the expectations that differ by platform; every field both APIs spell alike is
// checked against fixed values in the test body.
struct Case {
  const char* name;
  std::function<models::Repository(const Json&)> convert;
  std::int64_t stars;
  std::vector<std::string> topics;
  std::string license;
  bool mirror;
  models::PlatformType platform;
};
// Lets gtest print a parameter by its name in failure output, since the std::function member has
// no printable form.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RepositoryRecord : public ::testing::TestWithParam<Case> {};

TEST_P(RepositoryRecord, ReadsEveryField) {
  const Case& c = GetParam();
  models::Repository r = c.convert(Json::parse(FullRepository));
  EXPECT_EQ(r.ID, 42);
  EXPECT_EQ(r.Owner, "octo");
  EXPECT_EQ(r.Name, "hello");
  EXPECT_EQ(r.FullName, "octo/hello");
  EXPECT_EQ(r.Description, "Hi there");
  EXPECT_EQ(r.URL, "https://h/octo/hello");
  EXPECT_EQ(r.CloneURL, "https://h/octo/hello.git");
  EXPECT_EQ(r.SSHURL, "git@h:octo/hello.git");
  EXPECT_EQ(r.DefaultBranch, "trunk");
  EXPECT_EQ(r.Language, "C++");
  EXPECT_EQ(r.Stars, c.stars);
  EXPECT_EQ(r.Forks, 3);
  EXPECT_EQ(r.OpenIssues, 5);
  EXPECT_TRUE(r.IsPrivate);
  EXPECT_TRUE(r.IsFork);
  EXPECT_TRUE(r.IsArchived);
  EXPECT_EQ(r.IsMirror, c.mirror);
  // Copies Topics into a vector so the comparison works whatever container type Topics uses.
  EXPECT_EQ(std::vector<std::string>(r.Topics.begin(), r.Topics.end()), c.topics);
  EXPECT_EQ(r.License, c.license);
  // Builds the expected time from the same JSON and key, and the next check rules out both sides
  // being zero, so equality proves the timestamp was actually read.
  EXPECT_EQ(r.CreatedAt, rest::Time(Json::parse(FullRepository), "created_at"));
  EXPECT_EQ(r.UpdatedAt, rest::Time(Json::parse(FullRepository), "updated_at"));
  EXPECT_FALSE(r.CreatedAt.IsZero());
  EXPECT_EQ(r.Platform, c.platform);
}

TEST_P(RepositoryRecord, MissingFieldsStayEmpty) {
  // A null owner must read as an empty Owner, and every absent field must stay zero, empty or
  // false.
  models::Repository r = GetParam().convert(Json::parse(R"({"name": "bare", "owner": null})"));
  EXPECT_EQ(r.ID, 0);
  EXPECT_EQ(r.Name, "bare");
  EXPECT_EQ(r.Owner, "");
  EXPECT_EQ(r.FullName, "");
  EXPECT_EQ(r.Stars, 0);
  EXPECT_FALSE(r.IsPrivate);
  EXPECT_TRUE(r.CreatedAt.IsZero());
  EXPECT_TRUE(r.Topics.empty());
  EXPECT_EQ(r.License, "");
  // Platform comes from the converter and its flavour, not the JSON, so even a bare record carries
  // it.
  EXPECT_EQ(r.Platform, GetParam().platform);
}

// The name generator turns each Case's name into the test-name suffix, which gtest requires to be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Platforms, RepositoryRecord,
    ::testing::Values(
        Case{"GitHub", [](const Json& j) { return github::convertRepository(j); }, 7, {"cli", "git"}, "MIT License",
             false, models::PlatformGitHub},
        Case{"Gitea", [](const Json& j) { return gitea::convertRepository(j, gitea::Flavour::Gitea); }, 9,
             {"cli", "git"}, "Apache-2.0", true, models::PlatformGitea},
        Case{"Forgejo", [](const Json& j) { return gitea::convertRepository(j, gitea::Flavour::Forgejo); }, 9,
             {"cli", "git"}, "Apache-2.0", true, models::PlatformForgejo}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov::adapter
