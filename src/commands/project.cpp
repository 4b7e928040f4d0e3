/*
 * Runs the project commands through the project executors and formats what they return. Output is
 * either labelled text lines or, when the output format is JSON, the encoded record. The format is
 * read on each call from the session, against the App's configuration when it has one and null
 * otherwise.
 */
#include "commands/project.hpp"

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "output/json_encode.hpp"

namespace kov::commands {

namespace {

// Whether the command's output format is JSON (any case).
bool wantsJSONOutput(const Connected& r) {
  const auto& cfg = r.app.GetConfig();
  // The match ignores case and surrounding blanks, so " JSON " counts too.
  return core::EqualFold(core::TrimSpace(r.app.GetSession().OutputFormat(cfg ? &*cfg : nullptr)), "json");
}

template <class T>
std::string jsonText(const T& v) {
  auto text = output::EncodeJSON(v);
  // Only a timestamp outside years 0..9999 fails, and these records have none.
  return text ? *text : std::string();
}

}  // namespace

std::string projectBoardText(const executor::ProjectBoard& b, bool json) {
  if (json) return jsonText(b);
  // The number line is always written; the Title, ID and URL lines only when non-empty, so Number
  // 3 with only a title gives "Project #3\nTitle: ...\n".
  std::string out = core::Sprintf("Project #%d\n", b.Number);
  if (!b.Title.empty()) out += core::Sprintf("Title: %s\n", b.Title);
  if (!b.ID.empty()) out += core::Sprintf("ID: %s\n", b.ID);
  if (!b.URL.empty()) out += core::Sprintf("URL: %s\n", b.URL);
  return out;
}

std::string projectItemsText(const core::List<executor::ProjectItem>& items, bool json) {
  if (json) return jsonText(items);
  // Only the text form has this message; with JSON, an empty list is encoded like any other.
  if (items.empty()) return "No project items found.\n";
  std::string out;
  for (const auto& it : items) {
    std::vector<std::string> parts{it.ID};
    if (it.Number > 0) parts.push_back(core::Sprintf("#%d", it.Number));
    if (!it.Title.empty()) parts.push_back(it.Title);
    if (!it.Status.empty()) parts.push_back("[" + it.Status + "]");
    out += core::Join(parts, " ") + "\n";
    if (!it.URL.empty()) out += "  " + it.URL + "\n";
  }
  return out;
}

std::string projectItemText(const executor::ProjectItem& item, bool json) {
  if (json) return jsonText(item);
  std::string out = core::Sprintf("Selected item: %s\n", item.ID);
  // Only numbers above zero are shown, labelled as an issue.
  if (item.Number > 0) out += core::Sprintf("Issue: #%d\n", item.Number);
  if (!item.Title.empty()) out += core::Sprintf("Title: %s\n", item.Title);
  if (!item.Status.empty()) out += core::Sprintf("Status: %s\n", item.Status);
  if (!item.URL.empty()) out += core::Sprintf("URL: %s\n", item.URL);
  return out;
}

core::Error RunProjectBoard(Connected& r, const ProjectOptions& o) {
  auto board = executor::ExecuteProjectBoard(r.ctx, r.app, o.Owner, o.Number);
  if (!board) return board.err();
  r.out(projectBoardText(*board, wantsJSONOutput(r)));
  return {};
}

core::Error RunProjectItems(Connected& r, const ProjectOptions& o) {
  auto items = executor::ExecuteProjectItems(r.ctx, r.app, o.Owner, o.Number, o.Limit, o.Query);
  if (!items) return items.err();
  r.out(projectItemsText(*items, wantsJSONOutput(r)));
  return {};
}

core::Error RunProjectAddIssue(Connected& r, const ProjectOptions& o) {
  if (auto err = executor::ExecuteProjectAddIssue(r.ctx, r.app, o.Owner, o.Number, o.Issue)) return err;
  // The project number is printed without "#", unlike the issue's.
  r.out(core::Sprintf("✓ Added issue #%d to project %d\n", o.Issue, o.Number));
  return {};
}

core::Error RunProjectMove(Connected& r, const ProjectOptions& o) {
  if (auto err = executor::ExecuteProjectMove(r.ctx, r.app, o.Owner, o.Number, o.ItemID, o.Status)) return err;
  r.out(core::Sprintf("✓ Moved item %s to %s\n", o.ItemID, o.Status));
  return {};
}

core::Error RunProjectNext(Connected& r, const ProjectOptions& o) {
  auto item = executor::ExecuteProjectNext(r.ctx, r.app, o.Owner, o.Number, o.Limit, o.Query, o.MoveTo);
  if (!item) return item.err();
  r.out(projectItemText(*item, wantsJSONOutput(r)));
  return {};
}

}  // namespace kov::commands
