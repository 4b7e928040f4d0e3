// The GitLab adapter's repository service (projects) and release service
// against the fake GitLab: requests, owner listings, limits and downloads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "adapter/gitlab/services.hpp"
#include "core/fs.hpp"
#include "service_fixture.hpp"

namespace kov::adapter::gitlab {
namespace {

// A default-constructed context shared by every call in this file.
const core::Context ctx;
using testing::GLLink;
using testing::GLProject;
using testing::GLRelease;

// The project the fixture creates, in jdoe's namespace.
constexpr const char* P = "jdoe/app";

class GitLabProject : public GitLabServiceTest {
 public:
  GitLabProject() : GitLabServiceTest(P) {}
};

TEST_F(GitLabProject, GetAndTopicsOfANestedGroupProject) {
  gl.addProject(GLProject{.path = "acme/tools/cli", .description = "CLI", .visibility = "private", .topics = {"go"}});
  // For a project in a nested group, the owner is the group path "acme/tools". The full path is
  // rejoined and sent as one encoded segment.
  auto r = adapter->Repo()->Get(ctx, "acme/tools", "cli");
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->FullName, "acme/tools/cli");
  EXPECT_EQ(r->Name, "cli");
  EXPECT_TRUE(r->IsPrivate);
  EXPECT_EQ(last().rawPath, "/projects/acme%2Ftools%2Fcli");

  auto none = adapter->Repo()->Topics(ctx, "jdoe", "app");
  ASSERT_TRUE(none);
  // A project without topics gives a non-nil, empty list rather than a missing one.
  EXPECT_FALSE(none->IsNil());
  EXPECT_TRUE(none->empty());
  // SetTopics returns an error value that is empty on success. It sends the whole list, which
  // replaces the stored topics.
  ASSERT_FALSE(adapter->Repo()->SetTopics(ctx, "jdoe", "app", {"x", "y"}));
  EXPECT_EQ(last().body, R"({"topics":["x","y"]})");
  EXPECT_EQ(gl.project(P)->at("topics"), nlohmann::json({"x", "y"}));
}

TEST_F(GitLabProject, ListByOwnerListsThatNamespaceOnly) {
  gl.addGroup("acme");
  gl.addProject(GLProject{.path = "acme/one"});
  gl.addProject(GLProject{.path = "acme/sub/two"});
  // This project's name contains "acme" but it belongs to another namespace. Listing by owner must
  // exclude it, so the listing cannot be a name search.
  gl.addProject(GLProject{.path = "other/acme-fan"});  // mentions the name only
  gl.addProject(GLProject{.path = "jdoe/tool"});
  // Lists one owner's projects with a limit of 30 and returns their full names. A failure is
  // recorded and yields an empty list.
  auto names = [&](const std::string& owner) {
    std::vector<std::string> out;
    auto l = adapter->Repo()->List(ctx, {.Owner = owner, .Limit = 30});
    EXPECT_TRUE(l) << l.err().what();
    if (l) {
      for (const auto& r : *l) out.push_back(r.FullName);
    }
    return out;
  };
  std::size_t before = gl.requests().size();
  EXPECT_EQ(names("acme"), (std::vector<std::string>{"acme/one", "acme/sub/two"}));
  // The owner is first resolved as a namespace. A group is listed through /groups with
  // include_subgroups, which brings in acme/sub/two. The limit of 30 becomes per_page=30.
  EXPECT_EQ(sent(before), (std::vector<std::string>{"GET /namespaces/acme",
                                                     "GET /groups/acme/projects?include_subgroups=true&per_page=30"}));
  before = gl.requests().size();
  EXPECT_EQ(names("jdoe"), (std::vector<std::string>{"jdoe/app", "jdoe/tool"}));
  // A user namespace is listed through /users/<name>/projects; jdoe/app is the fixture's own
  // project.
  EXPECT_EQ(sent(before), (std::vector<std::string>{"GET /namespaces/jdoe", "GET /users/jdoe/projects?per_page=30"}));
}

TEST_F(GitLabProject, ListStopsAtTheLimit) {
  for (int i = 0; i < 250; ++i) gl.addProject(GLProject{.path = "jdoe/p" + std::to_string(1000 + i)});
  auto l = adapter->Repo()->List(ctx, {.Limit = 120});
  ASSERT_TRUE(l) << l.err().what();
  EXPECT_EQ(l->size(), 120u);
  // Without an owner, the projects the user is a member of are listed. For 120 of 250, two pages
  // of 100 are read and cut to 120, and a third page is never asked.
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /projects?membership=true&per_page=100",
                                               "GET /projects?membership=true&page=2&per_page=100"}));
  auto archived = adapter->Repo()->List(ctx, {.Limit = 1, .Archived = false});
  ASSERT_TRUE(archived);
  // Archived set to false is still sent, as "false", so an explicit false differs from leaving the
  // option out.
  EXPECT_EQ(last().param("archived"), "false");
}

TEST_F(GitLabProject, CreateForkAndDelete) {
  struct Case {
    models::RepoCreateOptions opts;
    std::string body;
  };
  for (const Case& c : {
           // With only a name, the description is sent empty and visibility defaults to public.
           Case{{.Name = "pub"}, R"({"name":"pub","description":"","visibility":"public"})"},
           Case{{.Name = "priv", .Description = "d", .Private = true, .InitReadme = true, .Org = "ignored"},
                R"({"name":"priv","description":"d","visibility":"private","initialize_with_readme":true})"},
       }) {
    auto r = adapter->Repo()->Create(ctx, c.opts);
    ASSERT_TRUE(r) << r.err().what();
    EXPECT_EQ(last().body, c.body);
    // Creations land in root's namespace, so reading the project back under root checks the
    // visibility the server stored.
    auto v = adapter->Repo()->Get(ctx, "root", c.opts.Name);  // create then view
    ASSERT_TRUE(v) << v.err().what();
    EXPECT_EQ(v->IsPrivate, c.opts.Private);
  }
  auto f = adapter->Repo()->Fork(ctx, "jdoe", "app", "");
  ASSERT_TRUE(f) << f.err().what();
  // A fork without a namespace sends "{}" and lands under root. Naming one adds a "namespace" key.
  EXPECT_EQ(last().body, "{}");
  EXPECT_TRUE(f->IsFork);
  EXPECT_EQ(f->FullName, "root/app");
  ASSERT_TRUE(adapter->Repo()->Fork(ctx, "jdoe", "app", "team"));
  EXPECT_EQ(last().body, R"({"namespace":"team"})");

  auto members = adapter->Repo()->Contributors(ctx, "jdoe", "app");
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 1u);
  // Contributors are the project's members, here only its owner jdoe.
  EXPECT_EQ((*members)[0].Login, "jdoe");

  ASSERT_FALSE(adapter->Repo()->Delete(ctx, "root", "pub"));
  EXPECT_FALSE(gl.project("root/pub"));
}

TEST_F(GitLabProject, ReleasesCreateListGetDelete) {
  auto r = adapter->Release()->Create(ctx, "jdoe", "app", {.TagName = "v1", .Name = "One", .Body = "notes",
                                                          .IsDraft = true});
  ASSERT_TRUE(r) << r.err().what();
  // IsDraft adds nothing to the body. An empty Target is still sent as "ref":"".
  EXPECT_EQ(last().body, R"({"name":"One","tag_name":"v1","description":"notes","ref":""})");
  EXPECT_EQ(r->Body, "notes");
  ASSERT_TRUE(adapter->Release()->Create(ctx, "jdoe", "app", {.TagName = "v2", .Target = "main"}));
  // Releases v3 to v7 are added directly in the fake, without requests.
  for (int i = 3; i < 8; ++i) gl.addRelease(P, {.tag = "v" + std::to_string(i)});

  std::size_t before = gl.requests().size();
  auto l = adapter->Release()->List(ctx, "jdoe", "app", {.Limit = 3});
  ASSERT_TRUE(l);
  ASSERT_EQ(l->size(), 3u);
  // A limit of 3 becomes per_page=3 in one request, and the newest release, v7, comes first.
  EXPECT_EQ((*l)[0].TagName, "v7");
  EXPECT_EQ(sent(before), std::vector<std::string>{"GET /projects/jdoe%2Fapp/releases?per_page=3"});

  auto g = adapter->Release()->Get(ctx, "jdoe", "app", "v1");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Name, "One");
  ASSERT_FALSE(adapter->Release()->Delete(ctx, "jdoe", "app", "v1"));
  EXPECT_FALSE(gl.release(P, "v1"));
  auto gone = adapter->Release()->Get(ctx, "jdoe", "app", "v1");
  ASSERT_FALSE(gone);
  // After deleting by tag, the release no longer exists and a Get reports 404.
  EXPECT_EQ(http::StatusOf(gone.err()), 404);
}

class GitLabDownload : public GitLabProject {
 protected:
  // A directory unique to this process under the system temp directory, removed after each test.
  std::string dir = (std::filesystem::temp_directory_path() / ("kov-gldl-" + std::to_string(::getpid()))).string();
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Names of everything in dir, used to show that a failed download leaves no partial or temporary
  // file behind.
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
  }
};

TEST_F(GitLabDownload, TokenOnlyToTheAPIHost) {
  testing::FakeServer foreign;
  std::string foreignToken = "unset";
  // Records the PRIVATE-TOKEN header of each request to the foreign server and answers with fixed
  // content.
  foreign.fallback([&](const testing::RecordedRequest& r) -> std::optional<testing::Reply> {
    foreignToken = r.header("PRIVATE-TOKEN");
    return testing::Reply{200, "FOREIGN", {}, "application/octet-stream"};
  });
  gl.addRelease(P, {.tag = "v1",
                    .links = {GLLink{.name = "own.bin", .content = "OWN"},
                              GLLink{.name = "ext.bin", .url = foreign.url() + "/files/ext.bin"}}});
  // own.bin is served from the API host itself, and that request carries the adapter's token.
  ASSERT_FALSE(adapter->Release()->DownloadAsset(ctx, "jdoe", "app", "v1", "own.bin", dir + "/own.bin"));
  EXPECT_EQ(*core::ReadFile(dir + "/own.bin"), "OWN");
  EXPECT_EQ(last().header("PRIVATE-TOKEN"), "glpat");

  ASSERT_FALSE(adapter->Release()->DownloadAsset(ctx, "jdoe", "app", "v1", "ext.bin", dir + "/ext.bin"));
  EXPECT_EQ(*core::ReadFile(dir + "/ext.bin"), "FOREIGN");
  // The asset on another host is still downloaded, but without the token: the header value
  // recorded there is empty.
  EXPECT_EQ(foreignToken, "");
}

TEST_F(GitLabDownload, FailuresLeaveNothingAndKeepAnExistingFile) {
  // The server stops sending cut.bin after 70000 of its 500000 bytes, so the download must fail.
  gl.addRelease(P, {.tag = "v1", .links = {GLLink{.name = "cut.bin", .generatedSize = 500000, .cutAfter = 70000}}});
  ASSERT_FALSE(core::MkdirAll(dir, 0755));
  ASSERT_FALSE(core::WriteFileAtomic(dir + "/f", "OLD", 0644));
  struct Case {
    std::string asset, want;
  };
  // The cut download has no expected message and is only required to fail; an unknown asset name
  // must give "asset not found".
  for (const Case& c : {Case{"cut.bin", ""}, Case{"none.bin", "asset not found: none.bin"}}) {
    auto err = adapter->Release()->DownloadAsset(ctx, "jdoe", "app", "v1", c.asset, dir + "/f");
    ASSERT_TRUE(err) << c.asset;
    if (!c.want.empty()) {
      EXPECT_EQ(err.what(), c.want);
    }
    EXPECT_EQ(*core::ReadFile(dir + "/f"), "OLD");
    // The existing file keeps "OLD" and stays the only entry, so a failed download replaces
    // nothing and leaves no leftovers.
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
  }
}

}  // namespace
}  // namespace kov::adapter::gitlab
