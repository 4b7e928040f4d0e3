/*
 * Serves a fake Gitea or Forgejo API v1 for tests, plus the web paths for release downloads, on
 * top of FakeServer's fallback hook. Every request takes one path through the class: handle
 * authenticates it, consumes any queued failNext failure, parses the JSON body, matches it against
 * the RouteTable built from giteaRoutes, and hands a Call to dispatch, which branches on the
 * route's name. All state (users, orgs, repos with their numbered items, labels, releases,
 * statuses, runs and mirrors, plus keys and tokens) sits behind the recursive mutex mu_. Seeding
 * and inspection methods lock it too, and the *JSON helpers render stored state in the servers'
 * answer shapes. One counter, nextID_, hands out every numeric id, and tick() advances a minute
 * clock that stamp() turns into timestamps.
 */
#include "support/fake_gitea.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/base64.hpp"
#include "core/duration.hpp"
#include "core/strings.hpp"
#include "core/time.hpp"
#include "http/http.hpp"
#include "url/url.hpp"

namespace kov::testing {

using nlohmann::json;

namespace {

// The routes of the API v1 that the fake serves, as the servers' published
// descriptions list them (paths after "/api/v1"; required body fields from
// the descriptions' "required" lists).
std::vector<RouteSpec> giteaRoutes(FakeGitea::Kind kind) {
  // Repository routes all share this prefix; "{owner}" and "{repo}" become entries of the match's
  // params, which dispatch reads as c.params["owner"] and c.params["repo"].
  const std::string R = "/repos/{owner}/{repo}";
  // Each entry is method, path pattern, required body fields and the route name dispatch branches
  // on. "{x:int}" segments only match digits, which is why dispatch can call std::stoll on them
  // without checking. "status.list" appears twice, so both status paths reach one handler.
  std::vector<RouteSpec> routes = {
      {"GET", "/version", {}, "version"},
      {"GET", "/user", {}, "user.me"},
      {"GET", "/user/repos", {}, "user.repos"},
      {"POST", "/user/repos", {"name"}, "repo.create"},
      {"GET", "/user/orgs", {}, "user.orgs"},
      {"GET", "/user/keys", {}, "key.list"},
      {"POST", "/user/keys", {"title", "key"}, "key.create"},
      {"GET", "/user/keys/{id:int}", {}, "key.get"},
      {"DELETE", "/user/keys/{id:int}", {}, "key.delete"},
      {"GET", "/users/{username}", {}, "user.get"},
      {"GET", "/users/{username}/repos", {}, "user.userRepos"},
      {"POST", "/users/{username}/tokens", {"name"}, "token.create"},
      {"GET", "/orgs/{org}", {}, "org.get"},
      {"POST", "/org/{org}/repos", {"name"}, "repo.createInOrg"},
      {"GET", R, {}, "repo.get"},
      {"DELETE", R, {}, "repo.delete"},
      {"GET", R + "/forks", {}, "repo.forks"},
      {"POST", R + "/forks", {}, "repo.fork"},
      {"GET", R + "/topics", {}, "repo.topics"},
      {"PUT", R + "/topics", {}, "repo.setTopics"},
      {"GET", R + "/stargazers", {}, "repo.stargazers"},
      {"GET", R + "/issues", {}, "issue.list"},
      {"POST", R + "/issues", {"title"}, "issue.create"},
      {"GET", R + "/issues/{index:int}", {}, "issue.get"},
      {"PATCH", R + "/issues/{index:int}", {}, "issue.edit"},
      {"GET", R + "/issues/{index:int}/comments", {}, "comment.list"},
      {"POST", R + "/issues/{index:int}/comments", {"body"}, "comment.create"},
      {"GET", R + "/pulls", {}, "pull.list"},
      {"POST", R + "/pulls", {}, "pull.create"},
      {"GET", R + "/pulls/{index:int}.{diffType}", {}, "pull.diff"},
      {"GET", R + "/pulls/{index:int}", {}, "pull.get"},
      {"PATCH", R + "/pulls/{index:int}", {}, "pull.edit"},
      {"GET", R + "/pulls/{index:int}/merge", {}, "pull.isMerged"},
      {"POST", R + "/pulls/{index:int}/merge", {kind == FakeGitea::Kind::Forgejo ? "Do" : "do"}, "pull.merge"},
      {"POST", R + "/pulls/{index:int}/requested_reviewers", {}, "pull.requestReviewers"},
      {"GET", R + "/labels", {}, "label.list"},
      {"POST", R + "/labels", {"name", "color"}, "label.create"},
      {"GET", R + "/labels/{id:int}", {}, "label.get"},
      {"DELETE", R + "/labels/{id:int}", {}, "label.delete"},
      {"GET", R + "/releases", {}, "release.list"},
      {"POST", R + "/releases", {"tag_name"}, "release.create"},
      {"GET", R + "/releases/tags/{tag}", {}, "release.byTag"},
      {"DELETE", R + "/releases/tags/{tag}", {}, "release.deleteByTag"},
      {"GET", R + "/releases/{id:int}", {}, "release.get"},
      {"DELETE", R + "/releases/{id:int}", {}, "release.delete"},
      {"GET", R + "/releases/{id:int}/assets", {}, "release.assets"},
      {"GET", R + "/commits/{ref}/statuses", {}, "status.list"},
      {"GET", R + "/commits/{ref}/status", {}, "status.combined"},
      {"GET", R + "/statuses/{sha}", {}, "status.list"},
      {"POST", R + "/statuses/{sha}", {}, "status.create"},
      {"GET", R + "/actions/tasks", {}, "actions.tasks"},
      {"GET", R + "/push_mirrors", {}, "mirror.list"},
      {"POST", R + "/push_mirrors", {}, "mirror.create"},
      {"GET", R + "/push_mirrors/{name}", {}, "mirror.get"},
      {"DELETE", R + "/push_mirrors/{name}", {}, "mirror.delete"},
      {"POST", R + "/push_mirrors-sync", {}, "mirror.sync"},
  };
  // The actions runs endpoints are only added for Gitea, so on Forgejo they fall to the route
  // table's unknown-path 404 and are recorded as refusals.
  if (kind == FakeGitea::Kind::Gitea) {
    routes.push_back({"GET", R + "/actions/runs", {}, "actions.runs"});
    routes.push_back({"GET", R + "/actions/runs/{run:int}", {}, "actions.run"});
  }
  return routes;
}

// Every JSON answer goes through here. The body is nlohmann's compact dump, and listReply later
// overwrites it with text it builds itself while keeping the status, headers and content type.
Reply jsonReply(int status, const json& body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply r;
  r.status = status;
  r.body = body.dump();
  r.headers = std::move(headers);
  r.contentType = "application/json;charset=utf-8";
  return r;
}

// A reply with no body for 204, 302 and bare 404 answers. The text/plain content type keeps it
// from claiming to be JSON.
Reply emptyReply(int status) {
  Reply r;
  r.status = status;
  r.contentType = "text/plain";
  return r;
}

// Exact, case-sensitive membership test. Org membership and assignee filters rely on it, so "Bob"
// and "bob" count as different members there, while login lookups elsewhere use EqualFold.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Go's field name for a JSON key in the validation messages ("tag_name" ->
// "TagName").
std::string goName(const std::string& key) {
  // Each underscore is dropped and the next character upper-cased; the first character is
  // upper-cased too, so "do" becomes "Do" and "merge_title_field" becomes "MergeTitleField". The
  // result is used only in the 422 "[Name]: Required" message.
  std::string out;
  bool up = true;
  for (char c : key) {
    if (c == '_') {
      up = true;
      continue;
    }
    out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    up = false;
  }
  return out;
}

// Shorthand used for auth schemes, search text, topics and label colours.
std::string lower(std::string s) { return core::ToLower(s); }

}  // namespace

// The parsed state of one routed request that dispatch works from. params comes from the route
// match, body is always an object (null bodies are replaced before construction), query is the
// parsed query string, and viewer is the authenticated login, never empty here except on
// "/version".
struct FakeGitea::Call {
  // Held by reference, so a Call must not outlive the request handle() was given; dispatch only
  // uses it within that call.
  const RecordedRequest& req;
  std::map<std::string, std::string> params;
  json body;
  url::Values query;
  std::string viewer;
  std::string name;
  // Every body read goes through RouteTable::Field, so the helpers below match keys the same way
  // the route table's required-field check does.
  const json* field(const std::string& key) const { return RouteTable::Field(body, key, true); }
  std::string str(const std::string& key) const {
    const json* v = field(key);
    // A missing key and a non-string value both read as "", which is why handlers treat an empty
    // string as "not given".
    return v && v->is_string() ? v->get<std::string>() : "";
  }
  bool flag(const std::string& key) const {
    const json* v = field(key);
    // True only for a JSON true; a missing key, false or a string such as "true" all read false.
    return v && v->is_boolean() && v->get<bool>();
  }
};

// The route table is built for the chosen kind before anything else, because the required merge
// field and the actions routes differ between Gitea and Forgejo.
FakeGitea::FakeGitea(Kind kind)
    : kind_(kind), kindName_(kind == Kind::Forgejo ? "forgejo" : "gitea"), routes_(giteaRoutes(kind), true) {
  // The default user is an admin, so writable() lets it touch every repository; with no
  // credentials added, anonymous and token requests act as this user.
  addUser({.login = kDefaultUser, .id = 1, .fullName = "Alice Admin", .email = "alice@example.com", .isAdmin = true});
  // Only requests not answered by stubs added to server() reach this fallback.
  server_.fallback([this](const RecordedRequest& req) { return handle(req); });
}

// Runs at test teardown. Each refused request becomes its own ADD_FAILURE unless expectRefusals()
// was called, so a client calling a route the table lacks fails the test even if it coped with the
// 404 or 405.
FakeGitea::~FakeGitea() {
  std::lock_guard lk(mu_);
  if (refusalsExpected_) return;
  for (const auto& r : refused_) ADD_FAILURE() << "fake " << kindName_ << ": request refused by the API: " << r;
}

// When on, tag-based release downloads answer 302 to the attachment path instead of the content
// (see download()).
void FakeGitea::redirectDownloads(bool on) {
  std::lock_guard lk(mu_);
  redirectDownloads_ = on;
}

// No check that defaultLimit <= maxLimit; listReply uses the default as given when the query has
// no limit and clamps an explicit limit to the maximum.
void FakeGitea::setPageSizes(int defaultLimit, int maxLimit) {
  std::lock_guard lk(mu_);
  defaultLimit_ = defaultLimit;
  maxLimit_ = maxLimit;
}

void FakeGitea::expectRefusals() {
  std::lock_guard lk(mu_);
  refusalsExpected_ = true;
}

std::vector<std::string> FakeGitea::refused() const {
  std::lock_guard lk(mu_);
  return refused_;
}

// --- seeding ---

GTUser FakeGitea::addUser(GTUser u) {
  std::lock_guard lk(mu_);
  if (u.id == 0) u.id = ++nextID_;
  users_.push_back(u);
  return u;
}

void FakeGitea::addOrg(const std::string& name, const std::string& fullName, std::vector<std::string> members) {
  std::lock_guard lk(mu_);
  // The empty string is the org's description.
  orgs_.push_back({++nextID_, name, fullName, "", std::move(members)});
}

void FakeGitea::addToken(const std::string& token, const std::string& login) {
  std::lock_guard lk(mu_);
  tokens_[token] = login;
}

void FakeGitea::addPassword(const std::string& login, const std::string& password) {
  std::lock_guard lk(mu_);
  passwords_[login] = password;
}

std::map<std::string, std::string> FakeGitea::createdTokens() const {
  std::lock_guard lk(mu_);
  return created_;
}

// repoRef may have already created the repo with a default GTRepo (for example via addBranch); the
// info is replaced here and the new default branch is added alongside any branches already
// present.
void FakeGitea::addRepo(const std::string& owner, const std::string& name, GTRepo info) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, name);
  r.info = std::move(info);
  r.branches.insert(r.info.defaultBranch);
}

// Looks up by the exact "owner/name" key and creates an empty repository when absent, so every
// seeding and inspection call that goes through here silently makes the repository it names. Use
// findRepo or hasRepo to test existence without creating it.
FakeGitea::Repo& FakeGitea::repoRef(const std::string& owner, const std::string& name) {
  auto key = owner + "/" + name;
  auto it = repos_.find(key);
  if (it != repos_.end()) return it->second;
  Repo r;
  r.id = ++nextID_;
  r.owner = owner;
  r.name = name;
  r.created = r.updated = tick();
  // A fresh repository always owns its default branch, so pull.create and release.create can
  // target it at once.
  r.branches.insert(r.info.defaultBranch);
  return repos_.emplace(key, std::move(r)).first->second;
}

// Unlike repoRef, this matches owner and name case-insensitively and never creates; it is a linear
// scan over all repositories and returns the first match.
FakeGitea::Repo* FakeGitea::findRepo(const std::string& owner, const std::string& name) {
  for (auto& [k, r] : repos_) {
    if (core::EqualFold(r.owner, owner) && core::EqualFold(r.name, name)) return &r;
  }
  return nullptr;
}

void FakeGitea::addBranch(const std::string& owner, const std::string& repo, const std::string& branch) {
  std::lock_guard lk(mu_);
  repoRef(owner, repo).branches.insert(branch);
}

void FakeGitea::addStar(const std::string& owner, const std::string& repo, const std::string& login) {
  std::lock_guard lk(mu_);
  repoRef(owner, repo).stars.push_back(login);
}

// Every state change advances the clock by one, so two events never share a timestamp; stamp()
// turns the count into minutes after a fixed base time.
std::int64_t FakeGitea::tick() { return ++clock_; }

std::string FakeGitea::stamp(std::int64_t t) const {
  return core::Time::Date(2024, 1, 1).Add(core::Minute * t).FormatRFC3339();
}

// A deterministic 40-digit hex string: digit i is (n*11 + i*7) mod 16, so sha(0) starts "07e5" and
// equal inputs always give equal hashes. pullJSON and others pass small offsets of an item number
// to get distinct, stable hashes.
std::string FakeGitea::sha(std::int64_t n) const {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 40; ++i) out += hex[(n * 11 + i * 7) % 16];
  return out;
}

std::string FakeGitea::commitOf(const std::string& ref) const {
  // Only 40 lowercase hex characters count as a commit; a branch or tag name, or an upper-case
  // hash, goes through the hash below instead.
  bool isCommit = ref.size() == 40 && ref.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (isCommit) return ref;
  std::int64_t n = 7;
  // A polynomial string hash kept below 1000003 so the same ref always maps to the same sha value.
  for (unsigned char c : ref) n = (n * 31 + c) % 1000003;
  return sha(n);
}

const GTUser* FakeGitea::user(const std::string& login) const {
  for (const auto& u : users_) {
    if (core::EqualFold(u.login, login)) return &u;
  }
  return nullptr;
}

const FakeGitea::Org* FakeGitea::org(const std::string& name) const {
  for (const auto& o : orgs_) {
    if (core::EqualFold(o.name, name)) return &o;
  }
  return nullptr;
}

// Write access comes from owning the repository (case-insensitively), being an admin, or being
// listed in the owning org's members. An empty viewer never writes, even on public repositories.
bool FakeGitea::writable(const Repo& r, const std::string& viewer) const {
  if (viewer.empty()) return false;
  if (core::EqualFold(r.owner, viewer)) return true;
  if (const GTUser* u = user(viewer); u && u->isAdmin) return true;
  const Org* o = org(r.owner);
  return o && contains(o->members, viewer);
}

bool FakeGitea::readable(const Repo& r, const std::string& viewer) const {
  // Public repositories are readable by anyone, anonymous included; private ones need write
  // access, so there is no read-only collaborator.
  return !r.info.isPrivate || writable(r, viewer);
}

// Label names are matched exactly; an unknown name creates the label with a default grey colour,
// so seeding with label names never fails.
std::int64_t FakeGitea::labelID(Repo& r, const std::string& name) {
  for (const auto& l : r.labels) {
    if (l.name == name) return l.id;
  }
  r.labels.push_back({++nextID_, name, "ededed", ""});
  return r.labels.back().id;
}

std::int64_t FakeGitea::milestoneID(Repo& r, const std::string& title) {
  // An empty title means no milestone, stored as id 0, which milestoneJSON renders as null.
  if (title.empty()) return 0;
  for (const auto& m : r.milestones) {
    if (m.title == title) return m.id;
  }
  r.milestones.push_back({++nextID_, title, "open", tick()});
  return r.milestones.back().id;
}

std::int64_t FakeGitea::addIssue(const std::string& owner, const std::string& repo, GTIssue is) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  Item i;
  i.id = ++nextID_;
  // Issues and pulls share one number sequence after the generated pulls. Items are never removed
  // from r.items, so with 3 generated pulls and 2 stored items the next number is 6.
  i.number = static_cast<std::int64_t>(r.items.size()) + r.generatedPulls + 1;
  i.title = is.title;
  i.body = is.body;
  i.author = is.author.empty() ? kDefaultUser : is.author;
  i.state = is.state;
  for (const auto& l : is.labels) i.labels.push_back(labelID(r, l));
  i.assignees = is.assignees;
  i.milestone = milestoneID(r, is.milestone);
  i.created = i.updated = tick();
  // A seeded closed issue takes a second tick, so its closed time is one minute after its
  // creation.
  if (i.state == "closed") i.closed = tick();
  r.items[i.number] = i;
  return i.number;
}

void FakeGitea::addGeneratedPulls(const std::string& owner, const std::string& repo, std::int64_t count) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  // Generated pulls must take numbers 1..count; once any real item exists they could no longer fit
  // below it, so seeding them late throws.
  if (!r.items.empty()) throw std::logic_error("addGeneratedPulls: the repository already has numbered items");
  r.generatedPulls += count;
}

std::int64_t FakeGitea::addPull(const std::string& owner, const std::string& repo, GTPull p) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  Item i;
  i.id = ++nextID_;
  i.number = static_cast<std::int64_t>(r.items.size()) + r.generatedPulls + 1;
  i.isPull = true;
  i.title = p.title;
  i.body = p.body;
  i.author = p.author.empty() ? kDefaultUser : p.author;
  // A merged pull is always stored closed, whatever state the seed names.
  i.state = p.merged ? "closed" : p.state;
  for (const auto& l : p.labels) i.labels.push_back(labelID(r, l));
  i.assignees = p.assignees;
  i.reviewers = p.reviewers;
  i.milestone = milestoneID(r, p.milestone);
  i.created = i.updated = tick();
  if (i.state == "closed") i.closed = tick();
  if (p.merged) {
    // Reuses the closed tick so merged_at and closed_at agree; mergedAt != 0 is what marks an item
    // as merged everywhere else.
    i.mergedAt = i.closed;
    i.mergeStyle = "merge";
  }
  i.head = p.head;
  i.base = p.base;
  i.draft = p.draft;
  i.additions = p.additions;
  i.deletions = p.deletions;
  i.changedFiles = p.changedFiles;
  i.diff = p.diff;
  // Both branches are added so later pull.create, pull.edit and release.create calls see them as
  // existing.
  r.branches.insert(p.head);
  r.branches.insert(p.base);
  r.items[i.number] = i;
  return i.number;
}

std::int64_t FakeGitea::addComment(const std::string& owner, const std::string& repo, std::int64_t number,
                                   const std::string& author, const std::string& body) {
  std::lock_guard lk(mu_);
  // items.at throws std::out_of_range for an unknown number, so the test fails loudly instead of
  // creating a comment on nothing. The item may be an issue or a pull.
  Item& i = repoRef(owner, repo).items.at(number);
  std::int64_t t = tick();
  i.comments.push_back({++nextID_, author, body, t, t});
  return i.comments.back().id;
}

std::int64_t FakeGitea::addLabel(const std::string& owner, const std::string& repo, const std::string& name,
                                 const std::string& color, const std::string& description) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  r.labels.push_back({++nextID_, name, color, description});
  return r.labels.back().id;
}

std::int64_t FakeGitea::addRelease(const std::string& owner, const std::string& repo, GTRelease rel) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  r.releases.push_back({++nextID_,
                        rel.tag,
                        rel.name,
                        rel.body,
                        rel.target,
                        rel.author.empty() ? kDefaultUser : rel.author,
                        rel.draft,
                        rel.prerelease,
                        tick(),
                        {}});
  return r.releases.back().id;
}

std::int64_t FakeGitea::addAsset(const std::string& owner, const std::string& repo, const std::string& tag,
                                 const std::string& name, const std::string& content) {
  std::lock_guard lk(mu_);
  for (auto& rel : repoRef(owner, repo).releases) {
    // The first release with this tag gets the asset; an unknown tag throws instead of creating a
    // release.
    if (rel.tag == tag) {
      std::int64_t id = ++nextID_;
      // The asset's UUID is a fixed prefix plus a number derived from the id, so each asset gets a
      // distinct UUID that the "/attachments/{uuid}" route can find.
      rel.assets.push_back({id, "4b1a6c2e-0000-4000-8000-" + std::to_string(100000000000 + id), name, content, tick()});
      return rel.assets.back().id;
    }
  }
  throw std::invalid_argument("FakeGitea::addAsset: no release " + tag);
}

std::int64_t FakeGitea::addStatus(const std::string& owner, const std::string& repo, const std::string& ref,
                                  GTStatus s) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  // Seeded statuses are always created by the default user; ref is stored verbatim, so listing
  // must use the same string.
  r.statuses.push_back({++nextID_, ref, s.context, s.state, s.targetURL, s.description, kDefaultUser, tick()});
  return r.statuses.back().id;
}

std::int64_t FakeGitea::addRun(const std::string& owner, const std::string& repo, GTRun run) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  std::int64_t id = ++nextID_;
  // A run without an explicit sha gets one derived from its id.
  std::string s = run.sha.empty() ? sha(id) : run.sha;
  std::int64_t started = tick();
  // The clock jumps by the run's duration, so anything seeded afterwards is stamped after the run
  // ends and runJSON's completed_at stays in the past.
  clock_ += run.durationMinutes;
  // The run number counts runs in this repository from 1, while the id comes from the shared
  // counter.
  r.runs.push_back({id, static_cast<std::int64_t>(r.runs.size()) + 1, std::move(run), s, started});
  return id;
}

std::int64_t FakeGitea::addKey(const std::string& login, const std::string& title, const std::string& key) {
  std::lock_guard lk(mu_);
  keys_.push_back({++nextID_, login, title, key, false, tick()});
  return keys_.back().id;
}

void FakeGitea::addPushMirror(const std::string& owner, const std::string& repo, GTPushMirror m) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  // A seeded mirror without a name gets one in the same "remote_mirror_N" form mirror.create
  // produces.
  if (m.remoteName.empty()) m.remoteName = "remote_mirror_" + std::to_string(++nextID_);
  r.mirrors.push_back({std::move(m), tick()});
}

void FakeGitea::failNext(const std::string& method, const std::string& path, int status, const std::string& message,
                         int times) {
  std::lock_guard lk(mu_);
  // An empty message falls back to the status's standard reason text, for example "Not Found" for
  // 404. Entries are matched in order against the decoded path in handle().
  failures_.push_back({method, path, message.empty() ? std::string(http::StatusText(status)) : message, status, times});
}

// --- inspection ---

bool FakeGitea::hasRepo(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  return findRepo(owner, repo) != nullptr;
}

// repoRef creates the repository if absent, so this answers for a repository that was never
// seeded; use hasRepo to check existence first. The viewer passed to repoJSON is empty, so
// permissions admin and push are false.
json FakeGitea::repo(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  return repoJSON(repoRef(owner, repo));
}

json FakeGitea::issue(const std::string& owner, const std::string& repo, std::int64_t number) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  // Renders any numbered item in issue form, pulls included; items.at throws for an unknown
  // number.
  return issueJSON(r, r.items.at(number));
}

json FakeGitea::pull(const std::string& owner, const std::string& repo, std::int64_t number) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  // No isPull check here: an issue number renders in pull form with empty branches.
  return pullJSON(r, r.items.at(number));
}

std::vector<json> FakeGitea::comments(const std::string& owner, const std::string& repo, std::int64_t number) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  const Item& i = r.items.at(number);
  std::vector<json> out;
  for (const auto& c : i.comments) out.push_back(commentJSON(r, i, c));
  return out;
}

std::vector<json> FakeGitea::labels(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  std::vector<json> out;
  for (const auto& l : r.labels) out.push_back(labelJSON(r, l));
  return out;
}

std::vector<json> FakeGitea::releases(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(owner, repo);
  std::vector<json> out;
  for (const auto& rel : r.releases) out.push_back(releaseJSON(r, rel));
  return out;
}

std::vector<json> FakeGitea::keys(const std::string& login) {
  std::lock_guard lk(mu_);
  std::vector<json> out;
  for (const auto& k : keys_) {
    if (k.login == login) out.push_back(keyJSON(k));
  }
  return out;
}

std::vector<GTPushMirror> FakeGitea::pushMirrors(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  std::vector<GTPushMirror> out;
  for (const auto& m : repoRef(owner, repo).mirrors) out.push_back(m.m);
  return out;
}

int FakeGitea::mirrorSyncs(const std::string& owner, const std::string& repo) {
  std::lock_guard lk(mu_);
  return repoRef(owner, repo).syncs;
}

std::string FakeGitea::mergeStyle(const std::string& owner, const std::string& repo, std::int64_t number) {
  std::lock_guard lk(mu_);
  return repoRef(owner, repo).items.at(number).mergeStyle;
}

std::string FakeGitea::mergeTitle(const std::string& owner, const std::string& repo, std::int64_t number) {
  std::lock_guard lk(mu_);
  return repoRef(owner, repo).items.at(number).mergeTitle;
}

std::int64_t FakeGitea::downloads(const std::string& owner, const std::string& repo, std::int64_t assetID) {
  std::lock_guard lk(mu_);
  for (const auto& rel : repoRef(owner, repo).releases) {
    for (const auto& a : rel.assets) {
      if (a.id == assetID) return a.downloads;
    }
  }
  // An unknown asset id reads as 0 downloads rather than failing.
  return 0;
}

// The recorded paths lose their "/api/v1" prefix so tests can compare them with route paths; web
// downloads keep their paths.
std::vector<RecordedRequest> FakeGitea::requests() const { return WithoutPathPrefix(server_.requests(), "/api/v1"); }

// --- JSON shapes ---

json FakeGitea::userJSON(const std::string& login) const {
  // Users win over orgs of the same name. For a login that is neither, the owner is still rendered
  // with id 0 and the given name, so data referring to unseeded logins still serializes.
  const GTUser* u = user(login);
  const Org* o = u ? nullptr : org(login);
  std::int64_t id = u ? u->id : o ? o->id : 0;
  std::string name = u ? u->login : o ? o->name : login;
  json j = {{"id", id},
            {"login", name},
            {"login_name", ""},
            {"source_id", 0},
            {"full_name", u   ? u->fullName
                          : o ? o->fullName
                              : ""},
            {"email", u ? u->email : ""},
            {"avatar_url", baseURL() + "/avatars/" + std::to_string(id)},
            {"html_url", baseURL() + "/" + name},
            {"language", "en-US"},
            {"is_admin", u && u->isAdmin},
            {"last_login", "2024-01-01T00:00:00Z"},
            {"created", "2023-06-01T10:00:00Z"},
            {"restricted", false},
            {"active", true},
            {"prohibit_login", false},
            {"location", ""},
            {"website", ""},
            {"description", ""},
            {"visibility", "public"},
            {"followers_count", 0},
            {"following_count", 0},
            {"starred_repos_count", 0}};
  // Forgejo adds pronouns to its user objects, Gitea does not.
  if (kind_ == Kind::Forgejo) j["pronouns"] = "";
  return j;
}

// Counts are computed on every call: open issues and pulls from r.items, forks by scanning every
// repository for a parent equal to this one's "owner/name".
json FakeGitea::repoJSON(const Repo& r, const std::string& viewer) const {
  std::string full = r.owner + "/" + r.name;
  std::int64_t openIssues = 0, openPulls = 0;
  for (const auto& [n, i] : r.items) {
    if (i.state == "open") (i.isPull ? openPulls : openIssues)++;
  }
  std::int64_t forks = 0;
  for (const auto& [k, other] : repos_) forks += other.info.parent == full ? 1 : 0;
  json parent = nullptr;
  if (!r.info.parent.empty()) {
    auto it = repos_.find(r.info.parent);
    // The parent is rendered recursively with an empty viewer; a parent key that matches no
    // repository leaves "parent" null while "fork" stays true.
    if (it != repos_.end()) parent = repoJSON(it->second);
  }
  // admin and push in "permissions" both mirror writable(); pull is always true because an
  // unreadable repository never reaches this point from the API.
  bool admin = viewer.empty() ? false : writable(r, viewer);
  json j = {{"id", r.id},
            {"owner", userJSON(r.owner)},
            {"name", r.name},
            {"full_name", full},
            {"description", r.info.description},
            {"empty", false},
            {"private", r.info.isPrivate},
            {"fork", !r.info.parent.empty()},
            {"template", false},
            {"parent", parent},
            {"mirror", r.info.mirror},
            {"size", 42},
            {"language", r.info.language},
            {"languages_url", apiURL() + "/repos/" + full + "/languages"},
            {"html_url", baseURL() + "/" + full},
            {"url", apiURL() + "/repos/" + full},
            {"link", ""},
            {"ssh_url", "ssh://git@" + server_.hostPort() + "/" + full + ".git"},
            {"clone_url", baseURL() + "/" + full + ".git"},
            {"original_url", ""},
            {"website", ""},
            {"stars_count", r.stars.size()},
            {"forks_count", forks},
            {"watchers_count", 1},
            {"open_issues_count", openIssues},
            {"open_pr_counter", openPulls},
            {"release_counter", r.releases.size()},
            {"default_branch", r.info.defaultBranch},
            {"archived", r.info.archived},
            {"created_at", stamp(r.created)},
            {"updated_at", stamp(r.updated)},
            {"archived_at", "1970-01-01T00:00:00Z"},
            {"permissions", {{"admin", admin}, {"push", admin}, {"pull", true}}},
            {"has_issues", true},
            {"internal_tracker",
             {{"enable_time_tracker", true},
              {"allow_only_contributors_to_track_time", true},
              {"enable_issue_dependencies", true}}},
            {"has_wiki", true},
            {"has_pull_requests", true},
            {"has_projects", true},
            {"has_releases", true},
            {"has_packages", true},
            {"has_actions", true},
            {"ignore_whitespace_conflicts", false},
            {"allow_merge_commits", true},
            {"allow_rebase", true},
            {"allow_rebase_explicit", true},
            {"allow_squash_merge", true},
            {"allow_fast_forward_only_merge", true},
            {"allow_rebase_update", true},
            {"default_delete_branch_after_merge", false},
            {"default_merge_style", "merge"},
            {"default_allow_maintainer_edit", false},
            {"avatar_url", ""},
            {"internal", false},
            {"mirror_interval", r.info.mirror ? "8h0m0s" : ""},
            {"object_format_name", "sha1"},
            {"mirror_updated", "0001-01-01T00:00:00Z"},
            {"repo_transfer", nullptr},
            {"topics", r.info.topics}};
  // The kind-specific tails follow each server's repository shape; tests comparing whole objects
  // must expect these keys only for the matching kind.
  if (kind_ == Kind::Gitea) {
    j["licenses"] = json::array();
    j["has_code"] = true;
    j["allow_manual_merge"] = false;
    j["autodetect_manual_merge"] = false;
    j["allow_merge_update"] = true;
    j["default_update_style"] = "merge";
    j["default_target_branch"] = r.info.defaultBranch;
    j["projects_mode"] = "all";
    j["branch_count"] = r.branches.size();
    j["mirror_last_sync_at"] = "0001-01-01T00:00:00Z";
  } else {
    j["default_update_style"] = "merge";
    j["globally_editable_wiki"] = false;
    j["wiki_branch"] = "main";
  }
  return j;
}

json FakeGitea::labelJSON(const Repo& r, const Label& l) const {
  return {{"id", l.id},
          {"name", l.name},
          {"exclusive", false},
          {"is_archived", false},
          {"color", l.color},
          {"description", l.description},
          {"url", apiURL() + "/repos/" + r.owner + "/" + r.name + "/labels/" + std::to_string(l.id)}};
}

// A linear search by id; id 0 or an unknown id falls through to null. Open and closed counts are
// recomputed from all items carrying the milestone, pulls included.
json FakeGitea::milestoneJSON(const Repo& r, std::int64_t id) const {
  for (const auto& m : r.milestones) {
    if (m.id != id) continue;
    std::int64_t open = 0, closed = 0;
    for (const auto& [n, i] : r.items) {
      if (i.milestone == id) (i.state == "closed" ? closed : open)++;
    }
    return {{"id", m.id},
            {"title", m.title},
            {"description", ""},
            {"state", m.state},
            {"open_issues", open},
            {"closed_issues", closed},
            {"created_at", stamp(m.created)},
            {"updated_at", stamp(m.created)},
            {"closed_at", nullptr},
            {"due_on", nullptr}};
  }
  return nullptr;
}

json FakeGitea::issueJSON(const Repo& r, const Item& i) const {
  std::string full = r.owner + "/" + r.name;
  json labels = json::array();
  // The item stores label ids; ids whose label was deleted find no match and drop out of the
  // answer.
  for (auto id : i.labels) {
    for (const auto& l : r.labels) {
      if (l.id == id) labels.push_back(labelJSON(r, l));
    }
  }
  // Gitea answers null, not an empty list, for an issue without assignees.
  json assignees = nullptr;
  // push_back on a null json turns it into an array, so one assignee gives a one-element list
  // while none leaves null.
  for (const auto& a : i.assignees) assignees.push_back(userJSON(a));
  json j = {{"id", i.id},
            {"url", apiURL() + "/repos/" + full + "/issues/" + std::to_string(i.number)},
            {"html_url", baseURL() + "/" + full + (i.isPull ? "/pulls/" : "/issues/") + std::to_string(i.number)},
            {"number", i.number},
            {"user", userJSON(i.author)},
            {"original_author", ""},
            {"original_author_id", 0},
            {"title", i.title},
            {"body", i.body},
            {"ref", ""},
            {"assets", json::array()},
            {"labels", labels},
            {"milestone", milestoneJSON(r, i.milestone)},
            {"assignee", i.assignees.empty() ? json(nullptr) : userJSON(i.assignees[0])},
            {"assignees", assignees},
            {"state", i.state},
            {"is_locked", false},
            {"comments", i.comments.size()},
            {"created_at", stamp(i.created)},
            {"updated_at", stamp(i.updated)},
            {"closed_at", i.closed ? json(stamp(i.closed)) : json(nullptr)},
            {"due_date", nullptr},
            {"pull_request", nullptr},
            {"repository", {{"id", r.id}, {"name", r.name}, {"owner", r.owner}, {"full_name", full}}},
            {"pin_order", 0}};
  if (i.isPull) {
    // Pulls get this sub-object in their issue form, which is how issue listings tell pulls from
    // issues.
    j["pull_request"] = {{"merged", i.mergedAt != 0},
                         {"merged_at", i.mergedAt ? json(stamp(i.mergedAt)) : json(nullptr)},
                         {"draft", i.draft},
                         {"html_url", j["html_url"]}};
  }
  if (kind_ == Kind::Gitea) {
    j["content_version"] = 0;
    j["time_estimate"] = 0;
    j["projects"] = nullptr;
  }
  return j;
}

json FakeGitea::pullJSON(const Repo& r, const Item& i) const {
  // Builds the issue form first and reuses its user, labels, milestone, assignees and times, so
  // both shapes always agree on them.
  json is = issueJSON(r, i);
  std::string full = r.owner + "/" + r.name;
  std::string web = baseURL() + "/" + full + "/pulls/" + std::to_string(i.number);
  json reviewers = json::array();
  for (const auto& rv : i.reviewers) reviewers.push_back(userJSON(rv));
  // Each side of the pull carries a derived sha and the full repository. Head uses the number,
  // base number+3, merge base +5 and merge commit +7, so pull 4 has head sha(4) and base sha(7).
  auto branch = [&](const std::string& name, std::int64_t n) {
    return json{{"label", name}, {"ref", name}, {"sha", sha(n)}, {"repo_id", r.id}, {"repo", repoJSON(r)}};
  };
  json j = {{"id", i.id},
            {"url", web},
            {"number", i.number},
            {"user", is["user"]},
            {"title", i.title},
            {"body", i.body},
            {"labels", is["labels"]},
            {"milestone", is["milestone"]},
            {"assignee", is["assignee"]},
            {"assignees", is["assignees"]},
            {"requested_reviewers", reviewers},
            {"requested_reviewers_teams", json::array()},
            {"state", i.state},
            {"draft", i.draft},
            {"is_locked", false},
            {"comments", i.comments.size()},
            {"review_comments", 0},
            {"additions", i.additions},
            {"deletions", i.deletions},
            {"changed_files", i.changedFiles},
            {"html_url", web},
            {"diff_url", web + ".diff"},
            {"patch_url", web + ".patch"},
            {"mergeable", i.state == "open"},
            {"merged", i.mergedAt != 0},
            {"merged_at", i.mergedAt ? json(stamp(i.mergedAt)) : json(nullptr)},
            {"merge_commit_sha", i.mergedAt ? json(sha(i.number + 7)) : json(nullptr)},
            {"merged_by", i.mergedAt ? userJSON(kDefaultUser) : json(nullptr)},
            {"allow_maintainer_edit", false},
            {"base", branch(i.base, i.number + 3)},
            {"head", branch(i.head, i.number)},
            {"merge_base", sha(i.number + 5)},
            {"due_date", nullptr},
            {"created_at", is["created_at"]},
            {"updated_at", is["updated_at"]},
            {"closed_at", is["closed_at"]},
            {"pin_order", 0}};
  if (kind_ == Kind::Gitea) {
    j["content_version"] = 0;
  } else {
    j["flow"] = 0;
  }
  return j;
}

// Builds a generated pull's JSON text by concatenation, with fewer fields than pullJSON. Its id is
// 500000000 plus the number, its head branch is "gen-N", its base is always main at sha(0), and
// "made" is one timestamp shared by all generated pulls in a listing.
std::string FakeGitea::generatedPullText(const Repo& r, std::int64_t number, const std::string& made) const {
  // Written out as text: tens of thousands of them are cheap so.
  std::string n = std::to_string(number), head = "gen-" + n, id = std::to_string(r.id);
  std::string web = baseURL() + "/" + r.owner + "/" + r.name + "/pulls/" + n;
  return R"({"id":)" + std::to_string(500000000 + number) + R"(,"url":")" + web + R"(","number":)" + n +
         R"(,"user":{"id":1,"login":")" + kDefaultUser + R"(","full_name":"","email":""},"title":"Generated pull request )" +
         n + R"(","body":"","labels":[],"milestone":null,"assignees":null,"requested_reviewers":[],"state":"open",)" +
         R"("draft":false,"html_url":")" + web + R"(","merged":false,"merged_at":null,"base":{"label":"main","ref":"main",)" +
         R"("sha":")" + sha(0) + R"(","repo_id":)" + id + R"(},"head":{"label":")" + head + R"(","ref":")" + head +
         R"(","sha":")" + sha(number) + R"(","repo_id":)" + id + R"(},"created_at":")" + made + R"(","updated_at":")" +
         made + R"(","closed_at":null})";
}

json FakeGitea::commentJSON(const Repo& r, const Item& i, const Comment& c) const {
  std::string full = r.owner + "/" + r.name;
  // Pull comments link under "/pulls/" and fill pull_request_url, issue comments fill issue_url;
  // the other URL is an empty string, not null.
  std::string web = baseURL() + "/" + full + (i.isPull ? "/pulls/" : "/issues/") + std::to_string(i.number);
  return {{"id", c.id},
          {"html_url", web + "#issuecomment-" + std::to_string(c.id)},
          {"pull_request_url", i.isPull ? web : ""},
          {"issue_url", i.isPull ? "" : web},
          {"user", userJSON(c.author)},
          {"original_author", ""},
          {"original_author_id", 0},
          {"body", c.body},
          {"assets", json::array()},
          {"created_at", stamp(c.created)},
          {"updated_at", stamp(c.updated)}};
}

json FakeGitea::assetJSON(const Repo& r, const Release& rel, const Asset& a) const {
  json j = {{"id", a.id},
            {"name", a.name},
            {"size", a.content.size()},
            {"download_count", a.downloads},
            {"created_at", stamp(a.created)},
            {"uuid", a.uuid},
            {"browser_download_url", baseURL() + "/" + r.owner + "/" + r.name + "/releases/download/" +
                                         url::PathEscape(rel.tag) + "/" + url::PathEscape(a.name)}};
  if (kind_ == Kind::Forgejo) j["type"] = "attachment";
  return j;
}

json FakeGitea::releaseJSON(const Repo& r, const Release& rel) const {
  std::string full = r.owner + "/" + r.name;
  json assets = json::array();
  for (const auto& a : rel.assets) assets.push_back(assetJSON(r, rel, a));
  json j = {{"id", rel.id},
            {"tag_name", rel.tag},
            {"target_commitish", rel.target},
            {"name", rel.name},
            {"body", rel.body},
            {"url", apiURL() + "/repos/" + full + "/releases/" + std::to_string(rel.id)},
            {"html_url", baseURL() + "/" + full + "/releases/tag/" + url::PathEscape(rel.tag)},
            {"tarball_url", baseURL() + "/" + full + "/archive/" + rel.tag + ".tar.gz"},
            {"zipball_url", baseURL() + "/" + full + "/archive/" + rel.tag + ".zip"},
            {"upload_url", apiURL() + "/repos/" + full + "/releases/" + std::to_string(rel.id) + "/assets"},
            {"draft", rel.draft},
            {"prerelease", rel.prerelease},
            {"created_at", stamp(rel.created)},
            {"published_at", stamp(rel.created)},
            {"author", userJSON(rel.author)},
            {"assets", assets}};
  if (kind_ == Kind::Forgejo) {
    j["hide_archive_links"] = false;
    j["archive_download_count"] = {{"zip", 0}, {"tar_gz", 0}};
  }
  return j;
}

json FakeGitea::statusJSON(const Repo& r, const Status& s) const {
  return {{"id", s.id},
          {"status", s.state},
          {"target_url", s.targetURL},
          {"description", s.description},
          {"url", apiURL() + "/repos/" + r.owner + "/" + r.name + "/statuses/" + s.ref},
          {"context", s.context},
          {"creator", userJSON(s.creator)},
          {"created_at", stamp(s.created)},
          {"updated_at", stamp(s.created)}};
}

// The latest status of each context, and the worst of their states.
json FakeGitea::combinedJSON(const Repo& r, const std::string& ref) const {
  // States ordered from worst to best. The combined state is the lowest index among the latest
  // statuses: "success" and "failure" give index 1, "failure". A state not in the list maps past
  // the end and never lowers the rank.
  static const std::vector<std::string> worst = {"error", "failure", "warning", "pending", "success"};
  std::map<std::string, const Status*> latest;
  for (const auto& s : r.statuses) {
    // For each context only the status with the highest id counts, so a later "success" overrides
    // an earlier "failure" in the same context.
    if (s.ref == ref && (!latest.count(s.context) || latest[s.context]->id < s.id)) latest[s.context] = &s;
  }
  json statuses = json::array();
  std::size_t rank = worst.size() - 1;
  for (const auto& [ctx, s] : latest) {
    statuses.push_back(statusJSON(r, *s));
    auto at = static_cast<std::size_t>(std::find(worst.begin(), worst.end(), s->state) - worst.begin());
    rank = std::min(rank, at);
  }
  std::string full = r.owner + "/" + r.name;
  // With no statuses for the ref the state is an empty string rather than "success".
  return {{"state", latest.empty() ? "" : worst[rank]},
          {"sha", commitOf(ref)},
          {"total_count", statuses.size()},
          {"statuses", statuses},
          {"repository", repoJSON(r)},
          {"commit_url", apiURL() + "/repos/" + full + "/commits/" + ref},
          {"url", apiURL() + "/repos/" + full + "/commits/" + ref + "/status"}};
}

json FakeGitea::runJSON(const Repo& r, const Run& run) const {
  std::string full = r.owner + "/" + r.name;
  // Only status "completed" with a positive duration gets a real completed_at; any other run shows
  // the zero time the servers use for "not set".
  bool done = run.run.status == "completed";
  return {{"id", run.id},
          {"url", apiURL() + "/repos/" + full + "/actions/runs/" + std::to_string(run.id)},
          {"html_url", baseURL() + "/" + full + "/actions/runs/" + std::to_string(run.number)},
          {"display_title", run.run.title},
          {"path", "ci.yml@refs/heads/" + run.run.branch},
          {"event", run.run.event},
          {"run_attempt", 1},
          {"run_number", run.number},
          {"head_sha", run.sha},
          {"head_branch", run.run.branch},
          {"status", run.run.status},
          {"conclusion", run.run.conclusion},
          {"actor", userJSON(kDefaultUser)},
          {"trigger_actor", userJSON(kDefaultUser)},
          {"repository_id", r.id},
          {"repository", repoJSON(r)},
          {"head_repository", repoJSON(r)},
          {"pull_requests", json::array()},
          {"previous_attempt_url", nullptr},
          {"started_at", stamp(run.started)},
          {"completed_at", done && run.run.durationMinutes > 0 ? stamp(run.started + run.run.durationMinutes)
                                                               : "0001-01-01T00:00:00Z"}};
}

json FakeGitea::taskJSON(const Repo& r, const Run& run) const {
  std::string full = r.owner + "/" + r.name;
  // A task's status is the conclusion of a completed run, otherwise the run's status with
  // "in_progress" renamed to "running".
  std::string status = run.run.status == "completed" ? run.run.conclusion : run.run.status;
  if (status == "in_progress") status = "running";
  // Task ids are the run id plus one; nothing else refers to them.
  return {{"id", run.id + 1},
          {"name", "build"},
          {"head_branch", run.run.branch},
          {"head_sha", run.sha},
          {"run_number", run.number},
          {"event", run.run.event},
          {"display_title", run.run.title},
          {"status", status},
          {"workflow_id", "ci.yml"},
          {"url", baseURL() + "/" + full + "/actions/runs/" + std::to_string(run.number)},
          {"created_at", stamp(run.started)},
          {"updated_at", stamp(run.started + run.run.durationMinutes)},
          {"run_started_at", stamp(run.started)}};
}

json FakeGitea::orgJSON(const Org& o) const {
  return {{"id", o.id},
          {"name", o.name},
          {"full_name", o.fullName},
          {"email", ""},
          {"avatar_url", baseURL() + "/avatars/" + std::to_string(o.id)},
          {"description", o.description},
          {"website", ""},
          {"location", ""},
          {"visibility", "public"},
          {"repo_admin_change_team_access", false},
          {"username", o.name}};
}

json FakeGitea::keyJSON(const Key& k) const {
  // The fingerprint is derived from the key's id, not its content, so it only has to be stable and
  // distinct per key.
  std::string fp = "SHA256:" + core::Base64Encode(sha(k.id)).substr(0, 43);
  json j = {{"id", k.id},
            {"key", k.key},
            {"url", apiURL() + "/user/keys/" + std::to_string(k.id)},
            {"title", k.title},
            {"fingerprint", fp},
            {"created_at", stamp(k.created)},
            {"read_only", k.readOnly},
            {"key_type", "user"},
            {"user", userJSON(k.login)}};
  if (kind_ == Kind::Gitea) j["last_used_at"] = "0001-01-01T00:00:00Z";
  return j;
}

json FakeGitea::mirrorJSON(const Repo& r, const Mirror& m) const {
  json j = {{"repo_name", r.name},
            {"remote_name", m.m.remoteName},
            {"remote_address", m.m.remoteAddress},
            {"created", stamp(m.created)},
            {"last_update", r.syncs ? stamp(m.created + r.syncs) : "0001-01-01T00:00:00Z"},
            {"last_error", m.m.lastError},
            {"interval", m.m.interval},
            {"sync_on_commit", m.m.syncOnCommit}};
  if (kind_ == Kind::Forgejo) j["public_key"] = "";
  return j;
}

Reply FakeGitea::errorReply(int status, const std::string& message) const {
  // The error body every failing route uses: the message plus a "url" under the base URL.
  return jsonReply(status, {{"message", message}, {"url", baseURL() + "/api/swagger"}});
}

Reply FakeGitea::notFound(const std::string& detail) const {
  // With no detail "errors" is null; otherwise it is a one-element list with the detail string.
  json errors = detail.empty() ? json(nullptr) : json::array({detail});
  return jsonReply(
      404, {{"errors", errors}, {"message", "The target couldn't be found."}, {"url", baseURL() + "/api/swagger"}});
}

// One page of a listing: "page" (from 1) and "limit" (the default page size
// when absent or 0, at most the largest), with the servers' Link and
// X-Total-Count headers.
Reply FakeGitea::listReply(const RecordedRequest& req, const std::vector<json>& all) const {
  // Adapts a ready list to the text-producing overload; each item is dumped only if it falls on
  // the requested page.
  return listReply(req, static_cast<std::int64_t>(all.size()), [&](std::int64_t k) { return all[k].dump(); });
}

Reply FakeGitea::listReply(const RecordedRequest& req, std::int64_t total,
                           const std::function<std::string(std::int64_t)>& itemText) const {
  // An unparsable query string is treated as empty, so page and limit fall back to their defaults
  // rather than failing.
  auto q = url::ParseQuery(req.query);
  url::Values query = q ? *q : url::Values();
  std::int64_t page = 1, limit = defaultLimit_;
  try {
    // A page below 1 is raised to 1. stoll throws on non-numbers such as "abc", and the catch
    // answers 422; a page beyond the last is accepted and yields an empty array.
    if (!query.Get("page").empty()) page = std::max<std::int64_t>(1, std::stoll(query.Get("page")));
    // A limit of 0 or below keeps the default; a larger one is clamped to maxLimit_.
    if (!query.Get("limit").empty() && std::stoll(query.Get("limit")) > 0)
      limit = std::min<std::int64_t>(maxLimit_, std::stoll(query.Get("limit")));
  } catch (const std::exception&) {
    return errorReply(422, "invalid page or limit");
  }
  // The last page is at least 1, even for an empty listing. With 25 items and limit 10 it is 3.
  std::int64_t last = std::max<std::int64_t>(1, (total + limit - 1) / limit);

  // Each link keeps the request's other query parameters and sets page and limit explicitly, so
  // the client's filters survive pagination.
  auto link = [&](std::int64_t p, const char* rel) {
    url::Values v = query;
    v.Set("page", std::to_string(p));
    v.Set("limit", std::to_string(limit));
    return "<" + baseURL() + req.path + "?" + v.Encode() + ">; rel=\"" + rel + "\"";
  };
  std::vector<std::string> links;
  // On page 2 of 3 the header gets next and last pointing at page 3, then first at 1 and prev at
  // 1. An only page gets no Link header at all.
  if (page < last) links.push_back(link(page + 1, "next"));
  if (page < last) links.push_back(link(last, "last"));
  if (page > 1) links.push_back(link(1, "first"));
  if (page > 1) links.push_back(link(page - 1, "prev"));
  // X-Total-Count is the full count, not the page size, and is exposed to cross-origin clients.
  std::vector<std::pair<std::string, std::string>> headers = {{"X-Total-Count", std::to_string(total)},
                                                              {"Access-Control-Expose-Headers", "X-Total-Count, Link"}};
  if (!links.empty()) headers.emplace_back("Link", core::Join(links, ","));
  Reply r = jsonReply(200, json::array(), headers);
  // The page's items as the array's compact text.
  r.body = "[";
  // Items first through end-1 are emitted. With 25 items, page 3 and limit 10 that is 20..24; with
  // page 5 both clamp to 25 and the page is "[]".
  std::int64_t first = std::min(total, (page - 1) * limit), end = std::min(total, page * limit);
  for (std::int64_t k = first; k < end; ++k) r.body += (k > first ? "," : "") + itemText(k);
  r.body += "]";
  return r;
}

// --- requests ---

// The login a request is made as; empty for an anonymous request. Sets
// `refusal` when the credential is refused.
std::string FakeGitea::authenticate(const RecordedRequest& req, std::optional<Reply>& refusal) {
  // A missing header, a scheme without a value, an unknown scheme and wrong credentials are told
  // apart below.
  std::string auth = req.header("Authorization");
  bool anyCredential = !tokens_.empty() || !passwords_.empty();
  // Until any token or password is added, an anonymous request counts as the default user; after
  // that, anonymous requests stay anonymous.
  if (auth.empty()) return anyCredential ? "" : kDefaultUser;
  std::string scheme = lower(auth.substr(0, auth.find(' ')));
  // A header with no space has an empty value, so "Bearer" alone fails when credentials exist.
  std::string value = auth.find(' ') == std::string::npos
                          ? std::string()
                          : std::string(core::TrimSpace(auth.substr(auth.find(' ') + 1)));
  if (scheme == "token" || scheme == "bearer") {
    // With no credentials configured any token is accepted as the default user, whatever its
    // value.
    if (!anyCredential) return kDefaultUser;
    auto it = tokens_.find(value);
    if (it != tokens_.end()) return it->second;
  } else if (scheme == "basic") {
    auto decoded = core::Base64Decode(value);
    // The decoded text splits at the first colon, so a password may itself contain colons; text
    // without a colon is refused.
    if (decoded && decoded->find(':') != std::string::npos) {
      std::string login = decoded->substr(0, decoded->find(':'));
      std::string secret = decoded->substr(decoded->find(':') + 1);
      // With no credentials configured any basic login passes as itself, unchecked.
      if (!anyCredential) return login;
      auto pw = passwords_.find(login);
      if (pw != passwords_.end() && pw->second == secret) return login;
      auto tok = tokens_.find(secret);
      // A token may also be used as the basic password, but only with the login it belongs to,
      // compared case-insensitively; the stored login is returned.
      if (tok != tokens_.end() && core::EqualFold(tok->second, login)) return tok->second;
    }
  }
  // Reached for every credential that did not match. The reply is only built here; handle()
  // decides when to send it.
  refusal = errorReply(401, "user does not exist or the credential is invalid");
  return "";
}

std::optional<Reply> FakeGitea::handle(const RecordedRequest& req) {
  std::lock_guard lk(mu_);
  std::optional<Reply> refusal;
  std::string viewer = authenticate(req, refusal);
  // Paths outside the API go to the web download handler, which needs the viewer to check private
  // repositories; a refused credential wins there before any lookup.
  if (req.rawPath.rfind("/api/v1/", 0) != 0) {
    if (refusal) return refusal;
    return download(req, viewer);
  }
  // Both paths lose the 7-character "/api/v1", so "/api/v1/repos/a/b" becomes "/repos/a/b".
  // Failures match the decoded path and routes the raw one.
  std::string path = req.path.substr(7);
  std::string rawPath = req.rawPath.substr(7);
  // Queued failures are checked before body parsing, route matching and authentication, so one
  // fires even for an unknown route or a bad credential. Each use decrements its count, and an
  // entry at 0 is skipped rather than removed.
  for (auto& f : failures_) {
    if (f.remaining > 0 && f.method == req.method && f.path == path) {
      --f.remaining;
      return errorReply(f.status, f.message);
    }
  }
  json body = nullptr;
  // The body is parsed only when Content-Type mentions json; any other body reaches the route
  // table as null, so its required fields count as missing.
  if (!req.body.empty() && req.header("Content-Type").find("json") != std::string::npos) {
    try {
      body = json::parse(req.body);
    } catch (const json::exception& e) {
      return errorReply(422, std::string("invalid JSON body: ") + e.what());
    }
  }
  auto m = routes_.match(req.method, rawPath, body);
  // Every non-Ok match is recorded, missing fields included, so the destructor can fail the test.
  if (m.outcome != RouteTable::Outcome::Ok) refused_.push_back(req.method + " " + req.target);
  // Route errors are answered before credentials are looked at, so an unknown path gets 404 even
  // with a bad token.
  if (m.outcome == RouteTable::Outcome::UnknownPath) return notFound();
  if (m.outcome == RouteTable::Outcome::WrongMethod) {
    Reply r = errorReply(405, "Method Not Allowed");
    r.headers.emplace_back("Allow", core::Join(m.allowed, ", "));
    return r;
  }
  if (refusal) return refusal;
  // Only "/version" may be called anonymously; every other route needs a viewer.
  if (viewer.empty() && path != "/version") return errorReply(401, "token is required");
  // The missing-field 422 comes only after authentication, so an anonymous request with an
  // incomplete body gets 401.
  if (m.outcome == RouteTable::Outcome::MissingField) {
    return errorReply(422, "[" + goName(m.missing) + "]: Required");
  }
  auto q = url::ParseQuery(req.query);
  // A null body becomes an empty object, so Call::field and c.body.contains work without null
  // checks.
  Call c{req, m.params, body.is_null() ? json::object() : body, q ? *q : url::Values(), viewer, m.name};
  return dispatch(c);
}

// The web side: "/{owner}/{repo}/releases/download/{tag}/{name}" and
// "/attachments/{uuid}".
std::optional<Reply> FakeGitea::download(const RecordedRequest& req, const std::string& viewer) {
  // The tag form matches one segment per part, so a tag containing an encoded slash works while a
  // literal slash does not match.
  static const std::regex re("^/([^/]+)/([^/]+)/releases/download/([^/]+)/([^/]+)$");
  static const std::regex attachmentRe("^/attachments/([^/]+)$");
  std::smatch g;
  // Non-GET requests and other web paths return nullopt rather than 404.
  if (req.method != "GET") return std::nullopt;
  bool byUUID = std::regex_match(req.rawPath, g, attachmentRe);
  if (!byUUID && !std::regex_match(req.rawPath, g, re)) return std::nullopt;
  // Searches every repository, release and asset. The UUID form ignores owner, repo and tag; the
  // tag form must match all four decoded segments.
  for (auto& [key, r] : repos_) {
    if (!byUUID && !(core::EqualFold(r.owner, DecodeSegment(g[1])) && core::EqualFold(r.name, DecodeSegment(g[2]))))
      continue;
    for (auto& rel : r.releases) {
      if (!byUUID && rel.tag != DecodeSegment(g[3])) continue;
      for (auto& a : rel.assets) {
        if (byUUID ? a.uuid != DecodeSegment(g[1]) : a.name != DecodeSegment(g[4])) continue;
        // A private repository answers the same 404 as a missing asset when the viewer cannot read
        // it; the check only runs once an asset has been found.
        if (!readable(r, viewer)) return emptyReply(404);
        // Only the tag form redirects, and the UUID form serves the content, so a client following
        // the redirect is counted once, on the second request.
        if (!byUUID && redirectDownloads_) {
          Reply rep = emptyReply(302);
          rep.headers.emplace_back("Location", baseURL() + "/attachments/" + a.uuid);
          return rep;
        }
        // Downloads are counted only when content is actually served; the downloads() inspection
        // method reads this.
        ++a.downloads;
        Reply rep;
        rep.body = a.content;
        rep.contentType = "application/octet-stream";
        rep.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + a.name + "\"");
        return rep;
      }
    }
  }
  return emptyReply(404);
}

std::optional<Reply> FakeGitea::dispatch(Call& c) {
  const std::string& n = c.name;
  const std::string& viewer = c.viewer;

  if (n == "version") {
    // Each kind reports a fixed version string of its own form, so clients that detect the server
    // by it take the matching path.
    return jsonReply(200, {{"version", kind_ == Kind::Forgejo ? "11.0.3+gitea-1.22.0" : "1.27.1"}});
  }
  if (n == "user.me") return jsonReply(200, userJSON(viewer));
  if (n == "user.get") {
    const std::string& name = c.params["username"];
    // Users and orgs are both found under "/users/{username}", as the servers allow.
    if (!user(name) && !org(name)) return notFound("user redirect does not exist [name: " + name + "]");
    return jsonReply(200, userJSON(name));
  }
  // Tokens are made only with the user's own name and password (basic
  // authentication), as the server requires.
  if (n == "token.create") {
    std::string auth = c.req.header("Authorization");
    // Checks the raw header's scheme, not how the viewer was authenticated; a token sent as the
    // basic password also passes.
    if (lower(auth.substr(0, auth.find(' '))) != "basic") return errorReply(401, "auth required");
    // The username in the path must be the authenticated user, compared case-insensitively.
    if (!core::EqualFold(c.params["username"], viewer)) return errorReply(403, "user should be the same as the token owner");
    std::string name = c.str("name");
    std::int64_t id = ++nextID_;
    // The token value derives from its id, so it is unique per call. It is stored in tokens_ at
    // once, so the client can use it as a Bearer token straight away, and in created_, where
    // createdTokens() reports it.
    std::string token = sha(id * 13 + 5);
    tokens_[token] = viewer;
    created_[token] = viewer;
    // Scopes are echoed back as sent and not checked.
    json scopes = c.body.contains("scopes") ? c.body["scopes"] : json::array();
    return jsonReply(201, {{"id", id},
                           {"name", name},
                           {"sha1", token},
                           {"token_last_eight", token.substr(token.size() - 8)},
                           {"scopes", scopes},
                           {"created_at", stamp(tick())},
                           {"last_used_at", stamp(clock_)}});
  }
  // "/user/repos" lists the viewer's own repositories plus org repositories the viewer can write;
  // "/users/{u}/repos" lists only that owner's. Both drop repositories the viewer cannot read.
  if (n == "user.repos" || n == "user.userRepos") {
    std::string owner = n == "user.repos" ? viewer : c.params["username"];
    if (!user(owner) && !org(owner)) return notFound("user redirect does not exist [name: " + owner + "]");
    std::vector<json> all;
    for (const auto& [k, r] : repos_) {
      bool mine = core::EqualFold(r.owner, owner);
      // An admin can write everywhere, so for the admin default user "/user/repos" also includes
      // every org's repositories.
      if (n == "user.repos") mine = mine || (org(r.owner) && writable(r, viewer));
      if (mine && readable(r, viewer)) all.push_back(repoJSON(r, viewer));
    }
    return listReply(c.req, all);
  }
  if (n == "user.orgs") {
    std::vector<json> all;
    for (const auto& o : orgs_) {
      // Membership is an exact match on the org's member list.
      if (contains(o.members, viewer)) all.push_back(orgJSON(o));
    }
    return listReply(c.req, all);
  }
  if (n == "org.get") {
    const Org* o = org(c.params["org"]);
    return o ? jsonReply(200, orgJSON(*o)) : notFound("org does not exist [name: " + c.params["org"] + "]");
  }
  if (n == "key.list") {
    std::vector<json> all;
    for (const auto& k : keys_) {
      // Users only see their own keys, compared case-insensitively.
      if (core::EqualFold(k.login, viewer)) all.push_back(keyJSON(k));
    }
    return listReply(c.req, all);
  }
  if (n == "key.create") {
    // The key is trimmed and must have a known type, base64 material and an optional comment;
    // anything else is 422.
    std::string key(core::TrimSpace(c.str("key")));
    static const std::regex keyRe(
        "^(ssh-(rsa|ed25519|dss)|ecdsa-sha2-nistp(256|384|521)|sk-[a-z0-9-]+@openssh\\.com) [A-Za-z0-9+/=]+( .*)?$");
    if (!std::regex_match(key, keyRe)) return errorReply(422, "Invalid key content: no key found");
    // The second field is the key material. A key with the same material under any user is
    // rejected, as servers refuse reusing a key.
    std::string material = core::Fields(key).size() > 1 ? core::Fields(key)[1] : key;
    for (const auto& k : keys_) {
      auto f = core::Fields(k.key);
      if (f.size() > 1 && f[1] == material) return errorReply(422, "Key content has been used as non-deploy key");
    }
    keys_.push_back({++nextID_, viewer, c.str("title"), key, c.flag("read_only"), tick()});
    return jsonReply(201, keyJSON(keys_.back()));
  }
  if (n == "key.get" || n == "key.delete") {
    std::int64_t id = std::stoll(c.params["id"]);
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
      // Another user's key id answers the same 404 as an unknown one.
      if (it->id != id || !core::EqualFold(it->login, viewer)) continue;
      if (n == "key.get") return jsonReply(200, keyJSON(*it));
      // Returns right after erasing, so the invalidated iterator is not used again.
      keys_.erase(it);
      return emptyReply(204);
    }
    return notFound("public key does not exist [id: " + c.params["id"] + "]");
  }
  if (n == "repo.create" || n == "repo.createInOrg") {
    std::string owner = viewer;
    if (n == "repo.createInOrg") {
      const Org* o = org(c.params["org"]);
      if (!o) return notFound("org does not exist [name: " + c.params["org"] + "]");
      // Creating in an org needs membership; being an admin is not enough here.
      if (!contains(o->members, viewer)) return errorReply(403, "Given user is not owner of organization.");
      owner = o->name;
    }
    std::string name = c.str("name");
    static const std::regex nameRe("^[A-Za-z0-9_.-]+$");
    // Names may use only letters, digits, "_", "." and "-", and "." and ".." are refused, all with
    // the same 422 message.
    if (!std::regex_match(name, nameRe) || name == "." || name == "..") return errorReply(422, "[Name]: AlphaDashDot");
    // The conflict check is case-insensitive, while repoRef keys exactly, so "Repo" conflicts with
    // an existing "repo".
    if (findRepo(owner, name)) return errorReply(409, "The repository with the same name already exists.");
    Repo& r = repoRef(owner, name);
    r.info.description = c.str("description");
    r.info.isPrivate = c.flag("private");
    if (!c.str("default_branch").empty()) {
      r.info.defaultBranch = c.str("default_branch");
      // An explicit default branch replaces the branch set, dropping the "main" repoRef added.
      r.branches = {r.info.defaultBranch};
    }
    return jsonReply(201, repoJSON(r, viewer));
  }

  // Everything below is about one repository.
  Repo* r = findRepo(c.params["owner"], c.params["repo"]);
  if (!r || !readable(*r, viewer)) {
    return notFound("repository does not exist [id: 0, uid: 0, owner_name: " + c.params["owner"] +
                    ", name: " + c.params["repo"] + "]");
  }
  bool canWrite = writable(*r, viewer);
  auto forbidden = [&] { return errorReply(403, "user should have specific permission or be a site admin"); };
  // Parses an integer array field into out. An absent field leaves out untouched, which pull.edit
  // relies on to keep existing labels. A non-array, or any non-integer element, answers 422 in
  // Go's unmarshal wording, for example a string element in "labels".
  auto intList = [&](const std::string& key, std::vector<std::int64_t>& out) -> std::optional<Reply> {
    const json* v = c.field(key);
    if (!v) return std::nullopt;
    if (!v->is_array()) return errorReply(422, "json: cannot unmarshal into field " + key + " of type []int64");
    out.clear();
    for (const auto& e : *v) {
      if (!e.is_number_integer()) {
        return errorReply(422, std::string("json: cannot unmarshal ") + e.type_name() + " into Go struct field ." +
                                   key + " of type int64");
      }
      out.push_back(e.get<std::int64_t>());
    }
    return std::nullopt;
  };
  // Non-array values and non-string elements are silently dropped, so a bad assignee list reads as
  // empty.
  auto stringList = [&](const std::string& key) {
    std::vector<std::string> out;
    const json* v = c.field(key);
    if (v && v->is_array()) {
      for (const auto& e : *v) {
        if (e.is_string()) out.push_back(e.get<std::string>());
      }
    }
    return out;
  };
  // Only real users pass; an org name is rejected as an assignee or reviewer.
  auto knownUsers = [&](const std::vector<std::string>& logins) -> std::optional<Reply> {
    for (const auto& l : logins) {
      if (!user(l)) return errorReply(422, "user does not exist [uid: 0, name: " + l + "]");
    }
    return std::nullopt;
  };
  // With pull false any item matches, so issue routes also serve pull numbers as the servers do;
  // with pull true an issue number reads as missing.
  auto item = [&](bool pull) -> Item* {
    auto it = r->items.find(std::stoll(c.params["index"]));
    if (it == r->items.end() || (pull && !it->second.isPull)) return nullptr;
    return &it->second;
  };
  auto sortItems = [&](std::vector<const Item*>& items) {
    std::string sort = c.query.Get("sort");
    // The default is newest first. The sort is stable and items start in ascending number order,
    // so ties keep number order.
    std::stable_sort(items.begin(), items.end(), [&](const Item* a, const Item* b) {
      if (sort == "oldest") return a->created < b->created;
      if (sort == "recentupdate") return a->updated > b->updated;
      if (sort == "leastupdate") return a->updated < b->updated;
      if (sort == "mostcomment") return a->comments.size() > b->comments.size();
      if (sort == "leastcomment") return a->comments.size() < b->comments.size();
      return a->created > b->created;
    });
  };
  auto stateMatches = [&](const Item& i) {
    // Without a state the listing shows only open items; "all" shows every state.
    std::string want = c.query.Get("state").empty() ? "open" : c.query.Get("state");
    return want == "all" || want == i.state;
  };
  auto labelNames = [&](const Item& i) {
    std::vector<std::string> out;
    for (auto id : i.labels) {
      for (const auto& l : r->labels) {
        if (l.id == id) out.push_back(l.name);
      }
    }
    return out;
  };

  if (n == "repo.get") return jsonReply(200, repoJSON(*r, viewer));
  if (n == "repo.delete") {
    if (!canWrite) return forbidden();
    // Erases by the stored owner and name, so a request in different case still deletes the right
    // entry; r is dangling afterwards and is not touched again.
    repos_.erase(r->owner + "/" + r->name);
    return emptyReply(204);
  }
  if (n == "repo.forks") {
    std::vector<json> all;
    std::string full = r->owner + "/" + r->name;
    for (const auto& [k, other] : repos_) {
      if (other.info.parent == full && readable(other, viewer)) all.push_back(repoJSON(other, viewer));
    }
    return listReply(c.req, all);
  }
  if (n == "repo.fork") {
    // Forks go to the viewer unless an organization is named; the org must exist (422 otherwise)
    // and include the viewer.
    std::string owner = viewer;
    if (!c.str("organization").empty()) {
      const Org* o = org(c.str("organization"));
      if (!o) return errorReply(422, "org does not exist [name: " + c.str("organization") + "]");
      if (!contains(o->members, viewer)) return errorReply(403, "User is no Member of Organisation");
      owner = o->name;
    }
    std::string name = c.str("name").empty() ? r->name : c.str("name");
    if (findRepo(owner, name)) return errorReply(409, "The repository with the same name already exists.");
    // The fork copies description, privacy and default branch from its parent and points back at
    // it; topics are not inherited, and the branch set is copied below.
    GTRepo info = r->info;
    info.parent = r->owner + "/" + r->name;
    info.topics.clear();
    std::string parentKey = info.parent;
    Repo& fork = repoRef(owner, name);
    fork.info = info;
    fork.branches = repos_.at(parentKey).branches;
    // Answers 202, as the servers do for a fork.
    return jsonReply(202, repoJSON(fork, viewer));
  }
  if (n == "repo.topics") return jsonReply(200, {{"topics", r->info.topics}});
  if (n == "repo.setTopics") {
    if (!canWrite) return forbidden();
    static const std::regex topicRe("^[a-z0-9][-.a-z0-9]*$");
    std::vector<std::string> topics, invalid;
    for (const auto& t : stringList("topics")) {
      // Topics are trimmed and lower-cased before checking, so "Go " and "go" are the same topic
      // and the second is dropped.
      std::string low = lower(std::string(core::TrimSpace(t)));
      // A topic must start with a letter or digit, use only letters, digits, "-" and ".", and be
      // at most 35 characters.
      if (!std::regex_match(low, topicRe) || low.size() > 35) {
        invalid.push_back(t);
      } else if (!contains(topics, low)) {
        topics.push_back(low);
      }
    }
    if (!invalid.empty()) return jsonReply(422, {{"invalidTopics", invalid}, {"message", "Topic names are invalid"}});
    // The count limit applies after duplicates are removed; 26 distinct valid topics fail, while
    // 30 with 5 repeats pass.
    if (topics.size() > 25)
      return jsonReply(422, {{"invalidTopics", nullptr}, {"message", "Exceeding maximum number of topics per repo"}});
    // The list replaces the old one entirely; an empty or missing "topics" clears them.
    r->info.topics = topics;
    return emptyReply(204);
  }
  if (n == "repo.stargazers") {
    std::vector<json> all;
    for (const auto& s : r->stars) all.push_back(userJSON(s));
    return listReply(c.req, all);
  }

  if (n == "issue.list") {
    std::string type = c.query.Get("type");
    std::vector<std::string> wantLabels =
        c.query.Get("labels").empty() ? std::vector<std::string>{} : core::Split(c.query.Get("labels"), ",");
    std::vector<std::string> wantMilestones =
        c.query.Get("milestones").empty() ? std::vector<std::string>{} : core::Split(c.query.Get("milestones"), ",");
    std::string search = lower(c.query.Get("q"));
    std::vector<const Item*> items;
    // Filters combine with AND. Type picks issues or pulls; created_by matches the author
    // case-insensitively while assigned_by needs an exact assignee; q searches title and body
    // case-insensitively.
    for (const auto& [num, i] : r->items) {
      if (!stateMatches(i)) continue;
      if (type == "issues" && i.isPull) continue;
      if (type == "pulls" && !i.isPull) continue;
      if (!c.query.Get("created_by").empty() && !core::EqualFold(i.author, c.query.Get("created_by"))) continue;
      if (!c.query.Get("assigned_by").empty() && !contains(i.assignees, c.query.Get("assigned_by"))) continue;
      if (!search.empty() && lower(i.title).find(search) == std::string::npos &&
          lower(i.body).find(search) == std::string::npos) {
        continue;
      }
      auto names = labelNames(i);
      bool ok = true;
      // Every requested label must be on the item; names in the query are trimmed and compared
      // exactly.
      for (const auto& l : wantLabels) ok = ok && contains(names, std::string(core::TrimSpace(l)));
      if (!wantMilestones.empty()) {
        json ms = milestoneJSON(*r, i.milestone);
        bool any = false;
        for (const auto& w : wantMilestones) {
          // Any one listed milestone suffices, given by its title or by its numeric id as text;
          // items without a milestone never match.
          any = any || (!ms.is_null() && (ms["title"] == w || std::to_string(ms["id"].get<std::int64_t>()) == w));
        }
        ok = ok && any;
      }
      if (ok) items.push_back(&i);
    }
    sortItems(items);
    std::vector<json> all;
    for (const Item* i : items) all.push_back(issueJSON(*r, *i));
    return listReply(c.req, all);
  }
  if (n == "issue.create") {
    Item i;
    // Label ids must be an integer list naming existing labels of this repository; unknown ids
    // fail the whole create with 422.
    if (auto bad = intList("labels", i.labels)) return bad;
    for (auto id : i.labels) {
      bool found = std::any_of(r->labels.begin(), r->labels.end(), [&](const Label& l) { return l.id == id; });
      if (!found) return errorReply(422, "label does not exist [label_id: " + std::to_string(id) + "]");
    }
    i.assignees = stringList("assignees");
    // An explicit "assignee" goes first so it becomes the singular assignee in the answer; it is
    // not deduplicated against "assignees".
    if (!c.str("assignee").empty()) i.assignees.insert(i.assignees.begin(), c.str("assignee"));
    if (auto bad = knownUsers(i.assignees)) return bad;
    // A milestone of 0 or a non-integer is ignored; a nonzero unknown id answers 404.
    if (const json* ms = c.field("milestone"); ms && ms->is_number_integer() && ms->get<std::int64_t>() != 0) {
      if (milestoneJSON(*r, ms->get<std::int64_t>()).is_null()) return notFound("milestone does not exist");
      i.milestone = ms->get<std::int64_t>();
    }
    i.id = ++nextID_;
    i.number = static_cast<std::int64_t>(r->items.size()) + r->generatedPulls + 1;
    i.title = c.str("title");
    i.body = c.str("body");
    // The author is always the viewer, whatever the body says.
    i.author = viewer;
    i.created = i.updated = tick();
    // "closed": true creates the issue closed, with the closed time equal to its creation.
    if (c.flag("closed")) {
      i.state = "closed";
      i.closed = i.created;
    }
    r->items[i.number] = i;
    return jsonReply(201, issueJSON(*r, r->items[i.number]));
  }
  if (n == "issue.get") {
    Item* i = item(false);
    return i ? jsonReply(200, issueJSON(*r, *i)) : notFound("issue does not exist");
  }
  if (n == "issue.edit" || n == "pull.edit") {
    Item* i = item(n == "pull.edit");
    if (!i) return notFound(n == "pull.edit" ? "pull request does not exist" : "issue does not exist");
    // Editing needs write access or being the item's author.
    if (!canWrite && !core::EqualFold(i->author, viewer)) return forbidden();
    // Sending either assignee field replaces the whole list, so an empty "assignees" array
    // unassigns everyone.
    if (c.field("assignees") || c.field("assignee")) {
      auto assignees = stringList("assignees");
      if (!c.str("assignee").empty() && !contains(assignees, c.str("assignee")))
        assignees.insert(assignees.begin(), c.str("assignee"));
      if (auto bad = knownUsers(assignees)) return bad;
      i->assignees = assignees;
    }
    // Milestone 0 clears it; an unknown nonzero id answers 404 before anything is changed.
    if (const json* ms = c.field("milestone"); ms && ms->is_number_integer()) {
      std::int64_t id = ms->get<std::int64_t>();
      if (id != 0 && milestoneJSON(*r, id).is_null()) return notFound("milestone does not exist");
      i->milestone = id;
    }
    if (n == "pull.edit") {
      // Labels are edited only through the pull route; an absent "labels" keeps the current ones
      // because intList leaves the copy untouched.
      std::vector<std::int64_t> labels = i->labels;
      if (auto bad = intList("labels", labels)) return bad;
      i->labels = labels;
      if (!c.str("base").empty()) {
        if (!r->branches.count(c.str("base"))) return notFound("branch does not exist [name: " + c.str("base") + "]");
        i->base = c.str("base");
      }
    }
    // An empty title is ignored, while body is applied whenever it is a string, so it can be set
    // to "".
    if (!c.str("title").empty()) i->title = c.str("title");
    if (const json* b = c.field("body"); b && b->is_string()) i->body = b->get<std::string>();
    std::string state = c.str("state");
    if (!state.empty()) {
      if (state != "open" && state != "closed") return errorReply(422, "[State]: invalid state");
      // A merged pull cannot be reopened; closing it again is allowed and changes nothing.
      if (i->mergedAt && state == "open")
        return errorReply(409, "cannot change state of this pull request, it was already merged");
      // The closed time moves only on a real change: closing stamps it, reopening clears it, and
      // repeating the same state keeps it.
      if (state != i->state) i->closed = state == "closed" ? tick() : 0;
      i->state = state;
    }
    i->updated = tick();
    // Edits answer 201, in pull form for pulls.
    return jsonReply(201, i->isPull ? pullJSON(*r, *i) : issueJSON(*r, *i));
  }
  if (n == "comment.list") {
    Item* i = item(false);
    if (!i) return notFound("issue does not exist");
    json all = json::array();
    for (const auto& cm : i->comments) all.push_back(commentJSON(*r, *i, cm));
    // Comments are not paged: all of them in one array, with the count in X-Total-Count.
    return jsonReply(200, all, {{"X-Total-Count", std::to_string(all.size())}});
  }
  if (n == "comment.create") {
    Item* i = item(false);
    if (!i) return notFound("issue does not exist");
    std::int64_t t = tick();
    // Adding a comment also bumps the item's updated time, which the update-based sorts see.
    i->comments.push_back({++nextID_, viewer, c.str("body"), t, t});
    i->updated = t;
    return jsonReply(201, commentJSON(*r, *i, i->comments.back()));
  }

  if (n == "pull.list") {
    std::vector<const Item*> items;
    for (const auto& [num, i] : r->items) {
      if (!i.isPull || !stateMatches(i)) continue;
      if (!c.query.Get("poster").empty() && !core::EqualFold(i.author, c.query.Get("poster"))) continue;
      if (!c.query.Get("base_branch").empty() && i.base != c.query.Get("base_branch")) continue;
      items.push_back(&i);
    }
    sortItems(items);
    // The generated ones are the oldest, all open, by the default user and
    // into main.
    std::int64_t generated = r->generatedPulls;
    // Generated pulls are all open, by the default user, into main. A closed-state query, another
    // poster or another base branch drops them; state "all" keeps them.
    if (c.query.Get("state") == "closed" ||
        (!c.query.Get("poster").empty() && !core::EqualFold(c.query.Get("poster"), kDefaultUser)) ||
        (!c.query.Get("base_branch").empty() && c.query.Get("base_branch") != "main")) {
      generated = 0;
    }
    std::string sort = c.query.Get("sort");
    bool oldestFirst = sort == "oldest" || sort == "leastupdate";
    auto stored = static_cast<std::int64_t>(items.size());
    const std::string made = stamp(0);
    // The listing is stored pulls plus generated ones. Newest first puts stored ones first and
    // then generated ones counting down: with 2 stored and 3 generated, positions 2..4 give
    // numbers 3, 2, 1. Oldest first puts generated numbers 1..3 first, then the stored pulls.
    return listReply(c.req, stored + generated, [&](std::int64_t k) {
      if (oldestFirst) {
        return k < generated ? generatedPullText(*r, k + 1, made) : pullJSON(*r, *items[k - generated]).dump();
      }
      return k < stored ? pullJSON(*r, *items[k]).dump() : generatedPullText(*r, generated - (k - stored), made);
    });
  }
  if (n == "pull.create") {
    std::string head = c.str("head"), base = c.str("base");
    // "owner:branch" names a head in another repository; only the part after the colon is kept,
    // and that branch is not checked here.
    std::string headBranch = head.find(':') == std::string::npos ? head : head.substr(head.find(':') + 1);
    if (base.empty() || !r->branches.count(base)) return notFound("branch does not exist [name: " + base + "]");
    if (headBranch.empty() || (head.find(':') == std::string::npos && !r->branches.count(headBranch))) {
      return notFound("branch does not exist [name: " + head + "]");
    }
    // A head equal to the base in this repository is refused; with an owner prefix the same branch
    // name is allowed.
    if (headBranch == base && head.find(':') == std::string::npos) {
      return errorReply(422, "Invalid PullRequest: There are no changes between the head and the base");
    }
    for (const auto& [num, other] : r->items) {
      // Only an open pull with the same head and base conflicts; closed or merged ones do not
      // block a new one.
      if (other.isPull && other.state == "open" && other.head == headBranch && other.base == base) {
        return errorReply(409, "pull request already exists for these targets [id: " + std::to_string(other.id) +
                                   ", issue_id: " + std::to_string(other.id) + ", head_repo_id: " +
                                   std::to_string(r->id) + ", base_repo_id: " + std::to_string(r->id) +
                                   ", head_branch: " + headBranch + ", base_branch: " + base + "]");
      }
    }
    Item i;
    if (auto bad = intList("labels", i.labels)) return bad;
    i.assignees = stringList("assignees");
    if (auto bad = knownUsers(i.assignees)) return bad;
    // Only Gitea takes reviewers at creation; on Forgejo the field is ignored and
    // pull.requestReviewers must be used.
    if (kind_ == Kind::Gitea) {
      i.reviewers = stringList("reviewers");
      if (auto bad = knownUsers(i.reviewers)) return bad;
    }
    i.id = ++nextID_;
    i.number = static_cast<std::int64_t>(r->items.size()) + r->generatedPulls + 1;
    i.isPull = true;
    i.title = c.str("title");
    i.body = c.str("body");
    i.author = viewer;
    i.head = headBranch;
    i.base = base;
    i.created = i.updated = tick();
    // New pulls report one addition in one file; there is no content to count.
    i.additions = 1;
    i.changedFiles = 1;
    r->items[i.number] = i;
    return jsonReply(201, pullJSON(*r, r->items[i.number]));
  }
  if (n == "pull.get") {
    Item* i = item(true);
    return i ? jsonReply(200, pullJSON(*r, *i)) : notFound("pull request does not exist");
  }
  if (n == "pull.diff") {
    Item* i = item(true);
    std::string type = c.params["diffType"];
    // The route's suffix must be diff or patch; both give the same text.
    if (!i || (type != "diff" && type != "patch")) return notFound();
    Reply rep;
    // A pull without a stored diff gets a one-hunk README diff adding its title, so clients always
    // have something to parse.
    rep.body = !i->diff.empty()
                   ? i->diff
                   : "diff --git a/README.md b/README.md\n--- a/README.md\n+++ b/README.md\n@@ -1 +1,2 @@\n # " +
                         r->name + "\n+" + i->title + "\n";
    rep.contentType = "text/plain;charset=utf-8";
    return rep;
  }
  if (n == "pull.isMerged") {
    Item* i = item(true);
    if (!i) return notFound("pull request does not exist");
    // The merged state is reported by status alone: 204 when merged, 404 otherwise.
    return i->mergedAt ? emptyReply(204) : notFound();
  }
  if (n == "pull.merge") {
    Item* i = item(true);
    if (!i) return notFound("pull request does not exist");
    // The write check runs before the style check, so a reader gets 403 even with an invalid
    // style.
    if (!canWrite) return forbidden();
    std::string style = c.str("do");
    static const std::vector<std::string> styles = {
        "merge", "rebase", "rebase-merge", "squash", "fast-forward-only", "manually-merged"};
    // The style is validated before the merged and closed checks, so an invalid style on a merged
    // pull gets 422.
    if (!contains(styles, style)) return errorReply(422, "[Do]: In");
    if (i->mergedAt) return errorReply(405, "The PR is already merged");
    if (i->state != "open") return errorReply(405, "The PR is closed and cannot be merged");
    bool forgejo = kind_ == Kind::Forgejo;
    i->mergeStyle = style;
    // The title and message field names differ by kind; mergeTitle() reports what was sent, ""
    // when absent.
    i->mergeTitle = c.str(forgejo ? "MergeTitleField" : "merge_title_field");
    i->mergeMessage = c.str(forgejo ? "MergeMessageField" : "merge_message_field");
    i->state = "closed";
    // One tick sets closed, merged and updated, so they always agree.
    i->closed = i->mergedAt = i->updated = tick();
    // Deleting the branch after merge removes the head from the branch set, so a later pull.create
    // from it gets 404.
    if (c.flag("delete_branch_after_merge")) r->branches.erase(i->head);
    return emptyReply(200);
  }
  if (n == "pull.requestReviewers") {
    Item* i = item(true);
    if (!i) return notFound("pull request does not exist");
    auto reviewers = stringList("reviewers");
    if (auto bad = knownUsers(reviewers)) return bad;
    json out = json::array();
    for (const auto& rv : reviewers) {
      // Requesting a review from the pull's author is refused with 422 when that name comes up in
      // the list.
      if (core::EqualFold(rv, i->author)) return errorReply(422, "review request on poster is not allowed");
      // Repeated requests do not duplicate a reviewer, but each one still appears in the answer.
      if (!contains(i->reviewers, rv)) i->reviewers.push_back(rv);
      out.push_back(
          {{"id", ++nextID_},
           {"user", userJSON(rv)},
           {"team", nullptr},
           {"state", "REQUEST_REVIEW"},
           {"body", ""},
           {"commit_id", sha(i->number)},
           {"stale", false},
           {"official", false},
           {"dismissed", false},
           {"comments_count", 0},
           {"submitted_at", stamp(tick())},
           {"updated_at", stamp(clock_)},
           {"html_url", baseURL() + "/" + r->owner + "/" + r->name + "/pulls/" + std::to_string(i->number)},
           {"pull_request_url", baseURL() + "/" + r->owner + "/" + r->name + "/pulls/" + std::to_string(i->number)}});
    }
    // The pull's updated time is taken after all the review stamps.
    i->updated = tick();
    return jsonReply(201, out);
  }

  if (n == "label.list") {
    std::vector<json> all;
    for (const auto& l : r->labels) all.push_back(labelJSON(*r, l));
    return listReply(c.req, all);
  }
  if (n == "label.create") {
    if (!canWrite) return forbidden();
    std::string color = c.str("color");
    // Six hex digits with an optional "#"; the stored colour drops the "#" and is lower-cased, so
    // "#FFAA00" is stored as "ffaa00".
    static const std::regex colorRe("^#?[0-9a-fA-F]{6}$");
    if (!std::regex_match(color, colorRe)) return errorReply(422, "[Color]: invalid color");
    if (color[0] == '#') color = color.substr(1);
    r->labels.push_back({++nextID_, c.str("name"), lower(color), c.str("description")});
    return jsonReply(201, labelJSON(*r, r->labels.back()));
  }
  if (n == "label.get" || n == "label.delete") {
    std::int64_t id = std::stoll(c.params["id"]);
    for (auto it = r->labels.begin(); it != r->labels.end(); ++it) {
      if (it->id != id) continue;
      // Reading a label needs only read access; deleting needs write.
      if (n == "label.get") return jsonReply(200, labelJSON(*r, *it));
      if (!canWrite) return forbidden();
      // Deleting a label also removes its id from every item in this repository.
      for (auto& [num, i] : r->items) std::erase(i.labels, id);
      r->labels.erase(it);
      return emptyReply(204);
    }
    return notFound("label does not exist [id: " + c.params["id"] + "]");
  }

  if (n == "release.list") {
    std::vector<json> all;
    std::vector<const Release*> rels;
    for (const auto& rel : r->releases) rels.push_back(&rel);
    // Releases list newest first by creation tick, regardless of the order they were added.
    std::stable_sort(rels.begin(), rels.end(),
                     [](const Release* a, const Release* b) { return a->created > b->created; });
    for (const Release* rel : rels) {
      // Drafts are hidden from readers without write access, even when "draft=true" is asked for.
      if (rel->draft && !canWrite) continue;
      // Each filter applies only when given; any value other than "true" means false.
      if (!c.query.Get("draft").empty() && (c.query.Get("draft") == "true") != rel->draft) continue;
      if (!c.query.Get("pre-release").empty() && (c.query.Get("pre-release") == "true") != rel->prerelease) continue;
      all.push_back(releaseJSON(*r, *rel));
    }
    return listReply(c.req, all);
  }
  if (n == "release.create") {
    if (!canWrite) return forbidden();
    std::string tag = c.str("tag_name");
    for (const auto& rel : r->releases) {
      // A tag may carry only one release; a duplicate answers 409.
      if (rel.tag == tag) return errorReply(409, "Release has no Tag or already exists [tag: " + tag + "]");
    }
    std::string target = c.str("target_commitish").empty() ? r->info.defaultBranch : c.str("target_commitish");
    // The target must be a known branch or something 40 characters long; no other tag or commit
    // check is made.
    if (!r->branches.count(target) && target.size() != 40) return notFound("target branch does not exist");
    // An empty name takes the tag.
    std::string name = c.str("name").empty() ? tag : c.str("name");
    r->releases.push_back(
        {++nextID_, tag, name, c.str("body"), target, viewer, c.flag("draft"), c.flag("prerelease"), tick(), {}});
    return jsonReply(201, releaseJSON(*r, r->releases.back()));
  }
  if (n == "release.byTag" || n == "release.deleteByTag" || n == "release.get" || n == "release.delete" ||
      n == "release.assets") {
    bool byTag = n == "release.byTag" || n == "release.deleteByTag";
    for (auto it = r->releases.begin(); it != r->releases.end(); ++it) {
      // Tag routes match the tag exactly; id routes parse the id, which the route's int segment
      // guarantees is numeric.
      if (byTag ? it->tag != c.params["tag"] : it->id != std::stoll(c.params["id"])) continue;
      // A draft the viewer cannot write is treated as not found.
      if (it->draft && !canWrite) break;
      if (n == "release.byTag" || n == "release.get") return jsonReply(200, releaseJSON(*r, *it));
      if (n == "release.assets") {
        json all = json::array();
        for (const auto& a : it->assets) all.push_back(assetJSON(*r, *it, a));
        return jsonReply(200, all);
      }
      // Only the two delete routes reach here, and they need write access.
      if (!canWrite) return forbidden();
      r->releases.erase(it);
      return emptyReply(204);
    }
    return notFound("release does not exist");
  }

  if (n == "status.list") {
    // The two status list routes name the ref differently, "{ref}" or "{sha}"; both compare it
    // verbatim with the stored ref.
    std::string ref = c.params.count("ref") ? c.params["ref"] : c.params["sha"];
    std::string want = c.query.Get("state");
    std::vector<const Status*> sts;
    for (const auto& s : r->statuses) {
      if (s.ref == ref && (want.empty() || want == s.state)) sts.push_back(&s);
    }
    std::string sort = c.query.Get("sort");
    std::stable_sort(sts.begin(), sts.end(), [&](const Status* a, const Status* b) {
      // Newest first by id unless an ascending sort is asked for.
      return sort == "oldest" || sort == "leastupdate" || sort == "leastindex" ? a->id < b->id : a->id > b->id;
    });
    std::vector<json> all;
    for (const Status* s : sts) all.push_back(statusJSON(*r, *s));
    return listReply(c.req, all);
  }
  if (n == "status.combined") return jsonReply(200, combinedJSON(*r, c.params["ref"]));
  if (n == "status.create") {
    if (!canWrite) return forbidden();
    // An unknown state answers 400, not 422, as the servers do for statuses.
    static const std::vector<std::string> states = {"pending", "success", "error", "failure", "warning"};
    if (!contains(states, c.str("state"))) return errorReply(400, "invalid commit status state: " + c.str("state"));
    // An empty context is stored as "default", so combinedJSON groups all context-less statuses
    // together.
    r->statuses.push_back({++nextID_, c.params["sha"], c.str("context").empty() ? "default" : c.str("context"),
                           c.str("state"), c.str("target_url"), c.str("description"), viewer, tick()});
    return jsonReply(201, statusJSON(*r, r->statuses.back()));
  }

  if (n == "actions.runs" || n == "actions.tasks") {
    // Only the runs route filters; status matches either the run's status or its conclusion, so
    // "success" finds completed successful runs. Tasks list every run.
    std::vector<const Run*> runs;
    for (const auto& run : r->runs) {
      if (n == "actions.runs") {
        if (!c.query.Get("branch").empty() && run.run.branch != c.query.Get("branch")) continue;
        if (!c.query.Get("event").empty() && run.run.event != c.query.Get("event")) continue;
        if (!c.query.Get("head_sha").empty() && run.sha != c.query.Get("head_sha")) continue;
        if (!c.query.Get("status").empty() && run.run.status != c.query.Get("status") &&
            run.run.conclusion != c.query.Get("status")) {
          continue;
        }
      }
      runs.push_back(&run);
    }
    // Runs are stored oldest first; reversing lists newest first before paging.
    std::reverse(runs.begin(), runs.end());
    std::vector<json> all;
    for (const Run* run : runs) all.push_back(n == "actions.runs" ? runJSON(*r, *run) : taskJSON(*r, *run));
    Reply page = listReply(c.req, all);
    if (page.status != 200) return page;
    // The page's array is wrapped in an object whose total_count is the full filtered count, while
    // the X-Total-Count and Link headers from listReply are kept.
    page.body = json{{"total_count", all.size()}, {"workflow_runs", json::parse(page.body)}}.dump();
    return page;
  }
  if (n == "actions.run") {
    for (const auto& run : r->runs) {
      // The run's id, not its per-repository number, is what this route takes.
      if (run.id == std::stoll(c.params["run"])) return jsonReply(200, runJSON(*r, run));
    }
    return notFound("run with id " + c.params["run"] + ": resource does not exist");
  }

  // Every mirror route needs write access, listing included.
  if (n.rfind("mirror.", 0) == 0 && !canWrite) return forbidden();
  if (n == "mirror.list") {
    std::vector<json> all;
    for (const auto& m : r->mirrors) all.push_back(mirrorJSON(*r, m));
    return listReply(c.req, all);
  }
  if (n == "mirror.create") {
    GTPushMirror m;
    m.remoteAddress = c.str("remote_address");
    m.remoteUsername = c.str("remote_username");
    m.remotePassword = c.str("remote_password");
    m.interval = c.str("interval");
    m.syncOnCommit = c.flag("sync_on_commit");
    auto u = url::Parse(m.remoteAddress);
    // Only http, https, ssh and git URLs with a host are accepted as remotes.
    if (!u || (u->Scheme != "http" && u->Scheme != "https" && u->Scheme != "ssh" && u->Scheme != "git") ||
        u->Host.empty()) {
      return errorReply(400, "Invalid Url");
    }
    // Credentials belong in remote_username and remote_password, not in the URL.
    if (u->User) return errorReply(400, "URL must not contain credentials");
    auto interval = core::ParseDuration(m.interval);
    if (!interval) return errorReply(400, interval.err().what());
    // An interval of zero is allowed; any other interval under ten minutes answers 400.
    if (interval->Nanoseconds() != 0 && *interval < core::Minute * 10) {
      return errorReply(400, "interval must be 0 or at least 10m0s");
    }
    // Names are generated from the shared counter, so two mirrors never get the same name.
    m.remoteName = "remote_mirror_" + std::to_string(++nextID_);
    r->mirrors.push_back({m, tick()});
    return jsonReply(200, mirrorJSON(*r, r->mirrors.back()));
  }
  if (n == "mirror.get" || n == "mirror.delete") {
    for (auto it = r->mirrors.begin(); it != r->mirrors.end(); ++it) {
      if (it->m.remoteName != c.params["name"]) continue;
      if (n == "mirror.get") return jsonReply(200, mirrorJSON(*r, *it));
      r->mirrors.erase(it);
      return emptyReply(204);
    }
    return notFound("push mirror does not exist");
  }
  if (n == "mirror.sync") {
    // A sync only counts; mirrorSyncs() and each mirror's last_update reflect the count.
    ++r->syncs;
    return emptyReply(200);
  }
  // A route name with no branch above returns nullopt, leaving the request to FakeServer.
  return std::nullopt;
}

}  // namespace kov::testing
