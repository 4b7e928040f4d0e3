// The Bitbucket adapter's CI service, over Bitbucket Pipelines. A pipeline's
// identifier is its build number (the number of its UUID when it has none);
// requests that name one pipeline carry its UUID, braces and all.
#include <nlohmann/json.hpp>

#include "adapter/bitbucket/convert.hpp"
#include "adapter/bitbucket/services.hpp"
#include "core/gofmt.hpp"
#include "models/errors.hpp"

namespace kov::adapter::bitbucket {

namespace {

// The trailing slash belongs to the listing path, and pipelinePath appends the escaped id or UUID
// after it.
std::string pipelinesPath(Str owner, Str repo) { return repoPath(owner, repo) + "/pipelines/"; }

std::string pipelinePath(Str owner, Str repo, const std::string& uuidOrNumber) {
  // Escaping keeps a UUID's braces inside one path segment.
  return pipelinesPath(owner, repo) + url::PathEscape(uuidOrNumber);
}

}  // namespace

// The pipeline object, known to read as one.
Result<Json> ciService::find(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  // The id is first tried as a build number in the path.
  std::string path = pipelinePath(owner, repo, std::to_string(id));
  auto p = a_->client().DoObject(ctx, {.path = path});
  if (p) {
    // rest::Decode checks that the object converts without error. The raw object is returned so
    // callers can read fields such as uuid.
    if (auto read = rest::Decode(*p, "GET " + path, convertPipeline); !read) return read.err();
    return p;
  }
  // Only a 404 falls back to the search. Any other failure is wrapped and returned.
  if (http::StatusOf(p.err()) != 404) return wrapError(p.err());
  // Not a build number: the pipeline whose UUID gives the number.
  auto all = listAll(ctx, a_->client(), pipelinesPath(owner, repo));
  if (!all) return all.err();
  // The converted pipelines line up with the raw list by index, so a match returns the raw object
  // at the same position. A pipeline without a build number matches on NumericID of its UUID.
  auto pipelines = rest::ConvertEach(all, convertPipeline);
  if (!pipelines) return pipelines.err();
  for (std::size_t i = 0; i < pipelines->size(); ++i) {
    if ((*pipelines)[i].ID == id) return (*all)[i];
  }
  return models::NotFound("pipeline", std::to_string(id));
}

Result<models::Pipeline> ciService::Status(const Context& ctx, Str owner, Str repo, Str ref) {
  url::Values q;
  // The server sorts newest first and filters by ref. The loop still compares Ref, and its first
  // match is the newest pipeline of that ref.
  q.Set("sort", "-created_on");
  q.Set("target.ref_name", ref);
  auto all = rest::ConvertEach(listAll(ctx, a_->client(), pipelinesPath(owner, repo), q), convertPipeline);
  if (!all) return all.err();
  // The newest pipeline of the ref.
  for (const auto& pl : *all) {
    if (pl.Ref == ref) return pl;
  }
  return models::NotFound("pipeline", ref);
}

Result<core::List<models::Pipeline>> ciService::List(const Context& ctx, Str owner, Str repo,
                                                     models::PipelineListOptions opts) {
  url::Values q;
  // Newest first, as a listing with a limit wants them.
  q.Set("sort", "-created_on");
  if (!opts.Ref.empty()) q.Set("target.ref_name", opts.Ref);
  auto items = rest::ConvertEach(listPageOrAll(ctx, a_->client(), pipelinesPath(owner, repo), q, opts.Page, opts.Limit),
                                 convertPipeline);
  if (!items) return items.err();
  auto out = core::List<models::Pipeline>::Empty();
  for (auto& pl : *items) {
    // Ref is checked again here, and status only here, after paging. The result may therefore be
    // shorter than the page or limit asked for.
    if (!opts.Ref.empty() && pl.Ref != opts.Ref) continue;
    if (!opts.Status.empty() && pl.Status != opts.Status) continue;
    out.push_back(std::move(pl));
  }
  return out;
}

Result<models::Pipeline> ciService::Get(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  auto p = find(ctx, owner, repo, id);
  if (!p) return p.err();
  models::Pipeline pl = convertPipeline(*p);
  // The steps are the pipeline's jobs.
  auto steps = rest::ConvertEach(listAll(ctx, a_->client(), pipelinePath(owner, repo, pl.Name) + "/steps/"), convertStep);
  if (!steps) return steps.err();
  pl.Jobs = *steps;
  return pl;
}

Result<models::Pipeline> ciService::Trigger(const Context& ctx, Str owner, Str repo, Str ref) {
  Json body = {{"target",
                {{"type", "pipeline_ref_target"}, {"ref_type", "branch"}, {"ref_name", ref.empty() ? "main" : ref}}}};
  return wrapResult(a_->client().DoRecord(
      ctx, {.method = "POST", .path = pipelinesPath(owner, repo), .body = body.dump()}, convertPipeline));
}

core::Error ciService::Cancel(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  auto p = find(ctx, owner, repo, id);
  if (!p) return p.err();
  std::string uuid = rest::Str(*p, "uuid");
  // Stopping needs the UUID, so a found object without one is reported as not found.
  if (uuid.empty()) return models::NotFound("pipeline", std::to_string(id));
  // Do's err() is null on success and wrapError passes null through, so a successful stop returns
  // no error.
  return wrapError(
      a_->client()
          .Do(ctx, {.method = "POST", .path = pipelinePath(owner, repo, uuid) + "/stopPipeline", .body = "{}"})
          .err());
}

Result<models::Pipeline> ciService::Retry(const Context&, Str, Str, std::int64_t) {
  return models::NotSupported(models::PlatformBitbucket, "retry pipeline");
}

// The log of the pipeline's first step.
Result<std::string> ciService::Logs(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  auto p = find(ctx, owner, repo, id);
  if (!p) return p.err();
  std::string uuid = rest::Str(*p, "uuid");
  auto steps = listAll(ctx, a_->client(), pipelinePath(owner, repo, uuid) + "/steps/");
  if (!steps) return steps.err();
  // Only the first step's log is fetched. A pipeline with no steps is not found.
  if (steps->empty()) return models::NotFound("pipeline steps", std::to_string(id));
  std::string step = rest::Str((*steps)[0], "uuid");
  auto log = a_->client().Do(
      ctx, {.path = pipelinePath(owner, repo, uuid) + "/steps/" + url::PathEscape(step) + "/log", .accept = "*/*"});
  if (!log) return wrapError(log.err());
  return log->body;
}

}  // namespace kov::adapter::bitbucket
