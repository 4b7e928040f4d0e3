// The GitLab adapter's pipelines, job traces, labels, groups, snippets and
// SSH keys against the fake GitLab.
#include <gtest/gtest.h>

#include "adapter/gitlab/account_services.hpp"
#include "http/http.hpp"
#include "models/errors.hpp"
#include "service_fixture.hpp"

namespace kov::adapter::gitlab {
namespace {

// Default context shared by every call in this file.
const core::Context ctx;

class GitLabMore : public GitLabServiceTest {
 protected:
  GitLabMore() : GitLabServiceTest("group/app") {}
};

TEST_F(GitLabMore, StatusIsTheFirstPipelineOfTheRef) {
  // Two main pipelines and one on another ref. The fake lists them newest first, so Status must
  // pick the later main pipeline, and the ref query keeps the other ref out.
  gl.addPipeline("group/app", "main", "failed");
  auto newest = gl.addPipeline("group/app", "main", "success");
  gl.addPipeline("group/app", "other", "running");
  auto p = adapter->CI()->Status(ctx, "group", "app", "main");
  ASSERT_TRUE(p) << p.err().what();
  EXPECT_EQ(p->ID, newest);
  EXPECT_EQ(p->Status, models::CIStatusSuccess);
  // Status reads from the list endpoint, whose entries carry no start time, so StartedAt stays
  // empty.
  EXPECT_FALSE(p->StartedAt) << "a list entry";
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /projects/group%2Fapp/pipelines?ref=main"}));

  // A ref with no pipeline yields ErrNotFound naming that ref.
  auto none = adapter->CI()->Status(ctx, "group", "app", "feature");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.err().what(), std::string("pipeline not found: feature"));
  EXPECT_TRUE(core::As<models::ErrNotFound>(none.err()));
}

TEST_F(GitLabMore, ListSendsOnlyWhatIsGivenAndStopsAtTheLimit) {
  // 130 pipelines is more than one page of 100, so the case without a limit needs two requests.
  for (int i = 0; i < 130; ++i) gl.addPipeline("group/app", "main", i % 2 ? "failed" : "success");
  struct Case {
    models::PipelineListOptions opts;
    std::size_t want;
    std::vector<std::string> requests;
  };
  // Query parameters appear in sorted order and only when set. A limit becomes per_page and stops
  // after one page, while no limit walks pages of 100 until all 130 are read.
  for (const auto& c : std::vector<Case>{
           {{.Limit = 10}, 10, {"GET /projects/group%2Fapp/pipelines?per_page=10"}},
           {{.Ref = "main", .Status = models::CIStatus("failed"), .Limit = 5}, 5,
            {"GET /projects/group%2Fapp/pipelines?per_page=5&ref=main&status=failed"}},
           // Without a limit: every page, of the largest size.
           {{}, 130,
            {"GET /projects/group%2Fapp/pipelines?per_page=100",
             "GET /projects/group%2Fapp/pipelines?page=2&per_page=100"}},
       }) {
    // sent(before) returns only the requests made after this count, so each case checks its own
    // traffic.
    std::size_t before = gl.requests().size();
    auto list = adapter->CI()->List(ctx, "group", "app", c.opts);
    ASSERT_TRUE(list) << list.err().what();
    EXPECT_EQ(list->size(), c.want) << c.requests[0];
    EXPECT_EQ(sent(before), c.requests);
  }
}

TEST_F(GitLabMore, TriggerCancelRetry) {
  // Trigger posts only the ref, and the new pipeline starts as pending.
  auto made = adapter->CI()->Trigger(ctx, "group", "app", "main");
  ASSERT_TRUE(made) << made.err().what();
  EXPECT_EQ(made->Status, models::CIStatusPending) << "created";
  EXPECT_EQ(made->Ref, "main");
  EXPECT_EQ(last().body, R"({"ref":"main"})");
  EXPECT_FALSE(adapter->CI()->Cancel(ctx, "group", "app", made->ID));
  EXPECT_EQ(gl.pipeline("group/app", made->ID)["status"], "canceled");
  auto again = adapter->CI()->Retry(ctx, "group", "app", made->ID);
  ASSERT_TRUE(again) << again.err().what();
  EXPECT_EQ(again->ID, made->ID);
  auto id = std::to_string(made->ID);
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /projects/group%2Fapp/pipeline",
                                             "POST /projects/group%2Fapp/pipelines/" + id + "/cancel",
                                             "POST /projects/group%2Fapp/pipelines/" + id + "/retry"}));
  // Cancelling an unknown id surfaces the fake's 404 as the HTTP status of the error.
  EXPECT_EQ(http::StatusOf(adapter->CI()->Cancel(ctx, "group", "app", 999999)), 404);
}

TEST_F(GitLabMore, LogsAreTheRawTrace) {
  // The trace holds terminal escape bytes, and Logs must return them unchanged.
  gl.addJobTrace("group/app", 67890, "\x1b[32mok\x1b[0m\n");
  auto text = adapter->CI()->Logs(ctx, "group", "app", 67890);
  ASSERT_TRUE(text) << text.err().what();
  EXPECT_EQ(*text, "\x1b[32mok\x1b[0m\n");
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /projects/group%2Fapp/jobs/67890/trace"}));
  EXPECT_EQ(http::StatusOf(adapter->CI()->Logs(ctx, "group", "app", 1).err()), 404);
}

TEST_F(GitLabMore, LabelsFollowEveryPageAndDeleteNamesTheMissingOne) {
  // 120 labels force a second page of 100.
  for (int i = 0; i < 120; ++i) gl.addLabel("group/app", "l" + std::to_string(i));
  auto labels = adapter->Label()->List(ctx, "group", "app");
  ASSERT_TRUE(labels) << labels.err().what();
  EXPECT_EQ(labels->size(), 120u);
  EXPECT_EQ((*labels)[0].Color, "#428BCA");
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /projects/group%2Fapp/labels?per_page=100",
                                             "GET /projects/group%2Fapp/labels?page=2&per_page=100"}));

  auto made = adapter->Label()->Create(ctx, "group", "app", {.Name = "needs review", .Color = "#00ff00"});
  ASSERT_TRUE(made) << made.err().what();
  // Create always sends description, even when it is empty.
  EXPECT_EQ(last().body, R"({"name":"needs review","color":"#00ff00","description":""})");
  EXPECT_FALSE(adapter->Label()->Delete(ctx, "group", "app", "needs review"));
  // The label name is path-escaped, so its space becomes %20.
  EXPECT_EQ(last().rawPath, "/projects/group%2Fapp/labels/needs%20review");
  // The label is already gone, so this second delete fails with a not-found message naming it.
  auto err = adapter->Label()->Delete(ctx, "group", "app", "needs review");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), std::string("label not found: needs review"));
}

TEST_F(GitLabMore, GroupsAsOrganisations) {
  // Groups map to organisations: the group path becomes Name and the group name becomes
  // DisplayName. MemberCount stays zero.
  gl.addGroup("platform", "Platform Team", "infra");
  auto orgs = adapter->Org()->List(ctx, {.Limit = 30});
  ASSERT_TRUE(orgs) << orgs.err().what();
  ASSERT_EQ(orgs->size(), 1u);
  EXPECT_EQ((*orgs)[0].Name, "platform");
  EXPECT_EQ((*orgs)[0].DisplayName, "Platform Team");
  EXPECT_EQ((*orgs)[0].Description, "infra");
  EXPECT_EQ((*orgs)[0].MemberCount, 0);
  auto one = adapter->Org()->Get(ctx, "platform");
  ASSERT_TRUE(one) << one.err().what();
  EXPECT_EQ(one->URL, "https://gitlab.example.com/groups/platform");
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /groups?per_page=30", "GET /groups/platform"}));
}

TEST_F(GitLabMore, SnippetsAsGists) {
  // Gist fields map onto snippet fields: Description becomes title, and Public false becomes
  // private visibility.
  auto made = adapter->Gist()->Create(ctx, {.Description = "notes", .Public = false, .Files = {{"a.txt", "hi"}}});
  ASSERT_TRUE(made) << made.err().what();
  EXPECT_EQ(last().json(),
            rest::Json::parse(R"({"title":"notes","visibility":"private","files":[{"file_path":"a.txt","content":"hi"}]})"));
  EXPECT_FALSE(made->IsPublic);
  auto g = adapter->Gist()->Get(ctx, made->ID);
  ASSERT_TRUE(g) << g.err().what();
  ASSERT_EQ(g->Files.size(), 1u);
  EXPECT_EQ(g->Files[0].Filename, "a.txt");
  EXPECT_FALSE(adapter->Gist()->Delete(ctx, made->ID));
  EXPECT_EQ(gl.snippetCount(), 0u);

  std::size_t before = gl.requests().size();
  // Snippet ids must parse as integers. Each bad string fails before any request, with the integer
  // parse error as its message.
  for (const char* bad : {"abc", "", "12x"}) {
    EXPECT_TRUE(adapter->Gist()->Get(ctx, bad).err()) << bad;
    EXPECT_TRUE(adapter->Gist()->Delete(ctx, bad)) << bad;
  }
  EXPECT_EQ(adapter->Gist()->Get(ctx, "abc").err().what(),
            std::string(R"(strconv.ParseInt: parsing "abc": invalid syntax)"));
  EXPECT_EQ(gl.requests().size(), before) << "nothing sent for a bad identifier";
}

TEST_F(GitLabMore, SSHKeys) {
  // 101 keys is one more than a page of 100, so List has to follow a second page.
  for (int i = 0; i < 101; ++i) gl.addKey("k" + std::to_string(i), "ssh-ed25519 AAAA" + std::to_string(i));
  auto keys = adapter->SSHKey()->List(ctx);
  ASSERT_TRUE(keys) << keys.err().what();
  EXPECT_EQ(keys->size(), 101u);
  auto added = adapter->SSHKey()->Add(ctx, {.Title = "laptop", .Key = "ssh-ed25519 AAAAnew"});
  ASSERT_TRUE(added) << added.err().what();
  EXPECT_EQ(last().body, R"({"title":"laptop","key":"ssh-ed25519 AAAAnew"})");
  EXPECT_FALSE(added->IsReadOnly);
  EXPECT_FALSE(adapter->SSHKey()->Delete(ctx, added->ID));
  // sent(2) skips the two list pages, leaving just the add and the delete.
  EXPECT_EQ(sent(2), (std::vector<std::string>{"POST /user/keys", "DELETE /user/keys/" + std::to_string(added->ID)}));
}

}  // namespace
}  // namespace kov::adapter::gitlab
