#pragma once
// A fake GitLab REST API v4 on 127.0.0.1 for tests, built on FakeServer.
// It keeps users, projects (named by their full path, "group/sub/repo", or
// their numeric ID), merge requests, issues, notes and milestones, and
// answers with JSON shaped like GitLab's documented answers: the same field
// names and nesting, paging headers (X-Page, X-Per-Page, X-Total,
// X-Total-Pages, X-Next-Page, X-Prev-Page and Link) on listings, and
// GitLab's error bodies ({"message": "404 Project Not Found"},
// {"error": "title is missing"}).
//
//   FakeGitLab gl;                                  // knows the user root
//   gl.addToken("glpat-good", "root");              // then only it passes
//   auto iid = gl.addMergeRequest("group/repo", {.title = "Fix"});
//   auto a = gitlab::New("gitlab.example", gl.apiURL(), "glpat-good");
//   ... the code under test ...
//   EXPECT_EQ(gl.mergeRequest("group/repo", iid)["state"], "merged");
//
// The API lives under "/api/v4". Stubs added to server() take precedence;
// a request the fake does not know fails the test as unexpected.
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

struct GLProject {
  std::string path;  // full path: "group/sub/repo"
  std::string description;
  std::string visibility = "public";
  std::vector<std::string> topics;
  bool archived = false;
  std::string defaultBranch = "main";
};

struct GLLink {
  std::string name;
  // Where the link points; empty: the fake serves the bytes itself under
  // "/uploads/<id>/<name>" on the API's host.
  std::string url;
  std::string content;
  std::int64_t generatedSize = 0;
  std::optional<std::size_t> cutAfter;
};

struct GLRelease {
  std::string tag;
  std::string name;
  std::string description;
  std::string author = "root";
  std::vector<GLLink> links;
};

struct GLUser {
  std::string username;
  std::int64_t id = 0;  // 0: the next free one
  std::string name;
  std::string email;
  bool admin = false;
};

struct GLChange {
  std::string oldPath;
  std::string newPath;
  std::string diff;
};

struct GLMergeRequest {
  std::string title;
  std::string description;
  std::string source = "feature";
  std::string target = "main";
  std::string author = "root";
  std::string state = "opened";  // "opened", "closed", "merged" or "locked"
  std::vector<std::string> labels;
  std::vector<std::string> assignees;
  std::vector<std::string> reviewers;
  std::string milestone;  // a title (made when unknown)
  std::vector<GLChange> changes;
};

struct GLIssue {
  std::string title;
  std::string description;
  std::string author = "root";
  std::string state = "opened";  // "opened" or "closed"
  std::vector<std::string> labels;
  std::vector<std::string> assignees;
  std::string milestone;
};

// One list of an issue board: a label list (the project label, made when
// the project has none of that name), else an assignee or a milestone list.
struct GLBoardList {
  std::string label;
  std::string assignee;   // a user name
  std::string milestone;  // a milestone title
};

class FakeGitLab {
 public:
  FakeGitLab();
  FakeGitLab(const FakeGitLab&) = delete;
  FakeGitLab& operator=(const FakeGitLab&) = delete;

  FakeServer& server() { return server_; }
  // "http://127.0.0.1:PORT/api/v4"
  std::string apiURL() const { return server_.url() + "/api/v4"; }
  // The address the web pages of the answers use.
  std::string webURL() const { return "https://gitlab.example.com"; }

  // --- seeding ---
  GLUser addUser(GLUser user);
  // Once a token is added only added tokens pass (PRIVATE-TOKEN header, or
  // "Authorization: Bearer"); without any, every request counts as root's.
  void addToken(const std::string& token, const std::string& username);
  // Returns the project's numeric ID.
  std::int64_t addProject(const std::string& path);
  std::int64_t addProject(GLProject project);
  // A group namespace (projects under it are made with addProject).
  void addGroup(const std::string& path);
  void addRelease(const std::string& project, GLRelease release);
  std::int64_t addMergeRequest(const std::string& project, GLMergeRequest mr);
  std::int64_t addIssue(const std::string& project, GLIssue issue);
  // kind is "merge_requests" or "issues"; returns the note's ID.
  std::int64_t addNote(const std::string& project, const std::string& kind, std::int64_t iid,
                       const std::string& author, const std::string& body, bool system = false);
  // Returns the milestone's global ID.
  std::int64_t addMilestone(const std::string& project, const std::string& title, const std::string& state = "active");

  // Pipelines (newest first in listings; POST /pipeline makes one, status
  // "created"), job traces, project labels, the viewer's SSH keys and
  // personal snippets, and groups.
  std::int64_t addPipeline(const std::string& project, const std::string& ref, const std::string& status);
  void addJobTrace(const std::string& project, std::int64_t jobID, std::string trace);
  nlohmann::json pipeline(const std::string& project, std::int64_t id);
  void addLabel(const std::string& project, const std::string& name, const std::string& color = "#428BCA",
                const std::string& description = "");
  std::vector<std::string> labelNames(const std::string& project);
  std::int64_t addKey(const std::string& title, const std::string& key);
  std::int64_t addSnippet(const std::string& title, const std::string& visibility,
                          std::map<std::string, std::string> files);
  void addGroup(const std::string& path, const std::string& name, const std::string& description = "");
  std::size_t keyCount() const { return keys_.size(); }

  // Issue boards (fake_gitlab_boards.cpp): a board of a project and its
  // lists in order; each returns the new ID.
  std::int64_t addBoard(const std::string& project, const std::string& name);
  std::int64_t addBoardList(const std::string& project, std::int64_t board, GLBoardList list);
  std::size_t snippetCount() const { return snippets_.size(); }

  // The next `times` requests with this method and raw path (as sent,
  // without "/api/v4", e.g. "/projects/group%2Frepo/issues") are answered
  // with the status and {"message": "<status> <message>"}.
  void failNext(const std::string& method, const std::string& rawPath, int status, const std::string& message = "",
                int times = 1);

  // --- inspection (as the API would answer) ---
  std::optional<nlohmann::json> project(const std::string& path);
  std::optional<nlohmann::json> release(const std::string& project, const std::string& tag);
  nlohmann::json mergeRequest(const std::string& project, std::int64_t iid);
  nlohmann::json issue(const std::string& project, std::int64_t iid);
  std::vector<nlohmann::json> notes(const std::string& project, const std::string& kind, std::int64_t iid);
  // The parameters of the last merge of a merge request (its JSON body).
  nlohmann::json mergeParams(const std::string& project, std::int64_t iid);
  // The recorded requests with "/api/v4" taken off their paths.
  std::vector<RecordedRequest> requests() const;

 private:
  struct Note {
    std::int64_t id;
    std::string author, body;
    bool system;
    std::int64_t created;
  };
  struct Item {
    std::int64_t id = 0, iid = 0;
    std::string title, description, author, state;
    std::vector<std::string> labels, assignees, reviewers;
    std::int64_t milestone = 0;  // global ID; 0: none
    std::int64_t created = 0, updated = 0, closed = 0, merged = 0;
    std::string source, target;
    std::vector<GLChange> changes;
    nlohmann::json mergeParams;
    std::vector<Note> notes;
  };
  struct Milestone {
    std::int64_t id, iid;
    std::string title, state;
    std::int64_t created;
  };
  struct Link {
    std::int64_t id;
    GLLink l;
  };
  struct Release {
    GLRelease r;
    std::string ref;
    std::vector<Link> links;
    std::int64_t created;
  };
  struct Project {
    std::int64_t id;
    std::string path;
    GLProject info;
    std::int64_t created = 0;
    std::string forkedFrom;
    std::vector<Release> releases;
    std::map<std::int64_t, Item> mrs, issues;
    std::vector<Milestone> milestones;
    std::vector<nlohmann::json> pipelines, labels;  // oldest first
    std::map<std::int64_t, std::string> traces;
  };
  struct Failure {
    std::string method, rawPath, message;
    int status, remaining;
  };

  std::optional<Reply> handle(const RecordedRequest& req);
  std::optional<Reply> route(const RecordedRequest& req, const std::string& rawPath, const std::string& viewer);
  std::optional<Reply> routeMore(const RecordedRequest& req, const std::string& rawPath, const nlohmann::json& body);
  std::optional<Reply> routeBoards(const RecordedRequest& req, const std::string& rawPath);
  nlohmann::json pipelineJSON(const Project& p, const nlohmann::json& pipeline, bool full) const;
  nlohmann::json snippetJSON(const nlohmann::json& snippet) const;

  Project& projectRef(const std::string& path);
  Project* findProject(const std::string& idOrPath);
  const GLUser* user(const std::string& username) const;
  const GLUser* userByID(std::int64_t id) const;
  std::int64_t tick();
  std::string stamp(std::int64_t t) const;
  std::int64_t milestoneID(Project& p, const std::string& title);

  nlohmann::json basicUser(const std::string& username) const;
  nlohmann::json fullUser(const GLUser& u) const;
  nlohmann::json milestoneJSON(const Project& p, std::int64_t id) const;
  nlohmann::json mrJSON(const Project& p, const Item& mr) const;
  nlohmann::json issueJSON(const Project& p, const Item& i) const;
  nlohmann::json noteJSON(const Project& p, const Item& i, bool mr, const Note& n) const;
  Reply listReply(const RecordedRequest& req, const std::vector<nlohmann::json>& all, std::int64_t defaultPerPage = 20);
  nlohmann::json projectJSON(const Project& p) const;
  nlohmann::json releaseJSON(const Project& p, const Release& r) const;
  std::optional<Reply> routeProjects(const RecordedRequest& req, const std::string& raw, const std::string& viewer,
                                     const nlohmann::json& body);
  std::optional<Reply> routeProject(const RecordedRequest& req, Project& p, const std::string& rest,
                                    const std::string& viewer, const nlohmann::json& body);
  std::optional<Reply> serveUpload(const RecordedRequest& req);
  std::set<std::string> groups_;

  mutable std::recursive_mutex mu_;
  std::vector<GLUser> users_;
  std::map<std::string, std::string> tokens_;
  std::map<std::string, Project> projects_;  // by path
  std::vector<Failure> failures_;
  std::int64_t clock_ = 0;
  std::int64_t nextID_ = 100;
  std::vector<nlohmann::json> keys_, snippets_, groupRecords_;
  struct Board {
    std::int64_t id;
    std::string project, name;
    std::vector<nlohmann::json> lists;  // as the API shows them
  };
  std::vector<Board> boards_;
  // Last, so that it stops answering before the state above goes away.
  FakeServer server_;
};

}  // namespace kov::testing
