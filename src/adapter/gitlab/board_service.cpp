// The GitLab adapter's board service: a project's issue boards as boards,
// their lists as lanes and the project's open issues as items.
//
// GitLab keeps no cards of its own: an issue sits in a label lane because
// it carries that lane's label. So the items of a board are the open issues
// carrying each lane's label, and an item moves by changing its labels.
// Assignee and milestone lanes are shown but take no items.
#include <utf8proc.h>

#include <nlohmann/json.hpp>

#include "adapter/gitlab/services.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "core/utf8.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitlab {

namespace {

class boardService : public rest::AdapterService<Adapter, service::BoardService> {
 public:
  using AdapterService::AdapterService;
  KOV_BOARD_SERVICE_OVERRIDES
};

// A decimal integer (an optional sign, then digits only).
bool parseID(const std::string& s, std::int64_t& out) {
  // Only ASCII digits after one optional sign pass, so text std::stoll would accept in part or
  // skip over, like " 12" or "12abc", is refused; a sign alone fails too.
  if (s.empty()) return false;
  std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (std::size_t k = i; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
  }
  // Digits that overflow int64 make std::stoll throw out_of_range, which is caught and reported as
  // a failed parse.
  try {
    std::size_t used = 0;
    out = std::stoll(s, &used, 10);
    return used == s.size();
  } catch (...) {
    return false;
  }
}

core::Error checkTarget(Str owner, Str repo) {
  if (owner.empty() || repo.empty()) return core::NewError("owner and repo are required");
  return {};
}

// The board id as a number after owner and repo are checked: "7" gives 7, while "abc" gives an
// error quoting the id.
Result<std::int64_t> boardNumber(Str owner, Str repo, Str boardID) {
  if (auto err = checkTarget(owner, repo)) return err;
  std::int64_t id = 0;
  if (!parseID(boardID, id)) return core::NewError(core::Sprintf("invalid board id %s", core::Quote(boardID)));
  return id;
}

std::string boardsPath(Str owner, Str repo) { return "projects/" + projectID(owner, repo) + "/boards"; }

models::Board convertBoard(const Json& b) {
  models::Board out;
  out.Number = rest::Int(b, "id");
  out.ID = std::to_string(out.Number);
  out.Name = rest::Str(b, "name");
  out.Platform = models::PlatformGitLab;
  return out;
}

// A JSON null or any non-object member counts as missing.
const Json* object(const Json& j, std::string_view key) {
  const Json* m = rest::Member(j, key);
  return m && m->is_object() ? m : nullptr;
}

// A lane is named by its label first, then its assignee's username, then its milestone title, and
// if all are empty "list-<id>" (id 5 gives "list-5"); only label lanes get the LabelName that item
// listing and moving rely on.
models::BoardList convertGitLabBoardList(const Json& l) {
  models::BoardList out;
  out.ID = std::to_string(rest::Int(l, "id"));
  out.Position = rest::Int(l, "position");
  if (const Json* label = object(l, "label")) {
    out.LabelID = std::to_string(rest::Int(*label, "id"));
    out.LabelName = rest::Str(*label, "name");
    out.Name = out.LabelName;
    out.ListType = "label";
  }
  if (out.Name.empty()) {
    if (const Json* assignee = object(l, "assignee")) {
      out.Name = rest::Str(*assignee, "username");
      out.ListType = "assignee";
    }
  }
  if (out.Name.empty()) {
    if (const Json* milestone = object(l, "milestone")) {
      out.Name = rest::Str(*milestone, "title");
      out.ListType = "milestone";
    }
  }
  if (out.Name.empty()) out.Name = core::Sprintf("list-%d", rest::Int(l, "id"));
  return out;
}

// Anything other than an array yields an empty list rather than an error.
core::List<models::BoardList> convertLists(const Json& lists) {
  auto out = core::List<models::BoardList>::Empty();
  if (!lists.is_array()) return out;
  for (const auto& l : lists) out.push_back(convertGitLabBoardList(l));
  return out;
}

// The lanes of a board, in the API's order.
Result<core::List<models::BoardList>> lanes(const Context& ctx, const Client& client, Str owner, Str repo,
                                            std::int64_t board) {
  return rest::ConvertEach(
      client.DoList(ctx, {.path = boardsPath(owner, repo) + "/" + std::to_string(board) + "/lists"}),
      convertGitLabBoardList);
}

// Lower case by the Unicode tables, as the query compares words.
std::string lowerText(std::string_view s) {
  // Lowers rune by rune through utf8proc, so "ÄB" becomes "äb"; if decoding reports a rune of size
  // zero, the rest of the text is dropped.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto r = core::DecodeRune(s, i);
    if (r.size == 0) break;
    core::AppendRune(out, char32_t(utf8proc_tolower(utf8proc_int32_t(r.rune))));
    i += r.size;
  }
  return out;
}

// Backslashes and double quotes are trimmed from both ends of the wanted text, so status:"Doing"
// matches a lane named doing; the comparison ignores case.
bool sameStatus(std::string_view status, std::string_view wanted) {
  std::size_t b = 0, e = wanted.size();
  while (b < e && (wanted[b] == '\\' || wanted[b] == '"')) ++b;
  while (e > b && (wanted[e - 1] == '\\' || wanted[e - 1] == '"')) --e;
  return lowerText(status) == lowerText(wanted.substr(b, e - b));
}

// Every token has to match. is:open always matches, since items are only open issues; #12 matches
// item number 12; -status: negates status:; any other token must appear, ignoring case, in the
// title and status joined by a space.
bool matchesGitLabBoardQuery(const models::BoardItem& item, const std::vector<std::string>& tokens) {
  for (const auto& t : tokens) {
    bool ok;
    if (t == "is:open") {
      ok = true;
    } else if (t.starts_with("-status:")) {
      ok = !sameStatus(item.Status, std::string_view(t).substr(8));
    } else if (t.starts_with("status:")) {
      ok = sameStatus(item.Status, std::string_view(t).substr(7));
    } else if (t.starts_with("#")) {
      ok = t.substr(1) == std::to_string(item.Number);
    } else {
      ok = core::Contains(lowerText(item.Title + " " + item.Status), lowerText(t));
    }
    if (!ok) return false;
  }
  return true;
}

// A blank query keeps every item; otherwise the query splits on whitespace and only items matching
// all tokens are moved into the result.
core::List<models::BoardItem> filterGitLabBoardItems(core::List<models::BoardItem> items, const std::string& query) {
  std::string q(core::TrimSpace(query));
  if (q.empty()) return items;
  auto tokens = core::Fields(q);
  auto out = core::List<models::BoardItem>::Empty();
  for (auto& it : items) {
    if (matchesGitLabBoardQuery(it, tokens)) out.push_back(std::move(it));
  }
  return out;
}

}  // namespace

// Each call makes a new board service bound to this adapter.
std::shared_ptr<service::BoardService> Adapter::Board() { return std::make_shared<boardService>(self<Adapter>()); }

Result<core::List<models::Board>> boardService::List(const Context& ctx, Str owner, Str repo,
                                                     models::BoardListOptions) {
  if (auto err = checkTarget(owner, repo)) return err;
  return rest::ConvertEach(a_->client().List(ctx, boardsPath(owner, repo), {}, 0), convertBoard);
}

Result<models::Board> boardService::Get(const Context& ctx, Str owner, Str repo, Str boardID) {
  auto id = boardNumber(owner, repo, boardID);
  if (!id) return id.err();
  // Lanes come from the board's own lists member when present, without a second request.
  return a_->client().DoRecord(ctx, {.path = boardsPath(owner, repo) + "/" + std::to_string(*id)}, [](const Json& b) {
    models::Board out = convertBoard(b);
    if (const Json* lists = rest::Member(b, "lists")) out.Lists = convertLists(*lists);
    return out;
  });
}

Result<core::List<models::BoardItem>> boardService::Items(const Context& ctx, Str owner, Str repo, Str boardID,
                                                          models::BoardItemListOptions opts) {
  auto id = boardNumber(owner, repo, boardID);
  if (!id) return id.err();
  auto ls = lanes(ctx, a_->client(), owner, repo, *id);
  if (!ls) return ls.err();
  auto items = core::List<models::BoardItem>::Empty();
  // One issue request per label lane; assignee and milestone lanes have no label name and are
  // skipped.
  for (const auto& lane : *ls) {
    const std::string& name = lane.LabelName;
    if (name.empty()) continue;
    url::Values q;
    q.Set("state", "opened");
    q.Set("labels", name);
    // Every issue of the lane: the query and the limit apply to them all.
    auto issues = rest::ConvertEach(
        a_->client().List(ctx, "projects/" + projectID(owner, repo) + "/issues", q, 0),
        [&](const Json& i) {
          models::BoardItem it;
          it.Number = rest::Int(i, "iid");
          it.ID = std::to_string(it.Number);
          it.Title = rest::Str(i, "title");
          it.URL = rest::Str(i, "web_url");
          // The item's status is the lane's label name, so an issue carrying two lanes' labels
          // appears once under each.
          it.Status = name;
          it.Owner = owner;
          it.Repo = repo;
          it.ContentType = "Issue";
          it.Platform = models::PlatformGitLab;
          return it;
        });
    // A failure in any lane fails the whole call, dropping the items already gathered.
    if (!issues) return issues.err();
    for (auto& it : *issues) items.push_back(std::move(it));
  }
  items = filterGitLabBoardItems(std::move(items), opts.Query);
  // The limit applies after filtering, in lane order; a limit of 0 or less keeps all, and limit 2
  // over 5 matches keeps the first 2.
  if (opts.Limit > 0 && std::int64_t(items.size()) > opts.Limit) items.resize(std::size_t(opts.Limit));
  return items;
}

core::Error boardService::AddIssue(const Context& ctx, Str owner, Str repo, Str boardID, std::int64_t issueNumber) {
  auto id = boardNumber(owner, repo, boardID);
  if (!id) return id.err();
  // A board whose lanes cannot be read is an error of its own, not a board
  // without label lanes.
  auto ls = lanes(ctx, a_->client(), owner, repo, *id);
  if (!ls) return ls.err();
  // Only the first lane with a label is used: the issue moves there through MoveItem, which reads
  // the lanes again.
  for (const auto& lane : *ls) {
    if (lane.LabelName.empty()) continue;
    models::BoardMoveOptions target;
    target.ListID = lane.ID;
    return MoveItem(ctx, owner, repo, boardID, std::to_string(issueNumber), target);
  }
  return models::NotSupported(models::PlatformGitLab, "board add-issue without a label-backed lane");
}

core::Error boardService::MoveItem(const Context& ctx, Str owner, Str repo, Str boardID, Str itemID,
                                   models::BoardMoveOptions opts) {
  auto id = boardNumber(owner, repo, boardID);
  if (!id) return id.err();
  std::int64_t iid = 0;
  if (!parseID(itemID, iid)) return core::NewError(core::Sprintf("invalid issue/item id %s", core::Quote(itemID)));

  // The lanes decide the labels to take off. Reading them must succeed:
  // without them the old lane's label would stay on and the issue would
  // sit in two lanes.
  std::optional<core::List<models::BoardList>> boardLanes;
  // Reads the lanes at most once per call and keeps them; only a successful read is cached.
  auto needLanes = [&]() -> core::Error {
    if (boardLanes) return {};
    auto ls = lanes(ctx, a_->client(), owner, repo, *id);
    if (!ls) return ls.err();
    boardLanes = std::move(*ls);
    return {};
  };

  std::int64_t listID = 0;
  // An explicit list id wins over a status; with neither, the call fails before any request.
  if (!opts.ListID.empty()) {
    if (!parseID(opts.ListID, listID)) {
      return core::NewError(core::Sprintf("invalid target list id %s", core::Quote(opts.ListID)));
    }
  } else if (opts.Status.empty()) {
    return core::NewError("target list id or status is required");
  } else {
    if (auto err = needLanes()) return err;
    const models::BoardList* found = nullptr;
    for (const auto& lane : *boardLanes) {
      // Status must equal a lane name exactly, case included, unlike the query's status: match.
      if (lane.Name == opts.Status) {
        found = &lane;
        break;
      }
    }
    if (!found) return core::NewError(core::Sprintf("board lane %s not found", core::Quote(opts.Status)));
    if (!parseID(found->ID, listID)) {
      return core::NewError(core::Sprintf("invalid target list id %s", core::Quote(found->ID)));
    }
  }

  // The target list is read from the API for its label, so a list id given directly is checked the
  // same way as one found by status.
  auto list = a_->client().DoObject(
      ctx, {.path = boardsPath(owner, repo) + "/" + std::to_string(*id) + "/lists/" + std::to_string(listID)});
  if (!list) return list.err();
  const Json* label = object(*list, "label");
  std::string target = label ? rest::Str(*label, "name") : "";
  // Assignee and milestone lists, or a label without a name, cannot take items, since moving works
  // only through labels.
  if (target.empty()) return models::NotSupported(models::PlatformGitLab, "moving cards to non-label board lists");

  std::string issuePath = "projects/" + projectID(owner, repo) + "/issues/" + std::to_string(iid);
  auto issue = a_->client().DoObject(ctx, {.path = issuePath});
  if (!issue) return issue.err();

  std::vector<std::string> remove;
  // Lanes are read only if the issue has labels; an unlabelled issue given a list id needs no
  // lanes request.
  for (const auto& name : rest::Strings(*issue, "labels")) {
    if (auto err = needLanes()) return err;
    for (const auto& lane : *boardLanes) {
      // Only labels of this board's other lanes are removed; labels no lane uses stay, and the
      // target label is never both added and removed.
      if (!lane.LabelName.empty() && lane.LabelName == name && name != target) {
        remove.push_back(name);
      }
    }
  }
  rest::JSONBody body;
  // One PUT adds the target label and removes the old lane labels as a comma-separated list such
  // as "Doing,Review"; with none to remove, remove_labels is empty.
  body.Set("add_labels", target).Set("remove_labels", core::Join(remove, ","));
  return a_->client().Do(ctx, {.method = "PUT", .path = issuePath, .body = body.String()}).err();
}

}  // namespace kov::adapter::gitlab
