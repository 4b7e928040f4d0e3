#pragma once
// How the board and worker commands show boards and items as text (the
// command layer writes them; commands/board.hpp).
#include "commands/board.hpp"

namespace kov::cli {

using commands::boardItemsText;
using commands::boardItemText;
using commands::boardKey;
using commands::boardListText;
using commands::boardText;

}  // namespace kov::cli
