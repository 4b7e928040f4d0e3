// `repo list` and `repo view` served by the platform's own tool (gh, glab,
// tea: fakes that record their command lines), run as a user runs them:
// every repository prints with its full name, made from owner and name when
// the tool's answer gives none, and `repo list OWNER` asks the tool for
// OWNER's repositories.
#include <algorithm>

#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

using Words = std::vector<std::string>;

struct ToolCase {
  const char* tool;
  Words listPrefix, viewPrefix;  // the tool's listing and view commands
  Words listArgs;       // what `repo list <owner>` runs
  std::string owner;    // the owner named on the command line
  std::string listOut;  // the tool's answers
  std::string viewOut;
  Words wantListed;  // full names in the listing
  std::string wantViewed;
};

constexpr const char* kGhRepoFields =
    "name,owner,description,createdAt,updatedAt,isPrivate,primaryLanguage,stargazerCount,forkCount";

const ToolCase kCases[] = {
    {"gh",
     {"repo", "list"},
     {"repo", "view"},
     {"repo", "list", "acme", "--json", kGhRepoFields, "--limit", "30"},
     "acme",
     R"([{"name":"tools","owner":{"login":"acme"},"stargazerCount":3,"primaryLanguage":{"name":"Go"}},
         {"name":"site","owner":{"login":"acme"},"primaryLanguage":null}])",
     R"({"name":"r","owner":{"id":"U_1","login":"o"},"description":"Seen through gh"})",
     {"acme/tools", "acme/site"},
     "o/r"},
    {"glab",
     {"repo", "list"},
     {"repo", "view"},
     {"repo", "list", "--output", "json", "--group", "group", "--per-page", "30"},
     "group",
     R"([{"name":"Tools","path_with_namespace":"group/sub/tools","namespace":{"full_path":"group/sub"}},
         {"name":"site"}])",
     R"({"name":"Project","path_with_namespace":"group/proj","description":"Seen through glab"})",
     {"group/sub/tools", "group/site"},
     "group/proj"},
    {"tea",
     {"repos"},
     {"repo"},
     {"repos", "--login", "work", "--output", "json", "--owner", "alice", "--limit", "30"},
     "alice",
     R"([{"name":"repo","owner":"alice","type":"source"},{"name":"notes","full_name":"alice/notes"}])",
     R"({"name":"repo","full_name":"alice/repo","description":"Seen through tea"})",
     {"alice/repo", "alice/notes"},
     "alice/repo"},
};

class ToolRepositories : public ForgeE2E, public ::testing::WithParamInterface<ToolCase> {
 protected:
  void SetUp() override {
    const ToolCase& c = GetParam();
    std::string tool = c.tool;
    if (tool == "gh") {
      useGitHub(gh);
      gh.addToken("ghp_repos", "octocat");
      alwaysSet("GITHUB_TOKEN=ghp_repos");
      fake.on({"--version"}, "gh version 2.40.0\n");
    } else if (tool == "glab") {
      useGitLab(gl);
      gl.addToken("glpat-repos", "root");
      storeAccount("root", "glpat-repos", "gitlab");
      fake.on({"--version"}, "glab version 1.36.0 (2024-01-10)\n");
    } else {
      useGitea(gt);
      gt.addToken("tok-alice", "alice");
      alwaysSet("KOV_TOKEN=tok-alice");
      fake.on({"--version"}, "tea version 0.9.2\n");
      // The tea login kov runs as: this server, this token.
      fake.on({"logins", "list"}, "- name: work\n  url: http://" + host() + "\n  token: tok-alice\n");
    }
  }
  // The tool's runs other than its probes and credential lookups.
  std::vector<ToolCall> runs() const {
    std::vector<ToolCall> out;
    for (auto& c : fake.calls()) {
      const std::string& first = c.args.empty() ? std::string() : c.args[0];
      if (first != "--version" && first != "auth" && first != "logins" && first != "config") out.push_back(c);
    }
    return out;
  }

  FakeTool fake{env, GetParam().tool};
  FakeGitHub gh;
  FakeGitLab gl;
  FakeGitea gt;
};

TEST_P(ToolRepositories, ListAndViewPrintFullNames) {
  const ToolCase& c = GetParam();
  fake.on(c.listPrefix, c.listOut).on(c.viewPrefix, c.viewOut);

  auto list = kov({"repo", "list", c.owner});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  Words listed;  // the first cell of each line
  for (const auto& line : core::Split(list.out, "\n")) {
    auto cells = core::Fields(line);
    if (!cells.empty()) listed.push_back(cells[0]);
  }
  for (const auto& name : c.wantListed) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << "\n" << list.out;
  }

  auto view = kov({"repo", "view"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_EQ(view.out.substr(0, view.out.find('\n')), c.wantViewed) << view.out;
  EXPECT_TRUE(has(view.out, "Seen through " + std::string(c.tool))) << view.out;

  auto calls = runs();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, c.listArgs);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolRepositories, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.tool); });

}  // namespace
}  // namespace kov::testing

namespace kov::testing {
namespace {

// gh refuses a `--json` field it does not know ("Unknown JSON field"), and
// the read then falls back to REST silently: the fake gh answers only the
// field list gh has, so a repository shown with gh's language, stars and
// forks (and no REST read of it) proves the names asked for are gh's.
class GhRepositoryFields : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitHub(gh);
    gh.addToken("ghp_repos", "octocat");
    alwaysSet("GITHUB_TOKEN=ghp_repos");
    tool.on({"--version"}, "gh version 2.40.0\n");
  }
  bool restReadRepository() const {
    for (const auto& r : gh.requests()) {
      if (r.method == "GET" && core::Contains(r.path, "/repos/o/r")) return true;
    }
    return false;
  }

  FakeTool tool{env, "gh"};
  FakeGitHub gh;
};

TEST_F(GhRepositoryFields, ViewReadsGhsOwnFieldNames) {
  // gh names a repository of a host other than github.com with its host.
  tool.on({"repo", "view", host() + "/o/r", "--json",
           "name,owner,description,createdAt,updatedAt,isPrivate,primaryLanguage,stargazerCount,forkCount,"
           "defaultBranchRef"},
          R"({"name":"r","owner":{"id":"U_1","login":"o"},"description":"Seen through gh","isPrivate":false,
              "primaryLanguage":{"name":"Rust"},"stargazerCount":42,"forkCount":7,
              "defaultBranchRef":{"name":"trunk"}})")
      .on({"repo", "view"}, "", 1, "Unknown JSON field: \"language\"\n");

  auto view = kov({"repo", "view", "-o", "json"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_TRUE(has(view.out, R"("Language": "Rust")")) << view.out;
  EXPECT_TRUE(has(view.out, R"("Stars": 42)")) << view.out;
  EXPECT_TRUE(has(view.out, R"("Forks": 7)")) << view.out;
  EXPECT_TRUE(has(view.out, "Seen through gh")) << view.out;
  EXPECT_FALSE(restReadRepository());
}

TEST_F(GhRepositoryFields, ListWithoutALanguageReadsNone) {
  tool.on({"repo", "list", "acme", "--json",
           "name,owner,description,createdAt,updatedAt,isPrivate,primaryLanguage,stargazerCount,forkCount"},
          R"([{"name":"tools","owner":{"login":"acme"},"primaryLanguage":null,"stargazerCount":3,"forkCount":0}])")
      .on({"repo", "list"}, "", 1, "Unknown JSON field: \"stars\"\n");

  auto list = kov({"repo", "list", "acme", "-o", "json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(has(list.out, R"("FullName": "acme/tools")")) << list.out;
  EXPECT_TRUE(has(list.out, R"("Stars": 3)")) << list.out;
  EXPECT_TRUE(has(list.out, R"("Language": "")")) << list.out;
}

}  // namespace
}  // namespace kov::testing
