// The GitHub adapter's CI service (workflow runs) against the fake GitHub.
#include <gtest/gtest.h>

#include "adapter/github/account_services.hpp"
#include "models/errors.hpp"
#include "service_fixture.hpp"

namespace kov::adapter::github {
namespace {

using testing::GHRun;

const core::Context ctx;

class GitHubCI : public GitHubServiceTest {
 protected:
  // Trigger polls for the run its dispatch created, so the wait is cut to 300 ms and the poll step
  // to 20 ms to keep each Trigger test short; the early return skips all of it when the base setup
  // already failed and there is no adapter to ask.
  void SetUp() override {
    GitHubServiceTest::SetUp();
    if (HasFatalFailure()) return;
    ci = adapter->CI();
    TriggerWait = core::Millisecond * 300;
    TriggerPoll = core::Millisecond * 20;
  }
  // TriggerWait and TriggerPoll are not fields of this fixture, so the shortened timing would
  // outlast it; they are set back to a 10 s wait and a 1 s poll before the base tear-down runs.
  void TearDown() override {
    TriggerWait = core::Second * 10;
    TriggerPoll = core::Second * 1;
    GitHubServiceTest::TearDown();
  }
  // Taken from the adapter in SetUp; every test in this fixture calls the CI service through it.
  std::shared_ptr<service::CIService> ci;
};

// GitHub reports a run as a status plus, once completed, a conclusion; the table shows how each
// pair collapses into one CI status.
TEST(GitHubConvertRun, StatusFromStatusAndConclusion) {
  struct Case {
    const char* status;
    const char* conclusion;
    const char* want;
  };
  // Rows worth noting: a completed run with a timed_out or empty conclusion counts as a failure,
  // the spelling "cancelled" becomes "canceled", and an unlisted status such as "waiting" or an
  // empty one falls back to pending.
  for (const auto& c : std::vector<Case>{{"queued", "", "pending"},
                                         {"in_progress", "", "running"},
                                         {"completed", "success", "success"},
                                         {"completed", "failure", "failure"},
                                         {"completed", "skipped", "skipped"},
                                         {"completed", "cancelled", "canceled"},
                                         {"completed", "timed_out", "failure"},
                                         {"completed", "", "failure"},
                                         {"waiting", "", "pending"},
                                         {"", "", "pending"}}) {
    // Only status and conclusion are set, so conversion must cope with every other field being
    // absent.
    rest::Json run = {{"status", c.status}, {"conclusion", c.conclusion}};
    EXPECT_EQ(convertWorkflowRun(run).Status.str(), c.want) << c.status << "/" << c.conclusion;
  }
}

// FinishedAt is tied to the start time rather than the status: with run_started_at null neither
// time is set, and once it is set FinishedAt takes updated_at even though the run is still queued.
TEST(GitHubConvertRun, Fields) {
  rest::Json run = {{"id", 7},          {"name", "CI"},         {"head_branch", "main"},
                    {"head_sha", "abc"}, {"html_url", "https://github.com/o/r/actions/runs/7"},
                    {"event", "push"},   {"status", "queued"},  {"created_at", "2024-01-02T03:04:05Z"},
                    {"run_started_at", nullptr}, {"updated_at", "2024-01-02T03:05:05Z"}};
  auto p = convertWorkflowRun(run);
  EXPECT_EQ(p.ID, 7);
  EXPECT_EQ(p.Ref, "main");
  EXPECT_EQ(p.SHA, "abc");
  EXPECT_EQ(p.Event, "push");
  EXPECT_EQ(p.Platform, models::PlatformGitHub);
  EXPECT_FALSE(p.StartedAt) << "no start time yet";
  EXPECT_FALSE(p.FinishedAt);
  // Jobs are not filled in by this conversion and stay nil rather than empty.
  EXPECT_TRUE(p.Jobs.IsNil());
  run["run_started_at"] = "2024-01-02T03:04:10Z";
  p = convertWorkflowRun(run);
  ASSERT_TRUE(p.StartedAt && p.FinishedAt);
  // Started at 03:04:10 and updated at 03:05:05, so the finish time read back is the updated_at
  // value.
  EXPECT_EQ(p.FinishedAt->FormatRFC3339(), "2024-01-02T03:05:05Z");
}

// Status asks for a single run (per_page=1) filtered by branch and uses it, so it relies on the
// API listing the newest run first; the older failed run on main and the run on another branch are
// never seen.
TEST_F(GitHubCI, StatusIsTheNewestRunOfTheRef) {
  gh.addRun("octo", "hello", {.branch = "main", .conclusion = "failure"});
  auto newest = gh.addRun("octo", "hello", {.branch = "main"});
  gh.addRun("octo", "hello", {.branch = "other"});
  auto p = ci->Status(ctx, "octo", "hello", "main");
  ASSERT_TRUE(p) << p.err().what();
  EXPECT_EQ(p->ID, newest);
  // The newest run was added without a conclusion, and the fake's default run converts to success.
  EXPECT_EQ(p->Status, models::CIStatusSuccess);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/actions/runs?branch=main&per_page=1"}));
}

// An empty result is an ErrNotFound whose message names the ref that was asked for.
TEST_F(GitHubCI, StatusWithoutRunsIsNotFound) {
  auto p = ci->Status(ctx, "octo", "hello", "feature");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.err().what(), std::string("workflow run not found: feature"));
  EXPECT_TRUE(core::As<models::ErrNotFound>(p.err()));

  // An empty ref sends no branch parameter at all, so it asks for the newest run on any branch.
  auto any = ci->Status(ctx, "octo", "hello", "");
  ASSERT_FALSE(any);
  // sent(1) leaves out the request made by the first Status call.
  EXPECT_EQ(sent(1), (std::vector<std::string>{"GET /repos/octo/hello/actions/runs?per_page=1"}));
}

// A limit at or under a page is sent as per_page, so 20 takes one request; a limit of 0 means no
// limit and uses pages of 100, and all 45 runs fit on the first one.
TEST_F(GitHubCI, ListStopsAtTheLimit) {
  for (int i = 0; i < 45; ++i) gh.addRun("octo", "hello", {});
  struct Case {
    std::int64_t limit;
    std::size_t want;
    std::vector<std::string> requests;
  };
  for (const auto& c : std::vector<Case>{
           {20, 20, {"GET /repos/octo/hello/actions/runs?per_page=20"}},
           {0, 45, {"GET /repos/octo/hello/actions/runs?per_page=100"}},
       }) {
    // Counting the requests made so far lets each case check only the requests it caused itself.
    std::size_t before = gh.requests().size();
    models::PipelineListOptions opts;
    opts.Limit = c.limit;
    auto list = ci->List(ctx, "octo", "hello", opts);
    ASSERT_TRUE(list) << list.err().what();
    EXPECT_EQ(list->size(), c.want) << c.limit;
    EXPECT_EQ(sent(before), c.requests) << c.limit;
  }
}

// With 150 runs and a limit of 120, the first page returns 100 and the second page is still asked
// at 100; the list is cut to 120 and no third page is asked for.
TEST_F(GitHubCI, ListFollowsPagesUpToTheLimit) {
  for (int i = 0; i < 150; ++i) gh.addRun("octo", "hello", {.branch = "main"});
  models::PipelineListOptions opts;
  opts.Limit = 120;
  opts.Ref = "main";
  auto list = ci->List(ctx, "octo", "hello", opts);
  ASSERT_TRUE(list) << list.err().what();
  EXPECT_EQ(list->size(), 120u);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/actions/runs?branch=main&per_page=100",
                                             "GET /repos/octo/hello/actions/runs?branch=main&page=2&per_page=100"}));
}

// A long listing of runs is read to its last page, however many pages
// that takes (here 350 pages of one run each).
TEST_F(GitHubCI, ListReadsALongListingWhole) {
  const std::string path = "/api/v3/repos/octo/hello/actions/runs";
  // The handler answers with one run per page whose id is the page number, so both the number of
  // pages read and their order show up in the result.
  gh.server().on("GET", path).handle([&](const testing::RecordedRequest& req) {
    // The first request carries no page parameter and is treated as page 1.
    int page = req.param("page").empty() ? 1 : std::stoi(req.param("page"));
    nlohmann::json run = {{"id", page}, {"status", "completed"}, {"conclusion", "success"},
                          {"created_at", "2024-01-01T00:00:00Z"}};
    testing::Reply r{.status = 200, .body = nlohmann::json{{"total_count", 350}, {"workflow_runs", {run}}}.dump()};
    // Pages 1 to 349 carry a rel="next" link; page 350 has none, and that alone is what ends the
    // listing.
    if (page < 350) {
      r.headers = {{"Link", "<" + gh.apiURL() + "/repos/octo/hello/actions/runs?page=" + std::to_string(page + 1) +
                                ">; rel=\"next\""}};
    }
    return r;
  });
  // Empty options mean no limit, so only the missing next link stops the reads; a page cap in the
  // adapter would make this fail.
  auto list = ci->List(ctx, "octo", "hello", {});
  ASSERT_TRUE(list) << list.err().what();
  ASSERT_EQ(list->size(), 350u);
  EXPECT_EQ(list->back().ID, 350);
  EXPECT_EQ(gh.server().requestsTo("GET", path).size(), 350u);
}

// Trigger finds a workflow from the newest run of the repository, notes the newest run of that
// workflow on the ref, dispatches it, then polls for a newer run; the returned run must be the new
// one, not the release run that already existed.
TEST_F(GitHubCI, TriggerAnswersTheRunItsDispatchMade) {
  gh.addRun("octo", "hello", {.workflowID = 42, .name = "Build", .branch = "release"});
  auto old = gh.addRun("octo", "hello", {.workflowID = 42, .name = "Build", .branch = "main"});
  auto p = ci->Trigger(ctx, "octo", "hello", "release");
  ASSERT_TRUE(p) << p.err().what();
  EXPECT_GT(p->ID, old);
  EXPECT_EQ(p->Ref, "release");
  EXPECT_EQ(p->Event, "workflow_dispatch");
  EXPECT_EQ(p->Status, models::CIStatusPending);
  auto lines = sent();
  // Only the first three requests are fixed; how many polls follow depends on timing, so at least
  // one more is all that is checked.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "GET /repos/octo/hello/actions/runs?per_page=1");
  EXPECT_EQ(lines[1], "GET /repos/octo/hello/actions/workflows/42/runs?branch=release&per_page=1");
  EXPECT_EQ(lines[2], "POST /repos/octo/hello/actions/workflows/42/dispatches");
  // The dispatch request is the third one made, and its body carries only the ref.
  EXPECT_EQ(gh.requests()[2].json(), rest::Json({{"ref", "release"}}));
}

// With dispatchMakesRun off, no new run appears before TriggerWait runs out; the existing run on
// main is older than the dispatch and must not be returned as its result.
TEST_F(GitHubCI, TriggerNeverAnswersAnOlderRun) {
  gh.dispatchMakesRun = false;
  gh.addRun("octo", "hello", {.workflowID = 42, .branch = "main"});
  auto p = ci->Trigger(ctx, "octo", "hello", "main");
  ASSERT_TRUE(p) << p.err().what();
  EXPECT_EQ(p->ID, 0) << "the dispatch was accepted, no run is known yet";
  EXPECT_EQ(p->Ref, "main");
}

// With no run there is no workflow id to dispatch, so the single lookup is the only request and no
// POST is made.
TEST_F(GitHubCI, TriggerWithoutAnyRunDispatchesNothing) {
  auto p = ci->Trigger(ctx, "octo", "hello", "main");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.err().what(), std::string("no workflows found"));
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/actions/runs?per_page=1"}));
}

// Cancel returns only an error, and an empty one means success; cancelling the same run a second
// time gets a 409, which reaches the caller wrapped in a prefixed message while StatusOf still
// reads 409.
TEST_F(GitHubCI, CancelAcceptedIsSuccess) {
  auto id = gh.addRun("octo", "hello", {.status = "in_progress"});
  EXPECT_FALSE(ci->Cancel(ctx, "octo", "hello", id));
  EXPECT_EQ(gh.run("octo", "hello", id)["conclusion"], "cancelled");
  auto err = ci->Cancel(ctx, "octo", "hello", id);
  ASSERT_TRUE(err);
  EXPECT_EQ(std::string(err.what()).rfind("failed to cancel workflow run: ", 0), 0u) << err.what();
  EXPECT_EQ(http::StatusOf(err), 409);
}

// Retry posts the rerun and then reads the run again, so the run that failed comes back as
// pending.
TEST_F(GitHubCI, RetryAnswersTheRunReadAgain) {
  auto id = gh.addRun("octo", "hello", {.conclusion = "failure"});
  auto p = ci->Retry(ctx, "octo", "hello", id);
  ASSERT_TRUE(p) << p.err().what();
  EXPECT_EQ(p->ID, id);
  EXPECT_EQ(p->Status, models::CIStatusPending);
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /repos/octo/hello/actions/runs/" + std::to_string(id) + "/rerun",
                                             "GET /repos/octo/hello/actions/runs/" + std::to_string(id)}));
  // Id 1 is taken as a run the fake does not have, so the rerun fails and the error carries the
  // retry prefix.
  auto missing = ci->Retry(ctx, "octo", "hello", 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(std::string(missing.err().what()).rfind("failed to retry workflow run: ", 0), 0u);
}

// The job-log call on the API host answers with a redirect to a separate log server; the API
// request carries the bearer credential, but the download must not.
TEST_F(GitHubCI, LogsOfAJobFollowTheRedirectWithoutTheCredential) {
  gh.addJobLog("octo", "hello", 67890, "step 1\nstep 2\n");
  auto text = ci->Logs(ctx, "octo", "hello", 67890);
  ASSERT_TRUE(text) << text.err().what();
  EXPECT_EQ(*text, "step 1\nstep 2\n");
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/actions/jobs/67890/logs"}));
  EXPECT_EQ(gh.requests()[0].header("Authorization"), "Bearer ghp_token");
  auto downloads = gh.logServer().requests();
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].path, "/logs/octo/hello/67890");
  EXPECT_FALSE(downloads[0].hasHeader("Authorization")) << "the log host is another origin";

  // A job without a log returns a 404, and the status can still be read from the error.
  auto missing = ci->Logs(ctx, "octo", "hello", 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(http::StatusOf(missing.err()), 404);
}

}  // namespace
}  // namespace kov::adapter::github
