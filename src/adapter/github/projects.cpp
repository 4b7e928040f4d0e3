// The `gh project` client and the readers of gh's JSON.
#include "adapter/github/projects.hpp"

#include <nlohmann/json.hpp>

#include "cliwrapper/runner.hpp"
#include "core/gofmt.hpp"
#include "core/json.hpp"
#include "core/strings.hpp"

namespace kov::adapter::github {

using rest::Int;
using rest::Json;
using rest::Member;
using rest::Str;

// GH_HOST is the one variable named here, so the user's own setting of it never reaches gh, and
// the host then comes only from PointAt's environment or gh's default.
std::shared_ptr<projectCLI> newDefaultProjectCLI(const std::string& executable) {
  return cliwrapper::NewToolRunner(executable, ProjectCLITimeout, {"GH_HOST"});
}

namespace {

// The owner gh is asked about: the given one, or the authenticated user.
std::string ownerValue(const std::string& owner) {
  // The owner is trimmed before use: " acme " goes to gh as "acme", while "" or "   " becomes
  // "@me".
  std::string o(core::TrimSpace(owner));
  return o.empty() ? "@me" : o;
}

// A text member, empty when missing or not a text.
std::string text(const Json* j, std::string_view key) { return j ? Str(*j, key) : std::string(); }

// The first candidate that is not blank, as it stands.
std::string firstNonBlank(std::initializer_list<std::string> candidates) {
  // Blankness is judged on the trimmed text, but the winner keeps its spaces: {"  ", " a "} gives
  // " a ". Callers list the item's own member first, so it wins over the content's.
  for (const auto& c : candidates) {
    if (!core::TrimSpace(c).empty()) return c;
  }
  return "";
}

// A member that is a JSON object, else null.
const Json* objectMember(const Json& j, std::string_view key) {
  // A member that is missing or holds a string, number or null gives null, so the readers below
  // treat it like an absent one.
  const Json* m = Member(j, key);
  return m && m->is_object() ? m : nullptr;
}

// --limit when limit > 0, --query when query is not blank.
void addLimitAndQuery(std::vector<std::string>& args, std::int64_t limit, const std::string* query) {
  // A limit of zero or below adds nothing and leaves gh's own default. The query goes untrimmed,
  // and a null pointer (as List passes) or a query of spaces adds no --query.
  if (limit > 0) {
    args.push_back("--limit");
    args.push_back(std::to_string(limit));
  }
  if (query && !core::TrimSpace(*query).empty()) {
    args.push_back("--query");
    args.push_back(*query);
  }
}

}  // namespace

core::Result<ProjectClient> ProjectClient::Open(std::shared_ptr<projectCLI> cli, std::string_view missing) {
  // A null runner and one whose IsAvailable is false both fail with the caller's text. The private
  // constructor is reached only from here.
  if (!cli || !cli->IsAvailable()) return core::NewError(std::string(missing));
  return ProjectClient(std::move(cli));
}

void ProjectClient::PointAt(std::string_view host, const std::string& token) {
  // An empty environment leaves the runner's current one in place, so this never clears what an
  // earlier call set. It has to come before the runs that need that host.
  auto env = cliwrapper::GHEnvironment(host, token, /*namePublicHost=*/false);
  if (!env.empty()) cli_->SetEnv(std::move(env));
}

core::Result<std::string> ProjectClient::run(const core::Context& ctx, const char* action,
                                             const std::vector<std::string>& args) const {
  // Every run goes through here: gh's output comes back as it is, and a failure is wrapped with
  // the caller's action so the message names the step.
  auto out = cli_->Execute(ctx, args);
  if (!out) return cliwrapper::WrapGHProjectError(action, out.err());
  return out;
}

core::Result<std::string> ProjectClient::List(const core::Context& ctx, const char* action, const std::string& owner,
                                              std::int64_t limit) const {
  // For example, owner "" and limit 20 run: project list --owner @me --format json --limit 20.
  std::vector<std::string> args{"project", "list", "--owner", ownerValue(owner), "--format", "json"};
  addLimitAndQuery(args, limit, nullptr);
  return run(ctx, action, args);
}

core::Result<std::string> ProjectClient::View(const core::Context& ctx, const char* action, const std::string& project,
                                              const std::string& owner) const {
  return run(ctx, action, {"project", "view", project, "--owner", ownerValue(owner), "--format", "json"});
}

core::Result<std::string> ProjectClient::ItemList(const core::Context& ctx, const char* action,
                                                  const std::string& project, const std::string& owner,
                                                  std::int64_t limit, const std::string& query) const {
  // With project "3", owner "acme", limit 0 and query "x" the line is: project item-list 3 --owner
  // acme --format json --query x.
  std::vector<std::string> args{"project", "item-list", project, "--owner", ownerValue(owner), "--format", "json"};
  addLimitAndQuery(args, limit, &query);
  return run(ctx, action, args);
}

core::Result<std::string> ProjectClient::FieldList(const core::Context& ctx, const char* action,
                                                   const std::string& project, const std::string& owner) const {
  return run(ctx, action, {"project", "field-list", project, "--owner", ownerValue(owner), "--format", "json"});
}

core::Result<std::string> ProjectClient::ItemAdd(const core::Context& ctx, const char* action,
                                                 const std::string& project, const std::string& owner,
                                                 const std::string& url) const {
  // No --format json is passed here, unlike the listing and viewing runs.
  return run(ctx, action, {"project", "item-add", project, "--owner", ownerValue(owner), "--url", url});
}

core::Result<std::string> ProjectClient::ItemEdit(const core::Context& ctx, const char* action,
                                                  const std::string& itemID, const std::string& projectID,
                                                  const std::string& fieldID, const std::string& optionID) const {
  // The item, project, field and option go by gh's IDs, not numbers, and no owner is given, so
  // GHProject::ID and the pair from FindStatusOption fit here.
  return run(ctx, action,
             {"project", "item-edit", "--id", itemID, "--project-id", projectID, "--field-id", fieldID,
              "--single-select-option-id", optionID});
}

core::Result<Json> ParseProjectOutput(const std::string& out) {
  // The depth is checked on the raw text before any parse, so deeply nested output is refused
  // without the parser walking it.
  if (core::JSONDeeperThan(out)) return core::Errorf("nested more than %d levels deep", core::MaxJSONDepth);
  try {
    // When RepairJSONText offers a repaired text, that text is parsed in place of gh's own. A
    // parse exception becomes an error through decodeFailureText.
    auto repaired = core::RepairJSONText(out);
    return Json::parse(repaired ? *repaired : out);
  } catch (const std::exception& e) {
    return core::NewError(cliwrapper::decodeFailureText(e));
  }
}

core::Result<std::vector<Json>> ProjectListing(Json j, std::string_view key, ListingForm form) {
  std::vector<Json> entries;
  Json arr;
  // With key "items", {"items": [...]} yields that array. Without an array under the key, Strict
  // fails and Lenient returns the whole object as the single entry.
  if (j.is_object()) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) {
      if (form == ListingForm::Strict) {
        return core::Errorf("expected a JSON array, or an object holding one under %q", std::string(key));
      }
      entries.push_back(std::move(j));
      return entries;
    }
    arr = std::move(*it);
  } else if (j.is_array()) {
    arr = std::move(j);
  } else {
    return core::Errorf("expected a JSON array, got %s", std::string(j.type_name()));
  }
  // Traced on [{"a":1}, null, 5]: Strict keeps {"a":1}, turns null into {} and then fails on 5.
  // Lenient keeps only {"a":1} and skips null as well.
  for (auto& e : arr) {
    if (e.is_object()) {
      entries.push_back(std::move(e));
    } else if (form == ListingForm::Lenient) {
      continue;
    } else if (e.is_null()) {
      entries.push_back(Json::object());
    } else {
      return core::Errorf("expected a JSON object in the array, got %s", std::string(e.type_name()));
    }
  }
  return entries;
}

core::Result<GHProject> ReadProject(const std::string& out) {
  auto j = ParseProjectOutput(out);
  // Failures come in order: first the decoder's complaint, then a non-object such as a bare array,
  // before any member is read.
  if (!j) return j.err();
  if (!j->is_object()) return core::Errorf("expected a JSON object, got %s", std::string(j->type_name()));
  return ConvertProject(*j);
}

GHProject ConvertProject(const Json& j) { return {Str(j, "id"), Int(j, "number"), Str(j, "title"), Str(j, "url")}; }

GHProjectItem ConvertProjectItem(const Json& e) {
  const Json* content = objectMember(e, "content");
  const Json* status = objectMember(e, "status");
  GHProjectItem it;
  it.ID = Str(e, "id");
  // Each text prefers the item's own member and falls back to the content's: {"title": "",
  // "content": {"title": "Fix"}} gives "Fix". Status falls back to the name in a status object:
  // {"status": {"name": "Done"}} gives "Done".
  it.Title = firstNonBlank({Str(e, "title"), text(content, "title")});
  it.URL = firstNonBlank({Str(e, "url"), text(content, "url")});
  it.Status = firstNonBlank({Str(e, "status"), text(status, "name")});
  // The number comes from the content only. An item without a content object gets 0.
  it.Number = content ? Int(*content, "number") : 0;
  it.ContentType = firstNonBlank({Str(e, "type"), text(content, "type")});
  return it;
}

std::vector<GHProjectField> ConvertProjectFields(const std::vector<Json>& entries) {
  std::vector<GHProjectField> fields;
  for (const auto& e : entries) {
    // Every entry yields one field, whether or not it has options, in the listing's order.
    GHProjectField f{Str(e, "id"), Str(e, "name"), {}};
    if (const Json* opts = Member(e, "options"); opts && opts->is_array()) {
      for (const auto& o : *opts) {
        if (o.is_object()) f.Options.push_back({Str(o, "id"), Str(o, "name")});
      }
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

std::pair<const GHProjectField*, const GHProjectField::Option*> FindStatusOption(
    const std::vector<GHProjectField>& fields, std::string_view status) {
  for (const auto& f : fields) {
    // The first field named Status, in any case, settles the answer. When its options lack status,
    // that field comes back with a null option and later Status fields are not searched.
    if (!core::EqualFold(f.Name, "Status")) continue;
    for (const auto& o : f.Options) {
      if (core::EqualFold(o.Name, status)) return {&f, &o};
    }
    return {&f, nullptr};
  }
  return {nullptr, nullptr};
}

}  // namespace kov::adapter::github
