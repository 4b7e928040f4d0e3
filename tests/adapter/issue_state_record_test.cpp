// An issue's state as GitHub, GitLab and Gitea give it: "closed" closes it,
// with the time it was closed; any other state is open, and an open issue
// has no closing time whatever the answer holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "adapter/gitea/convert.hpp"
#include "adapter/github/convert.hpp"
#include "adapter/gitlab/convert.hpp"

namespace kov::adapter {
namespace {

using rest::Json;

std::string rfc(const std::optional<core::Time>& t) { return t ? t->FormatRFC3339() : "absent"; }

TEST(IssueStateRecord, SameOnEveryPlatform) {
  const std::pair<const char*, std::function<models::Issue(const Json&)>> platforms[] = {
      {"GitHub", [](const Json& j) { return *github::ConvertGithubIssueToIssue(&j); }},
      {"GitLab", [](const Json& j) { return gitlab::convertIssue(j); }},
      {"Gitea", [](const Json& j) { return gitea::convertIssue(j, gitea::Flavour::Gitea); }},
  };
  struct Case {
    const char* fields;
    models::IssueState state;
    std::string closedAt;
  };
  const Case cases[] = {
      {R"("state":"closed","closed_at":"2024-05-01T00:00:00Z")", models::IssueStateClosed, "2024-05-01T00:00:00Z"},
      {R"("state":"closed","closed_at":null)", models::IssueStateClosed, "absent"},
      {R"("state":"closed","closed_at":"0001-01-01T00:00:00Z")", models::IssueStateClosed, "absent"},
      {R"("state":"open","closed_at":"2024-05-01T00:00:00Z")", models::IssueStateOpen, "absent"},
      {R"("state":"opened")", models::IssueStateOpen, "absent"},
      {R"("title":"no state")", models::IssueStateOpen, "absent"},
  };
  for (const auto& [name, convert] : platforms) {
    for (const auto& c : cases) {
      models::Issue i = convert(Json::parse(std::string("{") + c.fields + "}"));
      EXPECT_EQ(i.State, c.state) << name << ": " << c.fields;
      EXPECT_EQ(rfc(i.ClosedAt), c.closedAt) << name << ": " << c.fields;
    }
  }
}

}  // namespace
}  // namespace kov::adapter
