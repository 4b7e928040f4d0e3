#pragma once
// The text the terminal UI shows for the result of a menu action.
#include <any>
#include <string>

namespace kov::output {

// Renders any result value as text, never failing:
//  - no value (an empty std::any, or a null pointer) gives "<nil>";
//  - a text (std::string, std::string_view, const char*) is the text itself;
//  - records and lists the table printer knows are rendered by an uncoloured
//    table printer (PullRequest, Issue, Repository, RepoMirror, Pipeline and
//    Release as one record or a list; Label, Organization, SSHKey and Gist as
//    lists; Comment lists);
//  - boards and board items get texts of their own;
//  - the configuration shows as `kov config list` shows it;
//  - any other record shows its field values as {Name:value ...};
//  - other values show their text or, failing that, their type.
// A record may come as the value itself, a std::shared_ptr or a raw pointer
// to it; a list as core::List or std::vector. Every text is shown on a
// terminal: control characters and escape sequences are removed (line feeds
// and tabs kept) and the run's secrets masked as a record's texts are
// (core::MaskScope::Records).
std::string FormatResult(const std::any& value);

}  // namespace kov::output
