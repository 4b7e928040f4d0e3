#pragma once
// What pull requests and issues have in common on the command line: close,
// reopen, the comments and a new comment, each declared once and worded
// for the kind of item (commands/items.hpp holds their work).
#include <string>

#include "cli/kit.hpp"
#include "commands/items.hpp"

namespace kov::cli {

using commands::IssueKind;
using commands::ItemCloseOptions;
using commands::ItemCommentOptions;
using commands::ItemKind;
using commands::ItemListOptions;
using commands::PRKind;

// Binds --state/-s and --limit/-l (30) with their help texts.
void bindItemList(cmdtree::FlagSet& f, ItemListOptions& o, std::string stateHelp, std::string limitHelp);

// Adds `close` and `reopen` of the kind to its group.
void addCloseAndReopen(const Factory& f, Command& group, const ItemKind& kind);
// Adds `comments` and `comment` of the kind to its group.
void addCommentCommands(const Factory& f, Command& group, const ItemKind& kind);

}  // namespace kov::cli
