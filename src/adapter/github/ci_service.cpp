// The GitHub adapter's CI service: a pipeline is one Actions workflow run.
#include <nlohmann/json.hpp>

#include "adapter/github/account_services.hpp"
#include "adapter/github/convert.hpp"
#include "core/gofmt.hpp"
#include "http/http.hpp"
#include "models/errors.hpp"

namespace kov::adapter::github {

namespace {

models::CIStatus runStatus(const std::string& status, const std::string& conclusion) {
  if (status == "queued") return models::CIStatusPending;
  if (status == "in_progress") return models::CIStatusRunning;
  if (status != "completed") return models::CIStatusPending;
  if (conclusion == "success") return models::CIStatusSuccess;
  if (conclusion == "skipped") return models::CIStatusSkipped;
  if (conclusion == "cancelled") return models::CIStatusCanceled;
  return models::CIStatusFailure;
}

std::string runsPath(Str owner, Str repo) { return repoPath(owner, repo) + "/actions/runs"; }

// The runs of an answer {"total_count": n, "workflow_runs": [...]}: a list
// of objects, or the error that names the request.
Result<rest::Listing> runsOf(const http::Response& resp, const std::string& what) {
  auto j = rest::Parse(resp.body, what);
  if (!j) return j.err();
  if (!j->is_object()) return core::Errorf("decoding the answer of %s: not an object", what);
  rest::Listing out;
  out.what = what;
  const Json* runs = rest::Member(*j, "workflow_runs");
  if (!runs) return out;
  if (!runs->is_array()) {
    return core::Errorf("decoding the answer of %s: member \"workflow_runs\" is %s, not a list", what,
                        rest::KindOf(*runs));
  }
  for (std::size_t i = 0; i < runs->size(); ++i) {
    if (!(*runs)[i].is_object()) return core::Errorf("decoding the answer of %s: item %d is not an object", what, i + 1);
    out.push_back((*runs)[i]);
  }
  return out;
}

// The newest run of a listing (path and query), or nothing.
Result<std::optional<Json>> newestRun(const Context& ctx, const Client& client, const std::string& path,
                                      url::Values q) {
  q.Set("per_page", "1");
  auto resp = client.Do(ctx, {.path = path, .query = q});
  if (!resp) return resp.err();
  auto runs = runsOf(*resp, "GET " + path);
  if (!runs) return runs.err();
  if (runs->empty()) return std::optional<Json>();
  return std::optional<Json>((*runs)[0]);
}

}  // namespace

models::Pipeline convertWorkflowRun(const Json& r) {
  models::Pipeline p;
  p.ID = rest::Int(r, "id");
  p.Name = rest::Str(r, "name");
  p.Status = runStatus(rest::Str(r, "status"), rest::Str(r, "conclusion"));
  p.Ref = rest::Str(r, "head_branch");
  p.SHA = rest::Str(r, "head_sha");
  p.URL = rest::Str(r, "html_url");
  p.Event = rest::Str(r, "event");
  p.CreatedAt = rest::Time(r, "created_at");
  if (auto started = rest::NonZeroTime(r, "run_started_at")) {
    p.StartedAt = started;
    p.FinishedAt = rest::NonZeroTime(r, "updated_at");
  }
  p.Platform = models::PlatformGitHub;
  return p;
}

Result<models::Pipeline> ciService::Status(const Context& ctx, Str owner, Str repo, Str ref) {
  url::Values q;
  if (!ref.empty()) q.Set("branch", ref);
  auto run = newestRun(ctx, a_->client(), runsPath(owner, repo), q);
  if (!run) return core::Errorf("failed to list workflow runs: %w", run.err());
  if (!*run) return models::NotFound("workflow run", ref);
  return rest::Decode(**run, "GET " + runsPath(owner, repo), convertWorkflowRun);
}

Result<core::List<models::Pipeline>> ciService::List(const Context& ctx, Str owner, Str repo,
                                                    models::PipelineListOptions opts) {
  url::Values q;
  if (!opts.Ref.empty()) q.Set("branch", opts.Ref);
  if (!opts.Status.str().empty()) q.Set("status", opts.Status.str());
  if (opts.Page > 0) q.Set("page", std::to_string(opts.Page));
  // The runs of a page sit one level down ({"workflow_runs": [...]}).
  auto runs = rest::ConvertEach(a_->client().List(ctx, runsPath(owner, repo), q, opts.Limit, nullptr, "workflow_runs"),
                                convertWorkflowRun);
  if (!runs) return core::Errorf("failed to list workflow runs: %w", runs.err());
  return runs;
}

Result<models::Pipeline> ciService::Get(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  auto r = a_->client().DoRecord(ctx, {.path = runsPath(owner, repo) + "/" + std::to_string(id)}, convertWorkflowRun);
  if (!r) return core::Errorf("failed to get workflow run: %w", r.err());
  return r;
}

// Dispatches the workflow of the repository's newest run on the ref and
// answers the run that this dispatch created: the first run of that
// workflow on the ref newer than every run there before it. When none
// shows up within TriggerWait the answer is a pipeline with ID 0 (the
// dispatch was accepted; no run is known yet).
Result<models::Pipeline> ciService::Trigger(const Context& ctx, Str owner, Str repo, Str ref) {
  auto latest = newestRun(ctx, a_->client(), runsPath(owner, repo), {});
  if (!latest) return core::Errorf("failed to list workflows: %w", latest.err());
  if (!*latest) return core::NewError("no workflows found");
  std::int64_t workflowID = rest::Int(**latest, "workflow_id");
  std::string workflowRuns = repoPath(owner, repo) + "/actions/workflows/" + std::to_string(workflowID) + "/runs";
  url::Values onRef;
  if (!ref.empty()) onRef.Set("branch", ref);

  auto before = newestRun(ctx, a_->client(), workflowRuns, onRef);
  if (!before) return core::Errorf("failed to list workflow runs: %w", before.err());
  std::int64_t lastID = *before ? rest::Int(**before, "id") : 0;

  auto sent = a_->client().Do(ctx, {.method = "POST",
                                    .path = repoPath(owner, repo) + "/actions/workflows/" +
                                            std::to_string(workflowID) + "/dispatches",
                                    .body = rest::JSONBody().Set("ref", ref).String()});
  if (!sent) return core::Errorf("failed to trigger workflow: %w", sent.err());

  models::Pipeline pending;
  pending.Status = models::CIStatusPending;
  pending.Ref = ref;
  pending.Event = "workflow_dispatch";
  pending.Name = rest::Str(**latest, "name");
  pending.Platform = models::PlatformGitHub;

  core::Context wait = ctx.WithTimeout(TriggerWait);
  for (;;) {
    auto run = newestRun(wait, a_->client(), workflowRuns, onRef);
    if (!run) {
      // The wait ran out during the listing (the request's own clock may
      // see the deadline a moment before this one does): no run is known.
      bool waitOver = wait.Done() || core::Is(run.err(), core::DeadlineExceeded());
      if (waitOver && !ctx.Done()) return pending;
      return models::AfterChange(core::Errorf("failed to list workflow runs: %w", run.err()));
    }
    if (*run && rest::Int(**run, "id") > lastID) {
      auto created = rest::Decode(**run, "GET " + workflowRuns, convertWorkflowRun);
      if (!created) return models::AfterChange(created.err());
      return created;
    }
    if (wait.WaitFor(TriggerPoll)) {
      if (ctx.Done()) return models::AfterChange(ctx.Err());
      return pending;
    }
  }
}

core::Error ciService::Cancel(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  auto r = a_->client().Do(ctx, {.method = "POST", .path = runsPath(owner, repo) + "/" + std::to_string(id) + "/cancel"});
  if (!r) return core::Errorf("failed to cancel workflow run: %w", r.err());
  return nullptr;
}

Result<models::Pipeline> ciService::Retry(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  auto r = a_->client().Do(ctx, {.method = "POST", .path = runsPath(owner, repo) + "/" + std::to_string(id) + "/rerun"});
  if (!r) return core::Errorf("failed to retry workflow run: %w", r.err());
  auto run = Get(ctx, owner, repo, id);
  if (!run) return models::AfterChange(run.err());
  return run;
}

// The log of one job: the API answers with a redirect to the plain text,
// which http::Do follows without the credential when it leads elsewhere.
core::Error ciService::StreamLogs(const Context& ctx, Str owner, Str repo, std::int64_t jobID,
                                  const std::function<core::Error(std::string_view)>& sink) {
  auto r = a_->client().Do(ctx, {.path = repoPath(owner, repo) + "/actions/jobs/" + std::to_string(jobID) + "/logs",
                                 .accept = "text/plain",
                                 .bodySink = sink});
  if (!r) return core::Errorf("failed to get job logs: %w", r.err());
  return {};
}

Result<std::string> ciService::Logs(const Context& ctx, Str owner, Str repo, std::int64_t jobID) {
  return CollectLogs(ctx, owner, repo, jobID);
}

}  // namespace kov::adapter::github
