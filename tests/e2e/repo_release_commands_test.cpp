// The `repo`, `release`, `status`, `browse` and `config` commands run as a
// user runs them, in a working copy whose origin is a fake GitHub or GitLab:
// what is sent, what is printed (table and JSON), and the exit status.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/fs.hpp"
#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"
#include "support/sanitizers.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

std::vector<std::string> values(const json& list, const char* key) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e[key]);
  return out;
}

class RepoCommands : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitHub(gh);
    gh.addToken("ghp_repos", "octocat");
    gh.addRepository({.owner = "o", .name = "r", .description = "The tool", .language = "C++"});
    alwaysSet("GH_TOKEN=ghp_repos");
  }
  std::vector<std::string> since(std::size_t n) {
    auto all = sent(gh);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(n), all.end());
  }
  FakeGitHub gh;
};

TEST_F(RepoCommands, ViewInTableAndJSON) {
  auto r = kov({"repo", "view"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "o/r")) << r.out;
  EXPECT_TRUE(has(r.out, "The tool")) << r.out;
  EXPECT_EQ(sent(gh).back(), "GET /repos/o/r");

  auto j = kov({"repo", "show", "o/r", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto repo = json::parse(j.out);
  EXPECT_EQ(repo["FullName"], "o/r");
  EXPECT_EQ(repo["Language"], "C++");
  EXPECT_EQ(withoutLogLines(j.err), "");

  auto missing = kov({"repo", "view", "o/nope"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(has(missing.err, "Check if the repository o/nope exists and you have access to it")) << missing.err;
}

TEST_F(RepoCommands, ListStopsAtTheLimitInThreeRequests) {
  for (int i = 0; i < 1000; ++i) gh.addRepository({.owner = "octocat", .name = "p" + std::to_string(1000 + i)});
  std::size_t before = gh.requests().size();
  auto r = kov({"repo", "list", "--limit", "250", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out).size(), 250u);
  auto lists = since(before);
  lists.erase(std::remove(lists.begin(), lists.end(), "GET /user"), lists.end());
  EXPECT_EQ(lists, (Words{"GET /user/repos", "GET /user/repos", "GET /user/repos"}));

  auto t = kov({"repo", "ls", "o", "-l", "5"});
  ASSERT_EQ(t.exitCode, 0) << t.err;
  EXPECT_TRUE(has(t.out, "o/r")) << t.out;
  EXPECT_EQ(sent(gh).back(), "GET /users/o/repos");
  EXPECT_EQ(gh.requests().back().param("per_page"), "5");
}

TEST_F(RepoCommands, CreateThenView) {
  auto c = kov({"repo", "create", "fresh", "-d", "New one", "--private", "-o", "json"});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  EXPECT_EQ(json::parse(c.out)["FullName"], "octocat/fresh");
  EXPECT_EQ(gh.requests().back().json(),
            json({{"name", "fresh"}, {"description", "New one"}, {"private", true}}));
  auto v = kov({"repo", "view", "octocat/fresh", "-o", "json"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_EQ(json::parse(v.out)["IsPrivate"], true);

  auto unnamed = kov({"repo", "create"});
  EXPECT_EQ(unnamed.exitCode, 1);
  EXPECT_TRUE(has(unnamed.err, "repository name is required")) << unnamed.err;
}

TEST_F(RepoCommands, GitLabOwnerListsThatGroupAndNestedGroupsView) {
  FakeGitLab gl;
  // A second working copy on a fake GitLab.
  auto dir = env.root() + "/gl";
  (void)Git({"init", "-q", "-b", "main", dir});
  (void)Git({"-C", dir, "remote", "add", "origin", "http://" + gl.server().hostPort() + "/acme/tools/cli.git"});
  env.writeFile("config/config.yaml", "platforms:\n  - host: " + gl.server().hostPort() +
                                          "\n    type: gitlab\n    api_url: " + gl.apiURL() + "\n");
  gl.addGroup("acme");
  gl.addProject(GLProject{.path = "acme/tools/cli", .description = "Nested"});
  gl.addProject(GLProject{.path = "other/acme-fan"});
  RunOptions o;
  o.cwd = dir;
  o.extraEnv = {"GITLAB_TOKEN=glpat"};
  auto l = RunKov({"repo", "list", "acme", "-o", "json"}, o);
  ASSERT_EQ(l.exitCode, 0) << l.err;
  EXPECT_EQ(values(json::parse(l.out), "FullName"), (std::vector<std::string>{"acme/tools/cli"}));
  auto v = RunKov({"repo", "view", "-o", "json"}, o);
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_EQ(json::parse(v.out)["Description"], "Nested");
}

class ReleaseCommands : public RepoCommands {
 protected:
  void SetUp() override {
    RepoCommands::SetUp();
    gh.addRelease("o", "r", {.tag = "v1.0", .name = "First", .assets = {GHAsset{.name = "tool.tgz", .content = "TOOL"}}});
    gh.addRelease("o", "r", {.tag = "v2.0-rc", .prerelease = true});
  }
};

class ReleaseCommandsMemory : public RepoCommands {};

TEST_F(ReleaseCommands, ListAndViewInTableAndJSON) {
  auto r = kov({"release", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The repository line is informational: standard error, so results stay parseable.
  EXPECT_TRUE(has(r.err, "Using repository: o/r (detected from working directory)\n")) << r.err;
  EXPECT_FALSE(has(r.out, "Using repository")) << r.out;
  EXPECT_TRUE(has(r.out, "v1.0")) << r.out;
  EXPECT_FALSE(has(r.out, "v2.0-rc")) << r.out;
  EXPECT_EQ(gh.requests().back().param("per_page"), "100");

  auto j = kov({"release", "ls", "--prerelease", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  EXPECT_EQ(values(json::parse(j.out), "TagName"), (std::vector<std::string>{"v2.0-rc", "v1.0"}));
  EXPECT_EQ(gh.requests().back().param("per_page"), "100");

  auto v = kov({"release", "view", "v1.0", "-o", "json"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_EQ(json::parse(v.out)["Name"], "First");
  EXPECT_EQ(sent(gh).back(), "GET /repos/o/r/releases/tags/v1.0");
}

TEST_F(ReleaseCommands, CreateFromFlags) {
  auto c = kov({"release", "create", "v3.0", "-t", "Third", "-n", "Notes", "--target", "dev"});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  EXPECT_EQ(c.out, "✓ Release created: https://github.com/o/r/releases/tag/v3.0\n");
  EXPECT_TRUE(has(plain(c.err), "✓ Release created\n")) << c.err;
  EXPECT_EQ(gh.requests().back().json(), json({{"tag_name", "v3.0"}, {"name", "Third"}, {"body", "Notes"},
                                               {"draft", false}, {"prerelease", false}, {"target_commitish", "dev"}}));
  ASSERT_TRUE(gh.release("o", "r", "v3.0"));
}

TEST_F(ReleaseCommands, DeleteDeclinedThenAccepted) {
  std::size_t before = gh.requests().size();
  auto no = kov({"release", "delete", "v1.0"}, "n\n");
  ASSERT_EQ(no.exitCode, 0) << no.err;
  EXPECT_TRUE(has(no.out, "Cancelled.")) << no.out;
  EXPECT_EQ(gh.requests().size(), before);
  ASSERT_TRUE(gh.release("o", "r", "v1.0"));

  auto yes = kov({"release", "rm", "v1.0", "-y"});
  ASSERT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_EQ(yes.out, "✓ Release v1.0 deleted\n");
  EXPECT_TRUE(has(plain(yes.err), "✓ Release deleted\n")) << yes.err;
  EXPECT_FALSE(gh.release("o", "r", "v1.0"));

  auto gone = kov({"release", "delete", "v1.0", "--force"});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_TRUE(has(gone.err, "Check if release v1.0 exists and you have write access")) << gone.err;
}

TEST_F(ReleaseCommands, DownloadWritesTheAssetAndNoCredentialLeavesTheAPIHost) {
  auto r = kov({"release", "download", "v1.0", "-a", "tool.tgz"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Downloaded tool.tgz to tool.tgz\n");
  EXPECT_EQ(*core::ReadFile(repoDir() + "/tool.tgz"), "TOOL");
  EXPECT_EQ(gh.requests().back().header("Authorization"), "Bearer ghp_repos");

  // Assets kept on a storage host: the redirect there carries no token.
  FakeServer storage;
  std::string seen = "unset";
  storage.fallback([&](const RecordedRequest& q) -> std::optional<Reply> {
    seen = q.header("Authorization");
    return Reply{200, "STORED", {}, "application/octet-stream"};
  });
  gh.redirectAssetsTo(storage.url());
  auto s = kov({"release", "download", "v1.0", "-a", "tool.tgz", "-o", "out/x"});
  ASSERT_EQ(s.exitCode, 0) << s.err;
  EXPECT_EQ(*core::ReadFile(repoDir() + "/out/x"), "STORED");
  EXPECT_EQ(seen, "");

  auto noAsset = kov({"release", "download", "v1.0"});
  EXPECT_EQ(noAsset.exitCode, 1);
  EXPECT_TRUE(has(noAsset.err, "--asset flag is required")) << noAsset.err;
}

TEST_F(ReleaseCommands, ACutDownloadLeavesTheExistingFileAndNothingElse) {
  gh.addRelease("o", "r", {.tag = "v4", .assets = {GHAsset{.name = "big.bin", .generatedSize = 3 << 20,
                                                           .cutAfter = 1 << 20}}});
  ASSERT_FALSE(core::MkdirAll(repoDir() + "/dl", 0755));
  ASSERT_FALSE(core::WriteFileAtomic(repoDir() + "/dl/big.bin", "OLD", 0644));
  auto r = kov({"release", "download", "v4", "-a", "big.bin", "-o", "dl/big.bin"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(plain(r.err), "Failed to download asset:")) << r.err;
  EXPECT_TRUE(has(r.err, "Check if release v4 and asset big.bin exist")) << r.err;
  EXPECT_EQ(*core::ReadFile(repoDir() + "/dl/big.bin"), "OLD");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(repoDir() + "/dl")) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"big.bin"});
}

TEST_F(RepoCommands, BrowseStartsTheOpenerWithTheWebAddress) {
  FakeTool opener(env, "xdg-open");
  opener.otherwise("");
  auto r = kov({"browse"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<ToolCall> calls;
  for (int i = 0; i < 100 && calls.empty(); ++i) {
    calls = opener.calls();
    if (calls.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"https://github.com/o/r"});
  EXPECT_EQ(sent(gh).back(), "GET /repos/o/r");
}

// An address from the platform that is no web page is refused, naming it,
// and the opener is never started.
TEST_F(RepoCommands, BrowseOpensWebAddressesOnly) {
  FakeTool opener(env, "xdg-open");
  opener.otherwise("");
  const std::vector<std::string> addresses = {"file:///etc/passwd", "javascript:alert(document.cookie)",
                                              "smb://evil.test/share", "x-handler://run?cmd=calc"};
  json repo = *gh.repository("o", "r");
  std::vector<Reply> replies;
  for (const auto& a : addresses) {
    repo["html_url"] = a;
    replies.push_back(Reply{200, repo.dump()});
  }
  gh.server().on("GET", "/api/v3/repos/o/r").sequence(replies);
  for (const auto& a : addresses) {
    auto r = kov({"browse"});
    EXPECT_EQ(r.exitCode, 1) << a;
    EXPECT_EQ(errorText(r.err), "Error: refusing to open \"" + a + "\": only http and https addresses are opened\n")
        << r.err;
    EXPECT_EQ(r.out, "") << a;
  }
  // The refusal comes before the opener would start: nothing to wait for.
  EXPECT_TRUE(opener.calls().empty());
}

TEST_F(RepoCommands, StatusInAWorkingCopyAndOutsideOne) {
  auto r = kov({"status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Repository Status:\n\n  Owner:    o\n  Repo:     r\n  Remote:   origin\n  Platform: github\n\n");

  RunOptions outside;
  outside.cwd = env.root();
  auto o = RunKov({"status"}, outside);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(has(o.err, "could not determine owner/repo")) << o.err;
}

// The structured formats print the status record like any other result:
// parseable on standard output, nothing else there.
TEST_F(RepoCommands, StatusInEveryStructuredFormat) {
  struct Case {
    std::string format, want;
  };
  const Case cases[] = {
      {"json", "{\n  \"Owner\": \"o\",\n  \"Repo\": \"r\",\n  \"Remote\": \"origin\",\n  \"Platform\": \"github\"\n}\n"},
      {"yaml", "owner: o\nrepo: r\nremote: origin\nplatform: github\n"},
      {"csv", "Owner,Repo,Remote,Platform\no,r,origin,github\n"},
      {"xml", "<status>\n<StatusInfo>\n  <Owner>o</Owner>\n  <Repo>r</Repo>\n  <Remote>origin</Remote>\n"
              "  <Platform>github</Platform>\n</StatusInfo></status>\n"},
  };
  for (const auto& c : cases) {
    auto r = kov({"status", "-o", c.format});
    ASSERT_EQ(r.exitCode, 0) << c.format << ": " << r.err;
    EXPECT_EQ(r.out, c.want) << c.format;
  }
  auto j = kov({"status", "--output", "json"});
  EXPECT_EQ(json::parse(j.out), (json{{"Owner", "o"}, {"Repo", "r"}, {"Remote", "origin"}, {"Platform", "github"}}));
}

TEST_F(RepoCommands, ConfigSetGetListAndRefusals) {
  auto set = kov({"config", "set", "editor", "vim"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "Config updated: editor = vim\n");
  auto get = kov({"config", "get", "editor"});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, "vim\n");
  auto list = kov({"config", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(has(list.out, "Configuration:\n  output:  table\n  editor:  vim\n")) << list.out;
  EXPECT_TRUE(has(list.out, "\nCustom Platforms:\n  " + host() + " (github)\n")) << list.out;

  std::string before = *core::ReadFile(env.root() + "/config/config.yaml");
  struct Case {
    Words args;
    std::string want;
  };
  for (const Case& c : {Case{{"config", "set", "output", "pdf"}, "failed to save config: config validation failed"},
                        Case{{"config", "set", "color", "sometimes"}, "failed to save config: config validation failed"},
                        Case{{"config", "get", "pager"}, "unknown config key: pager"},
                        Case{{"config", "set", "Output", "json"}, "unknown config key: Output"}}) {
    auto r = kov(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[2];
    EXPECT_TRUE(has(r.err, c.want)) << r.err;
  }
  EXPECT_EQ(*core::ReadFile(env.root() + "/config/config.yaml"), before);

  auto v = kov({"config", "validate"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_TRUE(has(v.out, "Configuration validation:\n✓ Config file is valid\n✓ Output format: table\n✓ Editor: vim\n"
                         "✓ Browser: not set\n"))
      << v.out;
}

}  // namespace
}  // namespace kov::testing

namespace kov::testing {
namespace {

// A 200 MB asset is streamed to disk: the process stays small whatever the
// asset's size (peak resident size from /usr/bin/time -v).
TEST_F(ReleaseCommandsMemory, LargeDownloadKeepsMemoryFlat) {
  if (!std::filesystem::exists("/usr/bin/time")) GTEST_SKIP() << "no /usr/bin/time";
  gh.addRelease("o", "r", {.tag = "big", .assets = {GHAsset{.name = "big.bin", .generatedSize = 200LL << 20}}});
  RunOptions o;
  o.cwd = repoDir();
  o.extraEnv = {"GH_TOKEN=ghp_repos"};
  o.timeout = std::chrono::milliseconds(120000);
  auto r = testing::Run({"/usr/bin/time", "-v", KovBinary(), "release", "download", "big", "-a", "big.bin"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(repoDir() + "/big.bin"), 200ull << 20);
  auto at = r.err.find("Maximum resident set size (kbytes): ");
  ASSERT_NE(at, std::string::npos) << r.err;
  long kb = std::atol(r.err.c_str() + at + 36);
  std::printf("peak resident size of a 200 MB download: %ld kB\n", kb);
  if (kMeasuresMemory) {
    EXPECT_LT(kb, 30 * 1024);
  }
}

}  // namespace
}  // namespace kov::testing
