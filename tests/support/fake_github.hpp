#pragma once
// A fake GitHub REST API (v3) on 127.0.0.1 for tests, built on FakeServer.
// It keeps users, repositories, issues and pull requests (one number space
// per repository, as on GitHub), comments, milestones and branches, and
// answers with JSON shaped like the API's documented answers: the same
// field names and nesting, "Link" headers on listings, GitHub's error
// bodies ({"message": ..., "documentation_url": ...}, validation errors
// with their "errors" list).
//
//   FakeGitHub gh;                          // knows the user octocat
//   gh.addToken("ghp_good", "octocat");     // then only this token passes
//   auto n = gh.addPull("o", "r", {.title = "Fix", .head = "fix"});
//   auto a = github::New("ghe.example", gh.apiURL(), "ghp_good");
//   ... the code under test ...
//   EXPECT_EQ(gh.pull("o", "r", n)["state"], "closed");
//   EXPECT_EQ(gh.server().requests().back().method, "PATCH");
//
// The API is served under "/api/v3" (the enterprise layout, apiURL()) and
// at the root (the public layout, for RedirectingClient from
// https://api.github.com). Requests are recorded by the FakeServer; stubs
// added to server() take precedence over the fake's own answers, and a
// request the fake does not know fails the test as unexpected.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_server.hpp"

namespace kov::testing {

struct GHUser {
  std::string login;
  std::int64_t id = 0;  // 0: the next free one
  std::string name;
  std::string email;
  bool siteAdmin = false;
};

struct GHPull {
  std::string title;
  std::string body;
  std::string head = "feature";
  std::string base = "main";
  std::string author = "octocat";
  std::string state = "open";  // "open" or "closed"
  bool draft = false;
  bool merged = false;
  std::vector<std::string> labels;
  std::vector<std::string> assignees;
  std::vector<std::string> reviewers;
  std::string milestone;  // a title added with addMilestone (or made here)
  std::string headRepo;   // "owner/repo" of a fork; empty: the same repository
  std::int64_t additions = 0, deletions = 0, changedFiles = 0, commits = 1;
  std::string diff;
};

struct GHIssue {
  std::string title;
  std::string body;
  std::string author = "octocat";
  std::string state = "open";
  std::vector<std::string> labels;
  std::vector<std::string> assignees;
  std::string milestone;
};

// A workflow run (Actions).
struct GHRun {
  std::int64_t workflowID = 1;
  std::string name = "CI";
  std::string branch = "main";
  std::string status = "completed";
  std::string conclusion = "success";
  std::string event = "push";
  std::string sha = "0123456789abcdef0123456789abcdef01234567";
};

class FakeGitHub {
 public:
  FakeGitHub();
  FakeGitHub(const FakeGitHub&) = delete;
  FakeGitHub& operator=(const FakeGitHub&) = delete;

  FakeServer& server() { return server_; }
  // The enterprise-style API base: "http://127.0.0.1:PORT/api/v3".
  std::string apiURL() const { return server_.url() + "/api/v3"; }
  // The address the web pages of the answers use ("https://github.com").
  std::string webURL() const { return "https://github.com"; }

  // --- seeding ---
  GHUser addUser(GHUser user);
  // Once a token is added only added tokens pass ("Authorization: Bearer
  // <token>"); without any, every request counts as octocat's.
  void addToken(const std::string& token, const std::string& login);
  void addRepo(const std::string& owner, const std::string& repo);
  std::int64_t addPull(const std::string& owner, const std::string& repo, GHPull pull);
  std::int64_t addIssue(const std::string& owner, const std::string& repo, GHIssue issue);
  std::int64_t addComment(const std::string& owner, const std::string& repo, std::int64_t number,
                          const std::string& author, const std::string& body);
  // Returns the milestone's number.
  std::int64_t addMilestone(const std::string& owner, const std::string& repo, const std::string& title,
                            const std::string& state = "open");
  void addBranch(const std::string& owner, const std::string& repo, const std::string& branch);

  // Actions: runs are listed newest first; a dispatch of a workflow adds a
  // run of it on the ref unless dispatchMakesRun is false. A job log is
  // served by a second server (another port: another origin), which the
  // logs address redirects to.
  std::int64_t addRun(const std::string& owner, const std::string& repo, GHRun run);
  void addJobLog(const std::string& owner, const std::string& repo, std::int64_t jobID, std::string text);
  bool dispatchMakesRun = true;
  nlohmann::json run(const std::string& owner, const std::string& repo, std::int64_t id);
  FakeServer& logServer() { return logs_; }
  // Labels of a repository, the viewer's SSH keys, gists and organisations.
  void addLabel(const std::string& owner, const std::string& repo, const std::string& name,
                const std::string& color = "ededed", const std::string& description = "");
  std::int64_t addKey(const std::string& title, const std::string& key, bool verified = true);
  std::string addGist(const std::string& description, bool isPublic,
                      std::map<std::string, std::string> files);
  void addOrg(const std::string& login, const std::string& name, const std::string& description = "");
  std::vector<std::string> labelNames(const std::string& owner, const std::string& repo);
  std::size_t keyCount() const { return keys_.size(); }
  std::size_t gistCount() const { return gists_.size(); }

  // The next `times` requests with this method and path (as the API sees it,
  // without "/api/v3"; query ignored) are answered with the status and a
  // GitHub error body carrying the message (default: the status text).
  void failNext(const std::string& method, const std::string& path, int status, const std::string& message = "",
                int times = 1);

  // --- inspection (as the API would answer) ---
  nlohmann::json pull(const std::string& owner, const std::string& repo, std::int64_t number);
  nlohmann::json issue(const std::string& owner, const std::string& repo, std::int64_t number);
  std::vector<nlohmann::json> comments(const std::string& owner, const std::string& repo, std::int64_t number);
  bool hasBranch(const std::string& owner, const std::string& repo, const std::string& branch);
  // The merge method a pull request was merged with ("" until merged).
  std::string mergeMethod(const std::string& owner, const std::string& repo, std::int64_t number);
  // The recorded requests with the "/api/v3" prefix taken off their paths.
  std::vector<RecordedRequest> requests() const;

 private:
  struct Comment {
    std::int64_t id;
    std::string author, body;
    std::int64_t created, updated;
  };
  struct Item {
    std::int64_t id = 0, number = 0;
    bool isPull = false;
    std::string title, body, author, state = "open";
    std::vector<std::string> labels, assignees, reviewers;
    std::int64_t milestone = 0;  // number; 0: none
    std::int64_t created = 0, updated = 0, closed = 0, mergedAt = 0;
    // Pull requests only.
    std::string head, base, headRepo, diff, mergeMethod;
    bool draft = false;
    std::int64_t additions = 0, deletions = 0, changedFiles = 0, commits = 0;
    std::vector<Comment> comments;
  };
  struct Milestone {
    std::int64_t id, number;
    std::string title, state;
    std::int64_t created;
  };
  struct Label {
    std::int64_t id;
    std::string name, color, description;
  };
  struct Repo {
    std::int64_t id;
    std::string owner, name;
    std::map<std::int64_t, Item> items;
    std::vector<Milestone> milestones;
    std::vector<Label> labels;
    std::set<std::string> branches;
    std::vector<nlohmann::json> runs;  // oldest first
    std::map<std::int64_t, std::string> jobLogs;
  };
  struct Failure {
    std::string method, path, message;
    int status, remaining;
  };

  std::optional<Reply> handle(const RecordedRequest& req);
  std::optional<Reply> route(const RecordedRequest& req, const std::string& path);
  // Actions, labels, keys, gists and organisations.
  std::optional<Reply> routeMore(const RecordedRequest& req, const std::string& path, const nlohmann::json& body);
  nlohmann::json runJSON(const Repo& r, const nlohmann::json& run) const;
  nlohmann::json gistJSON(const std::string& id, const nlohmann::json& g) const;

  Repo* findRepo(const std::string& owner, const std::string& repo);
  Repo& repoRef(const std::string& owner, const std::string& repo);
  std::int64_t tick();
  std::string stamp(std::int64_t t) const;
  std::int64_t milestoneNumber(Repo& r, const std::string& title);
  const Label& label(Repo& r, const std::string& name);
  const GHUser* user(const std::string& login) const;

  nlohmann::json simpleUser(const std::string& login) const;
  nlohmann::json privateUser(const GHUser& u) const;
  nlohmann::json repoJSON(const Repo& r) const;
  nlohmann::json labelJSON(const Repo& r, const Label& l) const;
  nlohmann::json milestoneJSON(const Repo& r, const Milestone& m) const;
  nlohmann::json issueJSON(Repo& r, const Item& i);
  nlohmann::json pullJSON(Repo& r, const Item& i);
  nlohmann::json commentJSON(const Repo& r, const Item& i, const Comment& c) const;
  Reply listReply(const RecordedRequest& req, const std::vector<nlohmann::json>& all);

  mutable std::recursive_mutex mu_;
  std::vector<GHUser> users_;
  std::map<std::string, std::string> tokens_;
  std::map<std::string, Repo> repos_;  // "owner/name"
  std::vector<Failure> failures_;
  std::int64_t clock_ = 0;
  std::int64_t nextID_ = 1000;
  std::vector<nlohmann::json> keys_;
  std::map<std::string, nlohmann::json> gists_;
  std::vector<nlohmann::json> orgs_;
  FakeServer logs_;
  // Last, so that it stops answering before the state above goes away.
  FakeServer server_;
};

}  // namespace kov::testing
