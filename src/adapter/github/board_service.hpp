#pragma once
// GitHub project boards (a user's or organisation's projects) through the
// gh tool: the adapter's board service runs `gh project ...` with the
// adapter's host and token in gh's environment, and reads its JSON.
#include <memory>

#include "cliwrapper/tool_runner.hpp"
#include "core/duration.hpp"

namespace kov::adapter::github {

// The limit of one gh run of a board operation.
inline constexpr core::Duration BoardCLITimeout = core::Second * 30;

using githubBoardCLI = cliwrapper::ToolRunner;

// gh found through tools::FindTool, BoardCLITimeout per run; the user's own
// GH_HOST never reaches it (the adapter names the host when it is not
// github.com). The adapter makes one per board operation
// (Adapter::newBoardCLI).
std::shared_ptr<githubBoardCLI> newDefaultGitHubBoardCLI();

}  // namespace kov::adapter::github
