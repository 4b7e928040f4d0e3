#pragma once
// GitHub projects (a user's or organisation's project boards) through the gh
// tool: the one `gh project` client, used by the GitHub adapter's board
// service and by the project commands.
//
// A client holds a fresh gh runner (argv only, ProjectCLITimeout per run)
// pointed at a host with a token through gh's environment alone, never its
// command line; the user's own GH_HOST never reaches gh (the host is named
// when it is not github.com). It builds the command lines (the owner trimmed,
// "@me" when blank) and wraps a failed run with the caller's action name. The
// readers below take gh's JSON: the listings gh prints as objects
// ({"projects": [...]}, {"items": [...]}, {"fields": [...]}) and bare arrays.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapter/rest/json.hpp"
#include "cliwrapper/tool_runner.hpp"
#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/result.hpp"

namespace kov::adapter::github {

// The limit of one gh run.
inline constexpr core::Duration ProjectCLITimeout = core::Second * 30;

using projectCLI = cliwrapper::ToolRunner;

// The tool found through tools::FindTool, ProjectCLITimeout per run, with the
// user's own GH_HOST unset. The callers make a fresh runner for every client:
// the adapter through Adapter::newBoardCLI, the project commands through the
// App's dependencies (appDeps::newToolRunner), each this one by default.
std::shared_ptr<projectCLI> newDefaultProjectCLI(const std::string& executable);

class ProjectClient {
 public:
  // Holds no runner (a result's placeholder); Open makes a usable client.
  ProjectClient() = default;
  // A client over cli, a fresh gh runner; missing is the error when there is
  // none or gh is not there or does not answer.
  static core::Result<ProjectClient> Open(std::shared_ptr<projectCLI> cli, std::string_view missing);
  // Points gh at host with token, through its environment.
  void PointAt(std::string_view host, const std::string& token);

  // The runs, each giving gh's output; a failure is "<action> failed: ...".
  // project is gh's number of the project; limit > 0 goes as --limit, a query
  // that is not blank as --query.
  core::Result<std::string> List(const core::Context& ctx, const char* action, const std::string& owner,
                                 std::int64_t limit) const;
  core::Result<std::string> View(const core::Context& ctx, const char* action, const std::string& project,
                                 const std::string& owner) const;
  core::Result<std::string> ItemList(const core::Context& ctx, const char* action, const std::string& project,
                                     const std::string& owner, std::int64_t limit, const std::string& query) const;
  core::Result<std::string> FieldList(const core::Context& ctx, const char* action, const std::string& project,
                                      const std::string& owner) const;
  core::Result<std::string> ItemAdd(const core::Context& ctx, const char* action, const std::string& project,
                                    const std::string& owner, const std::string& url) const;
  // Sets the single-select field of the item to the option.
  core::Result<std::string> ItemEdit(const core::Context& ctx, const char* action, const std::string& itemID,
                                     const std::string& projectID, const std::string& fieldID,
                                     const std::string& optionID) const;

 private:
  explicit ProjectClient(std::shared_ptr<projectCLI> cli) : cli_(std::move(cli)) {}
  core::Result<std::string> run(const core::Context& ctx, const char* action,
                                const std::vector<std::string>& args) const;

  std::shared_ptr<projectCLI> cli_;
};

// --- reading gh's JSON ---

// One project, as `gh project view` and `gh project list` print it.
struct GHProject {
  std::string ID;  // gh's id of the project, its --project-id
  std::int64_t Number = 0;
  std::string Title;
  std::string URL;
};

// One item of a project, as `gh project item-list` prints it: the item's own
// members, else those of its content (and the name of its status object).
struct GHProjectItem {
  std::string ID;
  std::string Title;
  std::string URL;
  std::string Status;
  std::int64_t Number = 0;  // the content's number
  std::string ContentType;
};

// One field of a project and its options (single-select fields have some).
struct GHProjectField {
  struct Option {
    std::string ID, Name;
  };
  std::string ID, Name;
  std::vector<Option> Options;
};

// gh's output as JSON; the decoder's complaint otherwise.
core::Result<rest::Json> ParseProjectOutput(const std::string& out);

// How a listing is read.
enum class ListingForm {
  // The array under the key of an object, or a bare array; every entry must
  // be an object (null reads as an empty one).
  Strict,
  // The array under the key of an object (the object itself is the one entry
  // when it holds none), or a bare array; entries that are not objects are
  // left out.
  Lenient,
};

// The entries of one of gh's listings (key: "projects", "items", "fields").
// A failure says what was expected.
core::Result<std::vector<rest::Json>> ProjectListing(rest::Json j, std::string_view key, ListingForm form);

// The project in gh's output: the decoder's complaint, or "expected a JSON
// object, got <type>".
core::Result<GHProject> ReadProject(const std::string& out);
GHProject ConvertProject(const rest::Json& j);
GHProjectItem ConvertProjectItem(const rest::Json& j);
// Options that are not objects are left out.
std::vector<GHProjectField> ConvertProjectFields(const std::vector<rest::Json>& entries);

// The field named "Status" (any case) and its option named status (any case);
// null where there is none.
std::pair<const GHProjectField*, const GHProjectField::Option*> FindStatusOption(
    const std::vector<GHProjectField>& fields, std::string_view status);

}  // namespace kov::adapter::github
