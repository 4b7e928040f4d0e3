// The GitHub adapter's board service: GitHub projects through `gh project`.
//
// Every operation makes a fresh gh runner, checks that gh answers, gives it
// the adapter's host (when it is not github.com) and token through its
// environment only, runs one to three commands and reads their JSON. gh
// prints its listings as objects ({"projects": [...]}, {"items": [...]},
// {"fields": [...]}); a bare array is read as well.
#include "adapter/github/board_service.hpp"

#include <nlohmann/json.hpp>

#include "adapter/github/services.hpp"
#include "cliwrapper/runner.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/types.hpp"
#include "url/url.hpp"

namespace kov::adapter::github {

std::shared_ptr<githubBoardCLI> newDefaultGitHubBoardCLI() {
  return cliwrapper::NewToolRunner("gh", BoardCLITimeout, {"GH_HOST"});
}

namespace {

using rest::Int;
using rest::Member;

struct boardFieldOption {
  std::string ID, Name;
};
struct boardField {
  std::string ID, Name;
  std::vector<boardFieldOption> Options;
};

// The owner gh is asked about: the given one, or the authenticated user.
std::string ownerValue(const std::string& owner) {
  std::string o(core::TrimSpace(owner));
  return o.empty() ? "@me" : o;
}

// A text member, empty when missing or not a text.
std::string text(const Json* j, std::string_view key) { return j ? rest::Str(*j, key) : std::string(); }

// The first candidate that is not blank, as it stands.
std::string firstNonBlank(std::initializer_list<std::string> candidates) {
  for (const auto& c : candidates) {
    if (!core::TrimSpace(c).empty()) return c;
  }
  return "";
}

// A member that is a JSON object, else null.
const Json* objectMember(const Json& j, std::string_view key) {
  const Json* m = Member(j, key);
  return m && m->is_object() ? m : nullptr;
}

// The output as JSON; the decoder's complaint otherwise.
core::Result<Json> parseJSON(const std::string& out) {
  try {
    return Json::parse(out);
  } catch (const std::exception& e) {
    return core::NewError(cliwrapper::decodeFailureText(e));
  }
}

// The objects of a listing: a bare array, or the array gh prints under key
// inside an object. Elements must be objects (null reads as an empty one).
core::Result<std::vector<Json>> listing(const std::string& out, std::string_view key) {
  auto j = parseJSON(out);
  if (!j) return j.err();
  const Json* arr = &*j;
  if (j->is_object()) {
    arr = Member(*j, key);
    if (!arr || !arr->is_array()) {
      return core::Errorf("expected a JSON array, or an object holding one under %q", std::string(key));
    }
  } else if (!j->is_array()) {
    return core::Errorf("expected a JSON array, got %s", std::string(j->type_name()));
  }
  std::vector<Json> entries;
  for (const auto& e : *arr) {
    if (e.is_null()) {
      entries.push_back(Json::object());
    } else if (e.is_object()) {
      entries.push_back(e);
    } else {
      return core::Errorf("expected a JSON object in the array, got %s", std::string(e.type_name()));
    }
  }
  return entries;
}

models::Board convertBoard(const Json& p) {
  models::Board b;
  b.ID = rest::Str(p, "id");
  b.Number = Int(p, "number");
  b.Name = rest::Str(p, "title");
  b.URL = rest::Str(p, "url");
  b.Platform = models::PlatformGitHub;
  return b;
}

// Owner and repository of an issue or pull-request address
// (https://github.com/o/r/issues/3 gives o and r).
std::pair<std::string, std::string> parseBoardItemRepo(const std::string& address) {
  if (address.empty()) return {};
  auto u = url::Parse(address);
  if (!u) return {};
  auto parts = core::Split(core::TrimRight(core::TrimLeft(u->Path, "/"), "/"), "/");
  if (parts.size() < 2) return {};
  return {parts[0], parts[1]};
}

models::BoardItem convertBoardItem(const Json& item) {
  const Json* content = objectMember(item, "content");
  const Json* status = objectMember(item, "status");
  models::BoardItem it;
  it.ID = rest::Str(item, "id");
  it.Title = firstNonBlank({rest::Str(item, "title"), text(content, "title")});
  it.URL = firstNonBlank({rest::Str(item, "url"), text(content, "url")});
  it.Status = firstNonBlank({rest::Str(item, "status"), text(status, "name")});
  it.Number = content ? Int(*content, "number") : 0;
  std::tie(it.Owner, it.Repo) = parseBoardItemRepo(it.URL);
  it.ContentType = firstNonBlank({rest::Str(item, "type"), text(content, "type")});
  it.Platform = models::PlatformGitHub;
  return it;
}

std::vector<boardField> parseGitHubBoardFields(const std::vector<Json>& fields) {
  std::vector<boardField> out;
  for (const auto& f : fields) {
    boardField field{rest::Str(f, "id"), rest::Str(f, "name"), {}};
    if (const Json* opts = Member(f, "options"); opts && opts->is_array()) {
      for (const auto& o : *opts) {
        if (o.is_object()) field.Options.push_back({rest::Str(o, "id"), rest::Str(o, "name")});
      }
    }
    out.push_back(std::move(field));
  }
  return out;
}

class boardService : public rest::AdapterService<Adapter, service::BoardService> {
 public:
  using AdapterService::AdapterService;
  KOV_BOARD_SERVICE_OVERRIDES

 private:
  // A runner for gh with the adapter's host and token, or the error of a
  // missing gh.
  core::Result<std::shared_ptr<githubBoardCLI>> executor() const;
  // Runs gh; a failure wrapped with the action's name.
  core::Result<std::string> run(const Context& ctx, githubBoardCLI& cli, const char* action,
                                const std::vector<std::string>& args) const;
  core::Result<models::Board> view(const Context& ctx, githubBoardCLI& cli, const std::string& owner,
                                   const std::string& boardID) const;
};

core::Result<std::shared_ptr<githubBoardCLI>> boardService::executor() const {
  auto cli = a_->newBoardCLI();
  if (!cli || !cli->IsAvailable()) return core::NewError("gh CLI is required for GitHub board commands");
  auto env = cliwrapper::GHEnvironment(a_->Host(), a_->token(), /*namePublicHost=*/false);
  if (!env.empty()) cli->SetEnv(std::move(env));
  return cli;
}

core::Result<std::string> boardService::run(const Context& ctx, githubBoardCLI& cli, const char* action,
                                            const std::vector<std::string>& args) const {
  auto out = cli.Execute(ctx, args);
  if (!out) return cliwrapper::WrapGHProjectError(action, out.err());
  return out;
}

core::Result<models::Board> boardService::view(const Context& ctx, githubBoardCLI& cli, const std::string& owner,
                                               const std::string& boardID) const {
  auto out = run(ctx, cli, "board view",
                 {"project", "view", boardID, "--owner", ownerValue(owner), "--format", "json"});
  if (!out) return out.err();
  auto j = parseJSON(*out);
  if (j && !j->is_object()) j = core::Errorf("expected a JSON object, got %s", std::string(j->type_name()));
  if (!j) return core::Errorf("failed to parse GitHub board: %w", j.err());
  return convertBoard(*j);
}

}  // namespace

core::Result<core::List<models::Board>> boardService::List(const Context& ctx, Str owner, Str,
                                                           models::BoardListOptions opts) {
  auto cli = executor();
  if (!cli) return cli.err();
  std::vector<std::string> args{"project", "list", "--owner", ownerValue(owner), "--format", "json"};
  if (opts.Limit > 0) {
    args.push_back("--limit");
    args.push_back(std::to_string(opts.Limit));
  }
  auto out = run(ctx, **cli, "board list", args);
  if (!out) return out.err();
  auto entries = listing(*out, "projects");
  if (!entries) return core::Errorf("failed to parse GitHub boards: %w", entries.err());
  auto boards = core::List<models::Board>::Empty();
  for (const auto& p : *entries) boards.push_back(convertBoard(p));
  return boards;
}

core::Result<models::Board> boardService::Get(const Context& ctx, Str owner, Str, Str boardID) {
  auto cli = executor();
  if (!cli) return cli.err();
  return view(ctx, **cli, owner, boardID);
}

core::Result<core::List<models::BoardItem>> boardService::Items(const Context& ctx, Str owner, Str, Str boardID,
                                                                models::BoardItemListOptions opts) {
  auto cli = executor();
  if (!cli) return cli.err();
  std::vector<std::string> args{"project", "item-list", boardID, "--owner", ownerValue(owner), "--format", "json"};
  if (opts.Limit > 0) {
    args.push_back("--limit");
    args.push_back(std::to_string(opts.Limit));
  }
  if (!core::TrimSpace(opts.Query).empty()) {
    args.push_back("--query");
    args.push_back(opts.Query);
  }
  auto out = run(ctx, **cli, "board items", args);
  if (!out) return out.err();
  auto entries = listing(*out, "items");
  if (!entries) return core::Errorf("failed to parse GitHub board items: %w", entries.err());
  auto items = core::List<models::BoardItem>::Empty();
  for (const auto& e : *entries) items.push_back(convertBoardItem(e));
  return items;
}

core::Error boardService::AddIssue(const Context& ctx, Str owner, Str repo, Str boardID, std::int64_t issueNumber) {
  auto cli = executor();
  if (!cli) return cli.err();
  if (core::TrimSpace(owner).empty() || core::TrimSpace(repo).empty()) {
    return core::NewError("owner and repo are required");
  }
  std::string issueURL = core::Sprintf("https://%s/%s/%s/issues/%d", a_->Host(), owner, repo, issueNumber);
  auto out = run(ctx, **cli, "board add-issue",
                 {"project", "item-add", boardID, "--owner", ownerValue(owner), "--url", issueURL});
  return out ? core::Error() : out.err();
}

core::Error boardService::MoveItem(const Context& ctx, Str owner, Str, Str boardID, Str itemID,
                                   models::BoardMoveOptions opts) {
  auto cli = executor();
  if (!cli) return cli.err();
  std::string status(core::TrimSpace(opts.Status));
  if (status.empty()) return core::NewError("status is required");

  auto board = view(ctx, **cli, owner, boardID);
  if (!board) return board.err();

  auto out = run(ctx, **cli, "board field-list",
                 {"project", "field-list", boardID, "--owner", ownerValue(owner), "--format", "json"});
  if (!out) return out.err();
  auto entries = listing(*out, "fields");
  if (!entries) return core::Errorf("failed to parse GitHub board fields: %w", entries.err());
  auto fields = parseGitHubBoardFields(*entries);

  const boardField* field = nullptr;
  for (const auto& f : fields) {
    if (core::EqualFold(f.Name, "Status")) {
      field = &f;
      break;
    }
  }
  if (!field) return core::NewError("GitHub project status field not found");
  const boardFieldOption* option = nullptr;
  for (const auto& o : field->Options) {
    if (core::EqualFold(o.Name, status)) {
      option = &o;
      break;
    }
  }
  if (!option) return core::Errorf("status %q not found in GitHub project status field", status);

  auto edited = run(ctx, **cli, "board move",
                    {"project", "item-edit", "--id", itemID, "--project-id", board->ID, "--field-id", field->ID,
                     "--single-select-option-id", option->ID});
  return edited ? core::Error() : edited.err();
}

std::shared_ptr<service::BoardService> Adapter::Board() { return std::make_shared<boardService>(self<Adapter>()); }

}  // namespace kov::adapter::github
