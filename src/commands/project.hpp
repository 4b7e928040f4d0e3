#pragma once
// The `project` commands' options and their connected work: GitHub
// projects through gh. They print text, or JSON indented by two blanks with
// JSON output.
#include <cstdint>
#include <functional>
#include <string>

#include "commands/connected.hpp"
#include "executor/project.hpp"

namespace kov::commands {

struct ProjectOptions : NumberOptions {
  std::string Owner = "@me";  // --owner
  std::int64_t Limit = 30;    // --limit, -L
  std::string Query;          // --query
  std::int64_t Issue = 0;     // --issue
  std::string ItemID;         // --item-id
  std::string Status;         // --status
  std::string MoveTo;         // --move-to
};

core::Error RunProjectBoard(Connected& r, const ProjectOptions& o);
core::Error RunProjectItems(Connected& r, const ProjectOptions& o);
core::Error RunProjectAddIssue(Connected& r, const ProjectOptions& o);
core::Error RunProjectMove(Connected& r, const ProjectOptions& o);
core::Error RunProjectNext(Connected& r, const ProjectOptions& o);

// The texts the commands print for a project, its items and a picked item
// (json: the JSON form).
std::string projectBoardText(const executor::ProjectBoard& b, bool json);
std::string projectItemsText(const core::List<executor::ProjectItem>& items, bool json);
std::string projectItemText(const executor::ProjectItem& item, bool json);

}  // namespace kov::commands
