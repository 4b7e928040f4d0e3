#include <nlohmann/json.hpp>

#include "adapter/gitea/convert.hpp"
#include "adapter/gitea/common.hpp"
#include "adapter/gitea/services.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitea {

namespace {

// Whether commit status a was made after b: the later creation time, else
// the higher id.
bool newerStatus(const Json& a, const Json& b) {
  auto ta = rest::Time(a, "created_at"), tb = rest::Time(b, "created_at");
  if (!ta.Equal(tb)) return ta.After(tb);
  return rest::Int(a, "id") > rest::Int(b, "id");
}

}  // namespace

// A pipeline's status is the newest commit status of the ref (both
// flavours have commit statuses). The combined status answer holds the
// latest status of each context and the commit the ref names.
Result<models::Pipeline> ciService::Status(const Context& ctx, Str owner, Str repo, Str refIn) {
  std::string ref = refIn.empty() ? "main" : refIn;
  auto path = repoPath(owner, repo, {"commits", ref, "status"});
  if (!path) return path.err();
  auto combined = a_->client().DoObject(ctx, {.path = *path});
  if (!combined) return combined.err();
  // Read as one record: a status that is no object, or a member of the
  // wrong type, fails the call.
  auto out = rest::Decode(*combined, "GET " + *path, [&](const Json& c) -> std::optional<models::Pipeline> {
    const Json* newest = nullptr;
    for (const auto& s : rest::Array(c, "statuses")) {
      if (!s.is_object()) {
        rest::StrictReading::Note("member \"statuses\" holds " + rest::KindOf(s) + " among its objects");
        continue;
      }
      if (!newest || newerStatus(s, *newest)) newest = &s;
    }
    if (!newest) return std::nullopt;
    auto p = convertCommitStatus(*newest, ref, a_->flavour());
    p.SHA = rest::Str(c, "sha");
    return p;
  });
  if (!out) return out.err();
  if (!*out) return models::NotFound("status", ref);
  return **out;
}

// Pipelines are the Actions runs; Forgejo's API has none to list.
Result<core::List<models::Pipeline>> ciService::List(const Context& ctx, Str owner, Str repo,
                                                     models::PipelineListOptions opts) {
  if (a_->forgejo()) return models::NotSupported(a_->Type(), "CI pipelines");
  auto path = repoPath(owner, repo, {"actions", "runs"});
  if (!path) return path.err();
  url::Values q;
  if (opts.Page > 0) q.Set("page", std::to_string(opts.Page));
  // The runs of a page sit one level down ({"workflow_runs": [...]}).
  return rest::ConvertEach(a_->client().List(ctx, *path, q, opts.Limit, nullptr, "workflow_runs"), convertActionRun,
                           a_->flavour());
}

Result<models::Pipeline> ciService::Get(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  if (a_->forgejo()) return models::NotSupported(a_->Type(), "CI pipelines");
  auto path = repoPath(owner, repo, {"actions", "runs", std::to_string(id)});
  if (!path) return path.err();
  auto r = a_->client().DoObject(ctx, {.path = *path});
  if (!r) return r.err();
  if (r->empty()) return models::NotFound("pipeline", std::to_string(id));
  return rest::Decode(*r, "GET " + *path, convertActionRun, a_->flavour());
}

Result<models::Pipeline> ciService::Trigger(const Context&, Str, Str, Str) {
  return models::NotSupported(a_->Type(), "CI trigger");
}

core::Error ciService::Cancel(const Context&, Str, Str, std::int64_t) {
  return models::NotSupported(a_->Type(), "CI cancel");
}

Result<models::Pipeline> ciService::Retry(const Context&, Str, Str, std::int64_t) {
  return models::NotSupported(a_->Type(), "CI retry");
}

Result<std::string> ciService::Logs(const Context&, Str, Str, std::int64_t) {
  return models::NotSupported(a_->Type(), "CI logs");
}

core::Result<models::Gist> gistService::Create(const Context&, models::GistCreateOptions) {
  return models::NotSupported(a_->Type(), "Gist (GitEntries)");
}
core::Error gistService::Delete(const Context&, Str) { return models::NotSupported(a_->Type(), "Gist (GitEntries)"); }
core::Result<models::Gist> gistService::Get(const Context&, Str) {
  return models::NotSupported(a_->Type(), "Gist (GitEntries)");
}
core::Result<core::List<models::Gist>> gistService::List(const Context&, models::GistListOptions) {
  return models::NotSupported(a_->Type(), "Gist (GitEntries)");
}

core::Error boardService::AddIssue(const Context&, Str, Str, Str, std::int64_t) {
  return models::NotSupported(a_->Type(), "board");
}
core::Result<models::Board> boardService::Get(const Context&, Str, Str, Str) {
  return models::NotSupported(a_->Type(), "board");
}
core::Result<core::List<models::BoardItem>> boardService::Items(const Context&, Str, Str, Str,
                                                                models::BoardItemListOptions) {
  return models::NotSupported(a_->Type(), "board");
}
core::Result<core::List<models::Board>> boardService::List(const Context&, Str, Str, models::BoardListOptions) {
  return models::NotSupported(a_->Type(), "board");
}
core::Error boardService::MoveItem(const Context&, Str, Str, Str, Str, models::BoardMoveOptions) {
  return models::NotSupported(a_->Type(), "board");
}

}  // namespace kov::adapter::gitea
