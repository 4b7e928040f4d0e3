// The project executors: `gh project ...` runs and their JSON.
#include "executor/project.hpp"

#include <nlohmann/json.hpp>

#include "adapter/rest/json.hpp"
#include "cliwrapper/runner.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "logger/logger.hpp"
#include "models/types.hpp"

namespace kov::executor {

std::shared_ptr<projectCLI> newDefaultProjectCLI(const std::string& executable) {
  return cliwrapper::NewToolRunner(executable, ProjectCLITimeout, {"GH_HOST"});
}

namespace {

using Json = nlohmann::json;
using adapter::rest::Int;
using adapter::rest::Member;
using adapter::rest::Str;
using Strings = std::vector<std::string>;

constexpr const char* kDefaultNextQuery = "is:open -status:Done";

struct projectFieldOption {
  std::string ID, Name;
};
struct projectField {
  std::string ID, Name;
  std::vector<projectFieldOption> Options;
};

std::string ownerValue(const std::string& owner) {
  std::string o(core::TrimSpace(owner));
  return o.empty() ? "@me" : o;
}

bool blank(const std::string& s) { return core::TrimSpace(s).empty(); }

// The token kov keeps for the App's host: the session's account, else the
// host's active, default or only account; none when the store cannot be
// read or has nothing for the host.
std::string storedToken(app::App& a) {
  if (!a.GetAuthConfig()) {
    auto loaded = a.dependencies().loadAuth();
    if (loaded && *loaded) {
      a.SetAuthConfig(*loaded);
    } else if (!loaded) {
      logger::Debug("Account store not available for project commands", "error", loaded.err());
    }
  }
  if (!a.GetAuthConfig()) return "";
  auto configured = a.resolveConfiguredToken(a.GetSession().Account);
  return configured ? configured->token : "";
}

// A runner for gh, pointed at the App's host with its stored token; or the
// refusal outside GitHub, or the error of a missing gh.
core::Result<std::shared_ptr<projectCLI>> prepare(app::App& a) {
  if (a.GetPlatform() != models::PlatformGitHub) {
    return core::Error(errors::ErrNotSupported("project commands outside GitHub"));
  }
  auto makeRunner = a.dependencies().newToolRunner;
  auto cli = makeRunner ? makeRunner("gh") : newDefaultProjectCLI("gh");
  if (!cli || !cli->IsAvailable()) return core::NewError("gh CLI is required for project commands");
  auto env = cliwrapper::GHEnvironment(core::TrimSpace(a.GetHost()), storedToken(a), /*namePublicHost=*/false);
  if (!env.empty()) cli->SetEnv(std::move(env));
  return cli;
}

core::Result<std::string> run(const core::Context& ctx, projectCLI& cli, const char* action, const Strings& args) {
  auto out = cli.Execute(ctx, args);
  if (out) return out;
  return cliwrapper::WrapGHProjectError(action, out.err());
}

core::Result<Json> parseJSON(const std::string& out) {
  try {
    return Json::parse(out);
  } catch (const std::exception& e) {
    return core::NewError(cliwrapper::decodeFailureText(e));
  }
}

// The entries of a listing: the array under key of an object, the object
// itself when it holds none, or a bare array; object entries only.
core::Result<std::vector<Json>> entries(const std::string& out, std::string_view key, const char* parseFailure,
                                        const char* shapeFailure) {
  auto j = parseJSON(out);
  if (!j) return core::Errorf(parseFailure, j.err());
  std::vector<Json> list;
  Json all = std::move(*j);
  if (all.is_object()) {
    auto it = all.find(key);
    if (it == all.end() || !it->is_array()) {
      list.push_back(std::move(all));
      return list;
    }
    Json arr = std::move(*it);
    all = std::move(arr);
  } else if (!all.is_array()) {
    return core::NewError(shapeFailure);
  }
  for (auto& e : all) {
    if (e.is_object()) list.push_back(std::move(e));
  }
  return list;
}

std::string text(const Json* j, std::string_view key) { return j ? Str(*j, key) : std::string(); }

std::string firstNonBlank(std::initializer_list<std::string> candidates) {
  for (const auto& c : candidates) {
    if (!blank(c)) return c;
  }
  return "";
}

const Json* objectMember(const Json& j, std::string_view key) {
  const Json* m = Member(j, key);
  return m && m->is_object() ? m : nullptr;
}

ProjectItem convertItem(const Json& e) {
  const Json* content = objectMember(e, "content");
  const Json* status = objectMember(e, "status");
  ProjectItem it;
  it.ID = Str(e, "id");
  it.Title = firstNonBlank({Str(e, "title"), text(content, "title")});
  it.URL = firstNonBlank({Str(e, "url"), text(content, "url")});
  it.Status = firstNonBlank({Str(e, "status"), text(status, "name")});
  it.Number = content ? Int(*content, "number") : 0;
  it.ContentType = firstNonBlank({Str(e, "type"), text(content, "type")});
  return it;
}

core::Result<core::List<ProjectItem>> listItems(const core::Context& ctx, projectCLI& cli, const std::string& owner,
                                                std::int64_t number, std::int64_t limit, const std::string& query) {
  Strings args{"project", "item-list", std::to_string(number), "--owner", ownerValue(owner), "--format", "json"};
  if (limit > 0) {
    args.push_back("--limit");
    args.push_back(std::to_string(limit));
  }
  if (!blank(query)) {
    args.push_back("--query");
    args.push_back(query);
  }
  auto out = run(ctx, cli, "project items", args);
  if (!out) return out.err();
  auto list = entries(*out, "items", "failed to parse project items output: %w", "unexpected project items output shape");
  if (!list) return list.err();
  auto items = core::List<ProjectItem>::Empty();
  for (const auto& e : *list) items.push_back(convertItem(e));
  return items;
}

core::Result<std::vector<projectField>> listFields(const core::Context& ctx, projectCLI& cli,
                                                   const std::string& owner, std::int64_t number) {
  auto out = run(ctx, cli, "project field-list",
                 {"project", "field-list", std::to_string(number), "--owner", ownerValue(owner), "--format", "json"});
  if (!out) return out.err();
  auto list = entries(*out, "fields", "failed to parse project fields output: %w",
                      "unexpected project fields output shape");
  if (!list) return list.err();
  std::vector<projectField> fields;
  for (const auto& e : *list) {
    projectField f{Str(e, "id"), Str(e, "name"), {}};
    if (const Json* opts = Member(e, "options"); opts && opts->is_array()) {
      for (const auto& o : *opts) {
        if (o.is_object()) f.Options.push_back({Str(o, "id"), Str(o, "name")});
      }
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

}  // namespace

core::Result<ProjectBoard> ExecuteProjectBoard(const core::Context& ctx, app::App& a, const std::string& owner,
                                               std::int64_t number) {
  auto cli = prepare(a);
  if (!cli) return cli.err();
  auto out = run(ctx, **cli, "project board",
                 {"project", "view", std::to_string(number), "--owner", ownerValue(owner), "--format", "json"});
  if (!out) return out.err();
  auto j = parseJSON(*out);
  if (j && !j->is_object()) j = core::Errorf("expected a JSON object, got %s", std::string(j->type_name()));
  if (!j) return core::Errorf("failed to parse project board output: %w", j.err());
  ProjectBoard b;
  b.ID = Str(*j, "id");
  b.Number = Int(*j, "number");
  b.Title = Str(*j, "title");
  b.URL = Str(*j, "url");
  if (b.Number == 0) b.Number = number;
  return b;
}

core::Result<core::List<ProjectItem>> ExecuteProjectItems(const core::Context& ctx, app::App& a,
                                                          const std::string& owner, std::int64_t number,
                                                          std::int64_t limit, const std::string& query) {
  auto cli = prepare(a);
  if (!cli) return cli.err();
  return listItems(ctx, **cli, owner, number, limit, query);
}

core::Error ExecuteProjectAddIssue(const core::Context& ctx, app::App& a, const std::string& owner,
                                   std::int64_t number, std::int64_t issue) {
  auto cli = prepare(a);
  if (!cli) return cli.err();
  auto [repoOwner, repo] = a.GetOwnerRepo();
  if (repoOwner.empty() || repo.empty()) return core::NewError("current repository could not be determined");
  std::string issueURL = core::Sprintf("https://%s/%s/%s/issues/%d", a.GetHost(), repoOwner, repo, issue);
  auto out = run(ctx, **cli, "project add-issue",
                 {"project", "item-add", std::to_string(number), "--owner", ownerValue(owner), "--url", issueURL});
  return out ? core::Error() : out.err();
}

core::Error ExecuteProjectMove(const core::Context& ctx, app::App& a, const std::string& owner, std::int64_t number,
                               const std::string& itemID, const std::string& status) {
  if (blank(itemID)) return core::NewError("item id is required");
  if (blank(status)) return core::NewError("status is required");
  auto cli = prepare(a);
  if (!cli) return cli.err();
  auto board = ExecuteProjectBoard(ctx, a, owner, number);
  if (!board) return board.err();
  auto fields = listFields(ctx, **cli, owner, number);
  if (!fields) return fields.err();

  const projectField* field = nullptr;
  for (const auto& f : *fields) {
    if (core::EqualFold(f.Name, "Status")) {
      field = &f;
      break;
    }
  }
  if (!field) return core::NewError("project status field not found");
  const projectFieldOption* option = nullptr;
  for (const auto& o : field->Options) {
    if (core::EqualFold(o.Name, status)) {
      option = &o;
      break;
    }
  }
  if (!option) return core::Errorf("status %q not found in project status field", status);

  auto out = run(ctx, **cli, "project move",
                 {"project", "item-edit", "--id", itemID, "--project-id", board->ID, "--field-id", field->ID,
                  "--single-select-option-id", option->ID});
  return out ? core::Error() : out.err();
}

core::Result<ProjectItem> ExecuteProjectNext(const core::Context& ctx, app::App& a, const std::string& owner,
                                             std::int64_t number, std::int64_t limit, const std::string& query,
                                             const std::string& status) {
  auto items = ExecuteProjectItems(ctx, a, owner, number, limit, blank(query) ? kDefaultNextQuery : query);
  if (!items) return items.err();
  if (items->empty()) return core::NewError("no matching project items found");
  ProjectItem picked = (*items)[0];
  if (!blank(status)) {
    if (auto err = ExecuteProjectMove(ctx, a, owner, number, picked.ID, status)) return err;
    picked.Status = status;
  }
  return picked;
}

}  // namespace kov::executor
