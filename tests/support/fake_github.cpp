/*
 * Serves an in-memory imitation of the GitHub REST API for tests. Tests seed users, tokens,
 * repositories, issues, pulls, comments, milestones, labels, releases and injected failures
 * through the add* and failNext methods, and read state back through the inspection methods. The
 * embedded server's fallback sends requests to handle, which applies injected failures and token
 * checks before route dispatches on path and method. The seeding, inspection and handle methods
 * lock one mutex, and the private helpers and JSON builders are called with it held. Issues and
 * pulls share one number sequence per repository, and a logical clock stamps every change.
 */
#include "support/fake_github.hpp"

#include <algorithm>
#include <regex>

#include "core/time.hpp"
#include "http/http.hpp"
#include "url/url.hpp"

namespace kov::testing {

using nlohmann::json;

namespace {

// Documentation link placed in every error body built here, as the documentation_url field.
constexpr const char* kDocs = "https://docs.github.com/rest";

// Wraps a JSON value as a reply with the JSON content type. Extra headers, such as the Link header
// that listReply adds, travel with it.
Reply jsonReply(int status, const json& body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply r;
  r.status = status;
  r.body = body.dump();
  r.headers = std::move(headers);
  r.contentType = "application/json; charset=utf-8";
  return r;
}

// Error shape: the message, the documentation link and the status repeated as a string. For
// example, 404 gives a body whose status field is the string "404".
Reply errorReply(int status, const std::string& message) {
  return jsonReply(status, {{"message", message}, {"documentation_url", kDocs}, {"status", std::to_string(status)}});
}

Reply notFound() { return errorReply(404, "Not Found"); }

// Builds a 422 body with exactly one entry in errors. The value is attached only when it is
// non-null, so callers pass the rejected input (an unknown login, a missing milestone number) to
// echo it back.
Reply validationFailed(const std::string& resource, const std::string& field, const std::string& code,
                       const json& value = nullptr) {
  json e = {{"resource", resource}, {"field", field}, {"code", code}};
  if (!value.is_null()) e["value"] = value;
  return jsonReply(422, {{"message", "Validation Failed"},
                         {"errors", json::array({e})},
                         {"documentation_url", kDocs},
                         {"status", "422"}});
}

// An empty body counts as an empty object, so GET requests and bodyless POSTs pass through. Text
// that fails to parse yields nullopt, which route turns into a 400.
std::optional<json> parseBody(const RecordedRequest& req) {
  if (req.body.empty()) return json::object();
  try {
    return json::parse(req.body);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// Accepts arrays that mix plain strings and objects. An object contributes its name and its login
// when it has those keys, so [{"name":"bug"},"ui"] gives bug then ui. Anything that is not an
// array yields an empty list.
std::vector<std::string> stringList(const json& j) {
  std::vector<std::string> out;
  if (!j.is_array()) return out;
  for (const auto& e : j) {
    if (e.is_string()) out.push_back(e.get<std::string>());
    if (e.is_object() && e.contains("name")) out.push_back(e["name"].get<std::string>());
    if (e.is_object() && e.contains("login")) out.push_back(e["login"].get<std::string>());
  }
  return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Makes a deterministic 40-character hex string from a number. Character i is hex[(n*7 + i*13) %
// 16], so n = 1 starts with '7' and then '4' (20 % 16). Pull JSON feeds it the item number,
// number+1 and number+2 to get distinct head, merge and base hashes.
std::string sha(std::int64_t n) {
  std::string hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 40; ++i) out += hex[(n * 7 + i * 13) % 16];
  return out;
}

}  // namespace

FakeGitHub::FakeGitHub() : FakeGitHub(0) {}

FakeGitHub::FakeGitHub(int port) : server_(port) {
  // The default viewer: route acts as this login whenever no tokens are registered, so /user
  // answers without any seeding.
  addUser({.login = "octocat", .id = 1, .name = "monalisa octocat", .email = "octocat@github.com"});
  // Installs handle as the server's fallback handler. The lambda captures this, so the handler
  // refers back to this object's state.
  server_.fallback([this](const RecordedRequest& req) { return handle(req); });
}

// --- seeding ---

GHUser FakeGitHub::addUser(GHUser u) {
  std::lock_guard lk(mu_);
  // An id of 0 means the id is assigned here. It takes the next value of the counter shared with
  // repositories, items, comments, labels, milestones and releases. Duplicate logins are appended,
  // and user() returns the first one added.
  if (u.id == 0) u.id = ++nextID_;
  users_.push_back(u);
  return u;
}

void FakeGitHub::addToken(const std::string& token, const std::string& login) {
  std::lock_guard lk(mu_);
  // Registering any token turns on authentication for every later request in handle. Adding the
  // same token again overwrites its login.
  tokens_[token] = login;
}

void FakeGitHub::addRepo(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  // Creates the repository if it is missing and leaves an existing one untouched.
  repoRef(owner, repo);
}

// Find-or-create keyed by "owner/repo". A new repository gets the next id and a main branch, but
// its info fields stay at their defaults until addRepository or a create request fills them.
// Callers hold mu_.
FakeGitHub::Repo& FakeGitHub::repoRef(const std::string& owner, const std::string& repo) {
  auto key = owner + "/" + repo;
  auto it = repos_.find(key);
  if (it != repos_.end()) return it->second;
  Repo r;
  r.id = ++nextID_;
  r.owner = owner;
  r.name = repo;
  r.branches.insert("main");
  return repos_.emplace(key, std::move(r)).first->second;
}

// Unlike repoRef, this lookup never creates anything. It returns nullptr for an unknown
// repository, which route turns into a 404.
FakeGitHub::Repo* FakeGitHub::findRepo(const std::string& owner, const std::string& repo) {
  auto it = repos_.find(owner + "/" + repo);
  return it == repos_.end() ? nullptr : &it->second;
}

// Logical clock: each call returns one more than the previous call, so every stamped event is
// strictly later than the one before it.
std::int64_t FakeGitHub::tick() { return ++clock_; }

// Maps a tick to an RFC 3339 time t minutes after a fixed base date. For example, tick 3 is three
// minutes after the base, so ordering by tick matches ordering by timestamp.
std::string FakeGitHub::stamp(std::int64_t t) const {
  return core::Time::Date(2024, 1, 1).Add(core::Minute * t).FormatRFC3339();
}

// Linear scan by login. Returns the first user added under that login, or nullptr.
const GHUser* FakeGitHub::user(const std::string& login) const {
  for (const auto& u : users_) {
    if (u.login == login) return &u;
  }
  return nullptr;
}

std::int64_t FakeGitHub::milestoneNumber(Repo& r, const std::string& title) {
  // An empty title means no milestone, encoded as 0, which matches no milestone number.
  if (title.empty()) return 0;
  for (const auto& m : r.milestones) {
    if (m.title == title) return m.number;
  }
  // A new title creates an open milestone numbered by count, so the third distinct title becomes
  // milestone 3. Its id comes from the shared counter and its creation from the clock.
  Milestone m{++nextID_, static_cast<std::int64_t>(r.milestones.size()) + 1, title, "open", tick()};
  r.milestones.push_back(m);
  return m.number;
}

// Find-or-create by name. New labels get the colour ededed and an empty description. issueJSON
// also calls this, so rendering an item can add its labels to the repository's list.
const FakeGitHub::Label& FakeGitHub::label(Repo& r, const std::string& name) {
  for (const auto& l : r.labels) {
    if (l.name == name) return l;
  }
  r.labels.push_back({++nextID_, name, "ededed", ""});
  return r.labels.back();
}

void FakeGitHub::addGeneratedPulls(const std::string& owner, const std::string& repo, std::int64_t count) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  // Generated pulls take numbers 1..count. Stored items are numbered after that range, so
  // reserving once items exist would reuse their numbers.
  if (!r.items.empty()) throw std::logic_error("addGeneratedPulls: the repository already has numbered items");
  // Repeated calls accumulate. These pulls are never stored; generatedPullText renders them on
  // demand in /pulls listings.
  r.generatedPulls += count;
}

std::int64_t FakeGitHub::addPull(const std::string& owner, const std::string& repo, GHPull p) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  Item i;
  i.id = ++nextID_;
  // Numbers are shared with issues and follow the generated range. With 3 generated pulls and 2
  // stored items, the new pull gets number 6.
  i.number = static_cast<std::int64_t>(r.items.size()) + r.generatedPulls + 1;
  i.isPull = true;
  i.title = p.title;
  i.body = p.body;
  i.author = p.author;
  // A merged pull is always closed, whatever state was asked for.
  i.state = p.merged ? "closed" : p.state;
  i.labels = p.labels;
  for (const auto& l : p.labels) label(r, l);
  i.assignees = p.assignees;
  i.reviewers = p.reviewers;
  i.milestone = milestoneNumber(r, p.milestone);
  i.created = i.updated = tick();
  // Closing takes its own tick, so a seeded closed item closes one minute after it opens. A merge
  // is recorded at that same close time.
  if (i.state == "closed") i.closed = tick();
  if (p.merged) i.mergedAt = i.closed;
  i.head = p.head;
  i.base = p.base;
  i.headRepo = p.headRepo;
  i.diff = p.diff;
  i.draft = p.draft;
  i.additions = p.additions;
  i.deletions = p.deletions;
  i.changedFiles = p.changedFiles;
  i.commits = p.commits;
  // The head branch is added to this repository. For a cross-repository pull, headRepo is given as
  // "owner/name" and split at the slash, and that repository is created if needed and gets the
  // branch instead.
  if (p.headRepo.empty()) {
    r.branches.insert(p.head);
  } else {
    auto slash = p.headRepo.find('/');
    repoRef(p.headRepo.substr(0, slash), p.headRepo.substr(slash + 1)).branches.insert(p.head);
  }
  r.items[i.number] = i;
  return i.number;
}

std::int64_t FakeGitHub::addIssue(const std::string& owner, const std::string& repo, GHIssue is) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  Item i;
  i.id = ++nextID_;
  // Same numbering as pulls: the count of stored items plus the generated range plus one.
  i.number = static_cast<std::int64_t>(r.items.size()) + r.generatedPulls + 1;
  i.title = is.title;
  i.body = is.body;
  i.author = is.author;
  i.state = is.state;
  i.labels = is.labels;
  for (const auto& l : is.labels) label(r, l);
  i.assignees = is.assignees;
  i.milestone = milestoneNumber(r, is.milestone);
  i.created = i.updated = tick();
  // Only closed issues get a closed tick. Other states leave closed at its default.
  if (i.state == "closed") i.closed = tick();
  r.items[i.number] = i;
  return i.number;
}

std::int64_t FakeGitHub::addComment(const std::string& owner, const std::string& repo, std::int64_t number,
                                    const std::string& author, const std::string& body) {
  std::lock_guard lk(mu_);
  // at() throws std::out_of_range for an unknown item number. The repository itself is created if
  // it is missing.
  Item& i = repoRef(owner, repo).items.at(number);
  std::int64_t t = tick();
  // The comment's created and updated times share one tick, and its id comes from the shared
  // counter.
  i.comments.push_back({++nextID_, author, body, t, t});
  return i.comments.back().id;
}

std::int64_t FakeGitHub::addMilestone(const std::string& owner, const std::string& repo, const std::string& title,
                                      const std::string& state) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  // Reuses or creates the milestone by title, then sets its state. An empty title yields 0, which
  // matches no milestone, so nothing changes and 0 is returned.
  std::int64_t n = milestoneNumber(r, title);
  for (auto& m : r.milestones) {
    if (m.number == n) m.state = state;
  }
  return n;
}

void FakeGitHub::addBranch(const std::string& owner, const std::string& repo, const std::string& branch) {
  std::lock_guard lk(mu_);
  repoRef(owner, repo).branches.insert(branch);
}

void FakeGitHub::failNext(const std::string& method, const std::string& path, int status, const std::string& message,
                          int times) {
  std::lock_guard lk(mu_);
  // An empty message falls back to the standard reason phrase for the status. The count is how
  // many matching requests fail before the route answers normally again.
  failures_.push_back({method, path, message.empty() ? std::string(http::StatusText(status)) : message, status, times});
}

// --- inspection ---

json FakeGitHub::pull(const std::string& owner, const std::string& repo, std::int64_t number) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  // Renders with the same builder the API routes use, so tests see what a client would. at()
  // throws for an unknown number.
  return pullJSON(r, r.items.at(number));
}

json FakeGitHub::issue(const std::string& owner, const std::string& repo, std::int64_t number) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  return issueJSON(r, r.items.at(number));
}

std::vector<json> FakeGitHub::comments(const std::string& owner, const std::string& repo, std::int64_t number) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  const Item& i = r.items.at(number);
  std::vector<json> out;
  // Comments are returned in insertion order, each rendered as the comments endpoint would render
  // it.
  for (const auto& c : i.comments) out.push_back(commentJSON(r, i, c));
  return out;
}

bool FakeGitHub::hasBranch(const std::string& owner, const std::string& repo, const std::string& branch) {
  std::lock_guard lk(mu_);
  return repoRef(owner, repo).branches.count(branch) > 0;
}

std::string FakeGitHub::mergeMethod(const std::string& owner, const std::string& repo, std::int64_t number) {
  std::lock_guard lk(mu_);
  // Stays empty until the merge endpoint records merge, squash or rebase.
  return repoRef(owner, repo).items.at(number).mergeMethod;
}

// Returns the recorded requests with the /api/v3 prefix removed, matching the paths that handle
// routes on.
std::vector<RecordedRequest> FakeGitHub::requests() const { return WithoutPathPrefix(server_.requests(), "/api/v3"); }

// --- JSON shapes ---

json FakeGitHub::simpleUser(const std::string& login) const {
  // Unknown logins still render, with id 0 and site_admin false, so any author string yields a
  // well-formed user object.
  const GHUser* u = user(login);
  std::string api = server_.url() + "/users/" + login;
  return {{"login", login},
          {"id", u ? u->id : 0},
          {"node_id", "MDQ6VXNlcjE="},
          {"avatar_url", "https://avatars.githubusercontent.com/u/" + std::to_string(u ? u->id : 0) + "?v=4"},
          {"gravatar_id", ""},
          {"url", api},
          {"html_url", webURL() + "/" + login},
          {"followers_url", api + "/followers"},
          {"following_url", api + "/following{/other_user}"},
          {"gists_url", api + "/gists{/gist_id}"},
          {"starred_url", api + "/starred{/owner}{/repo}"},
          {"subscriptions_url", api + "/subscriptions"},
          {"organizations_url", api + "/orgs"},
          {"repos_url", api + "/repos"},
          {"events_url", api + "/events{/privacy}"},
          {"received_events_url", api + "/received_events"},
          {"type", "User"},
          {"site_admin", u ? u->siteAdmin : false}};
}

json FakeGitHub::privateUser(const GHUser& u) const {
  json j = simpleUser(u.login);
  // An empty name or email renders as null. The remaining profile fields are fixed values,
  // whatever the user.
  j["name"] = u.name.empty() ? json(nullptr) : json(u.name);
  j["company"] = nullptr;
  j["blog"] = "";
  j["location"] = nullptr;
  j["email"] = u.email.empty() ? json(nullptr) : json(u.email);
  j["hireable"] = nullptr;
  j["bio"] = nullptr;
  j["twitter_username"] = nullptr;
  j["public_repos"] = 2;
  j["public_gists"] = 1;
  j["followers"] = 20;
  j["following"] = 0;
  j["created_at"] = "2008-01-14T04:33:35Z";
  j["updated_at"] = "2008-01-14T04:33:35Z";
  return j;
}

json FakeGitHub::repoJSON(const Repo& r) const {
  std::string full = r.owner + "/" + r.name;
  std::string api = server_.url() + "/repos/" + full;
  std::int64_t openIssues = 0;
  // Counts open issues and open pulls alike, because both live in items.
  for (const auto& [n, i] : r.items) openIssues += i.state == "open" ? 1 : 0;
  json license = nullptr;
  if (!r.info.license.empty()) {
    license = {{"key", "mit"}, {"name", r.info.license}, {"spdx_id", "MIT"}, {"url", nullptr}, {"node_id", "MDc6TGljZW5zZTEz"}};
  }
  return {{"id", r.id},
          {"node_id", "MDEwOlJlcG9zaXRvcnkxMjk2MjY5"},
          {"name", r.name},
          {"full_name", full},
          {"owner", simpleUser(r.owner)},
          {"private", r.info.isPrivate},
          {"visibility", r.info.isPrivate ? "private" : "public"},
          {"html_url", webURL() + "/" + full},
          {"description", r.info.description.empty() ? json(nullptr) : json(r.info.description)},
          {"fork", r.info.fork},
          {"url", api},
          {"clone_url", webURL() + "/" + full + ".git"},
          {"ssh_url", "git@github.com:" + full + ".git"},
          {"git_url", "git://github.com/" + full + ".git"},
          {"language", r.info.language.empty() ? json(nullptr) : json(r.info.language)},
          {"stargazers_count", 0},
          {"watchers_count", 0},
          {"forks_count", 0},
          {"open_issues_count", openIssues},
          {"archived", r.info.archived},
          {"disabled", false},
          {"topics", r.info.topics},
          {"license", license},
          {"created_at", stamp(r.created)},
          {"updated_at", stamp(r.created)},
          {"pushed_at", stamp(r.created)},
          {"default_branch", r.info.defaultBranch}};
}

json FakeGitHub::assetJSON(const Repo& r, const Release& rel, const Asset& a) const {
  std::string full = r.owner + "/" + r.name;
  // A positive generatedSize takes precedence over the stored content's length as the reported
  // size.
  std::int64_t size = a.a.generatedSize > 0 ? a.a.generatedSize : static_cast<std::int64_t>(a.a.content.size());
  return {{"url", server_.url() + "/repos/" + full + "/releases/assets/" + std::to_string(a.id)},
          {"browser_download_url", webURL() + "/" + full + "/releases/download/" + rel.r.tag + "/" + a.a.name},
          {"id", a.id},
          {"node_id", "MDEyOlJlbGVhc2VBc3NldDE="},
          {"name", a.a.name},
          {"label", ""},
          {"state", "uploaded"},
          {"content_type", a.a.contentType},
          {"size", size},
          {"download_count", 0},
          {"created_at", stamp(a.created)},
          {"updated_at", stamp(a.created)},
          {"uploader", simpleUser(rel.r.author)}};
}

json FakeGitHub::releaseJSON(const Repo& r, const Release& rel) const {
  std::string full = r.owner + "/" + r.name;
  // The release's own API URL. The assets URL is derived from it.
  std::string api = server_.url() + "/repos/" + full + "/releases/" + std::to_string(rel.id);
  json assets = json::array();
  for (const auto& a : rel.assets) assets.push_back(assetJSON(r, rel, a));
  // Drafts get a null published_at. Otherwise the creation tick doubles as the publish time, and
  // an empty name or body renders as null.
  return {{"url", api},
          {"html_url", webURL() + "/" + full + "/releases/tag/" + rel.r.tag},
          {"assets_url", api + "/assets"},
          {"upload_url", "https://uploads.github.com/repos/" + full + "/releases/" + std::to_string(rel.id) +
                             "/assets{?name,label}"},
          {"id", rel.id},
          {"node_id", "MDc6UmVsZWFzZTE="},
          {"tag_name", rel.r.tag},
          {"target_commitish", rel.r.target},
          {"name", rel.r.name.empty() ? json(nullptr) : json(rel.r.name)},
          {"body", rel.r.body.empty() ? json(nullptr) : json(rel.r.body)},
          {"draft", rel.r.draft},
          {"prerelease", rel.r.prerelease},
          {"created_at", stamp(rel.created)},
          {"published_at", rel.r.draft ? json(nullptr) : json(stamp(rel.created))},
          {"author", simpleUser(rel.r.author)},
          {"assets", assets}};
}

void FakeGitHub::addRepository(GHRepo info) {
  std::lock_guard lk(mu_);
  // Creates the repository if needed, then replaces its whole info. The owner and name inside the
  // info are also the lookup key used.
  Repo& r = repoRef(info.owner, info.name);
  r.info = std::move(info);
}

std::int64_t FakeGitHub::addRelease(const std::string& owner, const std::string& repo, GHRelease release) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  // The release takes its id from the shared counter first and then each asset in order. Assets
  // share the release's creation tick.
  Release rel{++nextID_, release, {}, tick()};
  for (const auto& a : release.assets) rel.assets.push_back({++nextID_, a, rel.created});
  r.releases.push_back(std::move(rel));
  return r.releases.back().id;
}

void FakeGitHub::redirectAssetsTo(const std::string& base) {
  std::lock_guard lk(mu_);
  // When set, asset downloads asking for octet-stream answer with a redirect under this base
  // instead of the bytes.
  assetRedirect_ = base;
}

std::optional<json> FakeGitHub::repository(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  Repo* r = findRepo(owner, repo);
  if (!r) return std::nullopt;
  return repoJSON(*r);
}

std::optional<json> FakeGitHub::release(const std::string& owner, const std::string& repo, const std::string& tag) {
  std::lock_guard lk(mu_);
  Repo* r = findRepo(owner, repo);
  if (!r) return std::nullopt;
  // The first release whose tag matches wins.
  for (const auto& rel : r->releases) {
    if (rel.r.tag == tag) return releaseJSON(*r, rel);
  }
  return std::nullopt;
}

std::vector<std::string> FakeGitHub::topics(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  Repo* r = findRepo(owner, repo);
  return r ? r->info.topics : std::vector<std::string>{};
}

// Listings and creation of repositories: /user/repos, /users/:u/repos,
// /orgs/:o/repos.
std::optional<Reply> FakeGitHub::routeRepos(const RecordedRequest& req, const std::string& path,
                                            const std::string& viewer, const json& body) {
  static const std::regex usersRe("^/users/([^/]+)/repos$");
  static const std::regex orgsRe("^/orgs/([^/]+)/repos$");
  std::smatch g;
  std::string owner;
  // /user/repos lists the viewer's own repositories, private ones included. The /users and /orgs
  // forms skip private repositories.
  bool own = path == "/user/repos";
  if (own) {
    owner = viewer;
  } else if (std::regex_match(path, g, usersRe) || std::regex_match(path, g, orgsRe)) {
    owner = g[1];
  } else {
    return std::nullopt;
  }
  if (req.method == "GET") {
    // The optional visibility parameter narrows further to public or private. Any other value
    // leaves the list unfiltered.
    std::string visibility = req.param("visibility");
    std::vector<json> all;
    for (const auto& [key, r] : repos_) {
      if (r.owner != owner) continue;
      if (!own && r.info.isPrivate) continue;
      if (visibility == "public" && r.info.isPrivate) continue;
      if (visibility == "private" && !r.info.isPrivate) continue;
      all.push_back(repoJSON(r));
    }
    return listReply(req, all);
  }
  // Creation is served on /user/repos and /orgs/:o/repos only. A POST to /users/:u/repos, or any
  // other method, gets no reply here.
  if (req.method != "POST" || path.rfind("/users/", 0) == 0) return std::nullopt;
  if (!body.contains("name") || !body["name"].is_string() || body["name"].get<std::string>().empty()) {
    return validationFailed("Repository", "name", "missing_field");
  }
  std::string name = body["name"];
  // A duplicate name under the same owner gets the custom 422 that GitHub sends for an existing
  // repository.
  if (findRepo(owner, name)) {
    return jsonReply(422, {{"message", "Repository creation failed."},
                           {"errors", json::array({{{"resource", "Repository"},
                                                    {"code", "custom"},
                                                    {"field", "name"},
                                                    {"message", "name already exists on this account"}}})},
                           {"documentation_url", kDocs},
                           {"status", "422"}});
  }
  Repo& r = repoRef(owner, name);
  // Only repositories created through this route get a creation tick here; seeded ones keep
  // whatever repoRef left.
  r.created = tick();
  r.info.owner = owner;
  r.info.name = name;
  r.info.description = body.value("description", "");
  r.info.isPrivate = body.value("private", false);
  // Any license_template value yields the same license name, which repoJSON then reports with its
  // fixed license key.
  if (body.contains("license_template")) r.info.license = "MIT License";
  return jsonReply(201, repoJSON(r));
}

// Repository details, forks, topics, contributors and releases.
std::optional<Reply> FakeGitHub::routeRepo(const RecordedRequest& req, Repo& r, const std::string& rest,
                                           const std::string& viewer, const json& body) {
  const std::string& m = req.method;
  std::smatch g;
  if (rest.empty() && m == "GET") return jsonReply(200, repoJSON(r));
  if (rest.empty() && m == "DELETE") {
    // Erasing destroys the repository r refers to, so the reply returns at once without touching
    // r.
    repos_.erase(r.owner + "/" + r.name);
    return Reply{204, "", {}, ""};
  }
  if (rest == "/forks" && m == "POST") {
    // The fork goes to the organization named in the body, or else to the viewer, and keeps the
    // source's name. If that owner already has a repository by that name, its info is replaced
    // with the fork copy.
    std::string owner = body.value("organization", viewer);
    GHRepo info = r.info;
    info.owner = owner;
    info.fork = true;
    Repo& f = repoRef(owner, r.name);
    f.info = info;
    f.created = tick();
    return jsonReply(202, repoJSON(f));
  }
  if (rest == "/topics" && m == "GET") return jsonReply(200, {{"names", r.info.topics}});
  // PUT replaces the whole topic list. The names field must be an array, and its non-string
  // entries are kept only through their name or login keys.
  if (rest == "/topics" && m == "PUT") {
    if (!body.contains("names") || !body["names"].is_array()) return validationFailed("Repository", "names", "missing_field");
    r.info.topics = stringList(body["names"]);
    return jsonReply(200, {{"names", r.info.topics}});
  }
  if (rest == "/contributors" && m == "GET") {
    // The contributor list always holds just the owner, with one contribution.
    json c = simpleUser(r.owner);
    c["contributions"] = 1;
    return listReply(req, {c});
  }
  if (rest == "/releases" && m == "GET") {
    std::vector<json> all;
    // Releases are listed newest first, by walking insertion order backwards.
    for (auto it = r.releases.rbegin(); it != r.releases.rend(); ++it) all.push_back(releaseJSON(r, *it));
    return listReply(req, all);
  }
  if (rest == "/releases" && m == "POST") {
    if (!body.contains("tag_name") || !body["tag_name"].is_string() || body["tag_name"].get<std::string>().empty()) {
      return validationFailed("Release", "tag_name", "missing_field");
    }
    // Tags are unique per repository: a repeated tag gets already_exists.
    for (const auto& rel : r.releases) {
      if (rel.r.tag == body["tag_name"]) return validationFailed("Release", "tag_name", "already_exists");
    }
    GHRelease rel;
    rel.tag = body["tag_name"];
    rel.name = body.value("name", "");
    rel.body = body.value("body", "");
    rel.draft = body.value("draft", false);
    rel.prerelease = body.value("prerelease", false);
    // Fields left out default to empty text, false, and main as the target.
    rel.target = body.value("target_commitish", "main");
    rel.author = viewer;
    r.releases.push_back({++nextID_, rel, {}, tick()});
    return jsonReply(201, releaseJSON(r, r.releases.back()));
  }
  static const std::regex tagRe("^/releases/tags/(.+)$");
  // The tag capture takes the rest of the path, so tags with slashes resolve.
  if (std::regex_match(rest, g, tagRe) && m == "GET") {
    for (const auto& rel : r.releases) {
      if (rel.r.tag == g[1].str()) return jsonReply(200, releaseJSON(r, rel));
    }
    return notFound();
  }
  static const std::regex idRe("^/releases/([0-9]+)$");
  if (std::regex_match(rest, g, idRe) && m == "DELETE") {
    std::int64_t id = std::stoll(g[1]);
    for (auto it = r.releases.begin(); it != r.releases.end(); ++it) {
      if (it->id == id) {
        r.releases.erase(it);
        return Reply{204, "", {}, ""};
      }
    }
    return notFound();
  }
  static const std::regex assetRe("^/releases/assets/([0-9]+)$");
  if (std::regex_match(rest, g, assetRe) && m == "GET") {
    std::int64_t id = std::stoll(g[1]);
    for (const auto& rel : r.releases) {
      for (const auto& a : rel.assets) {
        if (a.id != id) continue;
        // Any Accept value other than exactly application/octet-stream gets the asset's metadata
        // rather than its bytes.
        if (req.header("Accept") != "application/octet-stream") return jsonReply(200, assetJSON(r, rel, a));
        if (!assetRedirect_.empty()) {
          // The redirect target is the configured base, then the asset id, then its name.
          return Reply{302, "", {{"Location", assetRedirect_ + "/" + std::to_string(a.id) + "/" + a.a.name}}, "text/html"};
        }
        Reply out{200, a.a.content, {}, a.a.contentType};
        // Copies generatedSize and cutAfter onto the reply unchanged, next to the stored content
        // and content type.
        out.generatedSize = a.a.generatedSize;
        out.cutAfter = a.a.cutAfter;
        return out;
      }
    }
    return notFound();
  }
  return std::nullopt;
}

json FakeGitHub::labelJSON(const Repo& r, const Label& l) const {
  return {{"id", l.id},
          {"node_id", "MDU6TGFiZWwyMDgwNDU5NDY="},
          {"url", server_.url() + "/repos/" + r.owner + "/" + r.name + "/labels/" + url::PathEscape(l.name)},
          {"name", l.name},
          {"description", l.description.empty() ? json(nullptr) : json(l.description)},
          {"color", l.color},
          {"default", false}};
}

json FakeGitHub::milestoneJSON(const Repo& r, const Milestone& m) const {
  std::string full = r.owner + "/" + r.name;
  std::int64_t open = 0, closed = 0;
  // Open and closed counts come from the items pointing at this milestone. The description and due
  // date are fixed.
  for (const auto& [n, i] : r.items) {
    if (i.milestone == m.number) (i.state == "closed" ? closed : open)++;
  }
  return {{"url", server_.url() + "/repos/" + full + "/milestones/" + std::to_string(m.number)},
          {"html_url", webURL() + "/" + full + "/milestone/" + std::to_string(m.number)},
          {"labels_url", server_.url() + "/repos/" + full + "/milestones/" + std::to_string(m.number) + "/labels"},
          {"id", m.id},
          {"node_id", "MDk6TWlsZXN0b25lMTAwMjYwNA=="},
          {"number", m.number},
          {"state", m.state},
          {"title", m.title},
          {"description", "Tracking milestone for " + m.title},
          {"creator", simpleUser(r.owner)},
          {"open_issues", open},
          {"closed_issues", closed},
          {"created_at", stamp(m.created)},
          {"updated_at", stamp(m.created)},
          {"closed_at", nullptr},
          {"due_on", "2030-10-09T23:39:01Z"}};
}

// Not const because label() may add a missing label to the repository while the item's labels
// render.
json FakeGitHub::issueJSON(Repo& r, const Item& i) {
  std::string full = r.owner + "/" + r.name;
  std::string api = server_.url() + "/repos/" + full + "/issues/" + std::to_string(i.number);
  std::string web = webURL() + "/" + full + (i.isPull ? "/pull/" : "/issues/") + std::to_string(i.number);
  json labels = json::array();
  for (const auto& l : i.labels) labels.push_back(labelJSON(r, label(r, l)));
  json assignees = json::array();
  for (const auto& a : i.assignees) assignees.push_back(simpleUser(a));
  json milestone = nullptr;
  // A milestone number that matches none, including 0, renders as null.
  for (const auto& m : r.milestones) {
    if (m.number == i.milestone) milestone = milestoneJSON(r, m);
  }
  // author_association is OWNER when the author is the repository owner and CONTRIBUTOR otherwise.
  // state_reason is completed only for closed items.
  json j = {{"id", i.id},
            {"node_id", "MDU6SXNzdWUx"},
            {"url", api},
            {"repository_url", server_.url() + "/repos/" + full},
            {"labels_url", api + "/labels{/name}"},
            {"comments_url", api + "/comments"},
            {"events_url", api + "/events"},
            {"html_url", web},
            {"number", i.number},
            {"state", i.state},
            {"state_reason", i.state == "closed" ? json("completed") : json(nullptr)},
            {"title", i.title},
            {"body", i.body.empty() ? json(nullptr) : json(i.body)},
            {"user", simpleUser(i.author)},
            {"labels", labels},
            {"assignee", i.assignees.empty() ? json(nullptr) : simpleUser(i.assignees[0])},
            {"assignees", assignees},
            {"milestone", milestone},
            {"locked", false},
            {"active_lock_reason", nullptr},
            {"comments", i.comments.size()},
            {"closed_at", i.closed ? json(stamp(i.closed)) : json(nullptr)},
            {"created_at", stamp(i.created)},
            {"updated_at", stamp(i.updated)},
            {"closed_by", nullptr},
            {"author_association", i.author == r.owner ? "OWNER" : "CONTRIBUTOR"}};
  // Pulls also carry the pull_request block, which is how clients tell them apart in /issues
  // listings, since that route returns pulls too.
  if (i.isPull) {
    std::string pullAPI = server_.url() + "/repos/" + full + "/pulls/" + std::to_string(i.number);
    j["pull_request"] = {{"url", pullAPI},
                         {"html_url", web},
                         {"diff_url", web + ".diff"},
                         {"patch_url", web + ".patch"},
                         {"merged_at", i.mergedAt ? json(stamp(i.mergedAt)) : json(nullptr)}};
  }
  return j;
}

json FakeGitHub::pullJSON(Repo& r, const Item& i) {
  // Starts from the issue rendering and copies its shared fields, so the issue and pull views of
  // one item always agree.
  json j = issueJSON(r, i);
  std::string full = r.owner + "/" + r.name;
  std::string api = server_.url() + "/repos/" + full + "/pulls/" + std::to_string(i.number);
  std::string web = webURL() + "/" + full + "/pull/" + std::to_string(i.number);
  json reviewers = json::array();
  for (const auto& rv : i.reviewers) reviewers.push_back(simpleUser(rv));
  json headRepo = repoJSON(r);
  std::string headOwner = r.owner;
  // The head repository defaults to this one. A cross-repository pull's "owner/name" is split at
  // the slash, and repoRef creates that repository if it is missing.
  if (!i.headRepo.empty()) {
    auto slash = i.headRepo.find('/');
    headOwner = i.headRepo.substr(0, slash);
    headRepo = repoJSON(repoRef(headOwner, i.headRepo.substr(slash + 1)));
  }
  // Open pulls report mergeable and rebaseable as true with state clean. Closed ones report null
  // and unknown, and merged ones name the default user as merged_by.
  json out = {{"url", api},
              {"id", i.id},
              {"node_id", "MDExOlB1bGxSZXF1ZXN0MQ=="},
              {"html_url", web},
              {"diff_url", web + ".diff"},
              {"patch_url", web + ".patch"},
              {"issue_url", j["url"]},
              {"commits_url", api + "/commits"},
              {"review_comments_url", api + "/comments"},
              {"review_comment_url", server_.url() + "/repos/" + full + "/pulls/comments{/number}"},
              {"comments_url", j["comments_url"]},
              {"statuses_url", server_.url() + "/repos/" + full + "/statuses/" + sha(i.number)},
              {"number", i.number},
              {"state", i.state},
              {"locked", false},
              {"title", i.title},
              {"user", j["user"]},
              {"body", j["body"]},
              {"labels", j["labels"]},
              {"milestone", j["milestone"]},
              {"active_lock_reason", nullptr},
              {"created_at", j["created_at"]},
              {"updated_at", j["updated_at"]},
              {"closed_at", j["closed_at"]},
              {"merged_at", i.mergedAt ? json(stamp(i.mergedAt)) : json(nullptr)},
              {"merge_commit_sha", i.mergedAt ? json(sha(i.number + 1)) : json(nullptr)},
              {"assignee", j["assignee"]},
              {"assignees", j["assignees"]},
              {"requested_reviewers", reviewers},
              {"requested_teams", json::array()},
              {"head",
               {{"label", headOwner + ":" + i.head},
                {"ref", i.head},
                {"sha", sha(i.number)},
                {"user", simpleUser(headOwner)},
                {"repo", headRepo}}},
              {"base",
               {{"label", r.owner + ":" + i.base},
                {"ref", i.base},
                {"sha", sha(i.number + 2)},
                {"user", simpleUser(r.owner)},
                {"repo", repoJSON(r)}}},
              {"_links",
               {{"self", {{"href", api}}},
                {"html", {{"href", web}}},
                {"issue", {{"href", j["url"]}}},
                {"comments", {{"href", j["comments_url"]}}}}},
              {"author_association", j["author_association"]},
              {"auto_merge", nullptr},
              {"draft", i.draft},
              {"merged", i.mergedAt != 0},
              {"mergeable", i.state == "open" ? json(true) : json(nullptr)},
              {"rebaseable", i.state == "open" ? json(true) : json(nullptr)},
              {"mergeable_state", i.state == "open" ? "clean" : "unknown"},
              {"merged_by", i.mergedAt ? simpleUser("octocat") : json(nullptr)},
              {"comments", i.comments.size()},
              {"review_comments", 0},
              {"maintainer_can_modify", false},
              {"commits", i.commits},
              {"additions", i.additions},
              {"deletions", i.deletions},
              {"changed_files", i.changedFiles}};
  return out;
}

std::string FakeGitHub::generatedPullText(const Repo& r, std::int64_t number, const std::string& made) const {
  // Written out as text: tens of thousands of them are cheap so.
  std::string n = std::to_string(number), full = r.owner + "/" + r.name, head = "gen-" + n;
  // The id adds 500000000 to the number, which keeps these ids apart from counter-assigned ids
  // while the counter stays below that. Each generated pull gets head branch gen-N, base main and
  // the given creation time.
  return R"({"url":")" + server_.url() + "/repos/" + full + "/pulls/" + n + R"(","id":)" +
         std::to_string(500000000 + number) + R"(,"html_url":")" + webURL() + "/" + full + "/pull/" + n +
         R"(","number":)" + n + R"(,"state":"open","locked":false,"title":"Generated pull request )" + n +
         R"(","user":{"login":"octocat","id":1,"type":"User","site_admin":false},"body":null,"labels":[],)" +
         R"("milestone":null,"created_at":")" + made + R"(","updated_at":")" + made +
         R"(","closed_at":null,"merged_at":null,"assignees":[],"requested_reviewers":[],"head":{"label":")" +
         r.owner + ":" + head + R"(","ref":")" + head + R"(","sha":")" + sha(number) + R"("},"base":{"label":")" +
         r.owner + R"(:main","ref":"main","sha":")" + sha(0) + R"("},"draft":false})";
}

json FakeGitHub::commentJSON(const Repo& r, const Item& i, const Comment& c) const {
  std::string full = r.owner + "/" + r.name;
  return {{"id", c.id},
          {"node_id", "MDEyOklzc3VlQ29tbWVudDE="},
          {"url", server_.url() + "/repos/" + full + "/issues/comments/" + std::to_string(c.id)},
          {"html_url", webURL() + "/" + full + (i.isPull ? "/pull/" : "/issues/") + std::to_string(i.number) +
                           "#issuecomment-" + std::to_string(c.id)},
          {"body", c.body},
          {"user", simpleUser(c.author)},
          {"created_at", stamp(c.created)},
          {"updated_at", stamp(c.updated)},
          {"issue_url", server_.url() + "/repos/" + full + "/issues/" + std::to_string(i.number)},
          {"author_association", c.author == r.owner ? "OWNER" : "CONTRIBUTOR"}};
}

// A page of a listing with GitHub's Link header: per_page (default 30, at
// most 100) and page (default 1) from the query.
Reply FakeGitHub::listReply(const RecordedRequest& req, const std::vector<json>& all) {
  // Renders items lazily by index, so only the requested page is serialized.
  return listReply(req, static_cast<std::int64_t>(all.size()), [&](std::int64_t k) { return all[k].dump(); });
}

Reply FakeGitHub::listReply(const RecordedRequest& req, std::int64_t total,
                            const std::function<std::string(std::int64_t)>& itemText) {
  // The query is parsed again so that page links keep every other parameter the client sent.
  auto q = url::ParseQuery(req.query);
  url::Values query = q ? *q : url::Values();
  // CutPageOf supplies the page number, page count and the [first, end) index range for the total.
  PageCut cut = CutPageOf(req.query, total, 30);
  std::int64_t page = cut.page, last = cut.pages;
  // Each link copies the full query with only page replaced, pointing at this server's URL and the
  // request path.
  auto link = [&](std::int64_t p, const char* rel) {
    url::Values v = query;
    v.Set("page", std::to_string(p));
    return "<" + server_.url() + req.path + "?" + v.Encode() + ">; rel=\"" + rel + "\"";
  };
  std::vector<std::string> links;
  // For page 2 of 4 the header lists prev=1, next=3, last=4 and first=1 in that order. A single
  // page gets no Link header at all.
  if (page > 1) links.push_back(link(page - 1, "prev"));
  if (page < last) links.push_back(link(page + 1, "next"));
  if (page < last) links.push_back(link(last, "last"));
  if (page > 1) links.push_back(link(1, "first"));
  // jsonReply supplies the status and content type. The empty array body is overwritten just
  // below.
  Reply r = jsonReply(200, json::array());
  if (!links.empty()) {
    std::string value;
    for (std::size_t k = 0; k < links.size(); ++k) value += (k ? ", " : "") + links[k];
    r.headers.emplace_back("Link", value);
  }
  // The page's items as the array's compact text.
  r.body = "[";
  // itemText runs once per item on the page and never for the rest, which keeps huge generated
  // listings cheap.
  for (std::int64_t k = cut.first; k < cut.end; ++k) r.body += (k > cut.first ? "," : "") + itemText(k);
  r.body += "]";
  return r;
}

// --- routing ---

std::optional<Reply> FakeGitHub::handle(const RecordedRequest& req) {
  // The lock is held for the whole request, routing included, so the routes and builders run under
  // it.
  std::lock_guard lk(mu_);
  std::string path = req.path;
  // substr(7) keeps the leading slash, so /api/v3/user becomes /user.
  if (path.rfind("/api/v3/", 0) == 0) path = path.substr(7);
  // Injected failures are checked before authentication, in the order they were added. An
  // exhausted entry stays in the list but no longer matches.
  for (auto& f : failures_) {
    if (f.remaining > 0 && f.method == req.method && f.path == path) {
      --f.remaining;
      return errorReply(f.status, f.message);
    }
  }
  std::string auth = req.header("Authorization");
  // Authentication applies only once a token is registered. The token follows either a Bearer or a
  // token prefix.
  if (!tokens_.empty()) {
    std::string token;
    if (auth.rfind("Bearer ", 0) == 0) token = auth.substr(7);
    if (auth.rfind("token ", 0) == 0) token = auth.substr(6);
    // A missing header gives Requires authentication. A header with another scheme leaves the
    // token empty and, unless that is registered, gives Bad credentials.
    if (auth.empty()) return errorReply(401, "Requires authentication");
    if (!tokens_.count(token)) return errorReply(401, "Bad credentials");
  }
  return route(req, path);
}

std::optional<Reply> FakeGitHub::route(const RecordedRequest& req, const std::string& path) {
  const std::string& m = req.method;
  std::smatch g;
  auto body = parseBody(req);
  // Unparseable JSON is refused before any route runs, even for routes that ignore the body.
  if (!body) return errorReply(400, "Problems parsing JSON");

  // The user the request is made as.
  std::string viewer = "octocat";
  if (!tokens_.empty()) {
    std::string auth = req.header("Authorization");
    // The viewer's login is looked up from the text after the first space. handle has already
    // checked that this token is registered.
    viewer = tokens_[auth.substr(auth.find(' ') + 1)];
  }

  // routeMore is consulted first, so any reply it gives takes precedence over the routes below.
  if (auto more = routeMore(req, path, *body)) return more;

  if (path == "/user" && m == "GET") {
    const GHUser* u = user(viewer);
    return u ? jsonReply(200, privateUser(*u)) : notFound();
  }
  static const std::regex userRe("^/users/([^/]+)$");
  if (std::regex_match(path, g, userRe) && m == "GET") {
    const GHUser* u = user(g[1]);
    return u ? jsonReply(200, privateUser(*u)) : notFound();
  }

  if (auto reply = routeRepos(req, path, viewer, *body)) return reply;
  static const std::regex repoRe("^/repos/([^/]+)/([^/]+)(/.*)?$");
  // A path outside every known route gets no reply.
  if (!std::regex_match(path, g, repoRe)) return std::nullopt;
  std::string owner = g[1], name = g[2], rest = g[3];
  Repo* r = findRepo(owner, name);
  // An unknown repository gives 404 before any sub-route is tried.
  if (!r) return notFound();
  if (auto reply = routeRepo(req, *r, rest, viewer, *body)) return reply;

  // With pullOnly set, /pulls/N gives 404 for an issue, while /issues/N accepts both kinds of
  // item.
  auto item = [&](const std::string& n, bool pullOnly) -> Item* {
    auto it = r->items.find(std::stoll(n));
    if (it == r->items.end() || (pullOnly && !it->second.isPull)) return nullptr;
    return &it->second;
  };
  auto sorted = [&](std::vector<Item*> items, const url::Values& q, bool pulls) {
    // sort defaults to created. comments sorts by comment count, and any other value sorts by
    // creation.
    std::string sort = q.Get("sort").empty() ? "created" : q.Get("sort");
    std::string dir = q.Get("direction");
    // The direction defaults to desc for issues and for sort=created, and to asc for pulls sorted
    // some other way. stable_sort keeps ties in ascending item number.
    if (dir.empty()) dir = (sort == "created" || !pulls) ? "desc" : "asc";
    std::stable_sort(items.begin(), items.end(), [&](Item* a, Item* b) {
      std::int64_t ka = sort == "updated" ? a->updated : a->created;
      std::int64_t kb = sort == "updated" ? b->updated : b->created;
      if (sort == "comments") ka = static_cast<std::int64_t>(a->comments.size()), kb = static_cast<std::int64_t>(b->comments.size());
      return dir == "asc" ? ka < kb : ka > kb;
    });
    return items;
  };
  auto query = url::ParseQuery(req.query);
  url::Values q = query ? *query : url::Values();
  auto stateMatches = [&](const Item& i) {
    // The state filter defaults to open, and all matches every item.
    std::string want = q.Get("state").empty() ? "open" : q.Get("state");
    return want == "all" || want == i.state;
  };
  auto setLabels = [&](Item& i, const std::vector<std::string>& labels) {
    i.labels = labels;
    for (const auto& l : labels) label(*r, l);
  };
  // Fails on the first unknown login and echoes it back as the rejected value.
  auto validAssignees = [&](const std::vector<std::string>& logins) -> std::optional<Reply> {
    for (const auto& a : logins) {
      if (!user(a)) return validationFailed("Issue", "assignees", "invalid", a);
    }
    return std::nullopt;
  };
  // Every change through the API advances the item's updated time by one tick.
  auto touch = [&](Item& i) { i.updated = tick(); };

  static const std::regex numRe("^/(pulls|issues)/([0-9]+)(/.*)?$");
  if (rest == "/pulls" && m == "GET") {
    // The API knows open, closed and all only ("merged" is refused).
    if (auto st = q.Get("state"); !st.empty() && st != "open" && st != "closed" && st != "all") {
      return validationFailed("PullRequest", "state", "invalid", st);
    }
    std::vector<Item*> items;
    for (auto& [n, i] : r->items) {
      if (!i.isPull || !stateMatches(i)) continue;
      if (!q.Get("base").empty() && i.base != q.Get("base")) continue;
      items.push_back(&i);
    }
    items = sorted(items, q, true);
    // The generated ones are the oldest, all open and into main.
    std::int64_t generated = r->generatedPulls;
    // Generated pulls are open and based on main, so they drop out for state=closed or any other
    // base. open and all keep them.
    if (q.Get("state") == "closed" || (!q.Get("base").empty() && q.Get("base") != "main")) generated = 0;
    // Only an explicit direction=asc puts the generated pulls first.
    bool oldestFirst = q.Get("direction") == "asc";
    auto stored = static_cast<std::int64_t>(items.size());
    const std::string made = stamp(0);
    // With 2 stored and 3 generated pulls in default order, indices 0-1 are the stored ones and 2,
    // 3, 4 render numbers 3, 2, 1. With asc, indices 0-2 render 1, 2, 3 and the stored ones
    // follow.
    return listReply(req, stored + generated, [&](std::int64_t k) {
      if (oldestFirst) {
        return k < generated ? generatedPullText(*r, k + 1, made) : pullJSON(*r, *items[k - generated]).dump();
      }
      return k < stored ? pullJSON(*r, *items[k]).dump() : generatedPullText(*r, generated - (k - stored), made);
    });
  }
  if (rest == "/pulls" && m == "POST") {
    const json& b = *body;
    for (const char* field : {"title", "head", "base"}) {
      if (!b.contains(field) || !b[field].is_string() || b[field].get<std::string>().empty()) {
        return validationFailed("PullRequest", field, "missing_field");
      }
    }
    Item i;
    i.id = ++nextID_;
    // New pulls follow the same numbering as seeded items, after the generated range.
    i.number = static_cast<std::int64_t>(r->items.size()) + r->generatedPulls + 1;
    i.isPull = true;
    i.title = b["title"];
    i.body = b.value("body", "");
    i.author = viewer;
    i.head = b["head"];
    i.base = b["base"];
    i.draft = b.value("draft", false);
    i.created = i.updated = tick();
    i.commits = 1;
    // The head branch is registered in this repository, which hasBranch reports.
    r->branches.insert(i.head);
    r->items[i.number] = i;
    return jsonReply(201, pullJSON(*r, r->items[i.number]));
  }
  if (rest == "/issues" && m == "GET") {
    std::vector<Item*> items;
    // labels is a comma-separated list, and an item must carry every label: labels=bug,ui keeps
    // only items with both.
    auto want = q.Get("labels");
    for (auto& [n, i] : r->items) {
      if (!stateMatches(i)) continue;
      if (!q.Get("creator").empty() && i.author != q.Get("creator")) continue;
      if (!q.Get("assignee").empty()) {
        std::string a = q.Get("assignee");
        // none keeps unassigned items, * keeps assigned ones, and any other value must be among
        // the item's assignees.
        if (a == "none" ? !i.assignees.empty() : a == "*" ? i.assignees.empty() : !contains(i.assignees, a)) continue;
      }
      bool ok = true;
      if (!want.empty()) {
        std::size_t start = 0;
        while (start <= want.size()) {
          auto comma = want.find(',', start);
          std::string l = want.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
          if (!contains(i.labels, l)) ok = false;
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      }
      if (ok) items.push_back(&i);
    }
    std::vector<json> all;
    for (Item* i : sorted(items, q, false)) all.push_back(issueJSON(*r, *i));
    return listReply(req, all);
  }
  if (rest == "/issues" && m == "POST") {
    const json& b = *body;
    if (!b.contains("title") || !b["title"].is_string() || b["title"].get<std::string>().empty()) {
      return validationFailed("Issue", "title", "missing_field");
    }
    // Assignees are checked against the seeded users before anything is stored.
    auto assignees = stringList(b.value("assignees", json::array()));
    if (auto bad = validAssignees(assignees)) return bad;
    Item i;
    i.id = ++nextID_;
    i.number = static_cast<std::int64_t>(r->items.size()) + r->generatedPulls + 1;
    i.title = b["title"];
    i.body = b.contains("body") && b["body"].is_string() ? b["body"].get<std::string>() : "";
    i.author = viewer;
    i.assignees = assignees;
    setLabels(i, stringList(b.value("labels", json::array())));
    // A milestone is honoured only when it is an integer, and it must name an existing milestone
    // number.
    if (b.contains("milestone") && b["milestone"].is_number_integer()) {
      std::int64_t num = b["milestone"];
      bool found = false;
      for (const auto& ms : r->milestones) found = found || ms.number == num;
      if (!found) return validationFailed("Issue", "milestone", "invalid", num);
      i.milestone = num;
    }
    i.created = i.updated = tick();
    r->items[i.number] = i;
    return jsonReply(201, issueJSON(*r, r->items[i.number]));
  }
  if (rest == "/milestones" && m == "GET") {
    std::vector<json> all;
    for (const auto& ms : r->milestones) {
      // Milestones filter on state with the same open default and all wildcard as items.
      std::string want = q.Get("state").empty() ? "open" : q.Get("state");
      if (want == "all" || want == ms.state) all.push_back(milestoneJSON(*r, ms));
    }
    return listReply(req, all);
  }
  static const std::regex refRe("^/git/refs/heads/(.+)$");
  if (std::regex_match(rest, g, refRe) && m == "DELETE") {
    // erase returns 0 for an unknown branch, which gets a 422. Success is a 204 with no body.
    if (!r->branches.erase(g[1])) return errorReply(422, "Reference does not exist");
    Reply rep;
    rep.status = 204;
    return rep;
  }

  if (!std::regex_match(rest, g, numRe)) return std::nullopt;
  std::string kind = g[1], sub = g[3];
  Item* i = item(g[2], kind == "pulls");
  if (!i) return notFound();

  if (kind == "pulls" && sub.empty() && m == "GET") {
    // An Accept header containing diff gets the stored diff text instead of JSON.
    if (req.header("Accept").find("diff") != std::string::npos) {
      Reply rep;
      rep.body = i->diff;
      rep.contentType = "application/vnd.github.v3.diff; charset=utf-8";
      return rep;
    }
    return jsonReply(200, pullJSON(*r, *i));
  }
  if (kind == "pulls" && sub.empty() && m == "PATCH") {
    const json& b = *body;
    if (b.contains("title")) i->title = b["title"];
    if (b.contains("body")) i->body = b["body"].is_string() ? b["body"].get<std::string>() : "";
    if (b.contains("base")) i->base = b["base"];
    if (b.contains("state")) {
      std::string s = b["state"];
      // A merged pull cannot reopen. Closing records a new tick, and reopening clears closed back
      // to 0.
      if (s == "open" && i->mergedAt) return errorReply(422, "state cannot be changed. The pull request cannot be reopened");
      if (s != i->state) i->closed = s == "closed" ? tick() : 0;
      i->state = s;
    }
    touch(*i);
    return jsonReply(200, pullJSON(*r, *i));
  }
  if (kind == "pulls" && sub == "/merge" && m == "PUT") {
    // Only open pulls merge; anything else gets a 405.
    if (i->state != "open") return errorReply(405, "Pull Request is not mergeable");
    // merge_method defaults to merge and must be one of merge, squash or rebase.
    std::string method = body->value("merge_method", "merge");
    if (method != "merge" && method != "squash" && method != "rebase") {
      return validationFailed("PullRequest", "merge_method", "invalid", method);
    }
    i->state = "closed";
    // Closing and merging share one tick.
    i->closed = i->mergedAt = tick();
    i->mergeMethod = method;
    touch(*i);
    // The returned sha equals merge_commit_sha in later pull renderings, since both use number+1.
    return jsonReply(200, {{"sha", sha(i->number + 1)}, {"merged", true}, {"message", "Pull Request successfully merged"}});
  }
  if (kind == "pulls" && sub == "/requested_reviewers" && m == "POST") {
    auto reviewers = stringList(body->value("reviewers", json::array()));
    // Every reviewer is checked before any is added, so one unknown login rejects the whole
    // request.
    for (const auto& rv : reviewers) {
      if (!user(rv)) {
        return errorReply(422, "Reviews may only be requested from collaborators. One or more of the users or teams you "
                               "specified is not a collaborator of the " + owner + "/" + name + " repository.");
      }
    }
    for (const auto& rv : reviewers) {
      // Reviewers already requested are not repeated.
      if (!contains(i->reviewers, rv)) i->reviewers.push_back(rv);
    }
    touch(*i);
    return jsonReply(201, pullJSON(*r, *i));
  }
  // The remaining sub-routes serve /issues/N only, which also accepts pull numbers.
  if (kind != "issues") return std::nullopt;

  if (sub.empty() && m == "GET") return jsonReply(200, issueJSON(*r, *i));
  if (sub.empty() && m == "PATCH") {
    const json& b = *body;
    if (b.contains("assignees")) {
      auto assignees = stringList(b["assignees"]);
      if (auto bad = validAssignees(assignees)) return bad;
      i->assignees = assignees;
    }
    if (b.contains("milestone")) {
      // A null milestone clears it; a number must name an existing milestone.
      if (b["milestone"].is_null()) {
        i->milestone = 0;
      } else {
        std::int64_t num = b["milestone"];
        bool found = false;
        for (const auto& ms : r->milestones) found = found || ms.number == num;
        if (!found) return validationFailed("Issue", "milestone", "invalid", num);
        i->milestone = num;
      }
    }
    if (b.contains("title")) {
      if (!b["title"].is_string() || b["title"].get<std::string>().empty()) {
        return validationFailed("Issue", "title", "missing_field");
      }
      i->title = b["title"];
    }
    if (b.contains("body")) i->body = b["body"].is_string() ? b["body"].get<std::string>() : "";
    if (b.contains("labels")) setLabels(*i, stringList(b["labels"]));
    if (b.contains("state")) {
      std::string s = b["state"];
      // Changing state stamps closed on closing and clears it on reopening; an unchanged state
      // keeps the old closed time.
      if (s != i->state) i->closed = s == "closed" ? tick() : 0;
      i->state = s;
    }
    touch(*i);
    return jsonReply(200, issueJSON(*r, *i));
  }
  if (sub == "/comments" && m == "GET") {
    std::vector<json> all;
    for (const auto& c : i->comments) all.push_back(commentJSON(*r, *i, c));
    return listReply(req, all);
  }
  if (sub == "/comments" && m == "POST") {
    // The comment body must be a string. The new comment is attributed to the viewer and touches
    // the item.
    if (!body->contains("body") || !(*body)["body"].is_string()) return validationFailed("IssueComment", "body", "missing_field");
    std::int64_t t = tick();
    i->comments.push_back({++nextID_, viewer, (*body)["body"], t, t});
    touch(*i);
    return jsonReply(201, commentJSON(*r, *i, i->comments.back()));
  }
  if (sub == "/labels" && (m == "PUT" || m == "POST")) {
    // The body may be a bare array or an object with a labels field. PUT replaces the item's
    // labels, and POST appends without duplicates.
    auto names = stringList(body->is_array() ? *body : body->value("labels", json::array()));
    if (m == "PUT") i->labels.clear();
    for (const auto& l : names) {
      if (!contains(i->labels, l)) i->labels.push_back(l);
      label(*r, l);
    }
    touch(*i);
    json out = json::array();
    // The reply lists the item's full label set after the change, not just the labels sent.
    for (const auto& l : i->labels) out.push_back(labelJSON(*r, label(*r, l)));
    return jsonReply(200, out);
  }
  if (sub == "/assignees" && m == "POST") {
    auto assignees = stringList(body->value("assignees", json::array()));
    for (const auto& a : assignees) {
      // GitHub leaves out logins that cannot be assigned.
      if (user(a) && !contains(i->assignees, a)) i->assignees.push_back(a);
    }
    touch(*i);
    // The item is touched even when no login was added, and the reply is the whole issue.
    return jsonReply(201, issueJSON(*r, *i));
  }
  return std::nullopt;
}

}  // namespace kov::testing
