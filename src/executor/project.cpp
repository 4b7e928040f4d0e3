// The project executors: `gh project ...` runs through the project client,
// and gh's JSON read in the lenient reading.
#include "executor/project.hpp"

#include <nlohmann/json.hpp>

#include "adapter/github/projects.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "logger/logger.hpp"
#include "models/types.hpp"

namespace kov::executor {

namespace {

using adapter::github::ProjectClient;
using Json = nlohmann::json;

// Used by ExecuteProjectNext in place of a blank query.
constexpr const char* kDefaultNextQuery = "is:open -status:Done";

// Whitespace-only counts as blank. This rule is used for the item id, the status and the query.
bool blank(const std::string& s) { return core::TrimSpace(s).empty(); }

// The token kov keeps for the App's host: the session's account, else the
// host's active, default or only account; none when the store cannot be
// read or has nothing for the host.
std::string storedToken(app::App& a) {
  // The account store is loaded only when the App holds no auth config. A loaded store is kept in
  // the App so later calls skip the load. A failed load is only logged, and a store that loads but
  // is empty is ignored silently. Either case ends with no token.
  if (!a.GetAuthConfig()) {
    auto loaded = a.dependencies().loadAuth();
    if (loaded && *loaded) {
      a.SetAuthConfig(*loaded);
    } else if (!loaded) {
      logger::Debug("Account store not available for project commands", "error", loaded.err());
    }
  }
  if (!a.GetAuthConfig()) return "";
  // The session's account picks the token. Any resolution failure yields an empty token rather
  // than an error.
  auto configured = a.resolveConfiguredToken(a.GetSession().Account);
  return configured ? configured->token : "";
}

// The project client, pointed at the App's host with its stored token; or
// the refusal outside GitHub, or the error of a missing gh.
core::Result<ProjectClient> prepare(app::App& a) {
  // The platform is checked before a runner is made, so no gh runner is created outside GitHub.
  if (a.GetPlatform() != models::PlatformGitHub) {
    return core::Error(errors::ErrNotSupported("project commands outside GitHub"));
  }
  auto makeRunner = a.dependencies().newToolRunner;
  // The injected runner maker wins when set; otherwise the default project CLI is used. Open's
  // failure carries the "gh CLI is required" message.
  auto gh = ProjectClient::Open(makeRunner ? makeRunner("gh") : adapter::github::newDefaultProjectCLI("gh"),
                                "gh CLI is required for project commands");
  // Pointed only when Open succeeded. The host is trimmed here, and the token may be empty.
  if (gh) gh->PointAt(core::TrimSpace(a.GetHost()), storedToken(a));
  return gh;
}

// The entries of a listing in gh's output, in the lenient reading.
core::Result<std::vector<Json>> entries(const std::string& out, std::string_view key, const char* parseFailure,
                                        const char* shapeFailure) {
  // Two distinct failures: unreadable JSON is wrapped into parseFailure with %w, and JSON without
  // the expected listing under key gets the fixed shapeFailure text.
  auto j = adapter::github::ParseProjectOutput(out);
  if (!j) return core::Errorf(parseFailure, j.err());
  auto list = adapter::github::ProjectListing(std::move(*j), key, adapter::github::ListingForm::Lenient);
  if (!list) return core::NewError(shapeFailure);
  return list;
}

// Copies the adapter's converted item field by field into the executor's record.
ProjectItem convertItem(const Json& e) {
  auto item = adapter::github::ConvertProjectItem(e);
  return ProjectItem{item.ID, item.Title, item.URL, item.Status, item.Number, item.ContentType};
}

core::Result<core::List<ProjectItem>> listItems(const core::Context& ctx, const ProjectClient& gh,
                                                const std::string& owner, std::int64_t number, std::int64_t limit,
                                                const std::string& query) {
  auto out = gh.ItemList(ctx, "project items", std::to_string(number), owner, limit, query);
  if (!out) return out.err();
  auto list = entries(*out, "items", "failed to parse project items output: %w", "unexpected project items output shape");
  if (!list) return list.err();
  // Starts from an explicit empty list, so gh output with zero entries still returns a list.
  auto items = core::List<ProjectItem>::Empty();
  for (const auto& e : *list) items.push_back(convertItem(e));
  return items;
}

}  // namespace

core::Result<ProjectBoard> ExecuteProjectBoard(const core::Context& ctx, app::App& a, const std::string& owner,
                                               std::int64_t number) {
  auto gh = prepare(a);
  if (!gh) return gh.err();
  auto out = gh->View(ctx, "project board", std::to_string(number), owner);
  if (!out) return out.err();
  auto p = adapter::github::ReadProject(*out);
  if (!p) return core::Errorf("failed to parse project board output: %w", p.err());
  ProjectBoard b{p->ID, p->Number, p->Title, p->URL};
  // A board whose number reads as 0 takes the requested number. For example, project 5 with no
  // number in gh's output comes back as Number 5.
  if (b.Number == 0) b.Number = number;
  return b;
}

core::Result<core::List<ProjectItem>> ExecuteProjectItems(const core::Context& ctx, app::App& a,
                                                          const std::string& owner, std::int64_t number,
                                                          std::int64_t limit, const std::string& query) {
  auto gh = prepare(a);
  if (!gh) return gh.err();
  return listItems(ctx, *gh, owner, number, limit, query);
}

core::Error ExecuteProjectAddIssue(const core::Context& ctx, app::App& a, const std::string& owner,
                                   std::int64_t number, std::int64_t issue) {
  auto gh = prepare(a);
  if (!gh) return gh.err();
  auto [repoOwner, repo] = a.GetOwnerRepo();
  // The issue address needs the current repository. This check runs after prepare, so a non-GitHub
  // platform is reported first.
  if (repoOwner.empty() || repo.empty()) return core::NewError("current repository could not be determined");
  std::string issueURL = core::Sprintf("https://%s/%s/%s/issues/%d", a.GetHost(), repoOwner, repo, issue);
  auto out = gh->ItemAdd(ctx, "project add-issue", std::to_string(number), owner, issueURL);
  return out ? core::Error() : out.err();
}

core::Error ExecuteProjectMove(const core::Context& ctx, app::App& a, const std::string& owner, std::int64_t number,
                               const std::string& itemID, const std::string& status) {
  // Blank inputs are refused before any client is prepared or gh is run.
  if (blank(itemID)) return core::NewError("item id is required");
  if (blank(status)) return core::NewError("status is required");
  auto gh = prepare(a);
  if (!gh) return gh.err();
  // The board is read only for its ID, which item-edit takes as the project id.
  // ExecuteProjectBoard prepares its own client, so a move runs gh three times: view, field-list
  // and item-edit.
  auto board = ExecuteProjectBoard(ctx, a, owner, number);
  if (!board) return board.err();
  auto out = gh->FieldList(ctx, "project field-list", std::to_string(number), owner);
  if (!out) return out.err();
  auto list = entries(*out, "fields", "failed to parse project fields output: %w",
                      "unexpected project fields output shape");
  if (!list) return list.err();
  auto fields = adapter::github::ConvertProjectFields(*list);

  // A missing Status field and a missing option are reported separately, and the latter names the
  // requested status.
  auto [field, option] = adapter::github::FindStatusOption(fields, status);
  if (!field) return core::NewError("project status field not found");
  if (!option) return core::Errorf("status %q not found in project status field", status);

  // Every id comes from gh: the item from the caller, the project from the board, and the field
  // and option from the field listing.
  auto edited = gh->ItemEdit(ctx, "project move", itemID, board->ID, field->ID, option->ID);
  return edited ? core::Error() : edited.err();
}

core::Result<ProjectItem> ExecuteProjectNext(const core::Context& ctx, app::App& a, const std::string& owner,
                                             std::int64_t number, std::int64_t limit, const std::string& query,
                                             const std::string& status) {
  // Limit and owner pass through unchanged; only a blank query is replaced.
  auto items = ExecuteProjectItems(ctx, a, owner, number, limit, blank(query) ? kDefaultNextQuery : query);
  if (!items) return items.err();
  if (items->empty()) return core::NewError("no matching project items found");
  // The first entry in gh's order is picked, with no further sorting.
  ProjectItem picked = (*items)[0];
  if (!blank(status)) {
    // If the move fails, its error is returned and no item is. On success only the local copy's
    // Status is updated; the item is not read again.
    if (auto err = ExecuteProjectMove(ctx, a, owner, number, picked.ID, status)) return err;
    picked.Status = status;
  }
  return picked;
}

}  // namespace kov::executor
