// The GitHub adapter's repository and release services against the fake
// GitHub: requests, conversions, limits, error texts and asset downloads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "adapter/github/services.hpp"
#include "core/fs.hpp"
#include "support/fake_server.hpp"
#include "support/temp_env.hpp"
#include "service_fixture.hpp"

namespace kov::adapter::github {
namespace {

const core::Context ctx;
using testing::GHAsset;
using testing::GHRelease;
using testing::GHRepo;

// Each test gets a fresh fixture, so every repository test starts with a new fake GitHub that
// already holds the user hubot and the repository octo/hello.
class GitHubRepoTest : public GitHubServiceTest {};

// Every field set on the fake is checked after conversion, and exactly one request is expected, so
// Get must build the whole repository, topics and license name included, from the single GET.
TEST_F(GitHubRepoTest, GetConvertsTheRepository) {
  gh.addRepository({.owner = "octo", .name = "hello", .description = "Hi", .isPrivate = true,
                    .language = "C++", .topics = {"cli"}, .license = "MIT License"});
  auto r = adapter->Repo()->Get(ctx, "octo", "hello");
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->Owner, "octo");
  EXPECT_EQ(r->FullName, "octo/hello");
  EXPECT_EQ(r->Description, "Hi");
  EXPECT_TRUE(r->IsPrivate);
  EXPECT_EQ(r->Language, "C++");
  EXPECT_EQ(r->License, "MIT License");  // the name, not the key
  EXPECT_EQ(std::vector<std::string>(r->Topics.begin(), r->Topics.end()), std::vector<std::string>{"cli"});
  EXPECT_EQ(r->URL, "https://github.com/octo/hello");
  EXPECT_EQ(r->Platform, models::PlatformGitHub);
  // sent() with no skip lists every request since SetUp, so this single entry also shows that
  // constructing the adapter sent nothing.
  EXPECT_EQ(sent(), std::vector<std::string>{"GET /repos/octo/hello"});

  // An unknown repository makes Get fail with the fake's 404, and http::StatusOf can still read
  // that status from the error.
  auto missing = adapter->Repo()->Get(ctx, "octo", "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(http::StatusOf(missing.err()), 404);
}

TEST_F(GitHubRepoTest, ListStopsAtTheLimit) {
  // 250 repositories, so that a limit above 100 needs a second page.
  for (int i = 0; i < 250; ++i) gh.addRepository({.owner = "hubot", .name = "r" + std::to_string(1000 + i)});
  struct Case {
    std::string owner;
    std::int64_t limit;
    std::size_t want;
    std::vector<std::string> requests;
  };
  // A limit that fits one page becomes per_page (10 gives per_page=10). Above 100 the page size is
  // capped at 100, so 150 reads page 1 (100), then page 2 (keeping 50 of its 100), and sends no
  // third request. An empty owner lists the signed-in user's repositories at /user/repos.
  for (const Case& c : {
           Case{"hubot", 10, 10, {"GET /users/hubot/repos?per_page=10"}},
           Case{"hubot", 150, 150, {"GET /users/hubot/repos?per_page=100",
                                    "GET /users/hubot/repos?page=2&per_page=100"}},
           Case{"", 5, 0, {"GET /user/repos?per_page=5"}},  // octocat owns none
       }) {
    // The requests of earlier cases are skipped, so each case checks only its own traffic.
    std::size_t before = gh.requests().size();
    auto list = adapter->Repo()->List(ctx, {.Owner = c.owner, .Limit = c.limit});
    ASSERT_TRUE(list) << list.err().what();
    EXPECT_EQ(list->size(), c.want) << c.limit;
    EXPECT_EQ(sent(before), c.requests) << c.limit;
  }
}

// Language matches case-sensitively: "Go" keeps a but not b. Fork is a three-way filter: unset
// keeps all, false drops forks, and true keeps only forks.
TEST_F(GitHubRepoTest, ListFiltersLanguageAndForksExactly) {
  gh.addRepository({.owner = "hubot", .name = "a", .language = "Go"});
  gh.addRepository({.owner = "hubot", .name = "b", .language = "go"});
  gh.addRepository({.owner = "hubot", .name = "c"});
  gh.addRepository({.owner = "hubot", .name = "d", .fork = true, .language = "Go"});
  // Owner and Limit are set on every call, so the cases differ only in their filters.
  auto names = [&](models::RepoListOptions o) {
    o.Owner = "hubot";
    o.Limit = 30;
    std::vector<std::string> out;
    auto l = adapter->Repo()->List(ctx, o);
    EXPECT_TRUE(l) << l.err().what();
    for (const auto& r : *l) out.push_back(r.Name);
    return out;
  };
  EXPECT_EQ(names({.Language = "Go"}), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(names({.Fork = false}), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(names({.Fork = true, .Language = "Go"}), (std::vector<std::string>{"d"}));
}

// Name, description and private are sent even when empty or false, so the plain case is exactly
// three keys. The other options appear only when set, and an Org sends the request to
// /orgs/{org}/repos instead of /user/repos.
TEST_F(GitHubRepoTest, CreateSendsTheDocumentedBody) {
  struct Case {
    models::RepoCreateOptions opts;
    std::string path, body;
  };
  for (const Case& c : {
           Case{{.Name = "one"}, "/user/repos", R"({"name":"one","description":"","private":false})"},
           Case{{.Name = "two", .Description = "d", .Private = true, .InitReadme = true, .GitIgnoreTemplate = "C",
                 .LicenseTemplate = "mit", .Org = "octo"},
                "/orgs/octo/repos",
                R"({"name":"two","description":"d","private":true,"auto_init":true,"gitignore_template":"C","license_template":"mit"})"},
       }) {
    auto r = adapter->Repo()->Create(ctx, c.opts);
    ASSERT_TRUE(r) << r.err().what();
    EXPECT_EQ(last().path, c.path);
    EXPECT_EQ(last().body, c.body);
    EXPECT_EQ(r->Name, c.opts.Name);
    // Create then view.
    auto v = adapter->Repo()->Get(ctx, r->Owner, r->Name);
    ASSERT_TRUE(v) << v.err().what();
    // The repository the fake created can be read back with the requested visibility.
    EXPECT_EQ(v->IsPrivate, c.opts.Private);
  }
  // Creating "one" a second time for the same user is refused with 422, and the error keeps that
  // status.
  auto dup = adapter->Repo()->Create(ctx, {.Name = "one"});
  ASSERT_FALSE(dup);
  EXPECT_EQ(http::StatusOf(dup.err()), 422);
}

TEST_F(GitHubRepoTest, ForkAcceptedIsSuccessAndDeleteTopicsContributors) {
  // With no organization the body is an empty object and the fork lands under the signed-in user
  // octocat. Naming an organization adds it to the body.
  auto f = adapter->Repo()->Fork(ctx, "octo", "hello", "");
  ASSERT_TRUE(f) << f.err().what();  // GitHub answers 202 Accepted
  EXPECT_EQ(f->FullName, "octocat/hello");
  EXPECT_TRUE(f->IsFork);
  EXPECT_EQ(last().body, "{}");
  auto g = adapter->Repo()->Fork(ctx, "octo", "hello", "acme");
  ASSERT_TRUE(g);
  EXPECT_EQ(last().body, R"({"organization":"acme"})");

  // A repository without topics yields an empty list that is not nil.
  auto none = adapter->Repo()->Topics(ctx, "octo", "hello");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->IsNil());
  EXPECT_TRUE(none->empty());
  // SetTopics returns only an error, so ASSERT_FALSE means success. Afterwards the fake holds
  // exactly the names sent.
  ASSERT_FALSE(adapter->Repo()->SetTopics(ctx, "octo", "hello", {"a", "b"}));
  EXPECT_EQ(gh.topics("octo", "hello"), (std::vector<std::string>{"a", "b"}));
  // An empty topic list is still sent, as an empty names array, rather than being skipped.
  ASSERT_FALSE(adapter->Repo()->SetTopics(ctx, "octo", "hello", {}));
  EXPECT_EQ(last().body, R"({"names":[]})");

  auto c = adapter->Repo()->Contributors(ctx, "octo", "hello");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 1u);
  EXPECT_EQ((*c)[0].Login, "octo");

  // Deleting the fork made above removes it from the fake.
  ASSERT_FALSE(adapter->Repo()->Delete(ctx, "octocat", "hello"));
  EXPECT_FALSE(gh.repository("octocat", "hello"));
}

class GitHubReleaseTest : public GitHubServiceTest {};

// The fake lists the five releases newest first. Drafts and prereleases are dropped unless asked
// for, and v3-both, being both, needs both flags.
TEST_F(GitHubReleaseTest, ListFiltersDraftsAndPrereleasesAndStopsAtTheLimit) {
  gh.addRelease("octo", "hello", {.tag = "v1"});
  gh.addRelease("octo", "hello", {.tag = "v2-rc", .prerelease = true});
  gh.addRelease("octo", "hello", {.tag = "v2-draft", .draft = true});
  gh.addRelease("octo", "hello", {.tag = "v3-both", .draft = true, .prerelease = true});
  gh.addRelease("octo", "hello", {.tag = "v2"});
  struct Case {
    bool drafts, pre;
    std::int64_t limit;
    std::vector<std::string> tags;
    std::string request;
  };
  for (const Case& c : {
           // A limit of 0 means no limit, and one request is enough because five releases fit in a
           // page of 100. A limit of 2 asks for per_page=2 and keeps v2 and v3-both.
           Case{false, false, 0, {"v2", "v1"}, "GET /repos/octo/hello/releases?per_page=100"},
           Case{true, false, 0, {"v2", "v2-draft", "v1"}, "GET /repos/octo/hello/releases?per_page=100"},
           // Without a limit every page is read, at the largest size.
           Case{true, true, 0, {"v2", "v3-both", "v2-draft", "v2-rc", "v1"}, "GET /repos/octo/hello/releases?per_page=100"},
           Case{true, true, 2, {"v2", "v3-both"}, "GET /repos/octo/hello/releases?per_page=2"},
       }) {
    std::size_t before = gh.requests().size();
    auto l = adapter->Release()->List(ctx, "octo", "hello",
                                      {.IncludeDrafts = c.drafts, .IncludePrerelease = c.pre, .Limit = c.limit});
    ASSERT_TRUE(l) << l.err().what();
    std::vector<std::string> tags;
    for (const auto& r : *l) tags.push_back(r.TagName);
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(sent(before), std::vector<std::string>{c.request});
  }
  // Only the next matching request fails, and List reports it with its own prefix ahead of the
  // cause.
  gh.failNext("GET", "/repos/octo/hello/releases", 500, "boom");
  auto bad = adapter->Release()->List(ctx, "octo", "hello", {});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.err().what().starts_with("failed to list releases: ")) << bad.err().what();
}

TEST_F(GitHubReleaseTest, CreateGetAndDeleteByTag) {
  auto r = adapter->Release()->Create(ctx, "octo", "hello", {.TagName = "v1", .Name = "One", .Body = "notes",
                                                            .IsPrerelease = true});
  ASSERT_TRUE(r) << r.err().what();
  // draft and prerelease are sent even when false. target_commitish appears only when a Target is
  // given, as the second create shows.
  EXPECT_EQ(last().body, R"({"tag_name":"v1","name":"One","body":"notes","draft":false,"prerelease":true})");
  EXPECT_EQ(r->TagName, "v1");
  EXPECT_EQ(r->Author.Login, "octocat");
  // A published release comes back with a publication time.
  EXPECT_TRUE(r->PublishedAt.has_value());

  ASSERT_TRUE(adapter->Release()->Create(ctx, "octo", "hello", {.TagName = "v2", .Target = "dev", .IsDraft = true}));
  EXPECT_EQ(last().json()["target_commitish"], "dev");
  auto draft = adapter->Release()->Get(ctx, "octo", "hello", "v2");
  ASSERT_TRUE(draft);
  EXPECT_FALSE(draft->PublishedAt.has_value());  // null published_at

  auto dup = adapter->Release()->Create(ctx, "octo", "hello", {.TagName = "v1"});
  ASSERT_FALSE(dup);
  EXPECT_TRUE(dup.err().what().starts_with("failed to create release: ")) << dup.err().what();

  // A missing tag's error names the tag and keeps the 404 status.
  auto missing = adapter->Release()->Get(ctx, "octo", "hello", "v9");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.err().what().starts_with("failed to get release by tag v9: ")) << missing.err().what();
  EXPECT_EQ(http::StatusOf(missing.err()), 404);

  std::size_t before = gh.requests().size();
  // Delete looks the tag up first, so an unknown tag returns the lookup's error, and that GET is
  // its only request.
  auto err = adapter->Release()->Delete(ctx, "octo", "hello", "v9");
  ASSERT_TRUE(err);
  EXPECT_EQ(sent(before), std::vector<std::string>{"GET /repos/octo/hello/releases/tags/v9"});  // no DELETE

  before = gh.requests().size();
  // For a known tag, the lookup is followed by a DELETE on the release's numeric path. Only the
  // prefix is checked because the fake assigns the id.
  ASSERT_FALSE(adapter->Release()->Delete(ctx, "octo", "hello", "v1"));
  auto lines = sent(before);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("DELETE /repos/octo/hello/releases/", 0), 0u);
  EXPECT_FALSE(gh.release("octo", "hello", "v1"));
}

// Downloads go into a temporary directory for this process. It is removed after each test, before
// the base fixture tears down.
class GitHubDownloadTest : public GitHubServiceTest {
 protected:
  // The pid in the name keeps concurrently running test processes apart.
  std::string dir = (std::filesystem::temp_directory_path() / ("kov-dl-" + std::to_string(::getpid()))).string();
  void TearDown() override {
    std::filesystem::remove_all(dir);
    GitHubServiceTest::TearDown();
  }
  // Lists the names directly inside dir/out, or nothing if it was never created, to show that no
  // temporary file is left beside the result.
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    if (!std::filesystem::exists(dir + "/out")) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/out")) out.push_back(e.path().filename());
    return out;
  }
};

// The out directory does not exist beforehand, so a successful download must also create the
// destination's parent.
TEST_F(GitHubDownloadTest, WritesTheAssetThroughTheAPIWithTheToken) {
  gh.addRelease("octo", "hello", {.tag = "v1", .assets = {GHAsset{.name = "tool.tgz", .content = "BYTES"}}});
  std::string dest = dir + "/out/tool.tgz";
  ASSERT_FALSE(adapter->Release()->DownloadAsset(ctx, "octo", "hello", "v1", "tool.tgz", dest));
  EXPECT_EQ(*core::ReadFile(dest), "BYTES");
  EXPECT_EQ(entries(), std::vector<std::string>{"tool.tgz"});  // no temp file left
  auto req = last();
  EXPECT_TRUE(req.path.starts_with("/repos/octo/hello/releases/assets/")) << req.path;
  EXPECT_EQ(req.header("Accept"), "application/octet-stream");
  EXPECT_EQ(req.header("Authorization"), "Bearer ghp_token");
}

// When the API redirects to another host, the download follows the redirect without the token.
// seenAuth turning from "unset" to empty shows the storage host was reached and got no credential.
TEST_F(GitHubDownloadTest, NoCredentialFollowsTheRedirectToTheStorageHost) {
  testing::FakeServer storage;
  std::string seenAuth = "unset";
  // The storage server answers only under /assets/ and leaves every other path to its default
  // handling.
  storage.fallback([&](const testing::RecordedRequest& r) -> std::optional<testing::Reply> {
    if (!r.path.starts_with("/assets/")) return std::nullopt;
    seenAuth = r.hasHeader("Authorization") ? r.header("Authorization") : "";
    return testing::Reply{200, "FROM-STORAGE", {}, "application/octet-stream"};
  });
  gh.redirectAssetsTo(storage.url() + "/assets");
  gh.addRelease("octo", "hello", {.tag = "v1", .assets = {GHAsset{.name = "a.bin", .content = "x"}}});
  std::string dest = dir + "/out/a.bin";
  ASSERT_FALSE(adapter->Release()->DownloadAsset(ctx, "octo", "hello", "v1", "a.bin", dest));
  EXPECT_EQ(*core::ReadFile(dest), "FROM-STORAGE");
  EXPECT_EQ(seenAuth, "");
}

// A broken transfer, an unknown asset name, an API 404 and an unknown tag must all fail without
// changing the existing file or leaving another one next to it.
TEST_F(GitHubDownloadTest, FailuresLeaveNothingAndKeepAnExistingFile) {
  gh.addRelease("octo", "hello", {.tag = "v1", .assets = {GHAsset{.name = "cut.bin", .content = std::string(200000, 'z'),
                                                                  .cutAfter = 1000},
                                                          GHAsset{.name = "ok.bin", .content = "fine"}}});
  std::string dest = dir + "/out/file";
  // The destination already holds OLD, so each failure can be shown to keep it.
  ASSERT_FALSE(core::MkdirAll(dir + "/out", 0755));
  ASSERT_FALSE(core::WriteFileAtomic(dest, "OLD", 0644));

  struct Case {
    std::string asset, wantPrefix;
  };
  // An empty wantPrefix skips the text check; for the cut asset only the failure itself is
  // required.
  for (const Case& c : {Case{"cut.bin", ""}, Case{"nope.bin", "asset not found: nope.bin"}}) {
    auto err = adapter->Release()->DownloadAsset(ctx, "octo", "hello", "v1", c.asset, dest);
    ASSERT_TRUE(err) << c.asset;
    if (!c.wantPrefix.empty()) {
      EXPECT_EQ(err.what(), c.wantPrefix);
    }
    EXPECT_EQ(*core::ReadFile(dest), "OLD") << c.asset;
    EXPECT_EQ(entries(), std::vector<std::string>{"file"}) << c.asset;
  }
  // The 404 is aimed at ok.bin's API path, found through its id in the fake's stored release, so
  // only that fetch fails.
  gh.failNext("GET", "/repos/octo/hello/releases/assets/" + std::to_string(gh.release("octo", "hello", "v1")->at("assets")[1]["id"].get<std::int64_t>()), 404);
  auto err = adapter->Release()->DownloadAsset(ctx, "octo", "hello", "v1", "ok.bin", dest);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "failed to download asset: HTTP 404");
  EXPECT_EQ(*core::ReadFile(dest), "OLD");
  EXPECT_EQ(entries(), std::vector<std::string>{"file"});

  // An unknown tag fails at the release lookup, and nothing is created under out.
  auto missingTag = adapter->Release()->DownloadAsset(ctx, "octo", "hello", "v9", "ok.bin", dir + "/out/new");
  ASSERT_TRUE(missingTag);
  EXPECT_TRUE(missingTag.what().starts_with("failed to get release by tag v9: "));
  EXPECT_EQ(entries(), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace kov::adapter::github
