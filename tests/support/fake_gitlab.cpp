/*
 * An in-memory GitLab REST v4 server for tests, answering in GitLab's JSON shapes and paging
 * headers. handle is the server's fallback and takes one lock for the whole request. It serves
 * release uploads directly, strips the /api/v4 prefix and replays queued failures. It then
 * resolves the caller from a token, or uses root when no tokens are seeded, and passes the request
 * to route. route tries routeMore, routeBoards, the user endpoints, routeProjects, routeProject,
 * and finally the merge request, issue, note and milestone routes. Seeding and inspection methods
 * share the same state: projects keyed by path, users, tokens, groups, one id counter and a tick
 * clock that stamp turns into timestamps.
 */
#include "support/fake_gitlab.hpp"

#include <algorithm>
#include <regex>

#include "core/strings.hpp"
#include "core/time.hpp"
#include "http/http.hpp"
#include "url/url.hpp"

namespace kov::testing {

using nlohmann::json;

namespace {

// The body is always serialised, so a null value is sent as the text "null". The content type is
// left at Reply's default.
Reply jsonReply(int status, const json& body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply r;
  r.status = status;
  r.body = body.dump();
  r.headers = std::move(headers);
  return r;
}

// message gives GitLab's {"message": ...} error shape. missing gives a 400 such as {"error":
// "title is missing"}.
Reply message(int status, const std::string& text) { return jsonReply(status, {{"message", text}}); }
Reply missing(const std::string& field) { return jsonReply(400, {{"error", field + " is missing"}}); }

// Accepts labels as a comma string or an array. "a, b,,c" becomes ["a","b","c"], trimmed and
// without empty entries. Array entries that are not strings are dropped, and string entries are
// not trimmed. Any other JSON type yields an empty list.
std::vector<std::string> labelList(const json& j) {
  std::vector<std::string> out;
  if (j.is_string()) {
    for (const auto& l : core::Split(j.get<std::string>(), ",")) {
      std::string t(core::TrimSpace(l));
      if (!t.empty()) out.push_back(t);
    }
  } else if (j.is_array()) {
    for (const auto& e : j) {
      if (e.is_string()) out.push_back(e.get<std::string>());
    }
  }
  return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A deterministic 40-character hex string from n. For n = 0 the indexes run 0, 11, 22 % 16 = 6 and
// so on, giving "0b6...". mrJSON uses id and id + 1 so an MR's sha and its merge sha differ.
std::string sha(std::int64_t n) {
  std::string hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 40; ++i) out += hex[(n * 5 + i * 11) % 16];
  return out;
}

// rfind(p, 0) == 0 is a starts-with test on the lower-cased title. "Draft: fix" and "[DRAFT] x"
// are drafts, but "fix draft:" is not.
bool isDraftTitle(const std::string& title) {
  std::string lower = core::ToLower(title);
  for (const char* p : {"draft:", "[draft]", "(draft)"}) {
    if (lower.rfind(p, 0) == 0) return true;
  }
  return false;
}

}  // namespace

// Every instance starts with the admin user root, id 1, which is also the default viewer. All
// requests the server does not answer otherwise go to handle.
FakeGitLab::FakeGitLab() {
  addUser({.username = "root", .id = 1, .name = "Administrator", .email = "admin@example.com", .admin = true});
  server_.fallback([this](const RecordedRequest& req) { return handle(req); });
}

// --- seeding ---

GLUser FakeGitLab::addUser(GLUser u) {
  // An id of 0 means one is assigned from the shared counter. An explicit id is kept with no check
  // for duplicates. The returned copy carries the final id.
  std::lock_guard lk(mu_);
  if (u.id == 0) u.id = ++nextID_;
  users_.push_back(u);
  return u;
}

// Once any token exists, handle rejects requests whose token is missing or unknown. Seeding the
// same token again rebinds it to the new user.
void FakeGitLab::addToken(const std::string& token, const std::string& username) {
  std::lock_guard lk(mu_);
  tokens_[token] = username;
}

// Looks up a project by path or creates it with a fresh id. It takes no lock, so callers must
// already hold mu_. A lookup through it on an unknown path therefore also creates that project.
FakeGitLab::Project& FakeGitLab::projectRef(const std::string& path) {
  auto it = projects_.find(path);
  if (it != projects_.end()) return it->second;
  Project p;
  p.id = ++nextID_;
  p.path = path;
  return projects_.emplace(path, std::move(p)).first->second;
}

std::int64_t FakeGitLab::addProject(const std::string& path) {
  std::lock_guard lk(mu_);
  return projectRef(path).id;
}

// Tries the path first, then the decimal form of each project's id. For example, "42" finds the
// project with id 42 unless some project's path is exactly "42".
FakeGitLab::Project* FakeGitLab::findProject(const std::string& idOrPath) {
  auto it = projects_.find(idOrPath);
  if (it != projects_.end()) return &it->second;
  for (auto& [path, p] : projects_) {
    if (std::to_string(p.id) == idOrPath) return &p;
  }
  return nullptr;
}

const GLUser* FakeGitLab::user(const std::string& username) const {
  for (const auto& u : users_) {
    if (u.username == username) return &u;
  }
  return nullptr;
}

const GLUser* FakeGitLab::userByID(std::int64_t id) const {
  for (const auto& u : users_) {
    if (u.id == id) return &u;
  }
  return nullptr;
}

// A logical clock. Each call returns a value higher than every earlier one, which gives a strict
// order to creation, update, close and merge times.
std::int64_t FakeGitLab::tick() { return ++clock_; }

// Timestamps are a fixed base date plus t minutes, so tick 3 is three minutes after the base.
// Later ticks always give later times.
std::string FakeGitLab::stamp(std::int64_t t) const {
  return core::Time::Date(2024, 1, 1).Add(core::Minute * t).FormatRFC3339Nano();
}

// An empty title means no milestone and yields 0. An existing title is reused. Otherwise an active
// milestone is created, with an iid one past the project's current count. Callers must hold mu_.
std::int64_t FakeGitLab::milestoneID(Project& p, const std::string& title) {
  if (title.empty()) return 0;
  for (const auto& m : p.milestones) {
    if (m.title == title) return m.id;
  }
  Milestone m{++nextID_, static_cast<std::int64_t>(p.milestones.size()) + 1, title, "active", tick()};
  p.milestones.push_back(m);
  return m.id;
}

std::int64_t FakeGitLab::addMergeRequest(const std::string& project, GLMergeRequest in) {
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  Item mr;
  mr.id = ++nextID_;
  // iids count from 1 per project. A project with two MRs gives the next one iid 3.
  mr.iid = static_cast<std::int64_t>(p.mrs.size()) + 1;
  mr.title = in.title;
  mr.description = in.description;
  mr.author = in.author;
  mr.state = in.state;
  mr.labels = in.labels;
  mr.assignees = in.assignees;
  mr.reviewers = in.reviewers;
  mr.milestone = milestoneID(p, in.milestone);
  mr.created = mr.updated = tick();
  // Closed and merged times take their own ticks after the creation tick, so they always sort
  // later than created_at.
  if (mr.state == "closed") mr.closed = tick();
  if (mr.state == "merged") mr.merged = tick();
  mr.source = in.source;
  mr.target = in.target;
  mr.changes = in.changes;
  p.mrs[mr.iid] = mr;
  return mr.iid;
}

std::int64_t FakeGitLab::addIssue(const std::string& project, GLIssue in) {
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  Item i;
  i.id = ++nextID_;
  i.iid = static_cast<std::int64_t>(p.issues.size()) + 1;
  i.title = in.title;
  i.description = in.description;
  i.author = in.author;
  i.state = in.state;
  i.labels = in.labels;
  i.assignees = in.assignees;
  i.milestone = milestoneID(p, in.milestone);
  i.created = i.updated = tick();
  if (i.state == "closed") i.closed = tick();
  p.issues[i.iid] = i;
  return i.iid;
}

std::int64_t FakeGitLab::addNote(const std::string& project, const std::string& kind, std::int64_t iid,
                                 const std::string& author, const std::string& body, bool system) {
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  // at() throws std::out_of_range when the iid was never seeded. Any kind other than
  // "merge_requests" is treated as issues.
  Item& i = kind == "merge_requests" ? p.mrs.at(iid) : p.issues.at(iid);
  i.notes.push_back({++nextID_, author, body, system, tick()});
  return i.notes.back().id;
}

std::int64_t FakeGitLab::addMilestone(const std::string& project, const std::string& title, const std::string& state) {
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  // Finds or creates the milestone by title, then sets its state. An empty title returns 0 and
  // creates nothing.
  std::int64_t id = milestoneID(p, title);
  for (auto& m : p.milestones) {
    if (m.id == id) m.state = state;
  }
  return id;
}

void FakeGitLab::failNext(const std::string& method, const std::string& rawPath, int status,
                          const std::string& text, int times) {
  std::lock_guard lk(mu_);
  // The stored message starts with the status code, followed by the given text or, when the text
  // is empty, http::StatusText for that status. The path is compared after the /api/v4 prefix is
  // stripped.
  std::string msg = std::to_string(status) + " " + (text.empty() ? std::string(http::StatusText(status)) : text);
  failures_.push_back({method, rawPath, msg, status, times});
}

// --- inspection ---

json FakeGitLab::mergeRequest(const std::string& project, std::int64_t iid) {
  std::lock_guard lk(mu_);
  // Goes through projectRef, so inspecting an unknown project path creates that project. An
  // unknown iid throws from at().
  Project& p = projectRef(project);
  return mrJSON(p, p.mrs.at(iid));
}

json FakeGitLab::issue(const std::string& project, std::int64_t iid) {
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  return issueJSON(p, p.issues.at(iid));
}

std::vector<json> FakeGitLab::notes(const std::string& project, const std::string& kind, std::int64_t iid) {
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  bool mr = kind == "merge_requests";
  const Item& i = mr ? p.mrs.at(iid) : p.issues.at(iid);
  std::vector<json> out;
  for (const auto& n : i.notes) out.push_back(noteJSON(p, i, mr, n));
  return out;
}

json FakeGitLab::mergeParams(const std::string& project, std::int64_t iid) {
  std::lock_guard lk(mu_);
  // Returns the body of the last successful merge PUT, or a default-constructed json if the MR was
  // never merged through the API.
  return projectRef(project).mrs.at(iid).mergeParams;
}

std::vector<RecordedRequest> FakeGitLab::requests() const { return WithoutPathPrefix(server_.requests(), "/api/v4"); }

// --- JSON shapes ---

std::int64_t FakeGitLab::addProject(GLProject info) {
  // Seeds or replaces a project's info. The project is created if the path is new and keeps its id
  // if not.
  std::lock_guard lk(mu_);
  Project& p = projectRef(info.path);
  p.info = std::move(info);
  return p.id;
}

void FakeGitLab::addGroup(const std::string& path) {
  std::lock_guard lk(mu_);
  groups_.insert(path);
}

void FakeGitLab::addRelease(const std::string& project, GLRelease release) {
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  // A seeded release always records "main" as its ref. Each link gets its own id from the shared
  // counter, and serveUpload finds links by that id.
  Release r{release, "main", {}, tick()};
  for (const auto& l : release.links) r.links.push_back({++nextID_, l});
  p.releases.push_back(std::move(r));
}

std::optional<json> FakeGitLab::project(const std::string& path) {
  std::lock_guard lk(mu_);
  // Unlike projectRef, this lookup never creates a project. An unknown path gives nullopt.
  auto it = projects_.find(path);
  if (it == projects_.end()) return std::nullopt;
  return projectJSON(it->second);
}

std::optional<json> FakeGitLab::release(const std::string& project, const std::string& tag) {
  std::lock_guard lk(mu_);
  auto it = projects_.find(project);
  if (it == projects_.end()) return std::nullopt;
  for (const auto& r : it->second.releases) {
    if (r.r.tag == tag) return releaseJSON(it->second, r);
  }
  return std::nullopt;
}

json FakeGitLab::projectJSON(const Project& p) const {
  // Splits the path at its last slash. "grp/sub/app" gives namespace "grp/sub" and name "app", and
  // namespace.path below is "sub". The namespace kind is "user" only when a user has that exact
  // username.
  auto slash = p.path.find_last_of('/');
  std::string ns = slash == std::string::npos ? "" : p.path.substr(0, slash);
  std::string name = slash == std::string::npos ? p.path : p.path.substr(slash + 1);
  bool userNS = user(ns) != nullptr;
  std::int64_t openIssues = 0;
  // open_issues_count counts only issues in the "opened" state.
  for (const auto& [n, i] : p.issues) openIssues += i.state == "opened" ? 1 : 0;
  json out = {{"id", p.id},
              {"description", p.info.description.empty() ? json(nullptr) : json(p.info.description)},
              {"name", name},
              {"name_with_namespace", ns + " / " + name},
              {"path", name},
              {"path_with_namespace", p.path},
              {"created_at", stamp(p.created)},
              {"updated_at", stamp(p.created)},
              {"default_branch", p.info.defaultBranch},
              {"topics", p.info.topics},
              {"tag_list", p.info.topics},
              {"ssh_url_to_repo", "git@gitlab.example.com:" + p.path + ".git"},
              {"http_url_to_repo", webURL() + "/" + p.path + ".git"},
              {"web_url", webURL() + "/" + p.path},
              {"visibility", p.info.visibility},
              {"archived", p.info.archived},
              {"star_count", 0},
              {"forks_count", 0},
              {"open_issues_count", openIssues},
              {"last_activity_at", stamp(p.created)},
              {"namespace",
               {{"id", 1},
                {"name", ns},
                {"path", ns.substr(ns.find_last_of('/') == std::string::npos ? 0 : ns.find_last_of('/') + 1)},
                {"kind", userNS ? "user" : "group"},
                {"full_path", ns},
                {"web_url", webURL() + "/" + ns}}}};
  // If the source project was deleted after forking, forked_from_project is an empty object.
  if (!p.forkedFrom.empty()) {
    auto it = projects_.find(p.forkedFrom);
    out["forked_from_project"] = it == projects_.end() ? json::object() : json{{"id", it->second.id}, {"path_with_namespace", p.forkedFrom}};
  }
  return out;
}

json FakeGitLab::releaseJSON(const Project& p, const Release& r) const {
  json links = json::array();
  for (const auto& l : r.links) {
    // A link without its own URL points at this fake's /uploads/<id>/<name>, which serveUpload
    // answers. assets.count counts these links only, not the zip source.
    std::string u = l.l.url.empty() ? server_.url() + "/uploads/" + std::to_string(l.id) + "/" + l.l.name : l.l.url;
    links.push_back({{"id", l.id},
                     {"name", l.l.name},
                     {"url", u},
                     {"direct_asset_url", u},
                     {"link_type", "other"}});
  }
  std::string web = webURL() + "/" + p.path;
  return {{"tag_name", r.r.tag},
          {"description", r.r.description},
          {"name", r.r.name},
          {"created_at", stamp(r.created)},
          {"released_at", stamp(r.created)},
          {"upcoming_release", false},
          {"author", basicUser(r.r.author)},
          {"commit", {{"id", "2695effb5807a22ff3d138d593fd856244e155e7"}, {"short_id", "2695effb"},
                      {"title", "Initial commit"}, {"web_url", web + "/-/commit/2695effb5807a22ff3d138d593fd856244e155e7"}}},
          {"commit_path", "/" + p.path + "/-/commit/2695effb5807a22ff3d138d593fd856244e155e7"},
          {"tag_path", "/" + p.path + "/-/tags/" + r.r.tag},
          {"assets",
           {{"count", links.size()},
            {"sources", json::array({{{"format", "zip"}, {"url", web + "/-/archive/" + r.r.tag + "/archive.zip"}}})},
            {"links", links}}},
          {"_links", {{"self", web + "/-/releases/" + r.r.tag}}}};
}

// The bytes of a release link the fake serves itself.
std::optional<Reply> FakeGitLab::serveUpload(const RecordedRequest& req) {
  // Searches every project's releases for the link id in the path and returns the link's bytes.
  // generatedSize and cutAfter are copied through from the seeded link. An unknown id gets 404.
  static const std::regex uploadRe("^/uploads/([0-9]+)/.*$");
  std::smatch g;
  if (req.method != "GET" || !std::regex_match(req.path, g, uploadRe)) return std::nullopt;
  std::int64_t id = std::stoll(g[1]);
  for (const auto& [path, p] : projects_) {
    for (const auto& r : p.releases) {
      for (const auto& l : r.links) {
        if (l.id != id) continue;
        Reply out{200, l.l.content, {}, "application/octet-stream"};
        out.generatedSize = l.l.generatedSize;
        out.cutAfter = l.l.cutAfter;
        return out;
      }
    }
  }
  return message(404, "404 Not Found");
}

// Listings and creation of projects, namespaces.
std::optional<Reply> FakeGitLab::routeProjects(const RecordedRequest& req, const std::string& raw,
                                               const std::string& viewer, const json& body) {
  // Project listings page every project that passes a predicate. nsOf returns the part of a path
  // before its last slash, or "" when there is none.
  const std::string& m = req.method;
  std::smatch g;
  auto nsOf = [](const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  };
  auto listWhere = [&](const std::function<bool(const Project&)>& keep) {
    std::vector<json> all;
    for (const auto& [path, p] : projects_) {
      if (keep(p)) all.push_back(projectJSON(p));
    }
    return listReply(req, all);
  };
  if (raw == "/projects" && m == "GET") {
    std::string search = req.param("search");
    return listWhere([&](const Project& p) {
      if (!search.empty() && p.path.find(search) == std::string::npos) return false;
      // With membership=true, private projects outside the viewer's own namespace are hidden.
      // Public and internal projects stay in the list.
      if (req.param("membership") == "true" && nsOf(p.path) != viewer && p.info.visibility == "private") return false;
      return true;
    });
  }
  if (raw == "/projects" && m == "POST") {
    if (!body.contains("name") || !body["name"].is_string()) return missing("name");
    // New projects always go under the viewer's namespace. A duplicate path gets 400 with
    // GitLab-style field errors for name and path.
    std::string path = viewer + "/" + body["name"].get<std::string>();
    if (projects_.count(path)) {
      return jsonReply(400, {{"message", {{"name", json::array({"has already been taken"})},
                                          {"path", json::array({"has already been taken"})}}}});
    }
    Project& p = projectRef(path);
    p.info.path = path;
    p.info.description = body.value("description", "");
    p.info.visibility = body.value("visibility", "private");
    p.created = tick();
    return jsonReply(201, projectJSON(p));
  }
  static const std::regex nsRe("^/namespaces/([^/]+)$");
  // The namespace is looked up among users first, then groups. A group namespace always reports id
  // 7.
  if (std::regex_match(raw, g, nsRe) && m == "GET") {
    auto id = url::PathUnescape(g[1].str());
    if (!id) return message(400, "400 Bad request");
    if (const GLUser* u = user(*id)) {
      return jsonReply(200, {{"id", u->id}, {"name", u->username}, {"path", u->username}, {"kind", "user"},
                             {"full_path", u->username}, {"parent_id", nullptr}});
    }
    if (groups_.count(*id)) {
      return jsonReply(200, {{"id", 7}, {"name", *id}, {"path", *id}, {"kind", "group"}, {"full_path", *id},
                             {"parent_id", nullptr}});
    }
    return message(404, "404 Namespace Not Found");
  }
  static const std::regex userProjRe("^/users/([^/]+)/projects$");
  if (std::regex_match(raw, g, userProjRe) && m == "GET") {
    std::string owner = g[1];
    if (!user(owner)) return message(404, "404 User Not Found");
    // Only projects directly under the user's namespace are listed, and the user must exist.
    return listWhere([&](const Project& p) { return nsOf(p.path) == owner; });
  }
  static const std::regex groupProjRe("^/groups/([^/]+)/projects$");
  if (std::regex_match(raw, g, groupProjRe) && m == "GET") {
    auto group = url::PathUnescape(g[1].str());
    if (!group || !groups_.count(*group)) return message(404, "404 Group Not Found");
    bool sub = req.param("include_subgroups") == "true";
    // include_subgroups=true also matches deeper paths. For group "grp", "grp/x/y" matches, but
    // "grpx/y" does not, because of the trailing slash in the prefix.
    return listWhere([&](const Project& p) {
      return nsOf(p.path) == *group || (sub && p.path.rfind(*group + "/", 0) == 0);
    });
  }
  return std::nullopt;
}

// A project's details, topics, forks, members and releases.
std::optional<Reply> FakeGitLab::routeProject(const RecordedRequest& req, Project& p, const std::string& rest,
                                              const std::string& viewer, const json& body) {
  const std::string& m = req.method;
  std::smatch g;
  if (rest.empty() && m == "GET") return jsonReply(200, projectJSON(p));
  if (rest.empty() && m == "PUT") {
    // PUT changes only topics and description. Any other field in the body is ignored.
    if (body.contains("topics")) p.info.topics = body["topics"].get<std::vector<std::string>>();
    if (body.contains("description")) p.info.description = body["description"];
    return jsonReply(200, projectJSON(p));
  }
  if (rest.empty() && m == "DELETE") {
    // The erase destroys the Project that p refers to, so this branch returns without touching p
    // again.
    projects_.erase(p.path);
    return message(202, "202 Accepted");
  }
  if (rest == "/fork" && m == "POST") {
    // The target namespace is "namespace", then "namespace_path", then the viewer's own namespace.
    // An existing target path gets 409.
    std::string ns = body.value("namespace", body.value("namespace_path", viewer));
    std::string name = p.path.substr(p.path.find_last_of('/') + 1);
    std::string path = ns + "/" + name;
    if (projects_.count(path)) {
      return jsonReply(409, {{"message", {{"name", json::array({"has already been taken"})}}}});
    }
    GLProject info = p.info;
    std::string from = p.path;
    Project& f = projectRef(path);
    info.path = path;
    f.info = info;
    f.forkedFrom = from;
    f.created = tick();
    return jsonReply(201, projectJSON(f));
  }
  if (rest == "/users" && m == "GET") {
    // Lists only the user who owns the first path segment, when such a user exists.
    auto ns = p.path.substr(0, p.path.find('/'));
    std::vector<json> all;
    if (user(ns)) all.push_back(basicUser(ns));
    return listReply(req, all);
  }
  if (rest == "/releases" && m == "GET") {
    std::vector<json> all;
    // Releases are listed newest first, in reverse insertion order.
    for (auto it = p.releases.rbegin(); it != p.releases.rend(); ++it) all.push_back(releaseJSON(p, *it));
    return listReply(req, all);
  }
  if (rest == "/releases" && m == "POST") {
    // A release needs a non-empty tag_name, and a duplicate tag gets 409. The name defaults to the
    // tag, and the author is the viewer.
    if (!body.contains("tag_name") || !body["tag_name"].is_string() || body["tag_name"].get<std::string>().empty()) {
      return missing("tag_name");
    }
    for (const auto& r : p.releases) {
      if (r.r.tag == body["tag_name"]) return message(409, "Release already exists");
    }
    GLRelease rel;
    rel.tag = body["tag_name"];
    rel.name = body.value("name", rel.tag);
    rel.description = body.value("description", "");
    rel.author = viewer;
    std::string ref = body.value("ref", "");
    p.releases.push_back({rel, ref, {}, tick()});
    return jsonReply(201, releaseJSON(p, p.releases.back()));
  }
  static const std::regex tagRe("^/releases/([^/]+)$");
  if (std::regex_match(rest, g, tagRe) && (m == "GET" || m == "DELETE")) {
    // The tag is unescaped from the path. If unescaping fails, every release is skipped and the
    // answer is 404. DELETE builds the JSON before erasing, so the deleted release is returned.
    auto tag = url::PathUnescape(g[1].str());
    for (auto it = p.releases.begin(); it != p.releases.end(); ++it) {
      if (!tag || it->r.tag != *tag) continue;
      json out = releaseJSON(p, *it);
      if (m == "DELETE") p.releases.erase(it);
      return jsonReply(200, out);
    }
    return message(404, "404 Not Found");
  }
  return std::nullopt;
}

// An unknown username still gets the full shape, with id 0 and its name set to the username.
json FakeGitLab::basicUser(const std::string& username) const {
  const GLUser* u = user(username);
  std::int64_t id = u ? u->id : 0;
  return {{"id", id},
          {"username", username},
          {"name", u ? u->name : username},
          {"state", "active"},
          {"locked", false},
          {"avatar_url", "https://secure.gravatar.com/avatar/" + std::to_string(id) + "?s=80&d=identicon"},
          {"web_url", webURL() + "/" + username}};
}

// Adds fixed profile fields to basicUser. Only email and is_admin come from the seeded user.
json FakeGitLab::fullUser(const GLUser& u) const {
  json j = basicUser(u.username);
  j["created_at"] = "2012-05-23T08:00:58.000Z";
  j["bio"] = "";
  j["location"] = nullptr;
  j["public_email"] = "";
  j["website_url"] = "";
  j["organization"] = "";
  j["job_title"] = "";
  j["bot"] = false;
  j["last_sign_in_at"] = "2012-06-01T11:41:01.000Z";
  j["confirmed_at"] = "2012-05-23T09:05:22.000Z";
  j["last_activity_on"] = "2012-05-23";
  j["email"] = u.email;
  j["theme_id"] = 1;
  j["color_scheme_id"] = 2;
  j["projects_limit"] = 100;
  j["current_sign_in_at"] = "2012-06-02T06:36:55.000Z";
  j["identities"] = json::array();
  j["can_create_group"] = true;
  j["can_create_project"] = true;
  j["two_factor_enabled"] = false;
  j["external"] = false;
  j["private_profile"] = false;
  j["is_admin"] = u.admin;
  return j;
}

// Returns JSON null when the id is not one of this project's milestones.
json FakeGitLab::milestoneJSON(const Project& p, std::int64_t id) const {
  for (const auto& m : p.milestones) {
    if (m.id != id) continue;
    return {{"id", m.id},
            {"iid", m.iid},
            {"project_id", p.id},
            {"title", m.title},
            {"description", "Milestone " + m.title},
            {"state", m.state},
            {"created_at", stamp(m.created)},
            {"updated_at", stamp(m.created)},
            {"due_date", "2030-10-22"},
            {"start_date", "2030-10-01"},
            {"expired", false},
            {"web_url", webURL() + "/" + p.path + "/-/milestones/" + std::to_string(m.iid)}};
  }
  return nullptr;
}

// Draft status comes from the title alone. detailed_merge_status is "draft_status" for an opened
// draft, "mergeable" for any other opened MR and "not_open" otherwise. merged_by and closed_by
// always report root.
json FakeGitLab::mrJSON(const Project& p, const Item& mr) const {
  json assignees = json::array(), reviewers = json::array();
  for (const auto& a : mr.assignees) assignees.push_back(basicUser(a));
  for (const auto& r : mr.reviewers) reviewers.push_back(basicUser(r));
  bool draft = isDraftTitle(mr.title);
  std::string ref = "!" + std::to_string(mr.iid);
  return {{"id", mr.id},
          {"iid", mr.iid},
          {"project_id", p.id},
          {"title", mr.title},
          {"description", mr.description},
          {"state", mr.state},
          {"created_at", stamp(mr.created)},
          {"updated_at", stamp(mr.updated)},
          {"merged_by", mr.merged ? basicUser("root") : json(nullptr)},
          {"merge_user", mr.merged ? basicUser("root") : json(nullptr)},
          {"merged_at", mr.merged ? json(stamp(mr.merged)) : json(nullptr)},
          {"closed_by", mr.closed ? basicUser("root") : json(nullptr)},
          {"closed_at", mr.closed ? json(stamp(mr.closed)) : json(nullptr)},
          {"target_branch", mr.target},
          {"source_branch", mr.source},
          {"user_notes_count", mr.notes.size()},
          {"upvotes", 0},
          {"downvotes", 0},
          {"author", basicUser(mr.author)},
          {"assignees", assignees},
          {"assignee", mr.assignees.empty() ? json(nullptr) : basicUser(mr.assignees[0])},
          {"reviewers", reviewers},
          {"source_project_id", p.id},
          {"target_project_id", p.id},
          {"labels", mr.labels},
          {"draft", draft},
          {"work_in_progress", draft},
          {"milestone", mr.milestone ? milestoneJSON(p, mr.milestone) : json(nullptr)},
          {"merge_when_pipeline_succeeds", false},
          {"merge_status", "can_be_merged"},
          {"detailed_merge_status", mr.state == "opened" ? (draft ? "draft_status" : "mergeable") : "not_open"},
          {"sha", sha(mr.id)},
          {"merge_commit_sha", mr.merged ? json(sha(mr.id + 1)) : json(nullptr)},
          {"squash_commit_sha", nullptr},
          {"discussion_locked", nullptr},
          {"should_remove_source_branch", nullptr},
          {"force_remove_source_branch", false},
          {"reference", ref},
          {"references", {{"short", ref}, {"relative", ref}, {"full", p.path + ref}}},
          {"web_url", webURL() + "/" + p.path + "/-/merge_requests/" + std::to_string(mr.iid)},
          {"time_stats",
           {{"time_estimate", 0}, {"total_time_spent", 0}, {"human_time_estimate", nullptr}, {"human_total_time_spent", nullptr}}},
          {"squash", false},
          {"squash_on_merge", false},
          {"task_completion_status", {{"count", 0}, {"completed_count", 0}}},
          {"has_conflicts", false},
          {"blocking_discussions_resolved", true}};
}

// The _links URLs use this fake's own API base with the numeric project id.
json FakeGitLab::issueJSON(const Project& p, const Item& i) const {
  json assignees = json::array();
  for (const auto& a : i.assignees) assignees.push_back(basicUser(a));
  std::string web = webURL() + "/" + p.path + "/-/issues/" + std::to_string(i.iid);
  std::string api = server_.url() + "/api/v4/projects/" + std::to_string(p.id);
  return {{"id", i.id},
          {"iid", i.iid},
          {"project_id", p.id},
          {"title", i.title},
          {"description", i.description},
          {"state", i.state},
          {"created_at", stamp(i.created)},
          {"updated_at", stamp(i.updated)},
          {"closed_at", i.closed ? json(stamp(i.closed)) : json(nullptr)},
          {"closed_by", i.closed ? basicUser("root") : json(nullptr)},
          {"labels", i.labels},
          {"milestone", i.milestone ? milestoneJSON(p, i.milestone) : json(nullptr)},
          {"assignees", assignees},
          {"author", basicUser(i.author)},
          {"type", "ISSUE"},
          {"assignee", i.assignees.empty() ? json(nullptr) : basicUser(i.assignees[0])},
          {"user_notes_count", i.notes.size()},
          {"merge_requests_count", 0},
          {"upvotes", 0},
          {"downvotes", 0},
          {"due_date", nullptr},
          {"confidential", false},
          {"discussion_locked", nullptr},
          {"issue_type", "issue"},
          {"web_url", web},
          {"time_stats",
           {{"time_estimate", 0}, {"total_time_spent", 0}, {"human_time_estimate", nullptr}, {"human_total_time_spent", nullptr}}},
          {"task_completion_status", {{"count", 0}, {"completed_count", 0}}},
          {"has_tasks", false},
          {"_links",
           {{"self", api + "/issues/" + std::to_string(i.iid)},
            {"notes", api + "/issues/" + std::to_string(i.iid) + "/notes"},
            {"award_emoji", api + "/issues/" + std::to_string(i.iid) + "/award_emoji"},
            {"project", api}}},
          {"references",
           {{"short", "#" + std::to_string(i.iid)},
            {"relative", "#" + std::to_string(i.iid)},
            {"full", p.path + "#" + std::to_string(i.iid)}}},
          {"moved_to_id", nullptr},
          {"service_desk_reply_to", nullptr}};
}

json FakeGitLab::noteJSON(const Project& p, const Item& i, bool mr, const Note& n) const {
  // The note author gets an email only when the username is a seeded user.
  json author = basicUser(n.author);
  if (const GLUser* u = user(n.author)) author["email"] = u->email;
  author["created_at"] = "2012-05-23T08:00:58.000Z";
  return {{"id", n.id},
          {"type", nullptr},
          {"body", n.body},
          {"attachment", nullptr},
          {"author", author},
          {"created_at", stamp(n.created)},
          {"updated_at", stamp(n.created)},
          {"system", n.system},
          {"noteable_id", i.id},
          {"noteable_type", mr ? "MergeRequest" : "Issue"},
          {"project_id", p.id},
          {"resolvable", false},
          {"confidential", false},
          {"internal", false},
          {"noteable_iid", i.iid},
          {"commands_changes", json::object()}};
}

// A page of a listing with GitLab's paging headers: per_page (default 20, at
// most 100) and page (default 1) from the query.
Reply FakeGitLab::listReply(const RecordedRequest& req, const std::vector<json>& all, std::int64_t defaultPerPage) {
  // CutPage chooses the page and its items. The Link header repeats the request's query with page
  // and per_page replaced. prev appears only when page > 1 and next only when page < pages, while
  // first and last are always present. On page 2 of 3, X-Next-Page is "3" and X-Prev-Page is "1".
  auto q = url::ParseQuery(req.query);
  url::Values query = q ? *q : url::Values();
  ListPage cut = CutPage(req.query, all, defaultPerPage);
  std::int64_t page = cut.page, perPage = cut.perPage, total = cut.total, pages = cut.pages;
  auto link = [&](std::int64_t pg, const char* rel) {
    url::Values v = query;
    v.Set("page", std::to_string(pg));
    v.Set("per_page", std::to_string(perPage));
    return "<" + server_.url() + req.rawPath + "?" + v.Encode() + ">; rel=\"" + rel + "\"";
  };
  std::vector<std::string> links;
  if (page > 1) links.push_back(link(page - 1, "prev"));
  if (page < pages) links.push_back(link(page + 1, "next"));
  links.push_back(link(1, "first"));
  links.push_back(link(pages, "last"));
  std::string linkValue;
  for (std::size_t k = 0; k < links.size(); ++k) linkValue += (k ? ", " : "") + links[k];
  return jsonReply(200, cut.items,
                   {{"X-Page", std::to_string(page)},
                    {"X-Per-Page", std::to_string(perPage)},
                    {"X-Total", std::to_string(total)},
                    {"X-Total-Pages", std::to_string(pages)},
                    {"X-Next-Page", page < pages ? std::to_string(page + 1) : ""},
                    {"X-Prev-Page", page > 1 ? std::to_string(page - 1) : ""},
                    {"Link", linkValue}});
}

// --- routing ---

std::optional<Reply> FakeGitLab::handle(const RecordedRequest& req) {
  // The lock is held for the whole request. The routes shown here use unlocked helpers such as
  // projectRef and tick rather than the locking seeding methods.
  std::lock_guard lk(mu_);
  // Upload downloads skip failure injection and the token check.
  if (req.rawPath.rfind("/uploads/", 0) == 0) return serveUpload(req);
  if (req.rawPath.rfind("/api/v4/", 0) != 0) return std::nullopt;
  // Dropping seven characters removes "/api/v4" and keeps the leading slash, so "/api/v4/user"
  // becomes "/user".
  std::string raw = req.rawPath.substr(7);
  // Queued failures are checked in the order they were added. The first match that still has uses
  // left answers the request and loses one use.
  for (auto& f : failures_) {
    if (f.remaining > 0 && f.method == req.method && f.rawPath == raw) {
      --f.remaining;
      return message(f.status, f.message);
    }
  }
  // With no tokens seeded, every request acts as root. A PRIVATE-TOKEN header takes precedence
  // over a Bearer Authorization header.
  std::string viewer = "root";
  if (!tokens_.empty()) {
    std::string token = req.header("PRIVATE-TOKEN");
    std::string auth = req.header("Authorization");
    if (token.empty() && auth.rfind("Bearer ", 0) == 0) token = auth.substr(7);
    auto it = tokens_.find(token);
    if (token.empty() || it == tokens_.end()) return message(401, "401 Unauthorized");
    viewer = it->second;
  }
  return route(req, raw, viewer);
}

std::optional<Reply> FakeGitLab::route(const RecordedRequest& req, const std::string& raw, const std::string& viewer) {
  const std::string& m = req.method;
  // A body that is not valid JSON gets 400 before any routing. An empty body becomes an empty
  // object, so body.value defaults still work.
  auto parsedQuery = url::ParseQuery(req.query);
  url::Values q = parsedQuery ? *parsedQuery : url::Values();
  json body = json::object();
  if (!req.body.empty()) {
    try {
      body = json::parse(req.body);
    } catch (const json::exception&) {
      return message(400, "400 Bad request - invalid JSON");
    }
  }

  // routeMore and routeBoards get the request before any route in this file.
  if (auto more = routeMore(req, raw, body)) return more;
  if (auto boards = routeBoards(req, raw)) return boards;

  if (raw == "/user" && m == "GET") {
    const GLUser* u = user(viewer);
    return u ? jsonReply(200, fullUser(*u)) : message(404, "404 User Not Found");
  }
  if (raw == "/users" && m == "GET") {
    json out = json::array();
    for (const auto& u : users_) {
      // Filters users by username, ignoring case.
      if (q.Get("username").empty() || core::ToLower(u.username) == core::ToLower(q.Get("username"))) {
        out.push_back(basicUser(u.username));
      }
    }
    return listReply(req, out.get<std::vector<json>>());
  }

  if (auto reply = routeProjects(req, raw, viewer, body)) return reply;
  std::smatch g;
  static const std::regex projRe("^/projects/([^/]+)(/.*)?$");
  if (!std::regex_match(raw, g, projRe)) return std::nullopt;
  // The project segment may be a URL-encoded path, such as "grp%2Fapp" for "grp/app", or a numeric
  // id. findProject accepts either.
  auto id = url::PathUnescape(g[1].str());
  if (!id) return message(400, "400 Bad request");
  std::string rest = g[2];
  Project* p = findProject(*id);
  if (!p) return message(404, "404 Project Not Found");
  if (auto reply = routeProject(req, *p, rest, viewer, body)) return reply;

  // Turns a list of user ids into usernames. Numbers and numeric strings are both accepted, and 0
  // is skipped, so [0] clears the list. An unknown id yields nullopt, which callers turn into a
  // 400. A missing key yields an empty list, but callers only assign it when the key is present.
  auto ids = [&](const char* key) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> out;
    if (!body.contains(key)) return out;
    for (const auto& e : body[key]) {
      std::int64_t n = e.is_number() ? e.get<std::int64_t>() : std::stoll(e.get<std::string>());
      if (n == 0) continue;
      const GLUser* u = userByID(n);
      if (!u) return std::nullopt;
      out.push_back(u->username);
    }
    return out;
  };
  auto milestoneOK = [&](std::int64_t id) {
    for (const auto& ms : p->milestones) {
      if (ms.id == id) return true;
    }
    return false;
  };
  // Title, description, labels, assignees, reviewers and milestone from a
  // create or update body.
  auto apply = [&](Item& it, bool mr) -> std::optional<Reply> {
    if (body.contains("title")) it.title = body["title"];
    if (body.contains("description")) it.description = body["description"].is_string() ? body["description"].get<std::string>() : "";
    if (body.contains("target_branch")) it.target = body["target_branch"];
    if (body.contains("labels")) it.labels = labelList(body["labels"]);
    for (const auto& l : body.contains("add_labels") ? labelList(body["add_labels"]) : std::vector<std::string>{}) {
      if (!contains(it.labels, l)) it.labels.push_back(l);
    }
    for (const auto& l : body.contains("remove_labels") ? labelList(body["remove_labels"]) : std::vector<std::string>{}) {
      std::erase(it.labels, l);
    }
    auto assignees = ids("assignee_ids");
    if (!assignees) return message(400, "400 Bad request - assignee_ids: unknown user");
    if (body.contains("assignee_ids")) it.assignees = *assignees;
    if (mr) {
      auto reviewers = ids("reviewer_ids");
      if (!reviewers) return message(400, "400 Bad request - reviewer_ids: unknown user");
      if (body.contains("reviewer_ids")) it.reviewers = *reviewers;
    }
    if (body.contains("milestone_id")) {
      std::int64_t mid = body["milestone_id"].is_null() ? 0 : body["milestone_id"].get<std::int64_t>();
      if (mid && !milestoneOK(mid)) return message(404, "404 Milestone Not Found");
      it.milestone = mid;
    }
    // close applies only to opened items and reopen only to closed ones. Any other state_event is
    // silently ignored.
    if (body.contains("state_event")) {
      std::string ev = body["state_event"];
      if (ev == "close" && it.state == "opened") {
        it.state = "closed";
        it.closed = tick();
      } else if (ev == "reopen" && it.state == "closed") {
        it.state = "opened";
        it.closed = 0;
      }
    }
    // Every successful apply takes a new tick, so updated_at always moves forward.
    it.updated = tick();
    return std::nullopt;
  };
  // State defaults to "all". A labels filter requires an item to carry every listed label. The
  // search text is matched against title or description. Sorting defaults to created_at, newest
  // first, and stable_sort keeps ascending iid order among equal keys.
  auto sortedList = [&](std::map<std::int64_t, Item>& items, bool mr) {
    std::vector<Item*> out;
    std::string state = q.Get("state").empty() ? "all" : q.Get("state");
    std::string labels = q.Get("labels");
    for (auto& [n, it] : items) {
      if (state != "all" && it.state != state) continue;
      if (!q.Get("author_username").empty() && it.author != q.Get("author_username")) continue;
      if (!q.Get("assignee_username").empty() && !contains(it.assignees, q.Get("assignee_username"))) continue;
      if (mr && !q.Get("target_branch").empty() && it.target != q.Get("target_branch")) continue;
      if (!q.Get("search").empty() && it.title.find(q.Get("search")) == std::string::npos &&
          it.description.find(q.Get("search")) == std::string::npos) {
        continue;
      }
      bool ok = true;
      for (const auto& l : labelList(json(labels))) ok = ok && contains(it.labels, l);
      if (ok) out.push_back(&it);
    }
    std::string order = q.Get("order_by").empty() ? "created_at" : q.Get("order_by");
    bool asc = q.Get("sort") == "asc";
    std::stable_sort(out.begin(), out.end(), [&](Item* a, Item* b) {
      std::int64_t ka = order == "updated_at" ? a->updated : a->created;
      std::int64_t kb = order == "updated_at" ? b->updated : b->created;
      return asc ? ka < kb : ka > kb;
    });
    return out;
  };

  if (rest == "/milestones" && m == "GET") {
    std::vector<json> out;
    for (const auto& ms : p->milestones) {
      if (q.Has("title") && ms.title != q.Get("title")) continue;
      // iids[] is compared against a single value from the query.
      if (q.Has("iids[]") && std::to_string(ms.iid) != q.Get("iids[]")) continue;
      if (!q.Get("state").empty() && ms.state != q.Get("state")) continue;
      out.push_back(milestoneJSON(*p, ms.id));
    }
    return listReply(req, out);
  }
  if ((rest == "/merge_requests" || rest == "/issues") && m == "GET") {
    bool mr = rest == "/merge_requests";
    std::vector<json> out;
    for (Item* it : sortedList(mr ? p->mrs : p->issues, mr)) out.push_back(mr ? mrJSON(*p, *it) : issueJSON(*p, *it));
    return listReply(req, out);
  }
  if ((rest == "/merge_requests" || rest == "/issues") && m == "POST") {
    bool mr = rest == "/merge_requests";
    // Merge requests also need non-empty source and target branch names. Issues need only a title.
    std::vector<const char*> required = {"title"};
    if (mr) required = {"source_branch", "target_branch", "title"};
    for (const char* f : required) {
      if (!body.contains(f) || !body[f].is_string() || body[f].get<std::string>().empty()) return missing(f);
    }
    auto& items = mr ? p->mrs : p->issues;
    Item it;
    it.id = ++nextID_;
    // The id counter and the clock advance even when apply rejects the body. The item is inserted
    // only after apply succeeds, so a rejected create leaves the list unchanged.
    it.iid = static_cast<std::int64_t>(items.size()) + 1;
    it.author = viewer;
    it.state = "opened";
    it.created = tick();
    if (mr) it.source = body["source_branch"];
    if (auto bad = apply(it, mr)) return bad;
    items[it.iid] = it;
    return jsonReply(201, mr ? mrJSON(*p, items[it.iid]) : issueJSON(*p, items[it.iid]));
  }

  static const std::regex itemRe("^/(merge_requests|issues)/([0-9]+)(/.*)?$");
  // Remaining paths address one MR or issue by iid. Notes work for both kinds, while changes and
  // merge are for merge requests only.
  if (!std::regex_match(rest, g, itemRe)) return std::nullopt;
  bool mr = g[1] == "merge_requests";
  std::string sub = g[3];
  auto& items = mr ? p->mrs : p->issues;
  auto found = items.find(std::stoll(g[2].str()));
  if (found == items.end()) return message(404, "404 Not found");
  Item& it = found->second;

  if (sub.empty() && m == "GET") return jsonReply(200, mr ? mrJSON(*p, it) : issueJSON(*p, it));
  if (sub.empty() && m == "PUT") {
    if (auto bad = apply(it, mr)) return bad;
    return jsonReply(200, mr ? mrJSON(*p, it) : issueJSON(*p, it));
  }
  if (sub == "/notes" && m == "GET") {
    std::vector<json> out;
    // Notes are listed newest first.
    for (auto n = it.notes.rbegin(); n != it.notes.rend(); ++n) out.push_back(noteJSON(*p, it, mr, *n));
    return listReply(req, out);
  }
  if (sub == "/notes" && m == "POST") {
    if (!body.contains("body") || !body["body"].is_string() || body["body"].get<std::string>().empty()) {
      return missing("body");
    }
    it.notes.push_back({++nextID_, viewer, body["body"], false, tick()});
    return jsonReply(201, noteJSON(*p, it, mr, it.notes.back()));
  }
  if (!mr) return std::nullopt;
  if (sub == "/changes" && m == "GET") {
    json j = mrJSON(*p, it);
    json changes = json::array();
    for (const auto& c : it.changes) {
      changes.push_back({{"old_path", c.oldPath},
                         {"new_path", c.newPath},
                         {"a_mode", "100644"},
                         {"b_mode", "100644"},
                         {"new_file", false},
                         {"renamed_file", c.oldPath != c.newPath},
                         {"deleted_file", false},
                         {"diff", c.diff}});
    }
    j["changes"] = changes;
    // changes_count is sent as a string. renamed_file is true whenever the old and new paths
    // differ.
    j["changes_count"] = std::to_string(it.changes.size());
    j["overflow"] = false;
    return jsonReply(200, j);
  }
  if (sub == "/merge" && m == "PUT") {
    // Merging needs an opened MR whose title is not a draft, otherwise the answer is 405. A
    // successful merge stores the request body for mergeParams to return.
    if (it.state != "opened") return message(405, "405 Method Not Allowed");
    if (isDraftTitle(it.title)) return message(405, "405 Method Not Allowed");
    it.state = "merged";
    it.merged = it.updated = tick();
    it.mergeParams = body;
    return jsonReply(200, mrJSON(*p, it));
  }
  return std::nullopt;
}

}  // namespace kov::testing
