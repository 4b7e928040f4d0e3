// The GitHub adapter's board service: GitHub projects through `gh project`.
//
// Every operation opens a fresh project client (gh checked, the adapter's
// host and token in gh's environment only), runs one to three commands and
// reads their JSON in the strict reading: a listing is gh's object form or a
// bare array, and every entry an object.
#include "adapter/github/board_service.hpp"

#include <nlohmann/json.hpp>

#include "adapter/github/services.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/types.hpp"
#include "url/url.hpp"

namespace kov::adapter::github {

namespace {

// Only ID, Number, Title and URL are copied from the gh project.
models::Board convertBoard(const GHProject& p) {
  models::Board b;
  b.ID = p.ID;
  b.Number = p.Number;
  b.Name = p.Title;
  b.URL = p.URL;
  b.Platform = models::PlatformGitHub;
  return b;
}

// Owner and repository of an issue or pull-request address
// (https://github.com/o/r/issues/3 gives o and r).
std::pair<std::string, std::string> parseBoardItemRepo(const std::string& address) {
  if (address.empty()) return {};
  auto u = url::Parse(address);
  if (!u) return {};
  // The host is ignored. The path is trimmed of slashes at both ends and split, so "/o/" gives
  // just ["o"], which yields an empty pair.
  auto parts = core::Split(core::TrimRight(core::TrimLeft(u->Path, "/"), "/"), "/");
  if (parts.size() < 2) return {};
  return {parts[0], parts[1]};
}

models::BoardItem convertBoardItem(const Json& entry) {
  GHProjectItem item = ConvertProjectItem(entry);
  models::BoardItem it;
  it.ID = item.ID;
  it.Title = item.Title;
  it.URL = item.URL;
  it.Status = item.Status;
  it.Number = item.Number;
  // Items without a parsable URL of at least two path segments get an empty Owner and Repo.
  std::tie(it.Owner, it.Repo) = parseBoardItemRepo(it.URL);
  it.ContentType = item.ContentType;
  it.Platform = models::PlatformGitHub;
  return it;
}

// The entries of a listing in gh's output, in the strict reading.
core::Result<std::vector<Json>> listing(const std::string& out, std::string_view key) {
  auto j = ParseProjectOutput(out);
  if (!j) return j.err();
  // ParseProjectOutput failures and Strict-form listing errors both come back unwrapped. Callers
  // add their own message.
  return ProjectListing(std::move(*j), key, ListingForm::Strict);
}

class boardService : public rest::AdapterService<Adapter, service::BoardService> {
 public:
  using AdapterService::AdapterService;
  KOV_BOARD_SERVICE_OVERRIDES

 private:
  // The project client for the adapter's host and token, or the error of a
  // missing gh.
  core::Result<ProjectClient> client() const;
  // view is shared by Get and MoveItem.
  core::Result<models::Board> view(const Context& ctx, const ProjectClient& gh, const std::string& owner,
                                   const std::string& boardID) const;
};

core::Result<ProjectClient> boardService::client() const {
  // Open fails with the given message when gh is missing. The host and token are set only on a
  // client that opened.
  auto gh = ProjectClient::Open(a_->newBoardCLI(), "gh CLI is required for GitHub board commands");
  if (gh) gh->PointAt(a_->Host(), a_->token());
  return gh;
}

core::Result<models::Board> boardService::view(const Context& ctx, const ProjectClient& gh, const std::string& owner,
                                               const std::string& boardID) const {
  auto out = gh.View(ctx, "board view", boardID, owner);
  if (!out) return out.err();
  auto p = ReadProject(*out);
  // The parse error is wrapped with %w, so callers can still test for the underlying cause.
  if (!p) return core::Errorf("failed to parse GitHub board: %w", p.err());
  return convertBoard(*p);
}

}  // namespace

core::Result<core::List<models::Board>> boardService::List(const Context& ctx, Str owner, Str,
                                                           models::BoardListOptions opts) {
  auto gh = client();
  if (!gh) return gh.err();
  // The owner's projects are listed up to opts.Limit; the repository argument is ignored.
  auto out = gh->List(ctx, "board list", owner, opts.Limit);
  if (!out) return out.err();
  auto entries = listing(*out, "projects");
  if (!entries) return core::Errorf("failed to parse GitHub boards: %w", entries.err());
  auto boards = core::List<models::Board>::Empty();
  // Each entry goes through ConvertProject and then convertBoard.
  for (const auto& p : *entries) boards.push_back(convertBoard(ConvertProject(p)));
  return boards;
}

core::Result<models::Board> boardService::Get(const Context& ctx, Str owner, Str, Str boardID) {
  auto gh = client();
  if (!gh) return gh.err();
  return view(ctx, *gh, owner, boardID);
}

core::Result<core::List<models::BoardItem>> boardService::Items(const Context& ctx, Str owner, Str, Str boardID,
                                                                models::BoardItemListOptions opts) {
  auto gh = client();
  if (!gh) return gh.err();
  // The items are filtered by opts.Query, capped at opts.Limit, and read from the "items" key.
  auto out = gh->ItemList(ctx, "board items", boardID, owner, opts.Limit, opts.Query);
  if (!out) return out.err();
  auto entries = listing(*out, "items");
  if (!entries) return core::Errorf("failed to parse GitHub board items: %w", entries.err());
  auto items = core::List<models::BoardItem>::Empty();
  for (const auto& e : *entries) items.push_back(convertBoardItem(e));
  return items;
}

core::Error boardService::AddIssue(const Context& ctx, Str owner, Str repo, Str boardID, std::int64_t issueNumber) {
  auto gh = client();
  if (!gh) return gh.err();
  // The check comes after the client opens, so a missing gh is reported before missing owner or
  // repo.
  if (core::TrimSpace(owner).empty() || core::TrimSpace(repo).empty()) {
    return core::NewError("owner and repo are required");
  }
  std::string issueURL = core::Sprintf("https://%s/%s/%s/issues/%d", a_->Host(), owner, repo, issueNumber);
  auto out = gh->ItemAdd(ctx, "board add-issue", boardID, owner, issueURL);
  return out ? core::Error() : out.err();
}

core::Error boardService::MoveItem(const Context& ctx, Str owner, Str, Str boardID, Str itemID,
                                   models::BoardMoveOptions opts) {
  auto gh = client();
  if (!gh) return gh.err();
  // The status is trimmed, and a blank one fails before any gh command runs.
  std::string status(core::TrimSpace(opts.Status));
  if (status.empty()) return core::NewError("status is required");

  // The board view supplies the project's ID, which ItemEdit needs in place of boardID. A move
  // therefore runs three commands in turn: view, field-list and item-edit.
  auto board = view(ctx, *gh, owner, boardID);
  if (!board) return board.err();

  auto out = gh->FieldList(ctx, "board field-list", boardID, owner);
  if (!out) return out.err();
  auto entries = listing(*out, "fields");
  if (!entries) return core::Errorf("failed to parse GitHub board fields: %w", entries.err());
  auto fields = ConvertProjectFields(*entries);

  // A missing status field and a missing option give different errors. The field is checked first.
  auto [field, option] = FindStatusOption(fields, status);
  if (!field) return core::NewError("GitHub project status field not found");
  if (!option) return core::Errorf("status %q not found in GitHub project status field", status);

  // The item is edited with the project ID from the view and the IDs of the matched field and
  // option.
  auto edited = gh->ItemEdit(ctx, "board move", itemID, board->ID, field->ID, option->ID);
  return edited ? core::Error() : edited.err();
}

// A new board service is made on each call.
std::shared_ptr<service::BoardService> Adapter::Board() { return std::make_shared<boardService>(self<Adapter>()); }

}  // namespace kov::adapter::github
