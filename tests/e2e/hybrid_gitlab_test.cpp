// Hybrid mode on GitLab run as a user runs it: with a glab installed (a fake
// that records its command lines and environment), merge-request and issue
// listings go to glab first, pointed at the host and given the token through
// its environment only; when glab fails, the fake GitLab's REST answer is
// printed and nothing of glab's failure shows; and the same data prints the
// same with glab as without it.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

class HybridGitLab : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitLab(gl);
    gl.addToken("glpat-good", "root");
    gl.addUser({.username = "alice"});
    storeAccount("root", "glpat-good", "gitlab");
    gl.addMergeRequest("group/proj", {.title = "Fix the typo", .source = "fix", .author = "alice"});
    gl.addMergeRequest("group/proj", {.title = "Add feature", .source = "feature"});
    gl.addIssue("group/proj", {.title = "Broken build", .author = "alice"});
  }

  // glab's runs other than the --version probes and credential lookups.
  std::vector<ToolCall> runs(const FakeTool& glab) {
    std::vector<ToolCall> out;
    for (auto& c : glab.calls()) {
      if (c.args != Words{"--version"} && c.args[0] != "auth" && c.args[0] != "config") out.push_back(std::move(c));
    }
    return out;
  }
  std::string target() const { return "https://" + host() + "/group/proj"; }
  std::map<std::string, std::string> glabEnv() const {
    return {{"GITLAB_HOST", "https://" + host()},
            {"GL_HOST", "https://" + host()},
            {"GITLAB_TOKEN", "glpat-good"},
            {"GLAB_TOKEN", "glpat-good"}};
  }
  // Requests to the fake other than the credential checks.
  Words listings() {
    Words out;
    for (const auto& w : sent(gl)) {
      if (w != "GET /user") out.push_back(w);
    }
    return out;
  }

  FakeGitLab gl;
};

TEST_F(HybridGitLab, AFailingGlabFallsBackToRESTSilently) {
  FakeTool glab(env, "glab");
  glab.on({"--version"}, "glab version 1.36.0 (2024-01-10)\n");
  glab.otherwise("", 1, "glab: 401 Unauthorized from the tool\n");
  glab.recordEnv({"GITLAB_HOST", "GL_HOST", "GITLAB_TOKEN", "GLAB_TOKEN"});

  auto prs = kov({"pr", "list"});
  ASSERT_EQ(prs.exitCode, 0) << prs.err;
  EXPECT_TRUE(has(prs.out, "Fix the typo")) << prs.out;
  EXPECT_TRUE(has(prs.out, "Add feature")) << prs.out;
  EXPECT_EQ(plain(withoutLogLines(prs.err)), "✓ Pull requests fetched\n");
  EXPECT_FALSE(has(prs.err, "from the tool")) << prs.err;

  auto issues = kov({"issue", "list"});
  ASSERT_EQ(issues.exitCode, 0) << issues.err;
  EXPECT_TRUE(has(issues.out, "Broken build")) << issues.out;
  EXPECT_FALSE(has(issues.err, "from the tool")) << issues.err;

  auto calls = runs(glab);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args,
            (Words{"mr", "list", "-R", target(), "--output", "json", "--state", "open", "--per-page", "30"}));
  EXPECT_EQ(calls[1].args[0], "issue");
  EXPECT_EQ((Words{calls[1].args.begin(), calls[1].args.begin() + 6}),
            (Words{"issue", "list", "-R", target(), "--output", "json"}));
  for (const auto& c : calls) {
    EXPECT_EQ(c.env, glabEnv());
    for (const auto& a : c.args) EXPECT_FALSE(has(a, "glpat-good"));
  }
  // REST answered both listings.
  EXPECT_EQ(listings(), (Words{"GET /projects/group/proj/merge_requests", "GET /projects/group/proj/issues"}));
}

// glab's --per-page is one page of the API, 100 items at most: a longer
// listing goes to REST, which reads its pages up to the limit.
TEST_F(HybridGitLab, AListingLongerThanAPageGoesToREST) {
  FakeTool glab(env, "glab");
  glab.on({"--version"}, "glab version 1.36.0 (2024-01-10)\n");
  glab.on({"mr", "list"}, json::array({gl.mergeRequest("group/proj", 2), gl.mergeRequest("group/proj", 1)}).dump());
  for (int i = 0; i < 120; ++i) {
    gl.addMergeRequest("group/proj", {.title = "More " + std::to_string(i), .source = "m" + std::to_string(i)});
  }

  auto page = kov({"pr", "list", "-l", "100", "-o", "json"});
  ASSERT_EQ(page.exitCode, 0) << page.err;
  auto calls = runs(glab);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args,
            (Words{"mr", "list", "-R", target(), "--output", "json", "--state", "open", "--per-page", "100"}));
  EXPECT_TRUE(listings().empty());

  auto longer = kov({"pr", "list", "-l", "150", "-o", "json"});
  ASSERT_EQ(longer.exitCode, 0) << longer.err;
  EXPECT_EQ(json::parse(longer.out).size(), 122u);
  EXPECT_EQ(runs(glab).size(), 1u);  // glab was not run again
  EXPECT_EQ(listings(), (Words{"GET /projects/group/proj/merge_requests", "GET /projects/group/proj/merge_requests"}));
}

TEST_F(HybridGitLab, TheSameDataPrintsTheSameWithAndWithoutGlab) {
  // Without glab: REST.
  auto restPRs = kov({"pr", "list"});
  auto restIssues = kov({"issue", "list"});
  ASSERT_EQ(restPRs.exitCode, 0) << restPRs.err;
  ASSERT_EQ(restIssues.exitCode, 0) << restIssues.err;
  auto restCalls = listings().size();

  // With glab answering the same records as the API holds them.
  FakeTool glab(env, "glab");
  glab.on({"--version"}, "glab version 1.36.0 (2024-01-10)\n");
  glab.on({"mr", "list"}, json::array({gl.mergeRequest("group/proj", 2), gl.mergeRequest("group/proj", 1)}).dump());
  glab.on({"issue", "list"}, json::array({gl.issue("group/proj", 1)}).dump());
  auto toolPRs = kov({"pr", "list"});
  auto toolIssues = kov({"issue", "list"});
  ASSERT_EQ(toolPRs.exitCode, 0) << toolPRs.err;
  ASSERT_EQ(toolIssues.exitCode, 0) << toolIssues.err;
  EXPECT_EQ(runs(glab).size(), 2u);
  EXPECT_EQ(listings().size(), restCalls);  // no listing reached REST

  EXPECT_EQ(toolPRs.out, restPRs.out);
  EXPECT_EQ(toolIssues.out, restIssues.out);
  EXPECT_EQ(plain(withoutLogLines(toolPRs.err)), plain(withoutLogLines(restPRs.err)));
}

}  // namespace
}  // namespace kov::testing
