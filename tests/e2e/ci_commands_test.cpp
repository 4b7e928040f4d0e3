// The `ci` commands run as a user runs them, in a working copy whose origin
// is a fake GitHub or GitLab: requests, standard output in table and JSON,
// standard error and the exit status.
#include <unistd.h>

#include <iostream>

#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"
#include "support/sanitizers.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// SetUp ties gh to the working copy, registers token ghp_ci for octocat on gh and passes
// GH_TOKEN=ghp_ci to alwaysSet, so the credential kov sends is the one gh accepts. The log test
// below checks that this same string never reaches standard error.
class GitHubCICommands : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitHub(gh);
    gh.addToken("ghp_ci", "octocat");
    alwaysSet("GH_TOKEN=ghp_ci");
  }
  // GoogleTest builds a new fixture for each test, so gh starts each test with no runs and no
  // recorded requests; BadIdentifiersAreRefusedBeforeConnecting and CancelDeclinedAndAccepted rely
  // on that empty start.
  FakeGitHub gh;
};

TEST_F(GitHubCICommands, StatusInTableAndJSON) {
  gh.addRun("o", "r", {.workflowID = 3, .name = "Build", .branch = "main", .conclusion = "failure"});
  auto r = kov({"ci", "status"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "✗ Failure")) << r.out;
  EXPECT_TRUE(has(r.out, "Ref:     main")) << r.out;
  EXPECT_EQ(sent(gh).back(), "GET /repos/o/r/actions/runs");
  // Even though no ref was given on the command line, the runs request carries branch=main.
  EXPECT_EQ(gh.requests().back().param("branch"), "main") << "no ref asks for main";

  auto j = kov({"ci", "status", "main", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto p = json::parse(j.out);
  EXPECT_EQ(p["Name"], "Build");
  EXPECT_EQ(p["Status"], "failure");
  EXPECT_EQ(p["Platform"], "github");
  // In JSON mode, whatever is left of standard error after withoutLogLines must be empty, so
  // standard output holds only the document that json::parse reads.
  EXPECT_EQ(withoutLogLines(j.err), "");
}

TEST_F(GitHubCICommands, StatusWithoutARunForTheRef) {
  // No run was added, so the lookup for feature finds nothing: exit 1, nothing on standard output,
  // and both the error and its hint on standard error.
  auto r = kov({"ci", "status", "feature"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has(r.err, "workflow run not found: feature")) << r.err;
  EXPECT_TRUE(has(r.err, "Check if the ref feature exists and has CI configured")) << r.err;
}

TEST_F(GitHubCICommands, ListViewRetry) {
  // Runs CI 0, CI 1 and CI 2 are added in that order; runs[0] must be CI 2, so the run added last
  // is listed first.
  for (int i = 0; i < 3; ++i) gh.addRun("o", "r", {.name = "CI " + std::to_string(i)});
  auto list = kov({"ci", "list", "--limit", "2", "-o", "json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  auto runs = json::parse(list.out);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["Name"], "CI 2");
  // --limit 2 reaches the request as per_page=2, and only two runs come back.
  EXPECT_EQ(gh.requests().back().param("per_page"), "2");

  // The second listed run's ID is reused through the ls and show aliases and then retry, so all
  // four commands agree on one run.
  std::int64_t id = runs[1]["ID"];
  auto table = kov({"ci", "ls"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_TRUE(has(table.out, std::to_string(id))) << table.out;

  auto view = kov({"ci", "show", std::to_string(id), "-o", "json"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_EQ(json::parse(view.out)["ID"], id);

  auto retry = kov({"ci", "retry", std::to_string(id), "--verbose"});
  ASSERT_EQ(retry.exitCode, 0) << retry.err;
  EXPECT_TRUE(has(retry.out, "✓ Pipeline " + std::to_string(id) + " retry initiated\n")) << retry.out;
  // After retry, the reported new pipeline ID is the same number as the run that was retried, and
  // gh then shows that run as queued.
  EXPECT_TRUE(has(retry.out, "  New Pipeline ID: " + std::to_string(id))) << retry.out;
  EXPECT_TRUE(has(plain(retry.err), "Pipeline retry initiated")) << retry.err;
  EXPECT_EQ(gh.run("o", "r", id)["status"], "queued");
}

TEST_F(GitHubCICommands, TriggerReportsTheNewRun) {
  // The run already on main supplies workflow 42, which the dispatch request must name. Its own ID
  // must not be the one reported as triggered.
  auto old = gh.addRun("o", "r", {.workflowID = 42, .branch = "main"});
  auto r = kov({"ci", "trigger", "main"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "✓ Pipeline triggered: https://github.com/o/r/actions/runs/")) << r.out;
  // The URL must not end with the older run's ID followed by a newline; a trigger that reported
  // the latest existing run would fail here.
  EXPECT_FALSE(has(r.out, "/actions/runs/" + std::to_string(old) + "\n")) << "never the older run";
  EXPECT_TRUE(has(plain(r.err), "Pipeline triggered")) << r.err;
  auto lines = sent(gh);
  // The dispatch only has to appear somewhere among the sent requests, not as the last one, so
  // requests kov makes after it do not break the check.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "POST /repos/o/r/actions/workflows/42/dispatches"), lines.end());
}

TEST_F(GitHubCICommands, CancelDeclinedAndAccepted) {
  auto id = gh.addRun("o", "r", {.status = "in_progress"});
  // Answering n exits 0 and prints Cancelled., and gh records no request, so declining happens
  // before any connection.
  auto no = kov({"ci", "cancel", std::to_string(id)}, "n\n");
  EXPECT_EQ(no.exitCode, 0) << no.err;
  EXPECT_TRUE(has(no.out, "Cancelled.")) << no.out;
  EXPECT_TRUE(gh.requests().empty()) << "nothing connected";

  auto yes = kov({"ci", "cancel", std::to_string(id)}, "y\n");
  ASSERT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_TRUE(has(yes.out, "✓ Pipeline " + std::to_string(id) + " canceled\n")) << yes.out;
  EXPECT_TRUE(has(plain(yes.err), "Pipeline canceled")) << yes.err;
  // gh stores its own spelling, cancelled, while kov prints canceled.
  EXPECT_EQ(gh.run("o", "r", id)["conclusion"], "cancelled");

  // With -y no question is asked. Cancelling the already cancelled run fails, exits 1 and wraps
  // the workflow-run error.
  auto again = kov({"ci", "cancel", "-y", std::to_string(id)});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(has(plain(again.err), "Failed to cancel pipeline: failed to cancel workflow run:")) << again.err;
}

TEST_F(GitHubCICommands, LogsOfAJobFetchedWithoutTheCredential) {
  // The log of job 67890 is served by gh.logServer(), which is separate from gh's API requests.
  gh.addJobLog("o", "r", 67890, "line one\nline two");
  auto r = kov({"ci", "logs", "67890"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "line one\nline two\n");
  auto downloads = gh.logServer().requests();
  ASSERT_EQ(downloads.size(), 1u);
  // Exactly one download is made, and it carries no Authorization header. The trailing newline in
  // the expected output is added after the stored text.
  EXPECT_FALSE(downloads[0].hasHeader("Authorization"));
  EXPECT_FALSE(has(r.err, "ghp_ci"));
}

TEST_F(GitHubCICommands, BadIdentifiersAreRefusedBeforeConnecting) {
  struct Case {
    Words args;
    std::string want;
  };
  // Each case must fail with exit status 1 and an Error: line. Only the view and ssh-key cases
  // check the full ParseInt message; the others check only the prefix.
  for (const auto& c : std::vector<Case>{
           {{"ci", "view", "x1"}, "invalid pipeline ID: strconv.ParseInt: parsing \"x1\": invalid syntax"},
           {{"ci", "retry", "1.5"}, "invalid pipeline ID: "},
           {{"ci", "cancel", "-y", "abc"}, "invalid pipeline ID: "},
           {{"ci", "cancel", "abc"}, "invalid pipeline ID: "},
           {{"ci", "logs", "job"}, "invalid job ID: "},
           {{"ssh-key", "delete", "12x"}, "invalid SSH key ID: strconv.ParseInt: parsing \"12x\": invalid syntax"},
       }) {
    auto r = kov(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[1];
    EXPECT_TRUE(has(errorText(r.err), "Error: " + c.want)) << r.err;
  }
  // Checked once after the loop: none of the cases, including the ssh-key one, sent any request to
  // gh.
  EXPECT_TRUE(gh.requests().empty());
}

class GitLabCICommands : public ForgeE2E {
 protected:
  // The GitLab fixture is bound to project group/proj, with token glpat-ci for root supplied
  // through GITLAB_TOKEN.
  void SetUp() override {
    useGitLab(gl, "group/proj");
    gl.addToken("glpat-ci", "root");
    alwaysSet("GITLAB_TOKEN=glpat-ci");
  }
  FakeGitLab gl;
};

// The steps share gl's state in order: nothing exists, trigger creates a pipeline on main, status
// finds it, cancel stops it, then logs are read. Reordering the steps breaks the later ones.
TEST_F(GitLabCICommands, StatusTriggerCancelLogs) {
  // With no ref given, the ref is main, and no pipeline exists yet.
  auto none = kov({"ci", "status"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(has(none.err, "pipeline not found: main")) << none.err;
  EXPECT_TRUE(has(none.err, "Check if the ref main exists and has CI configured")) << none.err;

  auto trig = kov({"ci", "trigger", "main", "--verbose"});
  ASSERT_EQ(trig.exitCode, 0) << trig.err;
  EXPECT_TRUE(has(trig.out, "✓ Pipeline triggered: https://gitlab.example.com/group/proj/-/pipelines/")) << trig.out;
  // --verbose adds the Status and Ref lines under the URL.
  EXPECT_TRUE(has(trig.out, "  Status: pending\n  Ref: main\n")) << trig.out;
  EXPECT_TRUE(has(plain(trig.err), "Pipeline triggered")) << trig.err;

  auto st = kov({"ci", "status", "-o", "json"});
  ASSERT_EQ(st.exitCode, 0) << st.err;
  // status now returns the pipeline that trigger just created; its ID is the one cancelled next.
  std::int64_t id = json::parse(st.out)["ID"];

  auto cancel = kov({"ci", "cancel", "--yes", std::to_string(id)});
  ASSERT_EQ(cancel.exitCode, 0) << cancel.err;
  // With --yes, all of standard output is the one result line, with no prompt before it.
  EXPECT_EQ(cancel.out, "✓ Pipeline " + std::to_string(id) + " canceled\n");
  EXPECT_EQ(gl.pipeline("group/proj", id)["status"], "canceled");

  gl.addJobTrace("group/proj", 5, "Running with gitlab-runner\nJob succeeded");
  auto logs = kov({"ci", "logs", "5"});
  ASSERT_EQ(logs.exitCode, 0) << logs.err;
  EXPECT_EQ(logs.out, "Running with gitlab-runner\nJob succeeded\n");

  // Job 6 has no trace, so the command exits 1 with a hint that names the job.
  auto missing = kov({"ci", "logs", "6"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(has(missing.err, "Check if job 6 exists")) << missing.err;

  auto lines = sent(gl);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "POST /projects/group/proj/pipeline"), lines.end());
}

}  // namespace
}  // namespace kov::testing

namespace kov::testing {
namespace {

// A 100 MB job log goes to standard output as it downloads: the peak
// memory of kov (measured by time(1), which is started small, unlike a
// fork of this test process) stays far below the size of the log.
TEST_F(GitLabCICommands, LargeLogIsStreamed) {
  // The peak figure comes from time's %M format, so without that binary the test cannot measure
  // anything and is skipped.
  if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/time";
  // Each line is 99 x characters plus a newline, 100 bytes. 100u << 20 is 104857600, an exact
  // multiple of 100, so the loop stops at exactly that size.
  std::string line(99, 'x');
  line += '\n';
  std::string big;
  big.reserve(100u << 20);
  while (big.size() < (100u << 20)) big += line;
  gl.addJobTrace("group/proj", 7, std::move(big));
  // kov runs here under time rather than through the fixture's helper, so the working directory,
  // token and a 120 s limit are set by hand.
  RunOptions o;
  o.cwd = repoDir();
  o.extraEnv = {"GITLAB_TOKEN=glpat-ci"};
  o.timeout = std::chrono::seconds(120);
  auto r = testing::Run({"/usr/bin/time", "-f", "peak-kib=%M", KovBinary(), "ci", "logs", "7"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
  // Standard output is the log plus one byte, the newline kov appends, as in the other logs tests.
  EXPECT_EQ(r.out.size(), (100u << 20) + 1);
  // rfind takes the last peak-kib= line, which time writes after kov's own standard error output.
  auto at = r.err.rfind("peak-kib=");
  ASSERT_NE(at, std::string::npos) << r.err.substr(0, 2000);
  // at + 9 skips the nine characters of peak-kib=, and stol reads the KiB count that follows.
  long peak = std::stol(r.err.substr(at + 9));
  std::cerr << "peak memory of kov ci logs (100 MB log): " << peak / 1024 << " MB\n";
  // The peak is always printed. The bound of 30 * 1024 KiB (30 MiB) is enforced only when
  // kMeasuresMemory is true.
  if (kMeasuresMemory) {
    EXPECT_LT(peak, 30 * 1024) << "KiB";
  }
}

}  // namespace
}  // namespace kov::testing
