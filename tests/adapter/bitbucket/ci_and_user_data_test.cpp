// The Bitbucket pipelines, repositories, snippets, SSH keys and workspaces
// against the fake API.
#include <algorithm>

#include "adapter/bitbucket/convert.hpp"
#include "fixture.hpp"
#include "models/errors.hpp"

namespace kov::adapter::bitbucket {
namespace {

using Lines = std::vector<std::string>;

// Each case seeds one pipeline in the fake with a state name and a result name, fetches it by
// build number and checks the mapped status string; COMPLETED splits on the result, and a result
// the adapter does not know, such as SOMETHING_NEW, must come back as failure rather than as an
// error.
TEST_F(BitbucketTest, PipelineStatusComesFromTheResult) {
  struct Case {
    std::string state, result, want;
  };
  const Case cases[] = {
      {"COMPLETED", "SUCCESSFUL", "success"}, {"COMPLETED", "FAILED", "failure"},
      {"COMPLETED", "ERROR", "failure"},      {"COMPLETED", "STOPPED", "canceled"},
      {"COMPLETED", "EXPIRED", "skipped"},    {"COMPLETED", "SOMETHING_NEW", "failure"},
      {"IN_PROGRESS", "", "running"},         {"PENDING", "", "pending"},
      {"PAUSED", "", "canceled"},             {"HALTED", "", "canceled"},
  };
  for (const auto& c : cases) {
    // addPipeline hands back the build number, the UUID and its path-escaped form; Name must carry
    // the UUID while ID carries the build number.
    auto ref = bb.addPipeline("bob", "repo", {.state = c.state, .result = c.result});
    auto p = adapter->CI()->Get(ctx, "bob", "repo", ref.buildNumber);
    ASSERT_TRUE(p) << p.err().what();
    EXPECT_EQ(p->Status.str(), c.want) << c.state << " " << c.result;
    EXPECT_EQ(p->ID, ref.buildNumber);
    EXPECT_EQ(p->Name, ref.uuid);
  }
  // The record itself, without the API: no build number gives the UUID's
  // number.
  auto p = convertPipeline(nlohmann::json::parse(
      R"({"uuid":"{u-1}","state":{"name":"COMPLETED","result":{"name":"FAILED"}},
          "target":{"ref_name":"dev","commit":{"hash":"abc"}},"created_on":"2024-03-01T10:00:00.5+00:00",
          "completed_on":"2024-03-01T10:01:00+00:00","build_seconds_used":60})"));
  // The JSON has no build_number, so the ID is expected to equal NumericID of the uuid string
  // "{u-1}", making the ID depend only on the UUID.
  EXPECT_EQ(p.ID, NumericID("{u-1}"));
  EXPECT_EQ(p.Status, models::CIStatusFailure);
  EXPECT_EQ(p.Ref, "dev");
  EXPECT_EQ(p.SHA, "abc");
  // created_on carries a ".5" second fraction, so the parsed time must keep 500000000 nanoseconds
  // instead of truncating to whole seconds.
  EXPECT_EQ(p.CreatedAt.Nanosecond(), 500000000);
  // The record has no started_on field, so StartedAt stays empty while FinishedAt is filled from
  // completed_on.
  EXPECT_FALSE(p.StartedAt);
  ASSERT_TRUE(p.FinishedAt);
  // Duration is expected to be the 60 build seconds, which here also equals the one-minute gap
  // between created_on and completed_on.
  EXPECT_EQ(p.Duration, core::Second * 60);
}

TEST_F(BitbucketTest, PipelineListStatusAndJobs) {
  // Odd i goes to dev, so six of the twelve are on dev before the failed dev pipeline is added; 12
  // + 1 gives the 13 expected below.
  for (int i = 0; i < 12; ++i) bb.addPipeline("bob", "repo", {.refName = i % 2 ? "dev" : "main"});
  auto failed = bb.addPipeline("bob", "repo",
                               {.refName = "dev", .result = "FAILED",
                                .steps = {{.name = "Build"}, {.name = "Test", .result = "FAILED"}}});
  auto all = adapter->CI()->List(ctx, "bob", "repo", {});
  ASSERT_TRUE(all) << all.err().what();
  EXPECT_EQ(all->size(), 13u);
  // The failed pipeline was added last, so a newest-first listing must put it at index 0.
  EXPECT_EQ((*all)[0].ID, failed.buildNumber);  // newest first

  auto some = adapter->CI()->List(ctx, "bob", "repo", {.Limit = 3});
  ASSERT_TRUE(some);
  EXPECT_EQ(some->size(), 3u);
  // With a limit the adapter asks for a single page whose pagelen is the limit (3), sorted by
  // -created_on so that page holds the newest pipelines.
  EXPECT_EQ(sent().back(), "GET /repositories/bob/repo/pipelines/?pagelen=3&sort=-created_on");

  // The newest pipeline of the ref, a failed one shown as failed.
  auto st = adapter->CI()->Status(ctx, "bob", "repo", "dev");
  // Status for "dev" must pick the failed pipeline, the newest of the seven on dev, and report it
  // as failed.
  ASSERT_TRUE(st) << st.err().what();
  EXPECT_EQ(st->ID, failed.buildNumber);
  EXPECT_EQ(st->Status, models::CIStatusFailure);
  auto none = adapter->CI()->Status(ctx, "bob", "repo", "nowhere");
  ASSERT_FALSE(none);
  // A ref with no pipeline gives an error whose message names the ref.
  EXPECT_EQ(none.err().what(), "pipeline not found: nowhere");

  auto p = adapter->CI()->Get(ctx, "bob", "repo", failed.buildNumber);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Jobs.size(), 2u);
  EXPECT_EQ(p->Jobs[0].Name, "Build");
  EXPECT_EQ(p->Jobs[0].Status, models::CIStatusSuccess);
  EXPECT_EQ(p->Jobs[1].Status, models::CIStatusFailure);
  // Steps are fetched under the path-escaped pipeline UUID with pagelen=100, not under the build
  // number.
  EXPECT_EQ(sent().back(), "GET /repositories/bob/repo/pipelines/" + failed.encodedUUID + "/steps/?pagelen=100");
}

TEST_F(BitbucketTest, PipelineTriggerCancelAndLogs) {
  bb.addBranch("bob", "repo", "dev");
  // An empty ref must fall back to the default branch "main"; "dev" only works because the branch
  // was added just above.
  for (const std::string ref : {"", "dev"}) {
    auto p = adapter->CI()->Trigger(ctx, "bob", "repo", ref);
    ASSERT_TRUE(p) << p.err().what();
    EXPECT_EQ(p->Ref, ref.empty() ? "main" : ref);
    EXPECT_EQ(p->Status, models::CIStatusPending);
    // The POST body's target must be a branch ref target naming the resolved ref, "main" for the
    // empty case.
    EXPECT_EQ(bb.requests().back().json()["target"],
              nlohmann::json::parse(R"({"type":"pipeline_ref_target","ref_type":"branch","ref_name":")" +
                                    (ref.empty() ? std::string("main") : ref) + R"("})"));
  }

  auto running = bb.addPipeline("bob", "repo", {.state = "IN_PROGRESS"});
  auto before = count();
  // Cancel returns an error that is false on success; it must first GET the pipeline by build
  // number to learn its UUID, then POST stopPipeline under the escaped UUID, in exactly that
  // order.
  ASSERT_FALSE(adapter->CI()->Cancel(ctx, "bob", "repo", running.buildNumber));
  EXPECT_EQ(sent(before), (Lines{"GET /repositories/bob/repo/pipelines/" + std::to_string(running.buildNumber),
                                 "POST /repositories/bob/repo/pipelines/" + running.encodedUUID + "/stopPipeline"}));
  EXPECT_EQ(bb.pipeline("bob", "repo", running.buildNumber)["state"]["result"]["name"], "STOPPED");

  // An id no pipeline has: nothing is stopped.
  before = count();
  bb.expectRefusals();
  auto err = adapter->CI()->Cancel(ctx, "bob", "repo", 999);
  ASSERT_TRUE(err);
  // For a build number no pipeline has, the error names the number and no request sent since
  // contains stopPipeline.
  EXPECT_EQ(err.what(), "pipeline not found: 999");
  for (const auto& line : sent(before)) EXPECT_EQ(line.find("stopPipeline"), std::string::npos) << line;

  auto three = bb.addPipeline("bob", "repo", {.steps = {{.log = "first\n"}, {.log = "second\n"}, {.log = "third\n"}}});
  auto log = adapter->CI()->Logs(ctx, "bob", "repo", three.buildNumber);
  ASSERT_TRUE(log) << log.err().what();
  // Only the first step's log ("first\n") is returned, fetched with both the pipeline UUID and the
  // step UUID path-escaped.
  EXPECT_EQ(*log, "first\n");
  EXPECT_EQ(sent().back(), "GET /repositories/bob/repo/pipelines/" + three.encodedUUID + "/steps/" +
                               url::PathEscape(three.stepUUIDs[0]) + "/log");
  auto empty = bb.addPipeline("bob", "repo", {.steps = {}});
  auto noSteps = adapter->CI()->Logs(ctx, "bob", "repo", empty.buildNumber);
  ASSERT_FALSE(noSteps);
  // A pipeline with no steps yields an error naming its build number rather than an empty log.
  EXPECT_EQ(noSteps.err().what(), "pipeline steps not found: " + std::to_string(empty.buildNumber));
}

TEST_F(BitbucketTest, Repositories) {
  bb.addWorkspace("team", "The Team", {"bob"});
  // An empty project leaves app without one, which is why its topics come back empty below.
  bb.addRepo("team", "app", {.description = "An app", .isPrivate = true, .language = "c++", .project = ""});
  auto r = adapter->Repo()->Get(ctx, "team", "app");
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->Owner, "team");
  EXPECT_EQ(r->Name, "app");
  EXPECT_EQ(r->FullName, "team/app");
  EXPECT_EQ(r->Description, "An app");
  // The web, HTTPS clone and SSH URLs are built from the host "bitbucket.org" given to New in the
  // fixture and the full name team/app.
  EXPECT_EQ(r->URL, "https://bitbucket.org/team/app");
  EXPECT_EQ(r->CloneURL, "https://bitbucket.org/team/app.git");
  EXPECT_EQ(r->SSHURL, "git@bitbucket.org:team/app.git");
  EXPECT_EQ(r->DefaultBranch, "main");
  EXPECT_EQ(r->Language, "c++");
  EXPECT_TRUE(r->IsPrivate);
  EXPECT_FALSE(r->IsFork);
  // A personal repository's owner is its workspace.
  auto mine = adapter->Repo()->Get(ctx, "bob", "repo");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->Owner, "bob");

  auto topics = adapter->Repo()->Topics(ctx, "team", "app");
  ASSERT_TRUE(topics);
  EXPECT_TRUE(topics->empty());
  topics = adapter->Repo()->Topics(ctx, "bob", "repo");
  ASSERT_TRUE(topics);
  // The topics hold the repository's project name; bob/repo, added with default options, is in
  // "Default project".
  EXPECT_EQ(*topics, (core::List<std::string>{"Default project"}));

  for (int i = 0; i < 11; ++i) bb.addRepo("team", "r" + std::to_string(i));
  auto list = adapter->Repo()->List(ctx, {.Owner = "team"});
  ASSERT_TRUE(list);
  // Eleven more repositories plus app make the 12 the listing must gather.
  EXPECT_EQ(list->size(), 12u);
  auto noOwner = adapter->Repo()->List(ctx, {});
  ASSERT_FALSE(noOwner);
  // A listing without Owner fails, since no workspace can be chosen.
  EXPECT_EQ(noOwner.err().what(), "owner / workspace name not passed in");

  auto created = adapter->Repo()->Create(ctx, {.Name = "fresh", .Description = "d", .Private = true});
  ASSERT_TRUE(created) << created.err().what();
  EXPECT_TRUE(bb.hasRepo("bob", "fresh"));
  // Without Org the repository is created in the token user's own workspace, bob.
  EXPECT_EQ(sent().back(), "POST /repositories/bob/fresh");
  auto inTeam = adapter->Repo()->Create(ctx, {.Name = "other", .Org = "team"});
  ASSERT_TRUE(inTeam) << inTeam.err().what();
  EXPECT_TRUE(bb.hasRepo("team", "other"));

  bb.addUser({.nickname = "carol"});
  auto fork = adapter->Repo()->Fork(ctx, "team", "app", "");
  ASSERT_TRUE(fork) << fork.err().what();
  // A fork with an empty target argument must succeed and be flagged as a fork.
  EXPECT_TRUE(fork->IsFork);

  ASSERT_FALSE(adapter->Repo()->Delete(ctx, "bob", "fresh"));
  // Delete returns an empty error on success, and the fake must no longer hold the repository.
  EXPECT_FALSE(bb.hasRepo("bob", "fresh"));
}

TEST_F(BitbucketTest, ContributorsAreOnePerLogin) {
  bb.addUser({.nickname = "carol"});
  // i divisible by 3 (0, 3, ..., 27) makes carol the author of 10 commits and bob of 20; repeated
  // authors must collapse to one entry each.
  for (int i = 0; i < 30; ++i) bb.addCommit("bob", "repo", i % 3 ? "bob" : "carol", "c");
  auto users = adapter->Repo()->Contributors(ctx, "bob", "repo");
  ASSERT_TRUE(users) << users.err().what();
  std::vector<std::string> logins;
  for (const auto& u : *users) logins.push_back(u.Login);
  // Sorting makes the check independent of the order contributors come back in.
  std::sort(logins.begin(), logins.end());
  EXPECT_EQ(logins, (std::vector<std::string>{"bob", "carol"}));
}

TEST_F(BitbucketTest, SnippetsAreCreatedAsAMultipartForm) {
  // The path "dir/a.txt" must be uploaded under its base name "a.txt", as both the form field and
  // the fake's file map show.
  auto g = adapter->Gist()->Create(
      ctx, {.Description = "notes", .Public = false, .Files = {{"dir/a.txt", "A\n"}, {"b.md", "# B"}}});
  ASSERT_TRUE(g) << g.err().what();
  EXPECT_EQ(g->Description, "notes");
  EXPECT_FALSE(g->IsPublic);
  EXPECT_EQ(g->Author.Login, "bob");
  ASSERT_EQ(g->Files.size(), 2u);
  auto req = bb.requests().back();
  // The user's snippets are named by the user's UUID, never the nickname.
  EXPECT_EQ(req.method + " " + req.path, "POST /snippets/" + bb.uuidOf("bob"));
  EXPECT_TRUE(req.header("Content-Type").starts_with("multipart/form-data; boundary=")) << req.header("Content-Type");
  EXPECT_NE(req.body.find("name=\"file\"; filename=\"a.txt\""), std::string::npos);
  // Public = false is sent as the is_private form field with the value true.
  EXPECT_NE(req.body.find("name=\"is_private\"\r\n\r\ntrue\r\n"), std::string::npos);
  EXPECT_EQ(bb.snippetFiles("bob", g->ID), (std::map<std::string, std::string>{{"a.txt", "A\n"}, {"b.md", "# B"}}));

  auto pub = adapter->Gist()->Create(ctx, {.Description = "open", .Public = true, .Files = {{"x", "y"}}});
  ASSERT_TRUE(pub);
  EXPECT_TRUE(pub->IsPublic);

  for (int i = 0; i < 11; ++i) bb.addSnippet({.title = "s" + std::to_string(i), .files = {{"f", "x"}}});
  auto all = adapter->Gist()->List(ctx, {});
  ASSERT_TRUE(all);
  // Eleven added snippets plus the two created above give 13.
  EXPECT_EQ(all->size(), 13u);
  auto two = adapter->Gist()->List(ctx, {.Limit = 2});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);

  auto got = adapter->Gist()->Get(ctx, g->ID);
  ASSERT_TRUE(got) << got.err().what();
  EXPECT_EQ(got->ID, g->ID);
  ASSERT_FALSE(adapter->Gist()->Delete(ctx, g->ID));
  // After Delete the fake returns null for that snippet.
  EXPECT_TRUE(bb.snippet("bob", g->ID).is_null());
}

TEST_F(BitbucketTest, SSHKeyBehindAnIdIsFoundOnEveryPage) {
  std::vector<std::string> uuids;
  // Eleven keys, so the last one falls past a first page of ten.
  for (int i = 0; i < 11; ++i) {
    uuids.push_back(bb.addSSHKey("bob", "k" + std::to_string(i), "ssh-ed25519 AAAAC3Nza" + std::to_string(i)));
  }
  auto keys = adapter->SSHKey()->List(ctx);
  ASSERT_TRUE(keys) << keys.err().what();
  ASSERT_EQ(keys->size(), 11u);
  EXPECT_EQ((*keys)[10].Title, "k10");
  // A key's ID is NumericID of its UUID, so Delete has to map the number back to a UUID by
  // scanning every page.
  EXPECT_EQ((*keys)[10].ID, NumericID(uuids[10]));

  // The 11th key, on the second page of ten.
  auto before = count();
  ASSERT_FALSE(adapter->SSHKey()->Delete(ctx, (*keys)[10].ID));
  EXPECT_EQ(bb.sshKeys("bob").size(), 10u);
  // The DELETE path names both the user and the key by path-escaped UUID.
  EXPECT_EQ(sent(before).back(),
            "DELETE /users/" + url::PathEscape(bb.uuidOf("bob")) + "/ssh-keys/" + url::PathEscape(uuids[10]));

  before = count();
  auto err = adapter->SSHKey()->Delete(ctx, 42);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "ssh key not found: 42");
  // An ID matching no key (42) is reported not found, and no DELETE is sent.
  for (const auto& line : sent(before)) EXPECT_FALSE(line.starts_with("DELETE")) << line;

  auto added = adapter->SSHKey()->Add(ctx, {.Title = "laptop", .Key = "ssh-ed25519 AAAAnew me@host"});
  ASSERT_TRUE(added) << added.err().what();
  EXPECT_EQ(added->Title, "laptop");
  // The trailing comment "me@host" is dropped from the returned key text.
  EXPECT_EQ(added->Key, "ssh-ed25519 AAAAnew");
}

TEST_F(BitbucketTest, Workspaces) {
  bb.addWorkspace("team", "The Team", {"bob"});
  bb.addWorkspace("other", "Other", {"carol"});
  auto list = adapter->Org()->List(ctx, {});
  ASSERT_TRUE(list) << list.err().what();
  std::vector<std::string> names;
  for (const auto& o : *list) names.push_back(o.Name);
  // bob is listed as a workspace of his own ahead of team, while other, whose only member is
  // carol, is left out.
  EXPECT_EQ(names, (std::vector<std::string>{"bob", "team"}));
  auto team = adapter->Org()->Get(ctx, "team");
  ASSERT_TRUE(team);
  EXPECT_EQ(team->DisplayName, "The Team");
  // The workspace URL ends with a slash, unlike the repository URL.
  EXPECT_EQ(team->URL, "https://bitbucket.org/team/");
}

// A listing given a page asks for that one page in the API's own page size
// (no pagelen), and a refusal of it is the adapter's typed error.
TEST_F(BitbucketTest, ListingsOfOnePageAskForThatPage) {
  for (int i = 0; i < 3; ++i) {
    bb.addIssue("bob", "repo", {.title = "Issue"});
    bb.addPull("bob", "repo", {.title = "Fix", .source = "fix"});
    bb.addPipeline("bob", "repo", {});
  }
  struct Case {
    std::string name;
    // Each case wraps one listing call and returns only its error, so all four services run
    // through one loop.
    std::function<core::Error(const std::string& repo)> list;
    std::string want;
  };
  const Case cases[] = {
      {"issues",
       [&](const std::string& repo) { return adapter->Issue()->List(ctx, "bob", repo, {.Page = 2}).err(); },
       "GET /repositories/bob/repo/issues/?page=2"},
      {"pull requests",
       [&](const std::string& repo) { return adapter->PR()->List(ctx, "bob", repo, {.Page = 2}).err(); },
       "GET /repositories/bob/repo/pullrequests/?page=2"},
      {"pipelines",
       [&](const std::string& repo) {
         return adapter->CI()->List(ctx, "bob", repo, {.Page = 2}).err();
       },
       "GET /repositories/bob/repo/pipelines/?page=2&sort=-created_on"},
      {"repositories",
       [&](const std::string& repo) {
         // For repositories it is the workspace that must be missing, so "missing" maps to the
         // owner "nobody".
         return adapter->Repo()->List(ctx, {.Owner = repo == "repo" ? "bob" : "nobody", .Page = 2}).err();
       },
       "GET /repositories/bob?page=2"},
  };
  for (const auto& c : cases) {
    auto err = c.list("repo");
    EXPECT_FALSE(err) << c.name << ": " << err.what();
    EXPECT_EQ(sent().back(), c.want) << c.name;
    auto missing = c.list("missing");
    // A listing of a repository or workspace that does not exist must surface as
    // models::ErrNotFound, found through core::As.
    EXPECT_TRUE(core::As<models::ErrNotFound>(missing)) << c.name << ": " << missing.what();
  }
}

}  // namespace
}  // namespace kov::adapter::bitbucket
