// The GitHub adapter's label, organisation, gist and SSH-key services
// against the fake GitHub.
#include <gtest/gtest.h>

#include "adapter/github/account_services.hpp"
#include "models/errors.hpp"
#include "service_fixture.hpp"

namespace kov::adapter::github {
namespace {

// One default context shared by every test in the file.
const core::Context ctx;

using GitHubAccountServices = GitHubServiceTest;

// 150 labels need two pages of 100. The second request adds page=2, and element 149 being "l149"
// shows that page order is kept.
TEST_F(GitHubAccountServices, LabelsFollowEveryPage) {
  for (int i = 0; i < 150; ++i) gh.addLabel("octo", "hello", "l" + std::to_string(i));
  auto labels = adapter->Label()->List(ctx, "octo", "hello");
  ASSERT_TRUE(labels) << labels.err().what();
  EXPECT_EQ(labels->size(), 150u);
  EXPECT_EQ((*labels)[149].Name, "l149");
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/labels?per_page=100",
                                             "GET /repos/octo/hello/labels?page=2&per_page=100"}));
}

TEST_F(GitHubAccountServices, LabelCreateAndDelete) {
  auto l = adapter->Label()->Create(ctx, "octo", "hello", {.Name = "ui", .Color = "00ff00"});
  ASSERT_TRUE(l) << l.err().what();
  EXPECT_EQ(l->Name, "ui");
  EXPECT_EQ(l->Color, "00ff00");
  EXPECT_GT(l->ID, 0);
  // The body always includes the description, even when it is empty.
  EXPECT_EQ(last().body, R"({"name":"ui","color":"00ff00","description":""})");

  EXPECT_FALSE(adapter->Label()->Delete(ctx, "octo", "hello", "ui"));
  EXPECT_EQ(last().method + " " + last().rawPath, "DELETE /repos/octo/hello/labels/ui");
  // A second delete of the same label maps the server's refusal to ErrNotFound with the text
  // "label not found: ui".
  auto err = adapter->Label()->Delete(ctx, "octo", "hello", "ui");
  ASSERT_TRUE(err) << "a label that is not there";
  EXPECT_EQ(err.what(), std::string("label not found: ui"));
  EXPECT_TRUE(core::As<models::ErrNotFound>(err));
}

TEST_F(GitHubAccountServices, OrganisationsAlwaysLackTheMemberCount) {
  gh.addOrg("github", "GitHub", "How people build software");
  gh.addOrg("octo", "Octo");
  auto orgs = adapter->Org()->List(ctx, {});
  ASSERT_TRUE(orgs) << orgs.err().what();
  ASSERT_EQ(orgs->size(), 2u);
  EXPECT_EQ((*orgs)[0].Name, "github");
  EXPECT_EQ((*orgs)[0].DisplayName, "GitHub");
  EXPECT_EQ((*orgs)[0].URL, "https://github.com/github");
  EXPECT_EQ((*orgs)[0].RepoCount, 3);
  EXPECT_EQ((*orgs)[0].MemberCount, -1);
  auto one = adapter->Org()->Get(ctx, "octo");
  ASSERT_TRUE(one) << one.err().what();
  EXPECT_EQ(one->MemberCount, -1);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /user/orgs?per_page=100", "GET /orgs/octo"}));
}

TEST_F(GitHubAccountServices, ListsStopAtTheLimit) {
  for (int i = 0; i < 12; ++i) gh.addOrg("org" + std::to_string(i), "");
  for (int i = 0; i < 12; ++i) gh.addGist("g" + std::to_string(i), true, {{"a.txt", "x"}});
  // With Limit 5 and Page 2, per_page becomes the limit and the page is passed on, giving org5 to
  // org9 (zero-based items 5 to 9) in one request.
  auto orgs = adapter->Org()->List(ctx, {.Limit = 5, .Page = 2});
  ASSERT_TRUE(orgs) << orgs.err().what();
  EXPECT_EQ(orgs->size(), 5u);
  EXPECT_EQ((*orgs)[0].Name, "org5") << "from page 2 on";
  // With a limit of 10 and 12 gists, exactly one request with per_page=10 is made; no further page
  // is fetched once the limit is met.
  auto gists = adapter->Gist()->List(ctx, {.Limit = 10});
  ASSERT_TRUE(gists) << gists.err().what();
  EXPECT_EQ(gists->size(), 10u);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /user/orgs?page=2&per_page=5", "GET /gists?per_page=10"}));
}

TEST_F(GitHubAccountServices, GistsCarryFilesWithoutContent) {
  auto created = adapter->Gist()->Create(
      ctx, {.Description = "notes", .Public = true, .Files = {{"a.md", "# A"}, {"b.txt", "bee"}}});
  ASSERT_TRUE(created) << created.err().what();
  EXPECT_EQ(last().json(), rest::Json::parse(
                               R"({"description":"notes","public":true,"files":{"a.md":{"content":"# A"},"b.txt":{"content":"bee"}}})"));
  // Fetched gists list each file with its raw URL and size but no content.
  auto g = adapter->Gist()->Get(ctx, created->ID);
  ASSERT_TRUE(g) << g.err().what();
  EXPECT_EQ(g->Description, "notes");
  EXPECT_TRUE(g->IsPublic);
  EXPECT_EQ(g->Author.Login, "octocat");
  EXPECT_EQ(g->Platform, models::PlatformGitHub);
  ASSERT_EQ(g->Files.size(), 2u);
  for (const auto& f : g->Files) {
    EXPECT_TRUE(f.Content.empty()) << f.Filename;
    EXPECT_FALSE(f.RawURL.empty());
    EXPECT_GT(f.Size, 0);
  }
  EXPECT_FALSE(adapter->Gist()->Delete(ctx, g->ID));
  EXPECT_EQ(gh.gistCount(), 0u);
  EXPECT_EQ(http::StatusOf(adapter->Gist()->Delete(ctx, g->ID)), 404);
}

// A present read_only field decides alone. Otherwise verified false means read-only and verified
// true means not. An empty object gives false, and a null pointer gives a default-constructed
// SSHKey.
TEST(GitHubConvertKey, ReadOnlyFromReadOnlyElseFromVerified) {
  struct Case {
    rest::Json key;
    bool want;
  };
  for (const auto& c : std::vector<Case>{{{{"read_only", false}, {"verified", false}}, false},
                                         {{{"read_only", true}, {"verified", true}}, true},
                                         {{{"verified", false}}, true},
                                         {{{"verified", true}}, false},
                                         {rest::Json::object(), false}}) {
    EXPECT_EQ(ConvertGithubKeyToSSHKey(&c.key).IsReadOnly, c.want) << c.key.dump();
  }
  EXPECT_EQ(ConvertGithubKeyToSSHKey(nullptr), models::SSHKey{});
}

TEST_F(GitHubAccountServices, SSHKeys) {
  // 101 keys force a second page with a single entry.
  for (int i = 0; i < 101; ++i) gh.addKey("k" + std::to_string(i), "ssh-ed25519 AAAA" + std::to_string(i));
  auto keys = adapter->SSHKey()->List(ctx);
  ASSERT_TRUE(keys) << keys.err().what();
  EXPECT_EQ(keys->size(), 101u) << "every page";
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /user/keys?per_page=100", "GET /user/keys?page=2&per_page=100"}));

  auto added = adapter->SSHKey()->Add(ctx, {.Title = "laptop", .Key = "ssh-ed25519 AAAAnew"});
  ASSERT_TRUE(added) << added.err().what();
  EXPECT_EQ(last().body, R"({"title":"laptop","key":"ssh-ed25519 AAAAnew"})");
  EXPECT_EQ(added->Title, "laptop");
  // A newly added key has no fingerprint and no last-used time.
  EXPECT_TRUE(added->Fingerprint.empty());
  EXPECT_FALSE(added->LastUsedAt);
  EXPECT_FALSE(adapter->SSHKey()->Delete(ctx, added->ID));
  EXPECT_EQ(last().method + " " + last().path, "DELETE /user/keys/" + std::to_string(added->ID));
  // After the delete, the fake holds the original 101 keys again.
  EXPECT_EQ(gh.keyCount(), 101u);
}

}  // namespace
}  // namespace kov::adapter::github
