// The fake GitLab's issue boards and their lists, answered in the shapes of
// the REST API v4 (GET /projects/:id/boards, /boards/:board_id,
// /boards/:board_id/lists and /boards/:board_id/lists/:list_id).
#include <regex>

#include "support/fake_gitlab.hpp"
#include "url/url.hpp"

namespace kov::testing {

using nlohmann::json;

namespace {

// Shared 404 answer for a board id or list id that the project does not have.
Reply notFound() { return JsonReply(404, {{"message", "404 Not found"}}); }

}  // namespace

// The board takes the next value of the id counter that every seeded record shares, so a board id
// never equals a list, label or pipeline id. The board starts with no lists.
std::int64_t FakeGitLab::addBoard(const std::string& project, const std::string& name) {
  std::lock_guard lk(mu_);
  projectRef(project);
  boards_.push_back({++nextID_, project, name, {}});
  return boards_.back().id;
}

std::int64_t FakeGitLab::addBoardList(const std::string& project, std::int64_t board, GLBoardList in) {
  std::lock_guard lk(mu_);
  Project& p = projectRef(project);
  Board* b = nullptr;
  // A board only matches within the project it was added to. The scan keeps the last match.
  for (auto& candidate : boards_) {
    if (candidate.id == board && candidate.project == project) b = &candidate;
  }
  if (!b) throw std::runtime_error("addBoardList: no such board");
  // The list id is drawn before any label is created, and position counts the lists already on the
  // board. So the first list gets position 0 and the third gets 2.
  json list = {{"id", ++nextID_},
               {"label", nullptr},
               {"position", static_cast<std::int64_t>(b->lists.size())},
               {"max_issue_count", 0},
               {"max_issue_weight", 0},
               {"limit_metric", nullptr}};
  // Only one kind of list is built: a label wins over an assignee, and an assignee wins over a
  // milestone.
  if (!in.label.empty()) {
    const json* label = nullptr;
    for (const auto& l : p.labels) {
      if (l["name"] == in.label) label = &l;
    }
    // A label the project does not have yet is added to the project first, so the list and the
    // project's label list name the same label id.
    if (!label) {
      addLabel(project, in.label);
      label = &p.labels.back();
    }
    // The list keeps a copy of the label's id, color and description as they are now; a later
    // change to the label does not reach the list.
    list["label"] = {{"id", (*label)["id"]},
                     {"name", in.label},
                     {"color", (*label)["color"]},
                     {"description", (*label)["description"]}};
  } else if (!in.assignee.empty()) {
    list["assignee"] = basicUser(in.assignee);
  } else if (!in.milestone.empty()) {
    list["milestone"] = milestoneJSON(p, milestoneID(p, in.milestone));
  }
  b->lists.push_back(list);
  return list["id"];
}

std::optional<Reply> FakeGitLab::routeBoards(const RecordedRequest& req, const std::string& raw) {
  // Groups: 1 is the escaped project id or path, 2 the board id, 3 the "/lists" suffix and 4 the
  // list id. For example "/projects/g%2Fapp/boards/12/lists/13" gives "g%2Fapp", "12", "/lists",
  // "13". A path that does not match gives nullopt, so other routes can try it.
  static const std::regex boardsRe("^/projects/([^/]+)/boards(?:/([0-9]+)(/lists(?:/([0-9]+))?)?)?$");
  std::smatch g;
  if (!std::regex_match(raw, g, boardsRe)) return std::nullopt;
  // Every matched path is read-only, so any other method is answered 405 before the project is
  // looked up.
  if (req.method != "GET") return JsonReply(405, {{"message", "405 Method Not Allowed"}});
  auto id = url::PathUnescape(g[1].str());
  Project* p = id ? findProject(*id) : nullptr;
  if (!p) return JsonReply(404, {{"message", "404 Project Not Found"}});

  auto boardJSON = [&](const Board& b) {
    // The project's name is its last path segment: "group/sub/app" gives "app", which is used for
    // both name and path.
    auto slash = p->path.find_last_of('/');
    std::string name = slash == std::string::npos ? p->path : p->path.substr(slash + 1);
    return json{{"id", b.id},
                {"name", b.name},
                {"hide_backlog_list", false},
                {"hide_closed_list", false},
                {"project",
                 {{"id", p->id},
                  {"name", name},
                  {"path", name},
                  {"path_with_namespace", p->path},
                  {"web_url", webURL() + "/" + p->path}}},
                {"milestone", nullptr},
                {"assignee", nullptr},
                {"labels", json::array()},
                {"weight", nullptr},
                {"lists", b.lists}};
  };

  if (!g[2].matched) {
    json out = json::array();
    for (const auto& b : boards_) {
      if (b.project == p->path) out.push_back(boardJSON(b));
    }
    return JsonReply(200, out);
  }
  const Board* board = nullptr;
  for (const auto& b : boards_) {
    // Ids are compared as decimal strings, so "012" does not find board 12 and gets a 404.
    if (b.project == p->path && std::to_string(b.id) == g[2].str()) board = &b;
  }
  if (!board) return notFound();
  if (!g[3].matched) return JsonReply(200, boardJSON(*board));
  // The lists are returned exactly as stored, in the order they were added.
  if (!g[4].matched) return JsonReply(200, board->lists);
  for (const auto& l : board->lists) {
    if (std::to_string(l["id"].get<std::int64_t>()) == g[4].str()) return JsonReply(200, l);
  }
  return notFound();
}

}  // namespace kov::testing
