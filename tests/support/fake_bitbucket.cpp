/*
 * An in-process fake of the Bitbucket REST API 2.0 for tests. Seeding methods and the request
 * handler share state under mu_: users with their personal workspaces, other workspaces,
 * repositories with their branches, pull requests, issues, commits and pipelines, plus snippets,
 * SSH keys, credentials and queued failures. handle strips "/2.0", serves queued failures, parses
 * the JSON body, matches the route table (recording refused requests, which the destructor
 * reports), authenticates, and passes a Call to dispatch, which branches on the route name. Lists
 * go through pageReply for paging and "q" filtering. IDs, timestamps and hashes come from
 * counters, so replies are reproducible.
 */
#include "support/fake_bitbucket.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/base64.hpp"
#include "core/strings.hpp"
#include "core/time.hpp"
#include "http/http.hpp"
#include "url/url.hpp"

namespace kov::testing {

using nlohmann::json;

namespace {

// The routes of the API 2.0 that the fake serves, as the published
// description lists them (paths after "/2.0", without a trailing "/").
// Required body fields come from the operations' descriptions ("The minimum
// required fields to create a pull request are title and source", "The only
// required element is title", the comment's "content.raw", the key of an
// SSH key, the target of a pipeline run).
std::vector<RouteSpec> bitbucketRoutes() {
  // Each entry is method, path after "/2.0", required body fields as dotted paths, and the route
  // name that dispatch branches on.
  const std::string R = "/repositories/{workspace}/{repo_slug}";
  const std::string PR = R + "/pullrequests/{pull_request_id:int}";
  const std::string PL = R + "/pipelines/{pipeline_uuid}";
  return {
      {"GET", "/user", {}, "user.me"},
      {"GET", "/users/{selected_user}", {}, "user.get"},
      {"GET", "/users/{selected_user}/ssh-keys", {}, "key.list"},
      {"POST", "/users/{selected_user}/ssh-keys", {"key"}, "key.create"},
      {"GET", "/users/{selected_user}/ssh-keys/{key_id}", {}, "key.get"},
      {"DELETE", "/users/{selected_user}/ssh-keys/{key_id}", {}, "key.delete"},
      {"GET", "/workspaces", {}, "workspace.list"},
      {"GET", "/workspaces/{workspace}", {}, "workspace.get"},
      {"GET", "/repositories/{workspace}", {}, "repo.list"},
      {"GET", R, {}, "repo.get"},
      {"POST", R, {}, "repo.create"},
      {"PUT", R, {}, "repo.update"},
      {"DELETE", R, {}, "repo.delete"},
      {"GET", R + "/forks", {}, "repo.forks"},
      {"POST", R + "/forks", {}, "repo.fork"},
      {"GET", R + "/commits", {}, "commit.list"},
      {"GET", R + "/pullrequests", {}, "pull.list"},
      {"POST", R + "/pullrequests", {"title", "source.branch.name"}, "pull.create"},
      {"GET", PR, {}, "pull.get"},
      {"PUT", PR, {}, "pull.update"},
      {"POST", PR + "/merge", {}, "pull.merge"},
      {"POST", PR + "/decline", {}, "pull.decline"},
      {"POST", PR + "/approve", {}, "pull.approve"},
      {"DELETE", PR + "/approve", {}, "pull.unapprove"},
      {"GET", PR + "/comments", {}, "pull.comments"},
      {"POST", PR + "/comments", {"content.raw"}, "pull.comment"},
      {"GET", PR + "/diff", {}, "pull.diff"},
      {"GET", R + "/diff/{*spec}", {}, "diff"},
      {"GET", R + "/issues", {}, "issue.list"},
      {"POST", R + "/issues", {"title"}, "issue.create"},
      {"GET", R + "/issues/{issue_id:int}", {}, "issue.get"},
      {"PUT", R + "/issues/{issue_id:int}", {}, "issue.update"},
      {"DELETE", R + "/issues/{issue_id:int}", {}, "issue.delete"},
      {"GET", R + "/issues/{issue_id:int}/comments", {}, "issue.comments"},
      {"POST", R + "/issues/{issue_id:int}/comments", {"content.raw"}, "issue.comment"},
      {"GET", R + "/pipelines", {}, "pipeline.list"},
      {"POST", R + "/pipelines", {"target"}, "pipeline.create"},
      {"GET", PL, {}, "pipeline.get"},
      {"POST", PL + "/stopPipeline", {}, "pipeline.stop"},
      {"GET", PL + "/steps", {}, "step.list"},
      {"GET", PL + "/steps/{step_uuid}", {}, "step.get"},
      {"GET", PL + "/steps/{step_uuid}/log", {}, "step.log"},
      {"GET", "/snippets", {}, "snippet.mine"},
      {"GET", "/snippets/{workspace}", {}, "snippet.list"},
      {"POST", "/snippets/{workspace}", {}, "snippet.create"},
      {"GET", "/snippets/{workspace}/{encoded_id}", {}, "snippet.get"},
      {"DELETE", "/snippets/{workspace}/{encoded_id}", {}, "snippet.delete"},
  };
}

// Serializes the body compactly with a JSON content type; extra headers such as Allow or Location
// are moved in.
Reply jsonReply(int status, const json& body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Reply r;
  r.status = status;
  r.body = body.dump();
  r.headers = std::move(headers);
  r.contentType = "application/json; charset=utf-8";
  return r;
}

// A reply with no body, used for 204 answers and for the issue comment's 201.
Reply emptyReply(int status) {
  Reply r;
  r.status = status;
  r.contentType = "text/plain";
  return r;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Builds the rendered-text object the API nests for titles and content, e.g. "hi" gives html
// "<p>hi</p>" and an empty raw gives empty html.
json rendered(const std::string& raw) {
  return {
      {"type", "rendered"}, {"raw", raw}, {"markup", "markdown"}, {"html", raw.empty() ? "" : "<p>" + raw + "</p>"}};
}

// One part of a multipart/form-data body.
struct Part {
  std::string name, filename, content;
};

// Parses a form body by its boundary. Each part starts after a delimiter and CRLF, its headers end
// at the first blank line, and its content runs to the CRLF before the next delimiter. A delimiter
// followed by "--" ends the body. Any other layout gives nullopt. For example, boundary X and the
// body --X, CRLF, a name="title" header, blank line, "hi", CRLF, --X-- give one part titled "hi".
std::optional<std::vector<Part>> parseMultipart(const std::string& contentType, const std::string& body) {
  auto b = contentType.find("boundary=");
  if (b == std::string::npos) return std::nullopt;
  std::string boundary = contentType.substr(b + 9);
  if (auto semi = boundary.find(';'); semi != std::string::npos) boundary = boundary.substr(0, semi);
  // A quoted boundary loses its first and last characters, so "\"ab\"" becomes ab.
  if (boundary.size() > 1 && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
  std::string delim = "--" + boundary;
  std::vector<Part> parts;
  std::size_t pos = body.find(delim);
  if (pos == std::string::npos) return std::nullopt;
  while (true) {
    pos += delim.size();
    // compare past the end of the body returns nonzero rather than throwing, so a truncated body
    // falls through to the CRLF check and then to nullopt.
    if (body.compare(pos, 2, "--") == 0) break;
    if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;
    pos += 2;
    auto headersEnd = body.find("\r\n\r\n", pos);
    auto next = body.find("\r\n" + delim, pos);
    // A blank line found after the next delimiter means this part had no header block, so the body
    // is rejected.
    if (headersEnd == std::string::npos || next == std::string::npos || headersEnd > next) return std::nullopt;
    std::string headers = body.substr(pos, headersEnd - pos);
    Part p;
    p.content = body.substr(headersEnd + 4, next - headersEnd - 4);
    static const std::regex nameRe("name=\"([^\"]*)\"");
    static const std::regex fileRe("filename=\"([^\"]*)\"");
    std::smatch g;
    std::string disposition;
    for (const auto& line : core::Split(headers, "\r\n")) {
      if (core::ToLower(line).rfind("content-disposition:", 0) == 0) disposition = line;
    }
    // filename="x" contains name="x" as a substring, so the filename is removed before searching
    // for name; otherwise a header like filename="a"; name="file" would yield name "a".
    std::string withoutFile = std::regex_replace(disposition, fileRe, "");
    if (std::regex_search(withoutFile, g, nameRe)) p.name = g[1];
    if (std::regex_search(disposition, g, fileRe)) p.filename = g[1];
    parts.push_back(p);
    // next points at the CRLF before the delimiter; +2 lands on the delimiter, which the loop's
    // first step skips.
    pos = next + 2;
  }
  return parts;
}

// A value of an object by dotted path ("source.branch.name"), as text; empty
// when absent.
std::string textAt(const json& j, const std::string& path) {
  // Walks one object level per dotted segment, e.g. "source.branch.name". Strings return as they
  // are, integers as decimal and booleans as "true"/"false". Null, floats, arrays, objects and
  // missing keys all give "", so "= \"\"" also matches an absent field.
  const json* v = &j;
  for (const auto& part : core::Split(path, ".")) {
    if (!v->is_object() || !v->contains(part)) return "";
    v = &(*v)[part];
  }
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  return "";
}

// The query language as far as the fake takes it: comparisons
// `field = "value"`, `!=` and `~` (contains, any case), joined by AND and
// OR (AND binding closer), parentheses ignored. Nullopt for a query it
// cannot read, which the API answers with 400.
std::optional<bool> matchQuery(const std::string& q, const json& item) {
  // Parentheses are dropped, so grouping has no effect; splitting on OR first and AND second makes
  // AND bind closer. For example, a = "1" OR b = "2" AND c ~ "x" matches when a is 1, or when b is
  // 2 and c contains x. Any term not shaped as field, operator and double-quoted value makes the
  // whole query nullopt.
  std::string s;
  for (char ch : q) {
    if (ch != '(' && ch != ')') s += ch;
  }
  static const std::regex orRe("\\s+OR\\s+");
  static const std::regex andRe("\\s+AND\\s+");
  // Field names allow letters, underscore and dots only, and the value cannot contain a double
  // quote.
  static const std::regex termRe("^\\s*([A-Za-z_.]+)\\s*(=|!=|~)\\s*\"([^\"]*)\"\\s*$");
  bool any = false;
  for (std::sregex_token_iterator o(s.begin(), s.end(), orRe, -1), end; o != end; ++o) {
    std::string clause = *o;
    bool all = true;
    for (std::sregex_token_iterator a(clause.begin(), clause.end(), andRe, -1); a != end; ++a) {
      std::string term = *a;
      std::smatch g;
      // A malformed term is reported even in a clause whose earlier terms already failed, because
      // the terms are checked in full.
      if (!std::regex_match(term, g, termRe)) return std::nullopt;
      std::string have = textAt(item, g[1]), op = g[2], want = g[3];
      bool ok = op == "="    ? have == want
                : op == "!=" ? have != want
                             : core::ToLower(have).find(core::ToLower(want)) != std::string::npos;
      all = all && ok;
    }
    any = any || all;
  }
  return any;
}

// The issue states that applyIssue accepts for "state".
const std::vector<std::string> kIssueStates = {"new",       "open",    "resolved", "on hold",  "invalid",
                                               "duplicate", "wontfix", "closed",   "submitted"};

}  // namespace

// One request's view for dispatch. req refers to the request being handled, so a Call lives only
// inside handle. body is an empty object when the request had none, and viewer is the
// authenticated nickname. str and has read only the body.
struct FakeBitbucket::Call {
  const RecordedRequest& req;
  std::map<std::string, std::string> params;
  json body;
  url::Values query;
  std::string viewer;
  std::string name;
  std::string str(const std::string& path) const { return textAt(body, path); }
  bool has(const std::string& key) const { return body.is_object() && body.contains(key); }
};

// Seeds the default user together with its personal workspace, and sends every request the server
// receives through handle.
FakeBitbucket::FakeBitbucket() : routes_(bitbucketRoutes()) {
  addUser({.nickname = kDefaultUser, .displayName = "Bob Builder"});
  server_.fallback([this](const RecordedRequest& req) { return handle(req); });
}

// Fails the running test once per refused request unless expectRefusals was called, so a client
// sending a path, method or body the API would reject is caught even when the test ignores the
// reply.
FakeBitbucket::~FakeBitbucket() {
  std::lock_guard lk(mu_);
  if (refusalsExpected_) return;
  for (const auto& r : refused_) ADD_FAILURE() << "fake Bitbucket: request refused by the API: " << r;
}

void FakeBitbucket::setMaxPagelen(int pagelen) {
  std::lock_guard lk(mu_);
  maxPagelen_ = pagelen;
}

void FakeBitbucket::expectRefusals() {
  std::lock_guard lk(mu_);
  refusalsExpected_ = true;
}

std::vector<std::string> FakeBitbucket::refused() const {
  std::lock_guard lk(mu_);
  return refused_;
}

// --- seeding ---

std::string FakeBitbucket::makeUUID() {
  // Derives a brace-wrapped UUID-shaped string from the shared counter nextID_, with a fixed 4 and
  // 8 at the start of the third and fourth groups. Comment ids, commit hashes and snippet ids
  // advance the same counter, so no two generated values repeat, but no series is consecutive. It
  // is called with mu_ held.
  std::uint64_t n = static_cast<std::uint64_t>(++nextID_) * 0x9E3779B97F4A7C15ULL;
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%08llx-%04llx-4%03llx-8%03llx-%012llx}", (unsigned long long)(n >> 32),
                (unsigned long long)((n >> 16) & 0xffff), (unsigned long long)(n & 0xfff),
                (unsigned long long)((n >> 20) & 0xfff), (unsigned long long)(nextID_ * 7919 + 0x5eed));
  return buf;
}

// A logical clock in minutes: each created or changed object takes the next value, so later events
// always stamp later.
std::int64_t FakeBitbucket::tick() { return ++clock_; }

// Formats t minutes after a fixed base time, replaces the final character of the RFC 3339 text
// with fixed microseconds and a "+00:00" offset, the form the API writes.
std::string FakeBitbucket::stamp(std::int64_t t) const {
  auto s = core::Time::Date(2024, 1, 1).Add(core::Minute * t).FormatRFC3339();
  // The API writes microseconds and a numeric offset.
  return s.substr(0, s.size() - 1) + ".123456+00:00";
}

// Forty hex digits where digit i is (13·n + 5·i) mod 16, e.g. n = 1 starts with "d2". Pull replies
// and diff links use the first 12 digits.
std::string FakeBitbucket::hash(std::int64_t n) const {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 40; ++i) out += hex[(n * 13 + i * 5) % 16];
  return out;
}

// Fills any missing uuid, account id and display name, then adds a personal workspace that shares
// the user's uuid, uses the nickname as slug and has the user as its only member.
BBUser FakeBitbucket::addUser(BBUser u) {
  std::lock_guard lk(mu_);
  if (u.uuid.empty()) u.uuid = makeUUID();
  // substr(1, size-2) strips the braces, so the account id is the prefix followed by the bare
  // UUID.
  if (u.accountId.empty()) u.accountId = "557058:" + u.uuid.substr(1, u.uuid.size() - 2);
  if (u.displayName.empty()) u.displayName = u.nickname;
  users_.push_back(u);
  // A personal workspace has the UUID of its user.
  workspaces_.push_back({u.uuid, u.nickname, u.displayName, {u.nickname}, true});
  return u;
}

void FakeBitbucket::addWorkspace(const std::string& slug, const std::string& name, std::vector<std::string> members) {
  std::lock_guard lk(mu_);
  workspaces_.push_back({makeUUID(), slug, name, std::move(members), false});
}

void FakeBitbucket::addToken(const std::string& token, const std::string& nickname) {
  std::lock_guard lk(mu_);
  tokens_[token] = nickname;
}

void FakeBitbucket::addAppPassword(const std::string& nickname, const std::string& password) {
  std::lock_guard lk(mu_);
  passwords_[nickname] = password;
}

// Finds or creates a repository by the exact key "ws/slug". Creating also adds a memberless
// workspace when none matches ws, and starts the branch set with the default main branch. The
// inspection methods below use it too, so asking about an unknown repository creates an empty one.
FakeBitbucket::Repo& FakeBitbucket::repoRef(const std::string& ws, const std::string& slug) {
  auto key = ws + "/" + slug;
  auto it = repos_.find(key);
  if (it != repos_.end()) return it->second;
  if (!workspace(ws)) workspaces_.push_back({makeUUID(), ws, ws, {}, false});
  Repo r;
  r.uuid = makeUUID();
  r.workspace = ws;
  r.slug = slug;
  r.created = r.updated = tick();
  r.branches.insert(r.info.mainBranch);
  return repos_.emplace(key, std::move(r)).first->second;
}

// Matches workspace and slug without regard to case, unlike repoRef's exact key; dispatch always
// looks repositories up this way.
FakeBitbucket::Repo* FakeBitbucket::findRepo(const std::string& ws, const std::string& slug) {
  for (auto& [k, r] : repos_) {
    if (core::EqualFold(r.workspace, ws) && core::EqualFold(r.slug, slug)) return &r;
  }
  return nullptr;
}

// Replaces the seeded info entirely and then adds its main branch, since the new info may name a
// different one; earlier branches stay.
void FakeBitbucket::addRepo(const std::string& ws, const std::string& slug, BBRepo info) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  r.info = std::move(info);
  r.branches.insert(r.info.mainBranch);
}

void FakeBitbucket::addBranch(const std::string& ws, const std::string& slug, const std::string& branch) {
  std::lock_guard lk(mu_);
  repoRef(ws, slug).branches.insert(branch);
}

std::int64_t FakeBitbucket::addPull(const std::string& ws, const std::string& slug, BBPull p) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  if (p.author.empty()) p.author = kDefaultUser;
  // Pull ids count up from 1 in creation order; no route deletes a pull request, so size()+1 never
  // collides.
  std::int64_t id = static_cast<std::int64_t>(r.pulls.size()) + 1;
  // Both ends become branches, so later requests that check branch existence accept them.
  r.branches.insert(p.source);
  r.branches.insert(p.destination);
  std::int64_t t = tick();
  r.pulls[id] = Pull{id, std::move(p), t, t, {}, {}, nullptr, ""};
  return id;
}

std::int64_t FakeBitbucket::addIssue(const std::string& ws, const std::string& slug, BBIssue i) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  if (i.reporter.empty()) i.reporter = kDefaultUser;
  std::int64_t id = static_cast<std::int64_t>(r.issues.size()) + 1;
  std::int64_t t = tick();
  r.issues[id] = Issue{id, std::move(i), t, t, {}};
  return id;
}

std::int64_t FakeBitbucket::addPullComment(const std::string& ws, const std::string& slug, std::int64_t id,
                                           const std::string& author, const std::string& body) {
  std::lock_guard lk(mu_);
  auto& p = repoRef(ws, slug).pulls.at(id);
  // Comment ids are the shared counter plus 100000, unique across pull and issue comments of every
  // repository.
  p.comments.push_back({++nextID_ + 100000, author, body, tick()});
  return p.comments.back().id;
}

std::int64_t FakeBitbucket::addIssueComment(const std::string& ws, const std::string& slug, std::int64_t id,
                                            const std::string& author, const std::string& body) {
  std::lock_guard lk(mu_);
  auto& i = repoRef(ws, slug).issues.at(id);
  i.comments.push_back({++nextID_ + 100000, author, body, tick()});
  return i.comments.back().id;
}

std::string FakeBitbucket::addCommit(const std::string& ws, const std::string& slug, const std::string& author,
                                     const std::string& message) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  std::string h = hash(++nextID_);
  r.commits.push_back({h, author, message, tick()});
  return h;
}

BBPipelineRef FakeBitbucket::addPipeline(const std::string& ws, const std::string& slug, BBPipeline p) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  if (p.creator.empty()) p.creator = kDefaultUser;
  // A zero build number means the next after the highest in this repository, e.g. existing builds
  // 3 and 7 give 8.
  if (p.buildNumber == 0) {
    p.buildNumber = 1;
    for (const auto& other : r.pipelines) p.buildNumber = std::max(p.buildNumber, other.p.buildNumber + 1);
  }
  Pipeline pl;
  pl.uuid = makeUUID();
  // The commit hash comes from the counter value just used for the pipeline's UUID.
  pl.sha = hash(nextID_);
  pl.created = tick();
  for (const auto& s : p.steps) pl.steps.push_back({makeUUID(), s});
  pl.p = std::move(p);
  // The reference carries the UUID both raw and escaped for use as a path segment, plus each
  // step's UUID in step order.
  BBPipelineRef ref{pl.p.buildNumber, pl.uuid, url::PathEscape(pl.uuid), {}};
  for (const auto& s : pl.steps) ref.stepUUIDs.push_back(s.uuid);
  r.pipelines.push_back(std::move(pl));
  return ref;
}

std::string FakeBitbucket::addSnippet(BBSnippet s) {
  std::lock_guard lk(mu_);
  if (s.owner.empty()) s.owner = kDefaultUser;
  // Five symbols of a 56-character alphabet are taken as base-56 digits of the scrambled counter,
  // least significant first.
  static const char* alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::uint64_t n = static_cast<std::uint64_t>(++nextID_) * 2654435761ULL;
  std::string id;
  for (int i = 0; i < 5; ++i, n /= 56) id += alphabet[n % 56];
  std::int64_t t = tick();
  // The creator is always the default user here; snippet.create overwrites it with the viewer.
  snippets_.push_back({id, std::move(s), kDefaultUser, t, t});
  return id;
}

std::string FakeBitbucket::addSSHKey(const std::string& nickname, const std::string& label, const std::string& key) {
  std::lock_guard lk(mu_);
  // A key of at least two fields is stored as type plus key data, with a third field as its
  // comment; a single-field key is stored whole.
  auto f = core::Fields(key);
  keys_.push_back(
      {makeUUID(), nickname, label, f.size() > 1 ? f[0] + " " + f[1] : key, f.size() > 2 ? f[2] : "", tick()});
  return keys_.back().uuid;
}

void FakeBitbucket::failNext(const std::string& method, const std::string& path, int status, const std::string& message,
                             int times) {
  std::lock_guard lk(mu_);
  // The failure answers the next `times` requests whose method and path (after "/2.0", trailing
  // "/" removed) match exactly; an empty message becomes the standard status text.
  failures_.push_back({method, path, message.empty() ? std::string(http::StatusText(status)) : message, status, times});
}

// --- inspection ---

bool FakeBitbucket::hasRepo(const std::string& ws, const std::string& slug) {
  // Unlike the other inspection methods, this one looks up without creating, and without regard to
  // case.
  std::lock_guard lk(mu_);
  return findRepo(ws, slug) != nullptr;
}

json FakeBitbucket::repo(const std::string& ws, const std::string& slug) {
  std::lock_guard lk(mu_);
  return repoJSON(repoRef(ws, slug));
}

json FakeBitbucket::pull(const std::string& ws, const std::string& slug, std::int64_t id) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  // pulls.at throws std::out_of_range for an unknown id, which fails the test at the call site.
  return pullJSON(r, r.pulls.at(id));
}

json FakeBitbucket::issue(const std::string& ws, const std::string& slug, std::int64_t id) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  return issueJSON(r, r.issues.at(id));
}

json FakeBitbucket::pipeline(const std::string& ws, const std::string& slug, std::int64_t buildNumber) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  for (const auto& p : r.pipelines) {
    if (p.p.buildNumber == buildNumber) return pipelineJSON(r, p);
  }
  // Null JSON when no pipeline has that build number.
  return nullptr;
}

std::vector<json> FakeBitbucket::pullComments(const std::string& ws, const std::string& slug, std::int64_t id) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  std::vector<json> out;
  for (const auto& c : r.pulls.at(id).comments) out.push_back(commentJSON(r, "pullrequest", id, c));
  return out;
}

std::vector<json> FakeBitbucket::issueComments(const std::string& ws, const std::string& slug, std::int64_t id) {
  std::lock_guard lk(mu_);
  Repo& r = repoRef(ws, slug);
  std::vector<json> out;
  for (const auto& c : r.issues.at(id).comments) out.push_back(commentJSON(r, "issue", id, c));
  return out;
}

json FakeBitbucket::mergeRequest(const std::string& ws, const std::string& slug, std::int64_t id) {
  std::lock_guard lk(mu_);
  // The body recorded by the last successful merge, or null if none.
  return repoRef(ws, slug).pulls.at(id).merge;
}

std::vector<std::string> FakeBitbucket::approvals(const std::string& ws, const std::string& slug, std::int64_t id) {
  std::lock_guard lk(mu_);
  return repoRef(ws, slug).pulls.at(id).approvedBy;
}

json FakeBitbucket::snippet(const std::string& ws, const std::string& id) {
  std::lock_guard lk(mu_);
  for (const auto& s : snippets_) {
    // The owner is compared exactly here, while dispatch compares snippet owners without regard to
    // case.
    if (s.id == id && s.s.owner == ws) return snippetJSON(s);
  }
  return nullptr;
}

std::map<std::string, std::string> FakeBitbucket::snippetFiles(const std::string& ws, const std::string& id) {
  std::lock_guard lk(mu_);
  for (const auto& s : snippets_) {
    if (s.id == id && s.s.owner == ws) return s.s.files;
  }
  return {};
}

std::string FakeBitbucket::uuidOf(const std::string& nickname) const {
  std::lock_guard lk(mu_);
  const BBUser* u = user(nickname);
  return u ? u->uuid : "";
}

std::vector<json> FakeBitbucket::sshKeys(const std::string& nickname) {
  std::lock_guard lk(mu_);
  std::vector<json> out;
  for (const auto& k : keys_) {
    if (k.owner == nickname) out.push_back(keyJSON(k));
  }
  return out;
}

bool FakeBitbucket::hasBranch(const std::string& ws, const std::string& slug, const std::string& branch) {
  std::lock_guard lk(mu_);
  return repoRef(ws, slug).branches.count(branch) > 0;
}

// Recorded requests with "/2.0" removed from their paths, in the same form that failNext and the
// routes use.
std::vector<RecordedRequest> FakeBitbucket::requests() const { return WithoutPathPrefix(server_.requests(), "/2.0"); }

// --- lookups ---

const BBUser* FakeBitbucket::user(const std::string& who) const {
  // Nickname and account id must match exactly, while the uuid is compared without regard to case;
  // the first user in insertion order wins.
  for (const auto& u : users_) {
    if (u.nickname == who || core::EqualFold(u.uuid, who) || u.accountId == who) return &u;
  }
  return nullptr;
}

const FakeBitbucket::Workspace* FakeBitbucket::workspace(const std::string& slug) const {
  // Accepts a slug or a uuid, without regard to case; the first match in insertion order wins.
  for (const auto& w : workspaces_) {
    if (core::EqualFold(w.slug, slug) || core::EqualFold(w.uuid, slug)) return &w;
  }
  return nullptr;
}

bool FakeBitbucket::member(const std::string& ws, const std::string& nickname) const {
  const Workspace* w = workspace(ws);
  return w && contains(w->members, nickname);
}

bool FakeBitbucket::readable(const Repo& r, const std::string& viewer) const {
  // Public repositories are readable by anyone, private ones only by members of their workspace.
  return !r.info.isPrivate || member(r.workspace, viewer);
}

// --- JSON shapes ---

json FakeBitbucket::userJSON(const std::string& nickname) const {
  // Null JSON for an unknown nickname. Links use the escaped uuid. The avatar uses 8 characters of
  // the account id starting after its 7-character prefix.
  const BBUser* u = user(nickname);
  if (!u) return nullptr;
  std::string enc = url::PathEscape(u->uuid);
  return {{"type", "user"},
          {"uuid", u->uuid},
          {"account_id", u->accountId},
          {"nickname", u->nickname},
          {"display_name", u->displayName},
          {"links",
           {{"self", {{"href", apiURL() + "/users/" + enc}}},
            {"avatar", {{"href", "https://secure.gravatar.com/avatar/" + u->accountId.substr(7, 8) + "?d=identicon"}}},
            {"html", {{"href", webURL() + "/" + enc + "/"}}}}}};
}

json FakeBitbucket::workspaceJSON(const Workspace& w) const {
  std::string api = apiURL() + "/workspaces/" + w.slug;
  // Workspaces carry no creation time of their own, so both timestamps use stamp(0).
  return {{"type", "workspace"},
          {"uuid", w.uuid},
          {"name", w.name},
          {"slug", w.slug},
          {"is_private", false},
          {"created_on", stamp(0)},
          {"updated_on", stamp(0)},
          {"links",
           {{"avatar", {{"href", webURL() + "/workspaces/" + w.slug + "/avatar/"}}},
            {"html", {{"href", webURL() + "/" + w.slug + "/"}}},
            {"members", {{"href", api + "/members"}}},
            {"owners", {{"href", api + "/members?q=permission%3D%22owner%22"}}},
            {"projects", {{"href", api + "/projects"}}},
            {"repositories", {{"href", apiURL() + "/repositories/" + w.slug}}},
            {"snippets", {{"href", apiURL() + "/snippets/" + w.slug}}},
            {"self", {{"href", api}}}}}};
}

// A repository's owner: the user for a personal workspace, else the
// workspace as a team account (the only form that still carries "username").
json FakeBitbucket::ownerJSON(const std::string& ws) const {
  // A personal workspace yields its user. A team workspace, or an unknown name, yields a team
  // object; for an unknown name the uuid is empty and the name is the requested slug.
  const Workspace* w = workspace(ws);
  if (w && w->personal) return userJSON(w->slug);
  std::string slug = w ? w->slug : ws;
  return {{"type", "team"},
          {"uuid", w ? w->uuid : ""},
          {"username", slug},
          {"display_name", w ? w->name : ws},
          {"links",
           {{"self", {{"href", apiURL() + "/workspaces/" + slug}}},
            {"avatar", {{"href", webURL() + "/workspaces/" + slug + "/avatar/"}}},
            {"html", {{"href", webURL() + "/" + slug + "/"}}}}}};
}

// The short repository form nested inside pull requests, issues, commits, pipelines and fork
// parents.
json FakeBitbucket::repoRefJSON(const Repo& r) const {
  std::string full = r.workspace + "/" + r.slug;
  return {{"type", "repository"},
          {"full_name", full},
          {"name", r.slug},
          {"uuid", r.uuid},
          {"links",
           {{"self", {{"href", apiURL() + "/repositories/" + full}}},
            {"html", {{"href", webURL() + "/" + full}}},
            {"avatar", {{"href", webURL() + "/" + full + "/avatar/32/"}}}}}};
}

json FakeBitbucket::repoJSON(const Repo& r) const {
  std::string full = r.workspace + "/" + r.slug;
  std::string api = apiURL() + "/repositories/" + full;
  const Workspace* w = workspace(r.workspace);
  json j = {{"type", "repository"},
            {"full_name", full},
            {"links",
             {{"self", {{"href", api}}},
              {"html", {{"href", webURL() + "/" + full}}},
              {"avatar", {{"href", webURL() + "/" + full + "/avatar/32/"}}},
              {"pullrequests", {{"href", api + "/pullrequests"}}},
              {"commits", {{"href", api + "/commits"}}},
              {"forks", {{"href", api + "/forks"}}},
              {"watchers", {{"href", api + "/watchers"}}},
              {"branches", {{"href", api + "/refs/branches"}}},
              {"tags", {{"href", api + "/refs/tags"}}},
              {"downloads", {{"href", api + "/downloads"}}},
              {"source", {{"href", api + "/src"}}},
              {"clone", json::array({{{"name", "https"}, {"href", "https://" + (r.info.cloneUser.empty() ? "" : r.info.cloneUser + "@") + "bitbucket.org/" + full + ".git"}},
                                     {{"name", "ssh"}, {"href", "git@bitbucket.org:" + full + ".git"}}})},
              {"hooks", {{"href", api + "/hooks"}}}}},
            {"name", r.slug},
            {"slug", r.slug},
            {"description", r.info.description},
            {"scm", "git"},
            {"website", nullptr},
            {"owner", ownerJSON(r.workspace)},
            {"workspace",
             {{"type", "workspace"},
              {"uuid", w ? w->uuid : ""},
              {"name", w ? w->name : r.workspace},
              {"slug", r.workspace},
              {"links", {{"self", {{"href", apiURL() + "/workspaces/" + r.workspace}}}}}}},
            {"is_private", r.info.isPrivate},
            {"fork_policy", "allow_forks"},
            {"created_on", stamp(r.created)},
            {"updated_on", stamp(r.updated)},
            {"size", 123456},
            {"language", r.info.language},
            {"uuid", r.uuid},
            {"mainbranch", {{"name", r.info.mainBranch}, {"type", "branch"}}},
            {"has_issues", r.info.hasIssues},
            {"has_wiki", false},
            {"enforced_signed_commits", nullptr}};
  // The project key is the upper-case letters of the project name, e.g. "Core Tools" gives "CT",
  // or "PROJ" when there are none. The uuid pads the key with leading zeros to 12 characters.
  if (!r.info.project.empty()) {
    std::string key;
    for (char ch : r.info.project) {
      if (std::isupper(static_cast<unsigned char>(ch))) key += ch;
    }
    j["project"] = {{"type", "project"},
                    {"key", key.empty() ? "PROJ" : key},
                    {"uuid", "{00000000-0000-4000-8000-" +
                                 std::string(12 - std::min<std::size_t>(12, key.size()), '0') + key + "}"},
                    {"name", r.info.project},
                    {"links", {{"self", {{"href", apiURL() + "/workspaces/" + r.workspace + "/projects/" + key}}}}}};
  }
  // A parent is shown only while the parent repository still exists under its exact key.
  if (!r.info.parent.empty()) {
    auto it = repos_.find(r.info.parent);
    if (it != repos_.end()) j["parent"] = repoRefJSON(it->second);
  }
  return j;
}

json FakeBitbucket::participantJSON(const Pull& p, const std::string& nickname) const {
  // Role is REVIEWER for listed reviewers. An approval's time is the pull's last update.
  bool approved = contains(p.approvedBy, nickname);
  return {{"type", "participant"},
          {"user", userJSON(nickname)},
          {"role", contains(p.p.reviewers, nickname) ? "REVIEWER" : "PARTICIPANT"},
          {"approved", approved},
          {"state", approved ? json("approved") : json(nullptr)},
          {"participated_on", approved ? json(stamp(p.updated)) : json(nullptr)}};
}

json FakeBitbucket::pullJSON(const Repo& r, const Pull& p) const {
  std::string full = r.workspace + "/" + r.slug;
  std::string api = apiURL() + "/repositories/" + full + "/pullrequests/" + std::to_string(p.id);
  // Participants are the reviewers, then approvers who are not reviewers, each named once.
  json reviewers = json::array();
  for (const auto& rv : p.p.reviewers) reviewers.push_back(userJSON(rv));
  json participants = json::array();
  std::vector<std::string> seen;
  for (const auto& who : p.p.reviewers) seen.push_back(who);
  for (const auto& who : p.approvedBy) {
    if (!contains(seen, who)) seen.push_back(who);
  }
  for (const auto& who : seen) participants.push_back(participantJSON(p, who));
  // The source commit is hash(id) and the destination is hash(id+50); pull.diff builds its
  // redirect from the same values.
  auto side = [&](const std::string& branch, std::int64_t n) {
    return json{
        {"branch", {{"name", branch}}},
        {"commit",
         {{"type", "commit"},
          {"hash", hash(n).substr(0, 12)},
          {"links", {{"self", {{"href", apiURL() + "/repositories/" + full + "/commit/" + hash(n).substr(0, 12)}}}}}}},
        {"repository", repoRefJSON(r)}};
  };
  return {{"type", "pullrequest"},
          {"id", p.id},
          {"title", p.p.title},
          {"description", p.p.description},
          {"rendered", {{"title", rendered(p.p.title)}, {"description", rendered(p.p.description)}}},
          {"summary", rendered(p.p.description)},
          {"state", p.p.state},
          {"author", userJSON(p.p.author)},
          {"source", side(p.p.source, p.id)},
          {"destination", side(p.p.destination, p.id + 50)},
          {"merge_commit",
           p.p.state == "MERGED" ? json{{"type", "commit"}, {"hash", hash(p.id + 99).substr(0, 12)}} : json(nullptr)},
          {"comment_count", p.comments.size()},
          {"task_count", 0},
          {"close_source_branch", p.p.closeSourceBranch},
          {"closed_by", p.closedBy.empty() ? json(nullptr) : userJSON(p.closedBy)},
          {"reason", ""},
          {"created_on", stamp(p.created)},
          {"updated_on", stamp(p.updated)},
          {"reviewers", reviewers},
          {"participants", participants},
          {"links",
           {{"self", {{"href", api}}},
            {"html", {{"href", webURL() + "/" + full + "/pull-requests/" + std::to_string(p.id)}}},
            {"commits", {{"href", api + "/commits"}}},
            {"approve", {{"href", api + "/approve"}}},
            {"diff", {{"href", api + "/diff"}}},
            {"diffstat", {{"href", api + "/diffstat"}}},
            {"comments", {{"href", api + "/comments"}}},
            {"activity", {{"href", api + "/activity"}}},
            {"merge", {{"href", api + "/merge"}}},
            {"decline", {{"href", api + "/decline"}}}}}};
}

json FakeBitbucket::issueJSON(const Repo& r, const Issue& i) const {
  std::string full = r.workspace + "/" + r.slug;
  std::string api = apiURL() + "/repositories/" + full + "/issues/" + std::to_string(i.id);
  return {{"type", "issue"},
          {"id", i.id},
          {"repository", repoRefJSON(r)},
          {"links",
           {{"self", {{"href", api}}},
            {"html", {{"href", webURL() + "/" + full + "/issues/" + std::to_string(i.id)}}},
            {"comments", {{"href", api + "/comments"}}},
            {"attachments", {{"href", api + "/attachments"}}},
            {"watch", {{"href", api + "/watch"}}},
            {"vote", {{"href", api + "/vote"}}}}},
          {"title", i.i.title},
          {"reporter", userJSON(i.i.reporter)},
          {"assignee", i.i.assignee.empty() ? json(nullptr) : userJSON(i.i.assignee)},
          {"created_on", stamp(i.created)},
          {"updated_on", stamp(i.updated)},
          {"edited_on", nullptr},
          {"state", i.i.state},
          {"kind", i.i.kind},
          {"priority", i.i.priority},
          {"milestone", nullptr},
          {"version", nullptr},
          {"component", nullptr},
          {"votes", 0},
          {"content", rendered(i.i.content)}};
}

// kind is "issue" or "pullrequest". It names the comment type "<kind>_comment", picks the URL
// collection, and keys the back-reference to the parent. updated_on repeats created_on because
// comments are never edited.
json FakeBitbucket::commentJSON(const Repo& r, const std::string& kind, std::int64_t parent, const Comment& c) const {
  std::string full = r.workspace + "/" + r.slug;
  std::string coll = kind == "issue" ? "issues" : "pullrequests";
  std::string api = apiURL() + "/repositories/" + full + "/" + coll + "/" + std::to_string(parent);
  std::string web = webURL() + "/" + full + (kind == "issue" ? "/issues/" : "/pull-requests/") + std::to_string(parent);
  json j = {{"type", kind + "_comment"},
            {"id", c.id},
            {"created_on", stamp(c.created)},
            {"updated_on", stamp(c.created)},
            {"content", rendered(c.body)},
            {"user", userJSON(c.author)},
            {"deleted", false},
            {"links",
             {{"self", {{"href", api + "/comments/" + std::to_string(c.id)}}},
              {"html", {{"href", web + "#comment-" + std::to_string(c.id)}}}}}};
  j[kind] = {{"type", kind}, {"id", parent}, {"links", {{"self", {{"href", api}}}}}};
  return j;
}

// The raw author line uses the display name when the author is a known user and the bare author
// string otherwise, with an invented mail address; a user object is attached only for a known
// user.
json FakeBitbucket::commitJSON(const Repo& r, const Commit& c) const {
  std::string full = r.workspace + "/" + r.slug;
  const BBUser* u = user(c.author);
  json author = {{"type", "author"}, {"raw", (u ? u->displayName : c.author) + " <" + c.author + "@example.com>"}};
  if (u) author["user"] = userJSON(c.author);
  return {{"type", "commit"},
          {"hash", c.hash},
          {"date", stamp(c.date)},
          {"author", author},
          {"message", c.message},
          {"summary", rendered(c.message)},
          {"parents", json::array()},
          {"participants", json::array()},
          {"repository", repoRefJSON(r)},
          {"links",
           {{"self", {{"href", apiURL() + "/repositories/" + full + "/commit/" + c.hash}}},
            {"html", {{"href", webURL() + "/" + full + "/commits/" + c.hash}}}}}};
}

namespace {

// For example, prefix "pipeline" with COMPLETED and SUCCESSFUL gives type
// "pipeline_state_completed" and a result of type "pipeline_state_completed_successful".
// IN_PROGRESS gets a RUNNING stage, and other states get neither.
json stateJSON(const std::string& prefix, const std::string& state, const std::string& result) {
  std::string lowerState = core::ToLower(state);
  json j = {{"name", state}, {"type", prefix + "_state_" + lowerState}};
  if (state == "COMPLETED") {
    j["result"] = {{"name", result}, {"type", prefix + "_state_completed_" + core::ToLower(result)}};
  } else if (state == "IN_PROGRESS") {
    j["stage"] = {{"name", "RUNNING"}, {"type", prefix + "_state_in_progress_running"}};
  }
  return j;
}

}  // namespace

json FakeBitbucket::pipelineJSON(const Repo& r, const Pipeline& p) const {
  std::string api = apiURL() + "/repositories/" + r.workspace + "/" + r.slug + "/pipelines/" + url::PathEscape(p.uuid);
  // Build seconds and completed_on appear only for a completed pipeline.
  bool done = p.p.state == "COMPLETED";
  json j = {{"type", "pipeline"},
            {"uuid", p.uuid},
            {"build_number", p.p.buildNumber},
            {"creator", userJSON(p.p.creator)},
            {"repository", repoRefJSON(r)},
            {"target",
             {{"type", "pipeline_ref_target"},
              {"ref_type", p.p.refType},
              {"ref_name", p.p.refName},
              {"selector", {{"type", p.p.refType == "tag" ? "tags" : "branches"}, {"pattern", p.p.refName}}},
              {"commit", {{"type", "commit"}, {"hash", p.sha}}}}},
            {"trigger", {{"name", "MANUAL"}, {"type", "pipeline_trigger_manual"}}},
            {"state", stateJSON("pipeline", p.p.state, p.p.result)},
            {"created_on", stamp(p.created)},
            {"build_seconds_used", done ? p.p.durationSeconds : 0},
            {"links", {{"self", {{"href", api}}}, {"steps", {{"href", api + "/steps/"}}}}}};
  if (done) {
    // Unlike stamp, this adds the duration in seconds and keeps plain RFC 3339, without the
    // microseconds and numeric offset.
    j["completed_on"] =
        core::Time::Date(2024, 1, 1).Add(core::Minute * p.created + core::Second * p.p.durationSeconds).FormatRFC3339();
  }
  return j;
}

json FakeBitbucket::stepJSON(const Repo& r, const Pipeline& p, const Step& s) const {
  json j = {{"type", "pipeline_step"},
            {"uuid", s.uuid},
            {"name", s.s.name},
            {"state", stateJSON("pipeline_step", s.s.state, s.s.result)},
            {"image", {{"name", "atlassian/default-image:4"}}},
            {"setup_commands", json::array()},
            {"script_commands", json::array({{{"name", "make"}, {"command", "make"}}})},
            {"pipeline", {{"type", "pipeline"}, {"uuid", p.uuid}}}};
  // A step is stamped as started at the pipeline's creation unless it is PENDING, and as completed
  // one minute later when COMPLETED.
  if (s.s.state != "PENDING") j["started_on"] = stamp(p.created);
  if (s.s.state == "COMPLETED") j["completed_on"] = stamp(p.created + 1);
  (void)r;
  return j;
}

json FakeBitbucket::snippetJSON(const Snippet& s) const {
  std::string api = apiURL() + "/snippets/" + s.s.owner + "/" + s.id;
  // The revision hash comes from the creation tick, so every file link of one snippet names the
  // same revision.
  std::string commit = hash(static_cast<std::int64_t>(s.created)).substr(0, 12);
  json files = json::object();
  for (const auto& [name, content] : s.s.files) {
    files[name] = {
        {"links",
         {{"self", {{"href", api + "/" + commit + "/files/" + url::PathEscape(name)}}},
          {"html",
           {{"href", webURL() + "/snippets/" + s.s.owner + "/" + s.id + "/revisions/" + commit + "#file-" + name}}}}}};
  }
  return {{"type", "snippet"},
          {"id", s.id},
          {"title", s.s.title},
          {"scm", "git"},
          {"created_on", stamp(s.created)},
          {"updated_on", stamp(s.updated)},
          {"owner", ownerJSON(s.s.owner)},
          {"creator", userJSON(s.creator)},
          {"is_private", s.s.isPrivate},
          {"files", files},
          {"links",
           {{"self", {{"href", api}}},
            {"html", {{"href", webURL() + "/snippets/" + s.s.owner + "/" + s.id}}},
            {"comments", {{"href", api + "/comments"}}},
            {"watchers", {{"href", api + "/watchers"}}},
            {"commits", {{"href", api + "/commits"}}},
            {"clone",
             json::array(
                 {{{"name", "https"}, {"href", "https://bitbucket.org/snippets/" + s.s.owner + "/" + s.id + ".git"}},
                  {{"name", "ssh"}, {"href", "git@bitbucket.org:snippets/" + s.s.owner + "/" + s.id + ".git"}}})}}}};
}

json FakeBitbucket::keyJSON(const Key& k) const {
  const BBUser* u = user(k.owner);
  // The self link uses the owner's escaped uuid, or the raw owner string when no user matches.
  std::string owner = u ? url::PathEscape(u->uuid) : k.owner;
  return {{"type", "ssh_key"},
          {"uuid", k.uuid},
          {"key", k.key},
          {"comment", k.comment},
          {"label", k.label},
          {"created_on", stamp(k.created)},
          {"last_used", nullptr},
          {"owner", userJSON(k.owner)},
          {"links", {{"self", {{"href", apiURL() + "/users/" + owner + "/ssh-keys/" + url::PathEscape(k.uuid)}}}}}};
}

Reply FakeBitbucket::errorReply(int status, const std::string& message, const json& fields) const {
  json e = {{"message", message}};
  // fields is included only when non-null, matching the API's per-field error lists.
  if (!fields.is_null()) e["fields"] = fields;
  return jsonReply(status, {{"type", "error"}, {"error", e}});
}

// One page: "page" (from 1) and "pagelen" (10 by default, at most
// maxPagelen), with "next" and "previous" as full URLs keeping the query.
Reply FakeBitbucket::pageReply(const RecordedRequest& req, std::vector<json> all, std::int64_t maxPagelen) const {
  // For example, 25 items with page 3 and pagelen 10 give items 20 to 24, a previous link to page
  // 2 and no next link. A page past the end gives empty values but the full size.
  auto q = url::ParseQuery(req.query);
  url::Values query = q ? *q : url::Values();
  std::int64_t page = 1, pagelen = 10;
  // A page or pagelen value that stoll cannot parse is answered with 400 instead of reaching the
  // arithmetic below.
  try {
    if (!query.Get("page").empty()) page = std::stoll(query.Get("page"));
    if (!query.Get("pagelen").empty()) pagelen = std::stoll(query.Get("pagelen"));
  } catch (const std::exception&) {
    return errorReply(400, "Invalid page or pagelen");
  }
  if (page < 1) return errorReply(400, "Invalid page");
  if (pagelen < 1) return errorReply(400, "Invalid pagelen");
  // pagelen is capped by both the route's limit and the one set with setMaxPagelen.
  pagelen = std::min<std::int64_t>({pagelen, maxPagelen, maxPagelen_});
  // Filtering happens before paging, so size counts matches, not all items; a query that cannot be
  // read gives 400 at the first item checked, and an empty list never checks it.
  if (!query.Get("q").empty()) {
    std::vector<json> kept;
    for (auto& item : all) {
      auto ok = matchQuery(query.Get("q"), item);
      if (!ok) return errorReply(400, "Invalid query: " + query.Get("q"));
      if (*ok) kept.push_back(std::move(item));
    }
    all = std::move(kept);
  }
  std::int64_t size = static_cast<std::int64_t>(all.size());
  json values = json::array();
  for (std::int64_t k = (page - 1) * pagelen; k < std::min(size, page * pagelen); ++k) values.push_back(all[k]);
  json out = {{"pagelen", pagelen}, {"size", size}, {"page", page}, {"values", values}};
  auto link = [&](std::int64_t p) {
    url::Values v = query;
    v.Set("page", std::to_string(p));
    // Links keep the whole query, including q and pagelen, and replace only page; the base is the
    // server's own URL plus the request path.
    return server_.url() + req.path + "?" + v.Encode();
  };
  if (page * pagelen < size) out["next"] = link(page + 1);
  if (page > 1) out["previous"] = link(page - 1);
  return jsonReply(200, out);
}

// --- requests ---

std::string FakeBitbucket::authenticate(const RecordedRequest& req, std::optional<Reply>& refusal) const {
  // With no token or password registered, every request is the default user: a missing header, any
  // bearer token, or Basic with any secret (as the login when it names a known user). Once any
  // credential exists, a missing header returns "" and handle answers 401. A known token or a
  // matching app password names its user. Everything else, including unknown schemes, sets a 401
  // refusal.
  std::string auth = req.header("Authorization");
  bool anyCredential = !tokens_.empty() || !passwords_.empty();
  if (auth.empty()) return anyCredential ? "" : kDefaultUser;
  auto space = auth.find(' ');
  // The scheme is compared without regard to case, so "Bearer" and "bearer" are treated the same.
  std::string scheme = core::ToLower(auth.substr(0, space));
  std::string value = space == std::string::npos ? "" : auth.substr(space + 1);
  if (scheme == "bearer") {
    if (!anyCredential) return kDefaultUser;
    auto it = tokens_.find(value);
    if (it != tokens_.end()) return it->second;
  } else if (scheme == "basic") {
    auto decoded = core::Base64Decode(value);
    if (decoded && decoded->find(':') != std::string::npos) {
      std::string login = decoded->substr(0, decoded->find(':'));
      std::string secret = decoded->substr(decoded->find(':') + 1);
      if (!anyCredential) return user(login) ? login : kDefaultUser;
      auto pw = passwords_.find(login);
      if (pw != passwords_.end() && pw->second == secret) return login;
    }
  }
  refusal = errorReply(401, "Token is invalid, expired, or not supported for this endpoint.");
  return "";
}

std::optional<Reply> FakeBitbucket::handle(const RecordedRequest& req) {
  std::lock_guard lk(mu_);
  // Requests outside "/2.0" get nullopt, so this handler does not answer them.
  if (req.rawPath.rfind("/2.0/", 0) != 0 && req.rawPath != "/2.0") return std::nullopt;
  // Dropping the four characters of "/2.0" leaves "/..." or, for "/2.0" itself, an empty path.
  // Trailing slashes are trimmed, but a lone "/" stays.
  std::string rawPath = req.rawPath.substr(4);
  std::string path = req.path.substr(4);
  while (rawPath.size() > 1 && rawPath.back() == '/') rawPath.pop_back();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Queued failures come before routing and authentication. The first matching entry with requests
  // left is used up, so entries for the same route apply in the order they were queued.
  for (auto& f : failures_) {
    if (f.remaining > 0 && f.method == req.method && f.path == path) {
      --f.remaining;
      return errorReply(f.status, f.message);
    }
  }
  json body = nullptr;
  bool multipart = req.header("Content-Type").find("multipart/form-data") != std::string::npos;
  // Multipart bodies are not parsed as JSON, so their body stays null and dispatch reads the parts
  // itself.
  if (!req.body.empty() && !multipart) {
    try {
      body = json::parse(req.body);
    } catch (const json::exception&) {
      return errorReply(400, "Bad request", {{"body", json::array({"Malformed JSON"})}});
    }
  }
  auto m = routes_.match(req.method, rawPath, body);
  // Unknown paths, wrong methods and missing required fields are recorded as refused before
  // authentication. A missing field on a multipart request is not recorded, since its fields are
  // in the parts and not in JSON.
  if (m.outcome != RouteTable::Outcome::Ok && !(multipart && m.outcome == RouteTable::Outcome::MissingField)) {
    refused_.push_back(req.method + " " + req.target);
  }
  if (m.outcome == RouteTable::Outcome::UnknownPath) {
    Reply r = errorReply(404, "Resource not found");
    json b = json::parse(r.body);
    b["error"]["detail"] = "There is no API hosted at this URL.";
    r.body = b.dump();
    return r;
  }
  if (m.outcome == RouteTable::Outcome::WrongMethod) {
    Reply r = errorReply(405, "Method not allowed");
    r.headers.emplace_back("Allow", core::Join(m.allowed, ", "));
    return r;
  }
  std::optional<Reply> refusal;
  std::string viewer = authenticate(req, refusal);
  if (refusal) return refusal;
  // An empty viewer with no refusal means no Authorization header while credentials are
  // registered.
  if (viewer.empty()) return errorReply(401, "Authentication required");
  if (m.outcome == RouteTable::Outcome::MissingField && !multipart) {
    return errorReply(400, m.missing + ": This field is required.",
                      {{m.missing, json::array({"This field is required."})}});
  }
  auto q = url::ParseQuery(req.query);
  // A null body becomes an empty object, so has and str can be called without null checks.
  Call c{req, m.params, body.is_null() ? json::object() : body, q ? *q : url::Values(), viewer, m.name};
  return dispatch(c);
}

// Branches on the route name in a fixed order: user, SSH key, workspace, repository list and
// create, and snippet routes first. The repository lookup follows, then the routes scoped to one
// repository. An unhandled name returns nullopt.
std::optional<Reply> FakeBitbucket::dispatch(Call& c) {
  const std::string& n = c.name;
  const std::string& viewer = c.viewer;
  auto notFound = [&](const std::string& what) { return errorReply(404, what + " not found"); };
  // A user named in a body: {"uuid": ...} or {"account_id": ...}.
  auto named = [&](const json& who) -> const BBUser* {
    if (!who.is_object()) return nullptr;
    if (who.contains("uuid") && who["uuid"].is_string()) {
      const BBUser* u = user(who["uuid"].get<std::string>());
      return u && core::EqualFold(u->uuid, who["uuid"].get<std::string>()) ? u : nullptr;
    }
    if (who.contains("account_id") && who["account_id"].is_string()) {
      const BBUser* u = user(who["account_id"].get<std::string>());
      return u && u->accountId == who["account_id"] ? u : nullptr;
    }
    return nullptr;
  };

  // A user's own answer carries more than the user objects nested in others.
  auto fullUser = [&](const std::string& nickname) {
    json j = userJSON(nickname);
    j["created_on"] = stamp(0);
    j["account_status"] = "active";
    j["has_2fa_enabled"] = nullptr;
    j["is_staff"] = false;
    j["website"] = nullptr;
    j["location"] = nullptr;
    return j;
  };
  if (n == "user.me") return jsonReply(200, fullUser(viewer));
  if (n == "user.get") {
    const BBUser* u = user(c.params["selected_user"]);
    return u ? jsonReply(200, fullUser(u->nickname)) : notFound("User " + c.params["selected_user"]);
  }
  if (n.rfind("key.", 0) == 0) {
    // Named by UUID or account id only: a nickname is a display name the
    // service does not resolve in these paths.
    const BBUser* u = user(c.params["selected_user"]);
    // A nickname in the path resolves through user() but is then rejected as not found, as the
    // service does for these paths.
    if (!u || u->nickname == c.params["selected_user"]) return notFound("User " + c.params["selected_user"]);
    if (u->nickname != viewer) return errorReply(403, "You don't have access to this user's SSH keys.");
    if (n == "key.list") {
      std::vector<json> all;
      for (const auto& k : keys_) {
        if (k.owner == u->nickname) all.push_back(keyJSON(k));
      }
      return pageReply(c.req, all);
    }
    if (n == "key.create") {
      static const std::regex keyRe(
          "^(ssh-(rsa|ed25519|dss)|ecdsa-sha2-nistp(256|384|521)|sk-[a-z0-9-]+@openssh\\.com) [A-Za-z0-9+/=]+( .*)?$");
      std::string key(core::TrimSpace(c.str("key")));
      if (!std::regex_match(key, keyRe))
        return errorReply(400, "key: Invalid SSH key", {{"key", json::array({"Invalid SSH key"})}});
      auto f = core::Fields(key);
      // The duplicate check compares the base64 field against every user's keys, not just the
      // viewer's.
      for (const auto& k : keys_) {
        if (core::Fields(k.key).size() > 1 && core::Fields(k.key)[1] == f[1]) {
          return errorReply(400, "key: Someone has already added that SSH key.",
                            {{"key", json::array({"Someone has already added that SSH key."})}});
        }
      }
      keys_.push_back({makeUUID(), u->nickname, c.str("label"), f[0] + " " + f[1], f.size() > 2 ? f[2] : "", tick()});
      return jsonReply(201, keyJSON(keys_.back()));
    }
    // key.get and key.delete share this lookup; the delete returns right after erasing, so the
    // invalidated iterator is never advanced.
    for (auto it = keys_.begin(); it != keys_.end(); ++it) {
      if (it->owner != u->nickname || !core::EqualFold(it->uuid, c.params["key_id"])) continue;
      if (n == "key.get") return jsonReply(200, keyJSON(*it));
      keys_.erase(it);
      return emptyReply(204);
    }
    return notFound("SSH key " + c.params["key_id"]);
  }
  if (n == "workspace.list") {
    std::vector<json> all;
    for (const auto& w : workspaces_) {
      // Only workspaces the viewer belongs to are listed, personal ones included.
      if (contains(w.members, viewer)) all.push_back(workspaceJSON(w));
    }
    return pageReply(c.req, all);
  }
  if (n == "workspace.get") {
    const Workspace* w = workspace(c.params["workspace"]);
    return w ? jsonReply(200, workspaceJSON(*w)) : notFound("Workspace " + c.params["workspace"]);
  }
  if (n == "repo.list") {
    if (!workspace(c.params["workspace"])) return notFound("Workspace " + c.params["workspace"]);
    std::vector<json> all;
    for (const auto& [k, r] : repos_) {
      // Private repositories are left out of the list for non-members.
      if (core::EqualFold(r.workspace, c.params["workspace"]) && readable(r, viewer)) all.push_back(repoJSON(r));
    }
    return pageReply(c.req, all);
  }
  if (n == "repo.create") {
    const Workspace* w = workspace(c.params["workspace"]);
    if (!w) return notFound("Workspace " + c.params["workspace"]);
    if (!contains(w->members, viewer))
      return errorReply(403, "You do not have access to create repositories in this workspace.");
    // The checks run in this order: workspace exists, viewer is a member, no repository with the
    // same slug regardless of case, and the slug is lower-case letters, digits, "_", "." or "-".
    // The reply is 200, not 201.
    if (findRepo(w->slug, c.params["repo_slug"])) {
      return errorReply(400, "Repository with this Slug and Owner already exists.",
                        {{"name", json::array({"Repository with this Slug and Owner already exists."})}});
    }
    static const std::regex slugRe("^[a-z0-9_.-]+$");
    if (!std::regex_match(c.params["repo_slug"], slugRe)) return errorReply(400, "Invalid slug");
    Repo& r = repoRef(w->slug, c.params["repo_slug"]);
    // A non-boolean is_private is treated as false rather than rejected.
    if (c.has("is_private")) r.info.isPrivate = c.body["is_private"].is_boolean() && c.body["is_private"].get<bool>();
    r.info.description = c.str("description");
    r.info.language = c.str("language");
    if (!c.str("mainbranch.name").empty()) {
      r.info.mainBranch = c.str("mainbranch.name");
      // A given main branch replaces the whole branch set, so the default main branch does not
      // linger.
      r.branches = {r.info.mainBranch};
    }
    return jsonReply(200, repoJSON(r));
  }

  if (n == "snippet.mine") {
    std::vector<json> all;
    std::string role = c.query.Get("role");
    for (const auto& s : snippets_) {
      bool isMember = member(s.s.owner, viewer);
      // With role=owner, only snippets the viewer created are kept. Otherwise public snippets are
      // kept, plus private ones in workspaces the viewer belongs to.
      if (role == "owner" ? s.creator != viewer : !isMember && s.s.isPrivate) continue;
      all.push_back(snippetJSON(s));
    }
    return pageReply(c.req, all);
  }
  if (n.rfind("snippet.", 0) == 0) {
    const Workspace* w = workspace(c.params["workspace"]);
    if (!w) return notFound("Workspace " + c.params["workspace"]);
    bool isMember = contains(w->members, viewer);
    if (n == "snippet.list") {
      std::vector<json> all;
      std::string role = c.query.Get("role");
      for (const auto& s : snippets_) {
        if (!core::EqualFold(s.s.owner, w->slug)) continue;
        if (s.s.isPrivate && !isMember) continue;
        // role=owner lists nothing for a non-member, even public snippets.
        if (role == "owner" && !isMember) continue;
        all.push_back(snippetJSON(s));
      }
      return pageReply(c.req, all);
    }
    if (n == "snippet.create") {
      if (!isMember) return errorReply(403, "You do not have access to create snippets in this workspace.");
      BBSnippet s;
      s.owner = w->slug;
      s.isPrivate = false;
      // Multipart bodies carry files keyed by their file names, a title, is_private as the exact
      // text "true" or "false", and scm, which must be git. Unknown part names are ignored. A JSON
      // body sets only title and is_private, with no files.
      if (c.req.header("Content-Type").find("multipart/form-data") != std::string::npos) {
        auto parts = parseMultipart(c.req.header("Content-Type"), c.req.body);
        if (!parts) return errorReply(400, "Malformed multipart body");
        for (const auto& p : *parts) {
          if (p.name == "file") {
            if (p.filename.empty()) return errorReply(400, "file: a file part needs a file name");
            s.files[p.filename] = p.content;
          } else if (p.name == "title") {
            s.title = p.content;
          } else if (p.name == "is_private") {
            if (p.content != "true" && p.content != "false")
              return errorReply(400, "is_private: Must be a valid boolean.");
            s.isPrivate = p.content == "true";
          } else if (p.name == "scm" && p.content != "git") {
            return errorReply(400, "scm: Only git is supported.");
          }
        }
      } else {
        s.title = c.str("title");
        s.isPrivate = c.body.value("is_private", false);
      }
      // addSnippet records the default user as creator, so the viewer is written over it
      // afterwards.
      addSnippet(s);
      snippets_.back().creator = viewer;
      return jsonReply(201, snippetJSON(snippets_.back()));
    }
    for (auto it = snippets_.begin(); it != snippets_.end(); ++it) {
      // The id must match exactly and the owner without regard to case. A private snippet needs
      // membership even to read, and deleting always needs membership.
      if (it->id != c.params["encoded_id"] || !core::EqualFold(it->s.owner, w->slug)) continue;
      if (it->s.isPrivate && !isMember) return errorReply(403, "You do not have access to this snippet.");
      if (n == "snippet.get") return jsonReply(200, snippetJSON(*it));
      if (!isMember) return errorReply(403, "You do not have access to this snippet.");
      snippets_.erase(it);
      return emptyReply(204);
    }
    return notFound("Snippet " + c.params["encoded_id"]);
  }

  // Everything below is about one repository.
  Repo* r = findRepo(c.params["workspace"], c.params["repo_slug"]);
  // A private repository the viewer cannot read answers 404 like a missing one, not 403.
  if (!r || !readable(*r, viewer)) {
    return notFound("Repository " + c.params["workspace"] + "/" + c.params["repo_slug"]);
  }
  // Write access is workspace membership; authors also get some pull and issue actions without it.
  bool canWrite = member(r->workspace, viewer);
  auto forbidden = [&] { return errorReply(403, "Your credentials lack one or more required privilege scopes."); };
  std::string full = r->workspace + "/" + r->slug;

  if (n == "repo.get") return jsonReply(200, repoJSON(*r));
  if (n == "repo.update") {
    if (!canWrite) return forbidden();
    if (c.has("description")) r->info.description = c.str("description");
    if (c.has("language")) r->info.language = c.str("language");
    if (c.has("is_private")) r->info.isPrivate = c.body["is_private"].is_boolean() && c.body["is_private"].get<bool>();
    if (c.has("has_issues")) r->info.hasIssues = c.body["has_issues"].is_boolean() && c.body["has_issues"].get<bool>();
    if (!c.str("mainbranch.name").empty()) {
      // A new main branch must already exist; the branch set is not changed.
      if (!r->branches.count(c.str("mainbranch.name"))) return errorReply(400, "mainbranch: Branch not found");
      r->info.mainBranch = c.str("mainbranch.name");
    }
    // The project key is stored as the project name, and repoJSON derives the shown key from its
    // upper-case letters.
    if (!c.str("project.key").empty()) r->info.project = c.str("project.key");
    r->updated = tick();
    return jsonReply(200, repoJSON(*r));
  }
  if (n == "repo.delete") {
    if (!canWrite) return forbidden();
    repos_.erase(full);
    return emptyReply(204);
  }
  if (n == "repo.forks") {
    std::vector<json> all;
    for (const auto& [k, other] : repos_) {
      if (other.info.parent == full && readable(other, viewer)) all.push_back(repoJSON(other));
    }
    return pageReply(c.req, all);
  }
  if (n == "repo.fork") {
    // Without workspace.slug, the fork goes to the viewer's personal workspace, whose slug is the
    // nickname.
    std::string ws = c.str("workspace.slug").empty() ? viewer : c.str("workspace.slug");
    const Workspace* w = workspace(ws);
    if (!w) return errorReply(400, "workspace: No workspace with this slug exists.");
    if (!contains(w->members, viewer))
      return errorReply(403, "You do not have access to create repositories in this workspace.");
    std::string name = c.str("name").empty() ? r->slug : c.str("name");
    if (findRepo(w->slug, name)) {
      return errorReply(400, "Repository with this Slug and Owner already exists.",
                        {{"name", json::array({"Repository with this Slug and Owner already exists."})}});
    }
    // Info and branches are copied before repoRef inserts the fork, and the fork's parent is the
    // source's full name.
    BBRepo info = r->info;
    info.parent = full;
    auto branches = r->branches;
    Repo& fork = repoRef(w->slug, name);
    fork.info = info;
    fork.branches = branches;
    return jsonReply(201, repoJSON(fork));
  }
  if (n == "commit.list") {
    std::vector<json> all;
    // Commits are listed newest first, the reverse of the order they were added.
    for (auto it = r->commits.rbegin(); it != r->commits.rend(); ++it) all.push_back(commitJSON(*r, *it));
    return pageReply(c.req, all);
  }
  if (n == "diff") {
    std::string from = c.query.Get("from_pullrequest_id");
    Reply rep;
    rep.contentType = "text/plain";
    // Only diffs requested with from_pullrequest_id get a body: the seeded diff, or a one-file
    // diff adding the pull's title to README.md. Any other spec gives an empty 200.
    if (!from.empty()) {
      auto it = r->pulls.find(std::stoll(from));
      if (it == r->pulls.end()) return notFound("Pull request " + from);
      rep.body = !it->second.p.diff.empty()
                     ? it->second.p.diff
                     : "diff --git a/README.md b/README.md\n--- a/README.md\n+++ b/README.md\n@@ -1 +1,2 @@\n # " +
                           r->slug + "\n+" + it->second.p.title + "\n";
    }
    return rep;
  }

  // Pull requests.
  auto reviewersFrom = [&](const json& list, const std::string& author,
                           std::vector<std::string>& out) -> std::optional<Reply> {
    // Each reviewer must be an object naming a known user by uuid or account_id. The author is
    // refused, and duplicates are dropped. out is cleared first, so the list replaces any earlier
    // one.
    if (!list.is_array())
      return errorReply(400, "reviewers: Malformed reviewers list",
                        {{"reviewers", json::array({"Malformed reviewers list"})}});
    out.clear();
    for (const auto& who : list) {
      const BBUser* u = named(who);
      if (!u)
        return errorReply(400, "reviewers: Malformed reviewers list",
                          {{"reviewers", json::array({"Malformed reviewers list"})}});
      if (u->nickname == author) {
        return errorReply(400, u->displayName + " is the author and cannot be included as a reviewer.");
      }
      if (!contains(out, u->nickname)) out.push_back(u->nickname);
    }
    return std::nullopt;
  };
  if (n == "pull.list") {
    std::vector<std::string> states;
    // state may repeat and is matched without regard to case; without it only OPEN pull requests
    // are listed. The order is newest first, with pagelen capped at 50.
    if (c.query.Has("state")) {
      for (const auto& s : c.query.all().at("state")) {
        std::string up = core::ToUpper(s);
        if (up != "OPEN" && up != "MERGED" && up != "DECLINED" && up != "SUPERSEDED") {
          return errorReply(400, "state: " + s + " is not a valid choice.");
        }
        states.push_back(up);
      }
    } else {
      states.push_back("OPEN");
    }
    std::vector<json> all;
    for (auto it = r->pulls.rbegin(); it != r->pulls.rend(); ++it) {
      if (contains(states, it->second.p.state)) all.push_back(pullJSON(*r, it->second));
    }
    return pageReply(c.req, all, 50);
  }
  if (n == "pull.create") {
    BBPull p;
    p.title = c.str("title");
    p.description = c.str("description");
    p.source = c.str("source.branch.name");
    // The destination defaults to the repository's main branch. Both branches must exist and
    // differ before any reviewer is checked.
    p.destination = c.str("destination.branch.name").empty() ? r->info.mainBranch : c.str("destination.branch.name");
    p.author = viewer;
    if (c.body.contains("close_source_branch") && c.body["close_source_branch"].is_boolean()) {
      p.closeSourceBranch = c.body["close_source_branch"].get<bool>();
    }
    if (!r->branches.count(p.source))
      return errorReply(400, "source: Branch not found: " + p.source, {{"source", json::array({"Branch not found"})}});
    if (!r->branches.count(p.destination)) {
      return errorReply(400, "destination: Branch not found: " + p.destination,
                        {{"destination", json::array({"Branch not found"})}});
    }
    if (p.source == p.destination) return errorReply(400, "There are no changes to be pulled");
    if (c.body.contains("reviewers")) {
      if (auto bad = reviewersFrom(c.body["reviewers"], viewer, p.reviewers)) return bad;
    }
    // Ids continue from the pull count, the same scheme addPull uses.
    std::int64_t id = static_cast<std::int64_t>(r->pulls.size()) + 1;
    std::int64_t t = tick();
    r->pulls[id] = Pull{id, p, t, t, {}, {}, nullptr, ""};
    return jsonReply(201, pullJSON(*r, r->pulls[id]));
  }
  if (n.rfind("pull.", 0) == 0) {
    auto it = r->pulls.find(std::stoll(c.params["pull_request_id"]));
    if (it == r->pulls.end()) return notFound("Pull request " + c.params["pull_request_id"]);
    Pull& p = it->second;
    if (n == "pull.get") return jsonReply(200, pullJSON(*r, p));
    if (n == "pull.update") {
      // The author or a workspace member may update, and only while the pull is OPEN; an empty
      // title is refused, and a new destination must exist.
      if (!canWrite && p.p.author != viewer) return forbidden();
      if (p.p.state != "OPEN") return errorReply(400, "Only open pull requests can be updated.");
      if (c.has("title")) {
        if (c.str("title").empty())
          return errorReply(400, "title: This field is required.",
                            {{"title", json::array({"This field is required."})}});
        p.p.title = c.str("title");
      }
      if (c.has("description")) p.p.description = c.str("description");
      if (!c.str("destination.branch.name").empty()) {
        if (!r->branches.count(c.str("destination.branch.name")))
          return errorReply(400, "destination: Branch not found");
        p.p.destination = c.str("destination.branch.name");
      }
      if (c.has("reviewers")) {
        if (auto bad = reviewersFrom(c.body["reviewers"], p.p.author, p.p.reviewers)) return bad;
      }
      p.updated = tick();
      return jsonReply(200, pullJSON(*r, p));
    }
    if (n == "pull.merge") {
      if (!canWrite) return forbidden();
      if (p.p.state != "OPEN") return errorReply(400, "You can't merge a pull request that is not open.");
      // The strategy defaults to merge_commit. close_source_branch defaults to the pull's own
      // setting. The recorded body is what mergeRequest returns, and closing removes the source
      // branch.
      std::string strategy = c.str("merge_strategy").empty() ? "merge_commit" : c.str("merge_strategy");
      if (strategy != "merge_commit" && strategy != "squash" && strategy != "fast_forward") {
        return errorReply(400, "merge_strategy: " + strategy + " is not a valid choice.",
                          {{"merge_strategy", json::array({"Not a valid choice."})}});
      }
      bool close = p.p.closeSourceBranch;
      if (c.body.contains("close_source_branch") && c.body["close_source_branch"].is_boolean()) {
        close = c.body["close_source_branch"].get<bool>();
      }
      p.merge = {{"merge_strategy", strategy}, {"close_source_branch", close}, {"message", c.str("message")}};
      p.p.state = "MERGED";
      p.p.closeSourceBranch = close;
      p.closedBy = viewer;
      p.updated = tick();
      if (close) r->branches.erase(p.p.source);
      return jsonReply(200, pullJSON(*r, p));
    }
    if (n == "pull.decline") {
      if (!canWrite && p.p.author != viewer) return forbidden();
      if (p.p.state != "OPEN") return errorReply(400, "You can't decline a pull request that is not open.");
      p.p.state = "DECLINED";
      p.closedBy = viewer;
      p.updated = tick();
      return jsonReply(200, pullJSON(*r, p));
    }
    if (n == "pull.approve") {
      if (p.p.state != "OPEN") return errorReply(400, "You can't approve a pull request that is not open.");
      // Approving twice keeps one entry, and the reply is the viewer's participant object.
      if (!contains(p.approvedBy, viewer)) p.approvedBy.push_back(viewer);
      p.updated = tick();
      return jsonReply(200, participantJSON(p, viewer));
    }
    if (n == "pull.unapprove") {
      if (!contains(p.approvedBy, viewer)) return errorReply(400, "You haven't approved this pull request.");
      std::erase(p.approvedBy, viewer);
      return emptyReply(204);
    }
    if (n == "pull.comments") {
      std::vector<json> all;
      for (const auto& cm : p.comments) all.push_back(commentJSON(*r, "pullrequest", p.id, cm));
      return pageReply(c.req, all);
    }
    if (n == "pull.comment") {
      p.comments.push_back({++nextID_ + 100000, viewer, c.str("content.raw"), tick()});
      return jsonReply(201, commentJSON(*r, "pullrequest", p.id, p.comments.back()));
    }
    if (n == "pull.diff") {
      // The API answers with a redirect to the diff of the two commits.
      Reply rep;
      rep.status = 302;
      rep.contentType = "text/html";
      // The redirect names the same short source and destination hashes that pullJSON reports, and
      // the diff route answers it.
      rep.headers.emplace_back("Location", apiURL() + "/repositories/" + full + "/diff/" + hash(p.id).substr(0, 12) +
                                               ".." + hash(p.id + 50).substr(0, 12) +
                                               "?from_pullrequest_id=" + std::to_string(p.id) + "&topic=true");
      return rep;
    }
  }

  // Issues.
  if (n.rfind("issue.", 0) == 0 && !r->info.hasIssues) return notFound("Repository has no issue tracker.");
  // Applies only the fields present in the body and checks state, kind and priority against their
  // allowed values. content.raw is read whenever "content" is present. An assignee of null clears
  // the assignee; otherwise it must name a user by uuid or account_id.
  auto applyIssue = [&](BBIssue& i) -> std::optional<Reply> {
    if (c.has("title")) i.title = c.str("title");
    if (c.body.contains("content")) i.content = c.str("content.raw");
    if (c.has("state")) {
      if (!contains(kIssueStates, c.str("state"))) {
        return errorReply(400, "state: " + c.str("state") + " is not a valid choice.",
                          {{"state", json::array({"Not a valid choice."})}});
      }
      i.state = c.str("state");
    }
    if (c.has("kind")) {
      static const std::vector<std::string> kinds = {"bug", "enhancement", "proposal", "task"};
      if (!contains(kinds, c.str("kind"))) return errorReply(400, "kind: " + c.str("kind") + " is not a valid choice.");
      i.kind = c.str("kind");
    }
    if (c.has("priority")) {
      static const std::vector<std::string> prios = {"trivial", "minor", "major", "critical", "blocker"};
      if (!contains(prios, c.str("priority")))
        return errorReply(400, "priority: " + c.str("priority") + " is not a valid choice.");
      i.priority = c.str("priority");
    }
    if (c.body.contains("assignee")) {
      if (c.body["assignee"].is_null()) {
        i.assignee.clear();
      } else {
        const BBUser* u = named(c.body["assignee"]);
        if (!u) return errorReply(400, "assignee: Invalid user", {{"assignee", json::array({"Invalid user"})}});
        i.assignee = u->nickname;
      }
    }
    return std::nullopt;
  };
  if (n == "issue.list") {
    std::vector<json> all;
    for (const auto& [id, i] : r->issues) all.push_back(issueJSON(*r, i));
    return pageReply(c.req, all);
  }
  if (n == "issue.create") {
    BBIssue i;
    i.reporter = viewer;
    if (auto bad = applyIssue(i)) return bad;
    // Starts at count+1 and skips taken ids, since deletes leave gaps: with issues 1, 2 and 3,
    // deleting 2 leaves count 2, so 3 is tried and taken, and the new issue gets 4.
    std::int64_t id = static_cast<std::int64_t>(r->issues.size()) + 1;
    while (r->issues.count(id)) ++id;
    std::int64_t t = tick();
    r->issues[id] = Issue{id, i, t, t, {}};
    return jsonReply(201, issueJSON(*r, r->issues[id]));
  }
  if (n.rfind("issue.", 0) == 0) {
    auto it = r->issues.find(std::stoll(c.params["issue_id"]));
    if (it == r->issues.end()) return notFound("Issue " + c.params["issue_id"]);
    Issue& i = it->second;
    if (n == "issue.get") return jsonReply(200, issueJSON(*r, i));
    if (n == "issue.update") {
      if (!canWrite && i.i.reporter != viewer) return forbidden();
      // Changes go to a copy, so a rejected field leaves the stored issue as it was. A title
      // emptied by the change is refused.
      BBIssue changed = i.i;
      if (auto bad = applyIssue(changed)) return bad;
      if (changed.title.empty())
        return errorReply(400, "title: This field is required.", {{"title", json::array({"This field is required."})}});
      i.i = changed;
      i.updated = tick();
      return jsonReply(200, issueJSON(*r, i));
    }
    if (n == "issue.delete") {
      if (!canWrite) return forbidden();
      // The deleted issue is rendered before erasing, so the reply can return it.
      json gone = issueJSON(*r, i);
      r->issues.erase(it);
      return jsonReply(200, gone);
    }
    if (n == "issue.comments") {
      std::vector<json> all;
      for (const auto& cm : i.comments) all.push_back(commentJSON(*r, "issue", i.id, cm));
      return pageReply(c.req, all);
    }
    if (n == "issue.comment") {
      // As the API describes it: 201 with the new comment's Location and no
      // body.
      i.comments.push_back({++nextID_ + 100000, viewer, c.str("content.raw"), tick()});
      Reply created = emptyReply(201);
      // The Location header is the new comment's self link.
      created.headers = {{"Location", commentJSON(*r, "issue", i.id, i.comments.back())["links"]["self"]["href"]}};
      return created;
    }
  }

  // Pipelines: the {pipeline_uuid} segment takes the UUID in braces or the
  // build number.
  if (n == "pipeline.list") {
    std::vector<const Pipeline*> ps;
    for (const auto& p : r->pipelines) ps.push_back(&p);
    // Pipelines are listed in creation order; only the value "-created_on" reverses them, and
    // other sort values are ignored. target.ref_name filters by exact name.
    if (c.query.Get("sort") == "-created_on") std::reverse(ps.begin(), ps.end());
    std::vector<json> all;
    for (const Pipeline* p : ps) {
      if (!c.query.Get("target.ref_name").empty() && p->p.refName != c.query.Get("target.ref_name")) continue;
      all.push_back(pipelineJSON(*r, *p));
    }
    return pageReply(c.req, all);
  }
  if (n == "pipeline.create") {
    if (!canWrite) return forbidden();
    const json& target = c.body["target"];
    if (!target.is_object()) return errorReply(400, "target: Must be an object.");
    std::string type = textAt(target, "type"), refType = textAt(target, "ref_type"),
                refName = textAt(target, "ref_name");
    // A commit target needs no ref fields. A ref target needs a ref name and one of four ref
    // types. Only branch refs are checked against the repository's branches, and an empty ref type
    // is stored as branch.
    if (type != "pipeline_ref_target" && type != "pipeline_commit_target") {
      return errorReply(400, "target.type: " + type + " is not a valid target type.");
    }
    if (type == "pipeline_ref_target") {
      if (refName.empty()) return errorReply(400, "target.ref_name: This field is required.");
      if (refType != "branch" && refType != "tag" && refType != "named_branch" && refType != "bookmark") {
        return errorReply(400, "target.ref_type: " + refType + " is not a valid choice.");
      }
      if (refType == "branch" && !r->branches.count(refName)) return errorReply(400, "Branch not found: " + refName);
    }
    BBPipeline p;
    p.refName = refName;
    p.refType = refType.empty() ? "branch" : refType;
    p.state = "PENDING";
    p.creator = viewer;
    p.steps = {BBStep{.state = "PENDING", .log = ""}};
    // addPipeline picks the build number and appends, so the new pipeline is the last element.
    addPipeline(r->workspace, r->slug, p);
    return jsonReply(201, pipelineJSON(*r, r->pipelines.back()));
  }
  if (n.rfind("pipeline.", 0) == 0 || n.rfind("step.", 0) == 0) {
    const std::string& id = c.params["pipeline_uuid"];
    Pipeline* p = nullptr;
    for (auto& cand : r->pipelines) {
      // The path segment matches a UUID without regard to case, or an all-digit build number; when
      // several match, the last one wins.
      bool byNumber =
          !id.empty() && std::all_of(id.begin(), id.end(), ::isdigit) && std::to_string(cand.p.buildNumber) == id;
      if (core::EqualFold(cand.uuid, id) || byNumber) p = &cand;
    }
    if (!p) return notFound("Pipeline " + id);
    if (n == "pipeline.get") return jsonReply(200, pipelineJSON(*r, *p));
    if (n == "pipeline.stop") {
      if (!canWrite) return forbidden();
      // Stopping completes the pipeline and each unfinished step with result STOPPED; a completed
      // pipeline cannot be stopped again.
      if (p->p.state == "COMPLETED") return errorReply(400, "The pipeline has already completed.");
      p->p.state = "COMPLETED";
      p->p.result = "STOPPED";
      for (auto& s : p->steps) {
        if (s.s.state != "COMPLETED") {
          s.s.state = "COMPLETED";
          s.s.result = "STOPPED";
        }
      }
      return emptyReply(204);
    }
    if (n == "step.list") {
      std::vector<json> all;
      for (const auto& s : p->steps) all.push_back(stepJSON(*r, *p, s));
      return pageReply(c.req, all);
    }
    for (const auto& s : p->steps) {
      if (!core::EqualFold(s.uuid, c.params["step_uuid"])) continue;
      if (n == "step.get") return jsonReply(200, stepJSON(*r, *p, s));
      // A pending step has no log yet and answers 404. Otherwise the stored log is returned as raw
      // bytes.
      if (s.s.state == "PENDING") return notFound("Log of step " + s.uuid);
      Reply rep;
      rep.body = s.s.log;
      rep.contentType = "application/octet-stream";
      return rep;
    }
    return notFound("Step " + c.params["step_uuid"]);
  }
  // Route names with no branch above, such as the commented-out reply paths, get nullopt and are
  // not answered here.
  return std::nullopt;
}

}  // namespace kov::testing
