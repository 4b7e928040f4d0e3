// The `gist`, `label`, `org` and `ssh-key` commands run as a user runs them
// against a fake GitHub or GitLab: requests, standard output in table and
// JSON, standard error and the exit status.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

class GitHubResources : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitHub(gh);
    gh.addToken("ghp_res", "octocat");
    alwaysSet("GH_TOKEN=ghp_res");
  }
  FakeGitHub gh;
};

TEST_F(GitHubResources, Labels) {
  gh.addLabel("o", "r", "bug", "d73a4a", "Something isn't working");
  auto list = kov({"label", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(has(list.out, "bug")) << list.out;
  EXPECT_TRUE(has(list.out, "d73a4a")) << list.out;

  auto made = kov({"label", "create", "--name", "ui", "--color", "00ff00", "-o", "json"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  auto l = json::parse(made.out);
  EXPECT_EQ(l["name"], "ui");
  EXPECT_EQ(l["color"], "00ff00");
  EXPECT_EQ(gh.requests().back().body, R"({"name":"ui","color":"00ff00","description":""})");

  auto del = kov({"label", "delete", "ui"});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(del.out, "Label deleted: ui\n");
  EXPECT_EQ(gh.labelNames("o", "r"), (std::vector<std::string>{"bug"}));

  auto gone = kov({"label", "delete", "ui"});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_EQ(gone.out, "");
  EXPECT_TRUE(has(gone.err, "label not found: ui")) << gone.err;
}

TEST_F(GitHubResources, Gists) {
  auto made = kov({"gist", "create", "-d", "notes", "-f", "a.txt", "-c", "hello", "--public", "-o", "json"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  auto g = json::parse(made.out);
  EXPECT_EQ(g["Description"], "notes");
  EXPECT_EQ(g["IsPublic"], true);
  EXPECT_EQ(gh.requests().back().json(),
            json::parse(R"({"description":"notes","public":true,"files":{"a.txt":{"content":"hello"}}})"));
  std::string id = g["ID"];

  auto list = kov({"gist", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(has(list.out, id)) << list.out;
  EXPECT_EQ(gh.requests().back().param("per_page"), "30");

  auto view = kov({"gist", "view", id, "-o", "json"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_EQ(json::parse(view.out)["Files"][0]["Filename"], "a.txt");

  auto del = kov({"gist", "delete", id});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(del.out, "Gist " + id + " deleted\n");
  EXPECT_EQ(gh.gistCount(), 0u);
}

TEST_F(GitHubResources, Organisations) {
  gh.addOrg("github", "GitHub", "How people build software");
  auto list = kov({"org", "list", "-o", "json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  auto orgs = json::parse(list.out);
  ASSERT_EQ(orgs.size(), 1u);
  EXPECT_EQ(orgs[0]["Name"], "github");
  EXPECT_EQ(gh.requests().back().param("per_page"), "30");

  auto view = kov({"org", "view", "github"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_TRUE(has(view.out, "GitHub")) << view.out;

  auto missing = kov({"org", "view", "nope"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(has(missing.err, "Check if the organization nope exists")) << missing.err;
}

TEST_F(GitHubResources, SSHKeys) {
  auto add = kov({"ssh-key", "add", "-t", "laptop", "-k", "ssh-ed25519 AAAAC3Nz", "-o", "json"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  auto k = json::parse(add.out);
  EXPECT_EQ(k["Title"], "laptop");
  EXPECT_EQ(gh.requests().back().body, R"({"title":"laptop","key":"ssh-ed25519 AAAAC3Nz"})");
  std::int64_t id = k["ID"];

  auto list = kov({"ssh-key", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(has(list.out, "laptop")) << list.out;

  auto del = kov({"ssh-key", "delete", std::to_string(id)});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(del.out, "SSH key " + std::to_string(id) + " deleted\n");
  EXPECT_EQ(gh.keyCount(), 0u);
}

TEST_F(GitHubResources, RequiredFlagsAreCheckedBeforeAnything) {
  struct Case {
    Words args;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {{"gist", "create", "-f", "a.txt"}, "Error: required flag(s) \"content\" not set"},
           {{"gist", "create"}, "Error: required flag(s) \"content\", \"filename\" not set"},
           {{"label", "create", "--name", "ui"}, "Error: required flag(s) \"color\" not set"},
           {{"ssh-key", "add", "-t", "x"}, "Error: required flag(s) \"key\" not set"},
       }) {
    auto r = kov(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.want;
    EXPECT_TRUE(has(errorText(r.err), c.want)) << r.err;
  }
  EXPECT_TRUE(gh.requests().empty());
}

class GitLabResources : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitLab(gl, "group/proj");
    gl.addToken("glpat-res", "root");
    alwaysSet("GITLAB_TOKEN=glpat-res");
  }
  FakeGitLab gl;
};

TEST_F(GitLabResources, LabelsSnippetsGroupsKeys) {
  auto label = kov({"label", "create", "-n", "ui", "-c", "#00ff00", "-d", "front end"});
  ASSERT_EQ(label.exitCode, 0) << label.err;
  EXPECT_TRUE(has(label.out, "ui")) << label.out;
  EXPECT_EQ(gl.labelNames("group/proj"), (std::vector<std::string>{"ui"}));

  auto snippet = kov({"gist", "create", "-f", "a.sh", "-c", "echo hi", "-o", "json"});
  ASSERT_EQ(snippet.exitCode, 0) << snippet.err;
  std::string id = json::parse(snippet.out)["ID"];
  EXPECT_EQ(gl.requests().back().json()["visibility"], "private");
  auto badID = kov({"gist", "view", "abc"});
  EXPECT_EQ(badID.exitCode, 1);
  EXPECT_TRUE(has(badID.err, "strconv.ParseInt: parsing \"abc\": invalid syntax")) << badID.err;
  auto del = kov({"gist", "delete", id});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(del.out, "Gist " + id + " deleted\n");

  gl.addGroup("platform", "Platform Team");
  auto groups = kov({"org", "list", "-o", "json"});
  ASSERT_EQ(groups.exitCode, 0) << groups.err;
  EXPECT_EQ(json::parse(groups.out)[0]["Name"], "platform");

  gl.addKey("old", "ssh-rsa AAAA");
  auto keys = kov({"ssh-key", "list", "-o", "json"});
  ASSERT_EQ(keys.exitCode, 0) << keys.err;
  EXPECT_EQ(json::parse(keys.out)[0]["Title"], "old");
}

}  // namespace
}  // namespace kov::testing
