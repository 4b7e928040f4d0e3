#pragma once
// Yes/no questions before destructive actions. Every question defaults to
// no; an interrupted question is the error "operation cancelled by user". A
// question that cannot be asked (no terminal on standard input and no
// answer piped in) fails with an error naming the flag that skips it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/result.hpp"
#include "core/writer.hpp"
#include "prompt/prompt.hpp"

namespace kov::interactive {

class Interactive {
 public:
  // Where the warning line goes (standard output unless replaced).
  std::shared_ptr<core::Writer> Out;
  // Where the questions are drawn and read (standard input and output
  // unless given).
  std::optional<prompt::Stdio> IO;
  // How the user skips the question ("--yes", "--force", or a whole command
  // line where the command itself has no such flag).
  std::string SkipWith = "--yes";

  // Asks one prompt through the prompt facility and stores the answer. An
  // interrupt becomes "operation cancelled by user"; the end of input
  // without a terminal becomes ErrConfirmationNeedsTerminal's error naming
  // SkipWith; other failures come back unchanged.
  core::Error Ask(const prompt::Prompt& p, prompt::Answer& answer);

  // A yes/no question with the default no.
  core::Result<bool> Confirm(const std::string& message);
  // "⚠️  <message>" on its own line, then "Are you sure you want to proceed?".
  core::Result<bool> ConfirmDestructive(const std::string& message);

  core::Result<bool> ConfirmPRClose(std::int64_t number, const std::string& comment);
  core::Result<bool> ConfirmPRMerge(std::int64_t number, const std::string& method, bool deleteBranch);
  core::Result<bool> ConfirmIssueClose(std::int64_t number, const std::string& comment);
  core::Result<bool> ConfirmReleaseDelete(const std::string& tag);
  core::Result<bool> ConfirmCICancel(std::int64_t pipelineID);
  core::Result<bool> ConfirmLogout(const std::string& host, bool all);
  core::Result<bool> ConfirmAuthSwitch(const std::string& host, const std::string& target,
                                       const std::string& current);
};

// A prompt object writing to standard output.
Interactive New();

// The error an interrupted confirmation gives.
const core::Error& ErrCancelledByUser();

// The error of a confirmation that cannot be asked: "cannot ask for
// confirmation: standard input is not a terminal (use <skipWith> to proceed
// without asking)".
core::Error ErrConfirmationNeedsTerminal(const std::string& skipWith);

}  // namespace kov::interactive
