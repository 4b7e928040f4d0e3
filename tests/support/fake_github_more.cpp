// The fake GitHub's Actions runs and job logs, labels, SSH keys, gists and
// organisations, answered in the shapes of GitHub's REST API.
#include <regex>

#include "support/fake_github.hpp"
#include "url/url.hpp"

namespace kov::testing {

using nlohmann::json;

namespace {

// Builds a JSON reply in GitHub's content type. A null body becomes an empty body string, so
// callers can send a status with no payload. Any other value is serialised once here.
Reply reply(int status, const json& body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply r;
  r.status = status;
  r.body = body.is_null() ? "" : body.dump();
  r.headers = std::move(headers);
  r.contentType = "application/json; charset=utf-8";
  return r;
}

// GitHub's error shape: the message, a documentation link and the status repeated as a string. For
// example, failure(404, "Not Found") yields {"message":"Not Found", ..., "status":"404"}.
Reply failure(int status, const std::string& message) {
  return reply(status, {{"message", message},
                        {"documentation_url", "https://docs.github.com/rest"},
                        {"status", std::to_string(status)}});
}

// A bare 204. The content type is cleared and the body keeps Reply's default, because a 204
// carries no payload.
Reply noContent() {
  Reply r;
  r.status = 204;
  r.contentType = "";
  return r;
}

}  // namespace

// --- seeding ---

std::int64_t FakeGitHub::addRun(const std::string& owner, const std::string& repo, GHRun run) {
  // Run ids come from the same nextID_ counter as labels, keys, gists and orgs, so ids never
  // repeat across these kinds within one fake. A conclusion is stored only for "completed" runs
  // and is null otherwise. "created" keeps the raw tick value, which runJSON turns into
  // timestamps.
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  std::int64_t id = ++nextID_;
  r.runs.push_back({{"id", id},
                    {"workflow_id", run.workflowID},
                    {"name", run.name},
                    {"head_branch", run.branch},
                    {"head_sha", run.sha},
                    {"status", run.status},
                    {"conclusion", run.status == "completed" ? json(run.conclusion) : json(nullptr)},
                    {"event", run.event},
                    {"created", tick()}});
  return id;
}

// Stores the log text by job id, then registers a handler on the logs_ server on every call. The
// handler reads shared state under mu_. It answers GET /logs/<owner>/<repo>/<job> with the stored
// text and returns nullopt for anything else.
void FakeGitHub::addJobLog(const std::string& owner, const std::string& repo, std::int64_t jobID, std::string text) {
  std::lock_guard lk(mu_);
  repoRef(owner, repo).jobLogs[jobID] = std::move(text);
  logs_.fallback([this](const RecordedRequest& req) -> std::optional<Reply> {
    std::lock_guard lk(mu_);
    // Matches exactly the Location that the job-log route in routeMore redirects to.
    static const std::regex logRe("^/logs/([^/]+)/([^/]+)/([0-9]+)$");
    std::smatch g;
    if (req.method != "GET" || !std::regex_match(req.path, g, logRe)) return std::nullopt;
    // An unknown repo or job id gives nullopt rather than an error reply.
    Repo* r = findRepo(g[1], g[2]);
    if (!r) return std::nullopt;
    auto it = r->jobLogs.find(std::stoll(g[3]));
    if (it == r->jobLogs.end()) return std::nullopt;
    // Plain-text reply. The status is left at Reply's default.
    Reply text;
    text.body = it->second;
    text.contentType = "text/plain";
    return text;
  });
}

// Scans the runs in insertion order and returns JSON null when no run has that id. A found run is
// returned in the full API shape, not the stored one.
json FakeGitHub::run(const std::string& owner, const std::string& repo, std::int64_t id) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  for (const auto& run : r.runs) {
    if (run["id"] == id) return runJSON(r, run);
  }
  return nullptr;
}

void FakeGitHub::addLabel(const std::string& owner, const std::string& repo, const std::string& name,
                          const std::string& color, const std::string& description) {
  std::lock_guard lk(mu_);
  // A seeded label takes its id from the shared counter, just as labels created through POST do.
  repoRef(owner, repo).labels.push_back({++nextID_, name, color, description});
}

std::vector<std::string> FakeGitHub::labelNames(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  std::vector<std::string> out;
  for (const auto& l : repoRef(owner, repo).labels) out.push_back(l.name);
  return out;
}

// The key's url points at this fake's own server, so a client can follow it to the DELETE route
// below.
std::int64_t FakeGitHub::addKey(const std::string& title, const std::string& key, bool verified) {
  std::lock_guard lk(mu_);
  std::int64_t id = ++nextID_;
  keys_.push_back({{"id", id},
                   {"key", key},
                   {"url", server_.url() + "/user/keys/" + std::to_string(id)},
                   {"title", title},
                   {"created_at", stamp(tick())},
                   {"verified", verified},
                   {"read_only", false}});
  return id;
}

// The id is a fixed prefix followed by the next counter value, so every gist id is distinct. Files
// are kept as name-to-content pairs, and "created" keeps the raw tick for gistJSON.
std::string FakeGitHub::addGist(const std::string& description, bool isPublic,
                                std::map<std::string, std::string> files) {
  std::lock_guard lk(mu_);
  std::string id = "aa5a315d61ae9438b18d" + std::to_string(++nextID_);
  json f = json::object();
  for (const auto& [name, content] : files) f[name] = content;
  gists_[id] = {{"description", description}, {"public", isPublic}, {"files", f}, {"created", tick()}};
  return id;
}

// The elements of a braced initializer list are evaluated left to right. The "id" entry therefore
// increments nextID_ before "avatar_url" reads it, and both carry the same number. public_repos is
// always 3.
void FakeGitHub::addOrg(const std::string& login, const std::string& name, const std::string& description) {
  std::lock_guard lk(mu_);
  orgs_.push_back({{"login", login},
                   {"id", ++nextID_},
                   {"url", server_.url() + "/orgs/" + login},
                   {"avatar_url", "https://avatars.githubusercontent.com/u/" + std::to_string(nextID_)},
                   {"description", description},
                   {"name", name},
                   {"html_url", "https://github.com/" + login},
                   {"public_repos", 3},
                   {"created_at", stamp(tick())}});
}

// --- answers ---

json FakeGitHub::runJSON(const Repo& r, const json& run) const {
  // Turns a stored run into the API shape. The run id doubles as run_number. One creation stamp
  // fills both created_at and updated_at. run_started_at is null only while the status is
  // "queued".
  std::string full = r.owner + "/" + r.name;
  std::string id = std::to_string(run["id"].get<std::int64_t>());
  std::string created = stamp(run["created"].get<std::int64_t>());
  bool started = run["status"] != "queued";
  return {{"id", run["id"]},
          {"name", run["name"]},
          {"node_id", "WFR_" + id},
          {"head_branch", run["head_branch"]},
          {"head_sha", run["head_sha"]},
          {"run_number", run["id"]},
          {"event", run["event"]},
          {"status", run["status"]},
          {"conclusion", run["conclusion"]},
          {"workflow_id", run["workflow_id"]},
          {"url", server_.url() + "/repos/" + full + "/actions/runs/" + id},
          {"html_url", "https://github.com/" + full + "/actions/runs/" + id},
          {"created_at", created},
          {"updated_at", created},
          {"run_started_at", started ? json(created) : json(nullptr)}};
}

// Expands each stored file. Names ending in ".md" are reported as Markdown and all others as Text.
// size is the content's byte count. One creation stamp fills both created_at and updated_at.
json FakeGitHub::gistJSON(const std::string& id, const json& g) const {
  json files = json::object();
  for (const auto& [name, content] : g["files"].items()) {
    std::string text = content.get<std::string>();
    files[name] = {{"filename", name},
                   {"type", "text/plain"},
                   {"language", name.ends_with(".md") ? json("Markdown") : json("Text")},
                   {"raw_url", "https://gist.githubusercontent.com/octocat/" + id + "/raw/" + name},
                   {"size", text.size()},
                   {"content", text}};
  }
  return {{"id", id},
          {"url", server_.url() + "/gists/" + id},
          {"html_url", "https://gist.github.com/" + id},
          {"files", files},
          {"public", g["public"]},
          {"created_at", stamp(g["created"].get<std::int64_t>())},
          {"updated_at", stamp(g["created"].get<std::int64_t>())},
          {"description", g["description"]},
          {"owner", simpleUser("octocat")}};
}

// Answers keys, orgs, gists, and repo labels and Actions. A nullopt result means the path or
// method is not handled here. Inside a matched repo, an unknown sub-route also yields nullopt
// rather than 404.
std::optional<Reply> FakeGitHub::routeMore(const RecordedRequest& req, const std::string& path, const json& body) {
  const std::string& m = req.method;
  std::smatch g;

  if (path == "/user/keys" && m == "GET") return listReply(req, keys_);
  if (path == "/user/keys" && m == "POST") {
    // A missing or empty "key" gives 422. Otherwise the key is stored through addKey and echoed
    // back as the last element of keys_.
    if (!body.contains("key") || body["key"].get<std::string>().empty()) return failure(422, "Validation Failed");
    std::int64_t id = addKey(body.value("title", ""), body["key"]);
    return reply(201, keys_.back());
    (void)id;
  }
  // DELETE by numeric id. Returns 404 when no key has that id and 204 after removing it.
  static const std::regex keyRe("^/user/keys/([0-9]+)$");
  if (std::regex_match(path, g, keyRe) && m == "DELETE") {
    std::int64_t id = std::stoll(g[1]);
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const json& k) { return k["id"] == id; });
    if (it == keys_.end()) return failure(404, "Not Found");
    keys_.erase(it);
    return noContent();
  }

  if (path == "/user/orgs" && m == "GET") return listReply(req, orgs_);
  static const std::regex orgRe("^/orgs/([^/]+)$");
  // Organisations are found by exact login match.
  if (std::regex_match(path, g, orgRe) && m == "GET") {
    for (const auto& o : orgs_) {
      if (o["login"] == g[1].str()) return reply(200, o);
    }
    return failure(404, "Not Found");
  }

  if (path == "/gists" && m == "GET") {
    std::vector<json> all;
    // Gists are listed in the reverse of gists_'s iteration order, then paged by listReply.
    for (auto it = gists_.rbegin(); it != gists_.rend(); ++it) all.push_back(gistJSON(it->first, it->second));
    return listReply(req, all);
  }
  if (path == "/gists" && m == "POST") {
    // Creation needs a non-empty "files" object. A file entry without "content" is stored as an
    // empty string.
    if (!body.contains("files") || !body["files"].is_object() || body["files"].empty())
      return failure(422, "Validation Failed");
    std::map<std::string, std::string> files;
    for (const auto& [name, f] : body["files"].items()) files[name] = f.value("content", "");
    std::string id = addGist(body.value("description", ""), body.value("public", false), files);
    return reply(201, gistJSON(id, gists_[id]));
  }
  static const std::regex gistRe("^/gists/([^/]+)$");
  // Only GET and DELETE are answered for a known gist. Other methods fall through to the repo
  // pattern, which cannot match a /gists path, so they end as nullopt.
  if (std::regex_match(path, g, gistRe)) {
    auto it = gists_.find(g[1]);
    if (it == gists_.end()) return failure(404, "Not Found");
    if (m == "GET") return reply(200, gistJSON(it->first, it->second));
    if (m == "DELETE") {
      gists_.erase(it);
      return noContent();
    }
  }

  // Only labels and actions paths under /repos are handled. Other paths return nullopt, while a
  // matching path on an unknown repo gets 404.
  static const std::regex repoRe("^/repos/([^/]+)/([^/]+)/(labels|actions)(/.*)?$");
  if (!std::regex_match(path, g, repoRe)) return std::nullopt;
  Repo* r = findRepo(g[1], g[2]);
  if (!r) return failure(404, "Not Found");
  std::string kind = g[3], rest = g[4];

  if (kind == "labels") {
    if (rest.empty() && m == "GET") {
      std::vector<json> all;
      for (const auto& l : r->labels) all.push_back(labelJSON(*r, l));
      return listReply(req, all);
    }
    // Label names must be unique within the repo. A second POST with the same name gets 422 and
    // changes nothing.
    if (rest.empty() && m == "POST") {
      std::string name = body.value("name", "");
      for (const auto& l : r->labels) {
        if (l.name == name) return failure(422, "Validation Failed");
      }
      r->labels.push_back({++nextID_, name, body.value("color", ""), body.value("description", "")});
      return reply(201, labelJSON(*r, r->labels.back()));
    }
    if (!rest.empty() && m == "DELETE") {
      // The label name is the rest of the path after its leading slash, taken without unescaping.
      // For example, "/bug" deletes the label "bug".
      std::string name = rest.substr(1);
      auto it = std::find_if(r->labels.begin(), r->labels.end(), [&](const Label& l) { return l.name == name; });
      if (it == r->labels.end()) return failure(404, "Not Found");
      r->labels.erase(it);
      return noContent();
    }
    return std::nullopt;
  }

  // A query that fails to parse is treated as empty, so no filters apply.
  auto q = url::ParseQuery(req.query);
  url::Values query = q ? *q : url::Values();
  // Lists runs newest first by walking insertion order backwards. The status filter matches either
  // status or conclusion, so status=failure finds completed runs whose conclusion is failure.
  // total_count counts all filtered runs, and workflow_runs holds only the page that listReply
  // cut.
  auto listRuns = [&](std::optional<std::int64_t> workflow) {
    std::vector<json> all;
    for (auto it = r->runs.rbegin(); it != r->runs.rend(); ++it) {
      if (workflow && (*it)["workflow_id"] != *workflow) continue;
      if (!query.Get("branch").empty() && (*it)["head_branch"] != query.Get("branch")) continue;
      if (!query.Get("status").empty() && (*it)["status"] != query.Get("status") &&
          (*it)["conclusion"] != query.Get("status"))
        continue;
      all.push_back(runJSON(*r, *it));
    }
    Reply page = listReply(req, all);
    json items = json::parse(page.body);
    page.body = json{{"total_count", all.size()}, {"workflow_runs", items}}.dump();
    return page;
  };
  // Returns a pointer into r->runs. It is used right away, before any run is added.
  auto findRun = [&](std::int64_t id) -> json* {
    for (auto& run : r->runs) {
      if (run["id"] == id) return &run;
    }
    return nullptr;
  };

  if (rest == "/runs" && m == "GET") return listRuns(std::nullopt);
  static const std::regex wfRunsRe("^/workflows/([0-9]+)/runs$");
  if (std::regex_match(rest, g, wfRunsRe) && m == "GET") return listRuns(std::stoll(g[1]));
  static const std::regex dispatchRe("^/workflows/([0-9]+)/dispatches$");
  // A dispatch needs a non-empty "ref", otherwise it gets 422. When dispatchMakesRun is set, a
  // queued run is added on the ref's branch, named after the last stored run of the same workflow,
  // or "CI" if there is none. The answer is always 204.
  if (std::regex_match(rest, g, dispatchRe) && m == "POST") {
    std::int64_t wf = std::stoll(g[1]);
    std::string ref = body.value("ref", "");
    if (ref.empty()) return failure(422, "Invalid request.\n\nref is required");
    if (dispatchMakesRun) {
      std::string name = "CI";
      for (const auto& run : r->runs) {
        if (run["workflow_id"] == wf) name = run["name"];
      }
      addRun(r->owner, r->name, {.workflowID = wf, .name = name, .branch = ref, .status = "queued",
                                 .event = "workflow_dispatch"});
    }
    return noContent();
  }
  static const std::regex runRe("^/runs/([0-9]+)(/cancel|/rerun)?$");
  if (std::regex_match(rest, g, runRe)) {
    json* run = findRun(std::stoll(g[1]));
    if (!run) return failure(404, "Not Found");
    std::string action = g[2];
    if (action.empty() && m == "GET") return reply(200, runJSON(*r, *run));
    // Cancelling a completed run gives 409. Otherwise the run becomes completed with conclusion
    // "cancelled".
    if (action == "/cancel" && m == "POST") {
      if ((*run)["status"] == "completed") return failure(409, "Cannot cancel a workflow run that is completed.");
      (*run)["status"] = "completed";
      (*run)["conclusion"] = "cancelled";
      return reply(202, json::object());
    }
    // A rerun does not check the current state. It resets the run to queued with a null
    // conclusion.
    if (action == "/rerun" && m == "POST") {
      (*run)["status"] = "queued";
      (*run)["conclusion"] = nullptr;
      return reply(201, json::object());
    }
    return std::nullopt;
  }
  static const std::regex jobLogRe("^/jobs/([0-9]+)/logs$");
  if (std::regex_match(rest, g, jobLogRe) && m == "GET") {
    // A 404 unless a log was stored with addJobLog. Otherwise a 302 redirects to the logs_ server,
    // where addJobLog's handler serves the text.
    if (!r->jobLogs.count(std::stoll(g[1]))) return failure(404, "Not Found");
    Reply found;
    found.status = 302;
    found.contentType = "";
    found.headers.emplace_back("Location", logs_.url() + "/logs/" + r->owner + "/" + r->name + "/" + g[1].str());
    return found;
  }
  return std::nullopt;
}

}  // namespace kov::testing
