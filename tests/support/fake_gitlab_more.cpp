// The fake GitLab's pipelines and job traces, project labels, SSH keys,
// personal snippets and groups, answered in the shapes of the REST API v4.
#include <regex>

#include "support/fake_gitlab.hpp"
#include "url/url.hpp"

namespace kov::testing {

using nlohmann::json;

namespace {

// A GitLab-style error body {"message": text} with the given status.
Reply message(int status, const std::string& text) { return JsonReply(status, {{"message", text}}); }

// A 204 answer with no body and no content type.
Reply noContent() {
  Reply r;
  r.status = 204;
  r.contentType = "";
  return r;
}

}  // namespace

// --- seeding ---

std::int64_t FakeGitLab::addPipeline(const std::string& project, const std::string& ref, const std::string& status) {
  // id comes from the counter shared across the fake, while iid counts within the project: the
  // third pipeline seeded on a project gets iid 3. created holds a raw tick value that
  // pipelineJSON turns into timestamps.
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  std::int64_t id = ++nextID_;
  p.pipelines.push_back({{"id", id},
                         {"iid", static_cast<std::int64_t>(p.pipelines.size()) + 1},
                         {"ref", ref},
                         {"sha", "a91957a858320c0e17f3a0eca7cfacbff50ea29a"},
                         {"status", status},
                         {"source", "push"},
                         {"created", tick()}});
  return id;
}

void FakeGitLab::addJobTrace(const std::string& project, std::int64_t jobID, std::string trace) {
  std::lock_guard lk(mu_);
  // A second trace for the same job id replaces the first. Traces are kept per project and are not
  // tied to any pipeline.
  projectRef(project).traces[jobID] = std::move(trace);
}

// Returns the full form of the pipeline, or JSON null when this project has no pipeline with that
// id.
json FakeGitLab::pipeline(const std::string& project, std::int64_t id) {
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  for (const auto& pl : p.pipelines) {
    if (pl["id"] == id) return pipelineJSON(p, pl, true);
  }
  return nullptr;
}

// Names are not checked for duplicates here; the POST route does that before calling. An empty
// description is stored as null.
void FakeGitLab::addLabel(const std::string& project, const std::string& name, const std::string& color,
                          const std::string& description) {
  std::lock_guard lk(mu_);
  projectRef(project).labels.push_back({{"id", ++nextID_},
                                        {"name", name},
                                        {"color", color},
                                        {"text_color", "#FFFFFF"},
                                        {"description", description.empty() ? json(nullptr) : json(description)},
                                        {"open_issues_count", 0},
                                        {"subscribed", false},
                                        {"priority", nullptr},
                                        {"is_project_label", true}});
}

// Names come back in the order the labels were added.
std::vector<std::string> FakeGitLab::labelNames(const std::string& project) {
  std::lock_guard lk(mu_);
  std::vector<std::string> out;
  for (const auto& l : projectRef(project).labels) out.push_back(l["name"]);
  return out;
}

std::int64_t FakeGitLab::addKey(const std::string& title, const std::string& key) {
  std::lock_guard lk(mu_);
  std::int64_t id = ++nextID_;
  keys_.push_back({{"id", id},
                   {"title", title},
                   {"key", key},
                   {"created_at", stamp(tick())},
                   {"expires_at", nullptr},
                   {"usage_type", "auth_and_signing"}});
  return id;
}

// files is a map, so files are ordered by path and each path appears once. The stored record holds
// raw contents and a tick; snippetJSON builds the answer form from it.
std::int64_t FakeGitLab::addSnippet(const std::string& title, const std::string& visibility,
                                    std::map<std::string, std::string> files) {
  std::lock_guard lk(mu_);
  std::int64_t id = ++nextID_;
  json f = json::array();
  for (const auto& [path, content] : files) f.push_back({{"path", path}, {"content", content}});
  snippets_.push_back({{"id", id}, {"title", title}, {"visibility", visibility}, {"files", f}, {"created", tick()}});
  return id;
}

void FakeGitLab::addGroup(const std::string& path, const std::string& name, const std::string& description) {
  std::lock_guard lk(mu_);
  // groups_ is a set, so adding the same path twice keeps one namespace entry, while groupRecords_
  // gets a second record.
  groups_.insert(path);  // a group with a record is a namespace too
  groupRecords_.push_back({{"id", ++nextID_},
                     {"web_url", webURL() + "/groups/" + path},
                     {"name", name},
                     {"path", path},
                     {"description", description},
                     {"visibility", "public"},
                     {"full_name", name},
                     {"full_path", path},
                     {"avatar_url", nullptr},
                     {"created_at", stamp(tick())}});
}

// --- answers ---

json FakeGitLab::pipelineJSON(const Project& p, const json& pl, bool full) const {
  // created_at and updated_at share one stamp. full adds the detail fields that single-pipeline
  // answers carry; lists use the short form.
  std::string created = stamp(pl["created"].get<std::int64_t>());
  json out = {{"id", pl["id"]},
              {"iid", pl["iid"]},
              {"project_id", p.id},
              {"sha", pl["sha"]},
              {"ref", pl["ref"]},
              {"status", pl["status"]},
              {"source", pl["source"]},
              {"created_at", created},
              {"updated_at", created},
              {"web_url", webURL() + "/" + p.path + "/-/pipelines/" + std::to_string(pl["id"].get<std::int64_t>())}};
  if (full) {
    // Any status other than created or pending counts as started. "running", "success" or
    // "canceled" therefore get started_at equal to created_at and a duration, while finished_at
    // stays null.
    bool ran = pl["status"] != "created" && pl["status"] != "pending";
    out["before_sha"] = "0000000000000000000000000000000000000000";
    out["tag"] = false;
    out["user"] = basicUser("root");
    out["started_at"] = ran ? json(created) : json(nullptr);
    out["finished_at"] = nullptr;
    out["duration"] = ran ? json(42) : json(nullptr);
    out["queued_duration"] = nullptr;
    out["coverage"] = nullptr;
  }
  return out;
}

// Each file's raw_url is built from the snippet id and the file path. file_name is the first
// stored file, which is the smallest path because files came from a map. It is "" when there are
// no files.
json FakeGitLab::snippetJSON(const json& s) const {
  std::string id = std::to_string(s["id"].get<std::int64_t>());
  json files = json::array();
  for (const auto& f : s["files"]) {
    files.push_back({{"path", f["path"]}, {"raw_url", webURL() + "/-/snippets/" + id + "/raw/main/" +
                                                          f["path"].get<std::string>()}});
  }
  std::string created = stamp(s["created"].get<std::int64_t>());
  return {{"id", s["id"]},
          {"title", s["title"]},
          {"description", nullptr},
          {"visibility", s["visibility"]},
          {"author", basicUser("root")},
          {"created_at", created},
          {"updated_at", created},
          {"project_id", nullptr},
          {"web_url", webURL() + "/-/snippets/" + id},
          {"raw_url", webURL() + "/-/snippets/" + id + "/raw"},
          {"file_name", s["files"].empty() ? json("") : s["files"][0]["path"]},
          {"files", files}};
}

// Fixed paths are tried first, then the key, group, snippet and project patterns in turn. nullopt
// means this router does not answer the request. byID returns an iterator to the record whose "id"
// equals id, or end().
std::optional<Reply> FakeGitLab::routeMore(const RecordedRequest& req, const std::string& raw, const json& body) {
  const std::string& m = req.method;
  std::smatch g;
  auto byID = [](std::vector<json>& list, std::int64_t id) {
    return std::find_if(list.begin(), list.end(), [&](const json& e) { return e["id"] == id; });
  };

  if (raw == "/user/keys" && m == "GET") return listReply(req, keys_);
  if (raw == "/user/keys" && m == "POST") {
    // title is checked before key, so a body missing both reports the title.
    if (!body.contains("title")) return JsonReply(400, {{"error", "title is missing"}});
    if (!body.contains("key")) return JsonReply(400, {{"error", "key is missing"}});
    addKey(body["title"], body["key"]);
    // The new key is the last record, and it is answered with status 201.
    return JsonReply(201, keys_.back());
  }
  static const std::regex keyRe("^/user/keys/([0-9]+)$");
  if (std::regex_match(raw, g, keyRe) && m == "DELETE") {
    auto it = byID(keys_, std::stoll(g[1]));
    if (it == keys_.end()) return message(404, "404 Key Not Found");
    keys_.erase(it);
    return noContent();
  }

  if (raw == "/groups" && m == "GET") return listReply(req, groupRecords_);
  static const std::regex groupRe("^/groups/([^/]+)$");
  if (std::regex_match(raw, g, groupRe) && m == "GET") {
    auto name = url::PathUnescape(g[1].str());
    for (const auto& gr : groupRecords_) {
      // A group is found either by its path or by its id written in decimal. If unescaping fails,
      // name is empty and the request gets a 404.
      if (name && (gr["path"] == *name || std::to_string(gr["id"].get<std::int64_t>()) == *name))
        return JsonReply(200, gr);
    }
    return message(404, "404 Group Not Found");
  }

  if (raw == "/snippets" && m == "GET") {
    std::vector<json> all;
    // Snippets are listed newest first, in answer form.
    for (auto it = snippets_.rbegin(); it != snippets_.rend(); ++it) all.push_back(snippetJSON(*it));
    return listReply(req, all);
  }
  if (raw == "/snippets" && m == "POST") {
    if (!body.contains("title")) return JsonReply(400, {{"error", "title is missing"}});
    std::map<std::string, std::string> files;
    // An entry without file_path is stored under the path "", and entries that repeat a path keep
    // the last content. A missing or empty files array is answered 400.
    for (const auto& f : body.value("files", json::array())) files[f.value("file_path", "")] = f.value("content", "");
    if (files.empty()) return JsonReply(400, {{"error", "files is missing"}});
    // visibility defaults to "private" when the body does not give one.
    addSnippet(body["title"], body.value("visibility", "private"), files);
    return JsonReply(201, snippetJSON(snippets_.back()));
  }
  static const std::regex snippetRe("^/snippets/([0-9]+)$");
  // Only GET and DELETE are answered here. Other methods fall through to the project pattern,
  // which never matches a /snippets path, so they get nullopt.
  if (std::regex_match(raw, g, snippetRe)) {
    auto it = byID(snippets_, std::stoll(g[1]));
    if (it == snippets_.end()) return message(404, "404 Snippet Not Found");
    if (m == "GET") return JsonReply(200, snippetJSON(*it));
    if (m == "DELETE") {
      snippets_.erase(it);
      return noContent();
    }
  }

  // g[2] is the kind and g[3] the rest, empty or starting with "/". For example
  // "/projects/g%2Fapp/pipelines/5/cancel" gives kind "pipelines" and rest "/5/cancel".
  static const std::regex projRe("^/projects/([^/]+)/(labels|pipelines?|jobs)(/.*)?$");
  if (!std::regex_match(raw, g, projRe)) return std::nullopt;
  auto id = url::PathUnescape(g[1].str());
  Project* p = id ? findProject(*id) : nullptr;
  if (!p) return message(404, "404 Project Not Found");
  std::string kind = g[2], rest = g[3];

  if (kind == "labels") {
    if (rest.empty() && m == "GET") return listReply(req, p->labels);
    if (rest.empty() && m == "POST") {
      if (!body.contains("name")) return JsonReply(400, {{"error", "name is missing"}});
      for (const auto& l : p->labels) {
        // Label names are compared exactly, so a name that differs only in case is a new label.
        if (l["name"] == body["name"]) return message(409, "Label already exists");
      }
      addLabel(p->path, body["name"], body.value("color", ""), body.value("description", ""));
      return JsonReply(201, p->labels.back());
    }
    if (!rest.empty() && m == "DELETE") {
      // The leading "/" is dropped and the rest is unescaped, so "/bug%20fix" deletes the label
      // named "bug fix".
      auto name = url::PathUnescape(rest.substr(1));
      auto it = std::find_if(p->labels.begin(), p->labels.end(),
                             [&](const json& l) { return name && l["name"] == *name; });
      if (it == p->labels.end()) return message(404, "404 Label Not Found");
      p->labels.erase(it);
      return noContent();
    }
    return std::nullopt;
  }

  if (kind == "jobs") {
    static const std::regex traceRe("^/([0-9]+)/trace$");
    // Under jobs, only GET /jobs/:id/trace is answered.
    if (!std::regex_match(rest, g, traceRe) || m != "GET") return std::nullopt;
    auto it = p->traces.find(std::stoll(g[1]));
    if (it == p->traces.end()) return message(404, "404 Not found");
    // The trace is sent as it was seeded, as plain text rather than JSON.
    Reply text;
    text.body = it->second;
    text.contentType = "text/plain";
    return text;
  }

  // The singular /pipeline path creates a pipeline in status "created" on the given ref and
  // answers with its full form.
  if (kind == "pipeline" && rest.empty() && m == "POST") {
    if (!body.contains("ref")) return JsonReply(400, {{"error", "ref is missing"}});
    std::int64_t n = addPipeline(p->path, body["ref"], "created");
    (void)n;
    return JsonReply(201, pipelineJSON(*p, p->pipelines.back(), true));
  }
  if (kind != "pipelines") return std::nullopt;
  auto q = url::ParseQuery(req.query);
  // A query that cannot be parsed is treated as empty.
  url::Values query = q ? *q : url::Values();
  if (rest.empty() && m == "GET") {
    std::vector<json> all;
    for (auto it = p->pipelines.rbegin(); it != p->pipelines.rend(); ++it) {
      // The ref filter applies whenever the key is present, even with an empty value, so "?ref="
      // keeps only pipelines with an empty ref. The status filter applies only to a non-empty
      // value, so "?status=" keeps all.
      if (query.Has("ref") && (*it)["ref"] != query.Get("ref")) continue;
      if (!query.Get("status").empty() && (*it)["status"] != query.Get("status")) continue;
      all.push_back(pipelineJSON(*p, *it, false));
    }
    return listReply(req, all);
  }
  // A numeric pipeline id, optionally followed by a "/cancel" or "/retry" action.
  static const std::regex pipeRe("^/([0-9]+)(/cancel|/retry)?$");
  if (!std::regex_match(rest, g, pipeRe)) return std::nullopt;
  auto it = byID(p->pipelines, std::stoll(g[1]));
  if (it == p->pipelines.end()) return message(404, "404 Not found");
  std::string action = g[2];
  if (action.empty() && m == "GET") return JsonReply(200, pipelineJSON(*p, *it, true));
  // Cancel sets "canceled" whatever the current status is. Retry sets "pending", which makes the
  // next full answer show started_at and duration as null.
  if (action == "/cancel" && m == "POST") {
    (*it)["status"] = "canceled";
    return JsonReply(201, pipelineJSON(*p, *it, true));
  }
  if (action == "/retry" && m == "POST") {
    (*it)["status"] = "pending";
    return JsonReply(201, pipelineJSON(*p, *it, true));
  }
  return std::nullopt;
}

}  // namespace kov::testing
