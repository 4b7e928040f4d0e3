// The GitLab adapter's label, group, snippet and SSH-key services, and CI
// over pipelines and job traces.
#include <nlohmann/json.hpp>

#include "adapter/gitlab/account_services.hpp"

#include <charconv>

#include "adapter/gitlab/convert.hpp"
#include "core/gofmt.hpp"
#include "http/http.hpp"
#include "models/errors.hpp"
#include "url/url.hpp"

namespace kov::adapter::gitlab {

namespace {

std::string project(Str owner, Str repo) { return "projects/" + projectID(owner, repo); }

// Every page of a listing that the API hands out whole.
Result<rest::Listing> allPages(const Context& ctx, const Client& client, const std::string& path) {
  // No query and a limit of 0, so every page is read.
  return client.List(ctx, path, {}, 0);
}

// A listing from a page on, up to a limit (none: every page from there on).
Result<rest::Listing> limitedList(const Context& ctx, const Client& client, const std::string& path,
                                  url::Values q, std::int64_t limit, std::int64_t page) {
  // q is a copy, so adding page leaves the caller's values alone. A page of 0 or below sends no
  // page at all.
  if (page > 0) q.Set("page", std::to_string(page));
  return client.List(ctx, path, q, limit);
}

// A snippet identifier: a decimal integer, as Go's strconv words it.
Result<std::int64_t> snippetID(const std::string& id) {
  std::int64_t n = 0;
  // from_chars takes no spaces or plus sign: "42" gives 42 and "-7" gives -7, while "42a" stops
  // early and "" or " 42" fail as invalid syntax. Twenty nines are read to the end but overflow,
  // so they reach the range check.
  auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (id.empty() || ec == std::errc::invalid_argument || p != id.data() + id.size())
    return core::Errorf("strconv.ParseInt: parsing %s: invalid syntax", core::Quote(id));
  if (ec == std::errc::result_out_of_range)
    return core::Errorf("strconv.ParseInt: parsing %s: value out of range", core::Quote(id));
  return n;
}

}  // namespace

models::Organization convertGroup(const Json& g) {
  models::Organization out;
  // GitLab's path becomes the Name and its name the DisplayName.
  out.ID = rest::Int(g, "id");
  out.Name = rest::Str(g, "path");
  out.DisplayName = rest::Str(g, "name");
  out.Description = rest::Str(g, "description");
  out.URL = rest::Str(g, "web_url");
  out.AvatarURL = rest::Str(g, "avatar_url");
  out.CreatedAt = rest::Time(g, "created_at");
  return out;
}

models::SSHKey convertKey(const Json& k) {
  models::SSHKey out;
  out.ID = rest::Int(k, "id");
  out.Title = rest::Str(k, "title");
  out.Key = rest::Str(k, "key");
  out.CreatedAt = rest::Time(k, "created_at");
  return out;
}

// Labels

namespace {

models::Label convertProjectLabel(const Json& l) {
  models::Label label;
  label.ID = rest::Int(l, "id");
  label.Name = rest::Str(l, "name");
  label.Color = rest::Str(l, "color");
  label.Description = rest::Str(l, "description");
  return label;
}

}  // namespace

Result<core::List<models::Label>> labelService::List(const Context& ctx, Str owner, Str repo) {
  return rest::ConvertEach(allPages(ctx, a_->client(), project(owner, repo) + "/labels"), convertProjectLabel);
}

Result<models::Label> labelService::Create(const Context& ctx, Str owner, Str repo, models::LabelCreateOptions opts) {
  rest::JSONBody body;
  // All three members go out even when they are empty.
  body.Set("name", opts.Name).Set("color", opts.Color).Set("description", opts.Description);
  return a_->client().DoRecord(
      ctx, {.method = "POST", .path = project(owner, repo) + "/labels", .body = body.String()}, convertProjectLabel);
}

core::Error labelService::Delete(const Context& ctx, Str owner, Str repo, Str name) {
  auto r = a_->client().Do(ctx, {.method = "DELETE", .path = project(owner, repo) + "/labels/" + url::PathEscape(name)});
  // Only a 404 becomes models::NotFound for the label. Any other failure comes back as it is, and
  // success gives a null error.
  if (!r && http::StatusOf(r.err()) == 404) return models::NotFound("label", name);
  return r.err();
}

// Groups

Result<core::List<models::Organization>> orgService::List(const Context& ctx, models::OrgListOptions opts) {
  // Limit and Page go through limitedList: Page 0 sends no page, and Limit 0 reads every page from
  // there on.
  return rest::ConvertEach(limitedList(ctx, a_->client(), "groups", {}, opts.Limit, opts.Page), convertGroup);
}

Result<models::Organization> orgService::Get(const Context& ctx, Str name) {
  return a_->client().DoRecord(ctx, {.path = "groups/" + url::PathEscape(name)}, convertGroup);
}

// Personal snippets

Result<core::List<models::Gist>> gistService::List(const Context& ctx, models::GistListOptions opts) {
  return rest::ConvertEach(limitedList(ctx, a_->client(), "snippets", {}, opts.Limit, opts.Page), convertSnippet);
}

Result<models::Gist> gistService::Get(const Context& ctx, Str id) {
  // The id is checked locally before any request: "abc" fails without one, and "007" is sent as
  // snippets/7.
  auto n = snippetID(id);
  if (!n) return n.err();
  return a_->client().DoRecord(ctx, {.path = "snippets/" + std::to_string(*n)}, convertSnippet);
}

Result<models::Gist> gistService::Create(const Context& ctx, models::GistCreateOptions opts) {
  Json body = Json::object();
  // The description becomes the snippet's title and Public picks the visibility. Files go out only
  // when some are given, each as file_path and content.
  body["title"] = opts.Description;
  body["visibility"] = opts.Public ? "public" : "private";
  if (!opts.Files.empty()) {
    Json files = Json::array();
    for (const auto& [name, content] : opts.Files) files.push_back(Json{{"file_path", name}, {"content", content}});
    body["files"] = std::move(files);
  }
  return a_->client().DoRecord(ctx, {.method = "POST", .path = "snippets", .body = body.dump()}, convertSnippet);
}

core::Error gistService::Delete(const Context& ctx, Str id) {
  // The same local check as in Get, so a bad id sends no DELETE.
  auto n = snippetID(id);
  if (!n) return n.err();
  return a_->client().Do(ctx, {.method = "DELETE", .path = "snippets/" + std::to_string(*n)}).err();
}

// SSH keys

Result<core::List<models::SSHKey>> sshKeyService::List(const Context& ctx) {
  // Every page of the signed-in user's keys is read.
  return rest::ConvertEach(allPages(ctx, a_->client(), "user/keys"), convertKey);
}

Result<models::SSHKey> sshKeyService::Add(const Context& ctx, models::SSHKeyAddOptions opts) {
  rest::JSONBody body;
  body.Set("title", opts.Title).Set("key", opts.Key);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = "user/keys", .body = body.String()}, convertKey);
}

core::Error sshKeyService::Delete(const Context& ctx, std::int64_t id) {
  return a_->client().Do(ctx, {.method = "DELETE", .path = "user/keys/" + std::to_string(id)}).err();
}

// Pipelines

Result<models::Pipeline> ciService::Status(const Context& ctx, Str owner, Str repo, Str ref) {
  url::Values q;
  q.Set("ref", ref);
  // No order is asked for, so the status is whichever pipeline for ref the API lists first on one
  // page. An empty answer becomes models::NotFound for that ref.
  auto p = a_->client().DoList(ctx, {.path = project(owner, repo) + "/pipelines", .query = q});
  if (!p) return p.err();
  if (p->empty()) return models::NotFound("pipeline", ref);
  // p->what names the request when the first entry fails to decode.
  return rest::Decode((*p)[0], p->what, convertPipelineInfo);
}

Result<core::List<models::Pipeline>> ciService::List(const Context& ctx, Str owner, Str repo,
                                                    models::PipelineListOptions opts) {
  url::Values q;
  // ref and status go out only when they are set.
  if (!opts.Ref.empty()) q.Set("ref", opts.Ref);
  if (!opts.Status.str().empty()) q.Set("status", opts.Status.str());
  return rest::ConvertEach(
      limitedList(ctx, a_->client(), project(owner, repo) + "/pipelines", q, opts.Limit, opts.Page),
      convertPipelineInfo);
}

Result<models::Pipeline> ciService::Get(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  // A single pipeline uses convertPipeline, while the listings use convertPipelineInfo.
  return a_->client().DoRecord(ctx, {.path = project(owner, repo) + "/pipelines/" + std::to_string(id)},
                               convertPipeline);
}

Result<models::Pipeline> ciService::Trigger(const Context& ctx, Str owner, Str repo, Str ref) {
  // The trigger posts to the singular pipeline path, with the ref in the body.
  return a_->client().DoRecord(ctx,
                               {.method = "POST",
                                .path = project(owner, repo) + "/pipeline",
                                .body = rest::JSONBody().Set("ref", ref).String()},
                               convertPipeline);
}

core::Error ciService::Cancel(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  // Only the error matters; the answer's body is dropped.
  return a_->client()
      .Do(ctx, {.method = "POST", .path = project(owner, repo) + "/pipelines/" + std::to_string(id) + "/cancel"})
      .err();
}

Result<models::Pipeline> ciService::Retry(const Context& ctx, Str owner, Str repo, std::int64_t id) {
  return a_->client().DoRecord(
      ctx, {.method = "POST", .path = project(owner, repo) + "/pipelines/" + std::to_string(id) + "/retry"},
      convertPipeline);
}

core::Error ciService::StreamLogs(const Context& ctx, Str owner, Str repo, std::int64_t jobID,
                                  const std::function<core::Error(std::string_view)>& sink) {
  // The trace is asked for as plain text, and its body is handed to sink instead of being
  // returned.
  return a_->client()
      .Do(ctx, {.path = project(owner, repo) + "/jobs/" + std::to_string(jobID) + "/trace",
                .accept = "text/plain",
                .bodySink = sink})
      .err();
}

Result<std::string> ciService::Logs(const Context& ctx, Str owner, Str repo, std::int64_t jobID) {
  return CollectLogs(ctx, owner, repo, jobID);
}

}  // namespace kov::adapter::gitlab
