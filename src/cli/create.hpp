#pragma once
// Creating pull requests, issues and releases: the creation calls the
// `create` commands share with their prompted flows, and the flows that
// collect the fields when the describing flags are not given.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "cli/commands.hpp"
#include "cli/factory.hpp"
#include "commands/issue.hpp"
#include "commands/pr.hpp"
#include "commands/release.hpp"
#include "core/context.hpp"
#include "core/result.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::cli {

// Runs "pr create" through the common runner (connect, then the executor's
// creation) and returns the pull request of the attempt that succeeded.
core::Result<models::PullRequest> createPR(const Factory& f, const models::PRCreateOptions& opts);
// The same for "release create".
core::Result<models::Release> createRelease(const Factory& f, const models::ReleaseCreateOptions& opts);
// Runs "issue create" (connect, then commands::RunIssueCreate) and prints
// the created line inside the run: "✓ Issue created: <url>", after an empty
// line when the flow asked for the fields; the flag path adds the number
// and title with --verbose.
core::Error createIssue(const Factory& f, Command& cmd, const models::IssueCreateOptions& opts, bool prompted);

// A comma-separated answer: each part trimmed of white space, empty parts
// dropped; an empty answer gives no names (the fallback prompts' rule).
std::vector<std::string> splitCommaList(const std::string& answer);

// Values given as flags beside a prompted flow: a question whose answer was
// given is not asked, and the value is used.
struct IssueFlowGiven {
  std::vector<std::string> labels;
  std::vector<std::string> assignees;
};
struct ReleaseFlowGiven {
  std::optional<bool> prerelease;
  std::optional<bool> draft;
  std::string target;
};

// The prompted flows: a header, the questions, a summary and a final yes/no
// (default yes) before anything is connected. A "no" prints "Cancelled.";
// a prompt failure is "prompt cancelled: <error>".
core::Error performPRCreateInteractive(const Factory& f, Command& cmd);
core::Error performIssueCreateInteractive(const Factory& f, Command& cmd, const IssueFlowGiven& given);
core::Error performReleaseCreateInteractive(const Factory& f, Command& cmd, const std::string& tag,
                                            const ReleaseFlowGiven& given);

}  // namespace kov::cli
