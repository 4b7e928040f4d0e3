// Gitea and Forgejo CI, releases with asset download, repositories, push
// mirrors, organisations and SSH keys against the fake server of each kind.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "adapter/gitea/convert.hpp"
#include "core/fs.hpp"
#include "fixture.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitea {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class GiteaCI : public GiteaService {};
KOV_GITEA_KINDS(GiteaCI);

// With an empty ref the adapter asks for the status of "main" directly: lines() holds that single
// request, so no separate repository lookup is made. The "warning" state is reported as a failure.
TEST_P(GiteaCI, StatusOfARef) {
  fake.addStatus("alice", "repo", "main", {.context = "ci/build", .state = "warning", .targetURL = "https://ci/1"});
  auto st = a->CI()->Status(ctx, "alice", "repo", "");
  ASSERT_TRUE(st) << st.err().what();
  EXPECT_EQ(st->Ref, "main");
  EXPECT_EQ(st->Name, "ci/build");
  EXPECT_EQ(st->Status, models::CIStatusFailure);
  EXPECT_EQ(st->URL, "https://ci/1");
  EXPECT_EQ(st->Platform, kind());
  // The commit the ref names comes with the combined status.
  EXPECT_EQ(st->SHA, fake.commitOf("main"));
  // The SHA is the full 40-character commit id the fake returns with the combined status, not a
  // shortened one.
  EXPECT_EQ(st->SHA.size(), 40u);
  EXPECT_EQ(lines(), std::vector<std::string>{"GET /repos/alice/repo/commits/main/status"});

  // The newest status of all contexts, whichever context sorts first.
  fake.addStatus("alice", "repo", "v1", {.context = "ci/b", .state = "pending"});
  fake.addStatus("alice", "repo", "v1", {.context = "ci/a", .state = "success", .targetURL = "https://ci/3"});
  fake.addStatus("alice", "repo", "v1", {.context = "ci/b", .state = "failure", .targetURL = "https://ci/4"});
  auto tag = a->CI()->Status(ctx, "alice", "repo", "v1");
  ASSERT_TRUE(tag) << tag.err().what();
  EXPECT_EQ(tag->Name, "ci/b");
  EXPECT_EQ(tag->Status, models::CIStatusFailure);
  EXPECT_EQ(tag->URL, "https://ci/4");
  EXPECT_EQ(tag->SHA, fake.commitOf("v1"));

  // A ref with no statuses at all is an ErrNotFound whose Resource is "status" and whose ID is the
  // ref asked for.
  auto none = a->CI()->Status(ctx, "alice", "repo", "dev");
  auto nf = core::As<models::ErrNotFound>(none.err());
  ASSERT_TRUE(nf);
  EXPECT_EQ(nf->Resource, "status");
  EXPECT_EQ(nf->ID, "dev");
}

// Workflow runs exist only on Gitea. On Forgejo, List and Get fail with ErrNotSupported before any
// request is sent, so count() stays 0.
TEST_P(GiteaCI, RunsOnGiteaNotSupportedElsewhere) {
  auto id = fake.addRun("alice", "repo", {.title = "Build", .conclusion = "cancelled"});
  fake.addRun("alice", "repo", {.title = "Running", .status = "in_progress", .conclusion = "", .durationMinutes = 0});
  // The limit of 80 asked for here goes out as limit=50, as the first recorded line on Gitea
  // shows.
  auto list = a->CI()->List(ctx, "alice", "repo", {.Limit = 80});
  auto got = a->CI()->Get(ctx, "alice", "repo", id);
  if (forgejo()) {
    ASSERT_TRUE(core::As<models::ErrNotSupported>(list.err()));
    ASSERT_TRUE(core::As<models::ErrNotSupported>(got.err()));
    EXPECT_EQ(count(), 0u);
  } else {
    ASSERT_TRUE(list) << list.err().what();
    ASSERT_EQ(list->size(), 2u);
    // Runs are keyed by name because the order of the list is not part of the contract.
    std::map<std::string, models::Pipeline> byName;
    for (const auto& p : *list) byName[p.Name] = p;
    EXPECT_EQ(byName["Build"].Status, models::CIStatusCanceled);
    // The cancelled run has a positive duration; the in-progress run, with 0 minutes and no
    // conclusion, reports zero.
    EXPECT_GT(byName["Build"].Duration.Nanoseconds(), 0);
    EXPECT_EQ(byName["Running"].Status, models::CIStatusRunning);
    EXPECT_EQ(byName["Running"].Duration.Nanoseconds(), 0);
    EXPECT_EQ(lines()[0], "GET /repos/alice/repo/actions/runs?limit=50");
    ASSERT_TRUE(got) << got.err().what();
    EXPECT_EQ(got->ID, id);
    EXPECT_EQ(got->Ref, "main");
  }
  auto from = count();
  // Trigger, Cancel, Retry and Logs are refused on both kinds. Cancel yields an error directly,
  // while the others yield results, hence the mixed use of .err(). The unchanged count shows that
  // none of them reaches the server.
  for (const auto& err : {a->CI()->Trigger(ctx, "alice", "repo", "main").err(), a->CI()->Cancel(ctx, "alice", "repo", 1),
                          a->CI()->Retry(ctx, "alice", "repo", 1).err(), a->CI()->Logs(ctx, "alice", "repo", 1).err()}) {
    EXPECT_TRUE(core::As<models::ErrNotSupported>(err)) << (err ? err.what() : "no error");
  }
  EXPECT_EQ(count(), from);
}

// Commit states match exactly and in lower case only: "Success" falls through to pending. For
// runs, a non-empty conclusion decides ("failure" beats status "running"). An empty conclusion
// defers to the status, with queued and waiting read as pending. An unknown conclusion such as
// "neutral" gives pending even when the status is "completed".
TEST(GiteaCIStatus, Mappings) {
  const std::pair<const char*, const char*> commit[] = {{"success", "success"}, {"error", "failure"},
                                                        {"failure", "failure"}, {"warning", "failure"},
                                                        {"pending", "pending"}, {"Success", "pending"}};
  for (auto [in, want] : commit) EXPECT_EQ(commitStatusOf(in).str(), want) << in;
  const std::tuple<const char*, const char*, const char*> run[] = {
      {"failure", "running", "failure"}, {"skipped", "", "skipped"},     {"success", "", "success"},
      {"cancelled", "", "canceled"},     {"", "queued", "pending"},       {"", "waiting", "pending"},
      {"", "in_progress", "running"},    {"", "running", "running"},      {"", "success", "success"},
      {"", "failure", "failure"},        {"neutral", "completed", "pending"},
  };
  for (auto [conclusion, status, want] : run) EXPECT_EQ(runStatusOf(conclusion, status).str(), want) << conclusion << status;
}

// The fixture adds releases v1 (plain), v2-rc (prerelease) and v3-draft (draft), plus two assets
// on v1 that share one name. It also makes a scratch directory for downloads.
class GiteaReleases : public GiteaService {
 protected:
  void SetUp() override {
    // The directory name joins the process id and the test name, so concurrent test processes and
    // different tests never share it.
    dir = fs::temp_directory_path() / ("kov-gitea-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Stale content from an earlier run with the same name is cleared first;
    // DownloadIntoPlaceWhole counts the files in this directory.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (auto [tag, draft, pre] : {std::tuple{"v1", false, false}, std::tuple{"v2-rc", false, true},
                                   std::tuple{"v3-draft", true, false}}) {
      fake.addRelease("alice", "repo", {.tag = tag, .name = tag, .draft = draft, .prerelease = pre});
    }
    fake.addAsset("alice", "repo", "v1", "tool.tar.gz", "the bytes");
    // The duplicate name checks that downloads take the first asset of a name ("the bytes"), not
    // the later one.
    fake.addAsset("alice", "repo", "v1", "tool.tar.gz", "second of the same name");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};
KOV_GITEA_KINDS(GiteaReleases);

// v1 is always listed. Drafts and prereleases are each let in only by their own flag, so the four
// cases cover every combination of the two.
TEST_P(GiteaReleases, ListFiltersDraftsAndPrereleases) {
  struct Case {
    bool drafts, pre;
    std::set<std::string> tags;
  } cases[] = {
      {false, false, {"v1"}},
      {true, false, {"v1", "v3-draft"}},
      {false, true, {"v1", "v2-rc"}},
      {true, true, {"v1", "v2-rc", "v3-draft"}},
  };
  for (const auto& c : cases) {
    auto list = a->Release()->List(ctx, "alice", "repo", {.IncludeDrafts = c.drafts, .IncludePrerelease = c.pre});
    ASSERT_TRUE(list);
    std::set<std::string> tags;
    for (const auto& r : *list) tags.insert(r.TagName);
    EXPECT_EQ(tags, c.tags) << c.drafts << c.pre;
  }
}

TEST_P(GiteaReleases, GetCreateDelete) {
  auto v1 = a->Release()->Get(ctx, "alice", "repo", "v1");
  ASSERT_TRUE(v1);
  ASSERT_EQ(v1->Assets.size(), 2u);
  EXPECT_EQ(v1->Assets[0].Name, "tool.tar.gz");
  // 9 is the length of "the bytes", the content of the first asset.
  EXPECT_EQ(v1->Assets[0].Size, 9);
  EXPECT_EQ(v1->Platform, kind());

  auto from = count();
  // A release without a title is refused locally with "title is empty", and count() shows that no
  // request went out.
  auto blank = a->Release()->Create(ctx, "alice", "repo", {.TagName = "v4"});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.err().what(), std::string("title is empty"));
  EXPECT_EQ(count(), from);

  auto made = a->Release()->Create(ctx, "alice", "repo",
                                   {.TagName = "v4", .Name = "Four", .Body = "notes", .Target = "main", .IsPrerelease = true});
  ASSERT_TRUE(made) << made.err().what();
  EXPECT_EQ(made->TagName, "v4");
  EXPECT_TRUE(made->IsPrerelease);

  // Deleting by tag takes two requests: a lookup of the tag, then a DELETE by the numeric release
  // ID the lookup gave.
  ASSERT_FALSE(a->Release()->Delete(ctx, "alice", "repo", "v4"));
  // lines(n) returns the recorded requests from index n on, here the last two.
  auto last = lines(count() - 2);
  EXPECT_EQ(last[0], "GET /repos/alice/repo/releases/tags/v4");
  EXPECT_EQ(last[1], "DELETE /repos/alice/repo/releases/" + std::to_string(made->ID));
  fake.expectRefusals();
  // A tag with no release surfaces as an error carrying HTTP status 404.
  EXPECT_EQ(http::StatusOf(a->Release()->Delete(ctx, "alice", "repo", "v9")), 404);
}

TEST_P(GiteaReleases, DownloadIntoPlaceWhole) {
  // The first asset of the name; the existing file is replaced only once
  // the whole body is in, and no temporary file is left behind.
  auto dest = dir / "out.tgz";
  { std::ofstream(dest) << "old"; }
  ASSERT_FALSE(a->Release()->DownloadAsset(ctx, "alice", "repo", "v1", "tool.tar.gz", dest.string()));
  // The old content "old" is fully replaced by the nine bytes of the first asset.
  EXPECT_EQ(slurp(dest), "the bytes");
  int files = 0;
  // Exactly one regular file remains in the directory, so no partial or temporary file was left
  // beside the destination.
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // Behind a redirect too.
  fake.redirectDownloads();
  auto second = dir / "again.tgz";
  ASSERT_FALSE(a->Release()->DownloadAsset(ctx, "alice", "repo", "v1", "tool.tar.gz", second.string()));
  EXPECT_EQ(slurp(second), "the bytes");

  // DownloadAsset returns a plain error, which converts to true on failure; an unknown asset name
  // is reported by name.
  auto missing = a->Release()->DownloadAsset(ctx, "alice", "repo", "v1", "nope.zip", (dir / "x").string());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.what(), std::string("asset not found: nope.zip"));
}

TEST_P(GiteaReleases, DownloadDirectoriesAndFailures) {
  auto nested = dir / "a" / "b" / "out.tgz";
  // Missing parent directories are created on Gitea; on Forgejo the download fails with "no such
  // file or directory" and nothing is written.
  auto err = a->Release()->DownloadAsset(ctx, "alice", "repo", "v1", "tool.tar.gz", nested.string());
  if (forgejo()) {
    // Forgejo's form wants the directory to be there.
    ASSERT_TRUE(err);
    EXPECT_NE(std::string(err.what()).find("no such file or directory"), std::string::npos) << err.what();
    EXPECT_FALSE(fs::exists(nested));
  } else {
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(slurp(nested), "the bytes");
  }

  // A refused download leaves the destination as it was.
  auto dest = dir / "keep.txt";
  { std::ofstream(dest) << "keep"; }
  // The route replaces the fake's download handler with a 500; the download path has no API
  // prefix.
  fake.server().on("GET", "/alice/repo/releases/download/v1/tool.tar.gz").reply(500, "boom");
  auto failed = a->Release()->DownloadAsset(ctx, "alice", "repo", "v1", "tool.tar.gz", dest.string());
  ASSERT_TRUE(failed);
  // The failure message carries the HTTP status, and the existing file still reads "keep", so a
  // refused download never truncates the destination.
  EXPECT_EQ(failed.what(), std::string("failed to download asset: HTTP 500"));
  EXPECT_EQ(slurp(dest), "keep");
}

TEST_P(GiteaReleases, DownloadCredentialOnlyToTheAPIServer) {
  auto own = dir / "own.tgz";
  ASSERT_FALSE(a->Release()->DownloadAsset(ctx, "alice", "repo", "v1", "tool.tar.gz", own.string()));
  // Assets on the fake's own server are fetched with the "token tok" credential.
  EXPECT_EQ(fake.server().requests().back().header("Authorization"), "token tok");

  // An asset served by another server gets no credential.
  testing::FakeServer other;
  other.on("GET", "/files/tool.tar.gz").reply(200, "elsewhere");
  // The release for tag "ext" is stubbed so that its asset's browser_download_url points at the
  // other server.
  fake.server().on("GET", "/api/v1/repos/alice/repo/releases/tags/ext")
      .json(200, {{"id", 9}, {"tag_name", "ext"},
                  {"assets", {{{"id", 1}, {"name", "tool.tar.gz"},
                               {"browser_download_url", other.url() + "/files/tool.tar.gz"}}}}});
  auto ext = dir / "ext.tgz";
  ASSERT_FALSE(a->Release()->DownloadAsset(ctx, "alice", "repo", "ext", "tool.tar.gz", ext.string()));
  EXPECT_EQ(slurp(ext), "elsewhere");
  // The download from a foreign host goes out without an Authorization header, so the token never
  // leaves the API server.
  EXPECT_FALSE(other.requests().at(0).hasHeader("Authorization"));
}

class GiteaRepos : public GiteaService {};
KOV_GITEA_KINDS(GiteaRepos);

TEST_P(GiteaRepos, GetListCreateForkTopics) {
  auto r = a->Repo()->Get(ctx, "alice", "repo");
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->Owner, "alice");
  EXPECT_EQ(r->FullName, "alice/repo");
  EXPECT_EQ(r->Description, "the repo");
  EXPECT_EQ(r->DefaultBranch, "main");
  EXPECT_EQ(r->Platform, kind());

  fake.addOrg("team", "The Team", {"alice"});
  struct ListCase {
    models::RepoListOptions opts;
    std::string line;
  } lists[] = {
      {{}, "GET /user/repos?limit=50"},
      {{.Owner = "team", .Limit = 10}, "GET /users/team/repos?limit=10"},
  };
  for (const auto& c : lists) {
    auto from = count();
    ASSERT_TRUE(a->Repo()->List(ctx, c.opts));
    EXPECT_EQ(lines(from), std::vector<std::string>{c.line});
  }

  // With Org set, creation posts to the organisation's endpoint. Fields left unset, such as
  // gitignores and license, are left out of the JSON body rather than sent empty.
  auto made = a->Repo()->Create(ctx, {.Name = "tool", .Description = "d", .Private = true, .Org = "team"});
  ASSERT_TRUE(made) << made.err().what();
  EXPECT_EQ(made->FullName, "team/tool");
  auto body = fake.requests().back().json();
  EXPECT_FALSE(body.contains("gitignores"));
  EXPECT_FALSE(body.contains("license"));
  EXPECT_EQ(lines().back(), "POST /org/team/repos");

  // An empty organisation forks into the caller's own account, alice.
  auto fork = a->Repo()->Fork(ctx, "team", "tool", "");
  ASSERT_TRUE(fork) << fork.err().what();
  EXPECT_EQ(fork->Owner, "alice");
  EXPECT_TRUE(fork->IsFork);

  ASSERT_FALSE(a->Repo()->SetTopics(ctx, "alice", "repo", {"go", "cli"}));
  auto topics = a->Repo()->Topics(ctx, "alice", "repo");
  ASSERT_TRUE(topics);
  // Topics come back in the order they were set.
  EXPECT_EQ(std::vector<std::string>(topics->begin(), topics->end()), (std::vector<std::string>{"go", "cli"}));

  auto from = count();
  // Validation runs before any request. A whitespace-only name counts as empty, names are capped
  // at 100 characters (101 fails) and descriptions at 2048 (2049 fails). The unchanged count()
  // confirms that nothing was sent.
  for (auto [opts, message] :
       {std::pair<models::RepoCreateOptions, std::string>{{.Name = " "}, "name is empty"},
        {{.Name = std::string(101, 'x')}, "name has more than 100 chars"},
        {{.Name = "x", .Description = std::string(2049, 'd')}, "description has more than 2048 chars"}}) {
    auto bad = a->Repo()->Create(ctx, opts);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.err().what(), message);
  }
  EXPECT_EQ(count(), from);
}

TEST_P(GiteaRepos, PushMirrors) {
  // The Gitea-family adapter offers the mirror service; the GitHub adapter does not (see
  // PlatformOperations).
  auto mirrors = service::AsRepoMirrorService(a->Repo());
  ASSERT_TRUE(mirrors);
  auto m = mirrors->CreatePushMirror(ctx, "alice", "repo",
                                     {.RemoteAddress = "https://mirror.example.com/alice/repo.git",
                                      .RemoteUsername = "bot", .RemotePassword = "s3cret", .Interval = "8h0m0s",
                                      .SyncOnCommit = true});
  ASSERT_TRUE(m) << m.err().what();
  EXPECT_EQ(m->Direction, "push");
  EXPECT_EQ(m->Platform, kind());
  EXPECT_EQ(m->RemoteAddress, "https://mirror.example.com/alice/repo.git");
  EXPECT_TRUE(m->SyncOnCommit);
  ASSERT_EQ(fake.pushMirrors("alice", "repo").size(), 1u);
  // The password reaches the server as given, although listing the mirrors is not checked for it.
  EXPECT_EQ(fake.pushMirrors("alice", "repo")[0].remotePassword, "s3cret");

  auto list = mirrors->ListPushMirrors(ctx, "alice", "repo", {});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].RemoteName, m->RemoteName);

  ASSERT_FALSE(mirrors->SyncMirror(ctx, "alice", "repo"));
  EXPECT_EQ(fake.mirrorSyncs("alice", "repo"), 1);
  // The sync request carries the token credential.
  EXPECT_EQ(fake.requests().back().header("Authorization"), "token tok");

  ASSERT_FALSE(mirrors->DeletePushMirror(ctx, "alice", "repo", m->RemoteName));
  EXPECT_TRUE(fake.pushMirrors("alice", "repo").empty());

  auto from = count();
  // Owner or repository names holding '#', '/' or nothing are refused as invalid path segments
  // before any request, as count() shows.
  for (auto [owner, repo] : {std::pair{"alice", "re#po"}, std::pair{"", "repo"}, std::pair{"al/ice", "repo"}}) {
    auto err = mirrors->SyncMirror(ctx, owner, repo);
    ASSERT_TRUE(err);
    EXPECT_TRUE(std::string(err.what()).starts_with("invalid repository path segment ")) << err.what();
  }
  EXPECT_EQ(count(), from);

  fake.expectRefusals();
  auto err = mirrors->SyncMirror(ctx, "alice", "nothing");
  ASSERT_TRUE(err);
  // A sync of an unknown repository keeps both the status text in the message and the 404 status
  // in the error.
  EXPECT_EQ(err.what(), std::string("push mirror sync failed: 404 Not Found"));
  EXPECT_EQ(http::StatusOf(err), 404);
}

TEST_P(GiteaRepos, SyncWithBasicAuthentication) {
  fake.addPassword("alice", "pa:ss");
  // A credential of the form user:password selects Basic authentication. It is split at the first
  // colon only, so the password "pa:ss" keeps its own colon. The base URL here ends in a slash.
  auto b = forgejo() ? NewForgejo("h", fake.baseURL() + "/", "alice:pa:ss") : New("h", fake.baseURL() + "/", "alice:pa:ss");
  ASSERT_TRUE(b);
  ASSERT_FALSE(service::AsRepoMirrorService((*b)->Repo())->SyncMirror(ctx, "alice", "repo"));
  auto req = fake.requests().back();
  EXPECT_EQ(req.path, "/repos/alice/repo/push_mirrors-sync");
  EXPECT_TRUE(req.header("Authorization").starts_with("Basic "));
}

TEST_P(GiteaRepos, OrganisationsAndKeys) {
  fake.addOrg("team", "The Team", {"alice"});
  auto orgs = a->Org()->List(ctx, {});
  ASSERT_TRUE(orgs);
  ASSERT_EQ(orgs->size(), 1u);
  EXPECT_EQ((*orgs)[0].Name, "team");
  EXPECT_EQ((*orgs)[0].DisplayName, "The Team");
  // -1 stands for counts the organisation listing does not give, as opposed to zero.
  EXPECT_EQ((*orgs)[0].MemberCount, -1);
  EXPECT_EQ((*orgs)[0].RepoCount, -1);
  auto org = a->Org()->Get(ctx, "team");
  ASSERT_TRUE(org);
  EXPECT_EQ(org->Name, "team");

  const std::string pub = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIK0wmN/Cr3JXqmLW7u+g9pTh+wyqDHpSQEIQczXkVx9q alice@x";
  auto k = a->SSHKey()->Add(ctx, {.Title = "laptop", .Key = pub});
  ASSERT_TRUE(k) << k.err().what();
  EXPECT_EQ(k->Title, "laptop");
  EXPECT_FALSE(k->IsReadOnly);
  auto keys = a->SSHKey()->List(ctx);
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 1u);
  ASSERT_FALSE(a->SSHKey()->Delete(ctx, k->ID));
  EXPECT_TRUE(fake.keys("alice").empty());
  // The exact request sequence also shows the default limit of 50 on both listings and that
  // deleting a key addresses it by its numeric ID.
  EXPECT_EQ(lines(), (std::vector<std::string>{"GET /user/orgs?limit=50", "GET /orgs/team", "POST /user/keys",
                                               "GET /user/keys?limit=50", "DELETE /user/keys/" + std::to_string(k->ID)}));
}

}  // namespace
}  // namespace kov::adapter::gitea
