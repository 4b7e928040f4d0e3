#pragma once
// GitHub projects (a user's or organisation's project boards) through the
// gh tool: show a project, list its items, add an issue of the current
// repository, set an item's "Status", and pick the next item to work on.
//
// The executors run `gh project ...` through the project client
// (adapter/github/projects.hpp: argv only, 30 s per run), with the connected
// host in GH_HOST when it is not github.com and the token kov keeps for that
// host in gh's environment, never on its command line. They work only when the connected platform is GitHub. Unlike the
// other executors they show no spinner and return gh's failures without a
// command wrapping.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "authstore/auth_store.hpp"
#include "core/context.hpp"
#include "core/describe.hpp"
#include "core/list.hpp"
#include "core/result.hpp"

namespace kov::executor {

// One project.
struct ProjectBoard {
  std::string ID;  // gh's id of the project, its --project-id
  std::int64_t Number = 0;
  std::string Title;
  std::string URL;

  static constexpr std::string_view kRecordName = "ProjectBoard";
  static constexpr auto Fields() {
    using R = ProjectBoard;
    return std::make_tuple(core::Field("ID", &R::ID).Key("id"), core::Field("Number", &R::Number).Key("number"),
                           core::Field("Title", &R::Title).Key("title"),
                           core::Field("URL", &R::URL).Key("url").OmitEmpty());
  }
  friend bool operator==(const ProjectBoard&, const ProjectBoard&) = default;
};

// One item of a project.
struct ProjectItem {
  std::string ID;  // the item's id, which item-edit takes
  std::string Title;
  std::string URL;
  std::string Status;        // the value of its "Status" field
  std::int64_t Number = 0;   // the issue or pull request's number
  std::string ContentType;   // the kind of its content, as gh names it

  static constexpr std::string_view kRecordName = "ProjectItem";
  static constexpr auto Fields() {
    using R = ProjectItem;
    return std::make_tuple(core::Field("ID", &R::ID).Key("id"), core::Field("Title", &R::Title).Key("title"),
                           core::Field("URL", &R::URL).Key("url").OmitEmpty(),
                           core::Field("Status", &R::Status).Key("status").OmitEmpty(),
                           core::Field("Number", &R::Number).Key("number").OmitEmpty(),
                           core::Field("ContentType", &R::ContentType).Key("content_type").OmitEmpty());
  }
  friend bool operator==(const ProjectItem&, const ProjectItem&) = default;
};

// Each executor makes its gh runner through the App's dependencies
// (appDeps::newToolRunner; adapter::github::newDefaultProjectCLI when that is
// empty), and loads the account store through them (appDeps::loadAuth) when
// the App holds none.

// The owner goes to --owner trimmed, "@me" when blank; the number in
// decimal.
core::Result<ProjectBoard> ExecuteProjectBoard(const core::Context& ctx, app::App& a, const std::string& owner,
                                               std::int64_t number);
// limit > 0 is sent as --limit; a query that is not blank as --query.
core::Result<core::List<ProjectItem>> ExecuteProjectItems(const core::Context& ctx, app::App& a,
                                                          const std::string& owner, std::int64_t number,
                                                          std::int64_t limit, const std::string& query);
// Adds issue <issue> of the App's repository by its address on the App's
// host.
core::Error ExecuteProjectAddIssue(const core::Context& ctx, app::App& a, const std::string& owner,
                                   std::int64_t number, std::int64_t issue);
// Sets the item's "Status" field (any case) to the option named status
// (any case).
core::Error ExecuteProjectMove(const core::Context& ctx, app::App& a, const std::string& owner, std::int64_t number,
                               const std::string& itemID, const std::string& status);
// The first item of the query ("is:open -status:Done" when blank), moved to
// status when one is given.
core::Result<ProjectItem> ExecuteProjectNext(const core::Context& ctx, app::App& a, const std::string& owner,
                                             std::int64_t number, std::int64_t limit, const std::string& query,
                                             const std::string& status);

}  // namespace kov::executor
