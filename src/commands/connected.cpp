/*
 * Implements Connected's writers. Each one returns early when results are kept. Text for out and
 * notice is always cleaned before it reaches the App's streams; content is cleaned only on a
 * terminal. created and createdWithoutRecord build on CreatedLine, FindNewItemHint and notice to
 * report a creation whose answer named no item.
 */
#include "commands/connected.hpp"

#include <cctype>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "executor/conventions.hpp"

namespace kov::commands {

bool Connected::verbose() const {
  // Without a session there is no --verbose, so the answer is false.
  const auto& session = app.GetSessionPtr();
  return session && session->Verbose;
}

void Connected::out(std::string_view text) const {
  if (keeps()) return;
  (void)app.IO()->Out->Write(core::SafeText(text, core::MaskScope::Records));
}

void Connected::content(std::string_view text) const {
  if (keeps()) return;
  const auto& io = app.IO();
  (void)io->Out->Write(io->OutTTY ? core::SafeText(text, core::MaskScope::Records) : std::string(text));
}

void Connected::success(const std::string& message) const {
  if (keeps()) return;
  printer().PrintSuccess(message);
}

std::string CreatedLine(std::string_view title, std::string_view name) {
  if (name.empty()) return core::Sprintf("✓ %s created\n", title);
  return core::Sprintf("✓ %s created: %s\n", title, name);
}

std::string FindNewItemHint(std::string_view listCommand, std::string_view noun) {
  return core::Sprintf("Run 'kov %s' to find the new %s", listCommand, noun);
}

void Connected::created(std::string_view title, std::string_view name, std::string_view listCommand,
                        std::string_view before, bool withoutRecord) const {
  out(std::string(before) + CreatedLine(title, name));
  // A named item needs no hint; nothing further is written or kept.
  if (!name.empty()) return;
  const std::string hint = FindNewItemHint(listCommand, core::ToLower(title));
  // This text replaces any record the caller kept; "Issue" with "issue list" keeps "✓ Issue
  // created\nRun 'kov issue list' to find the new issue".
  if (withoutRecord) keep(CreatedLine(title, "") + hint);
  notice(hint);
}

void Connected::createdWithoutRecord(std::string_view noun, std::string_view listCommand,
                                     const std::vector<std::string>& warnings) const {
  std::string title(noun);
  // Only the first byte is upper-cased, so "gist" becomes "Gist"; an empty noun stays empty.
  if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
  const std::string hint = FindNewItemHint(listCommand, noun);
  keep(CreatedLine(title, "") + hint);
  success(title + " created");
  writeWarnings(warnings);
  notice(hint);
}

void Connected::writeWarnings(const std::vector<std::string>& notes) const {
  auto errOut = app.IO()->ErrOut;
  // Falls back to the process's standard error when the App has no error stream.
  executor::WriteWarnings(errOut ? *errOut : *core::Stderr(), notes);
}

void Connected::notice(std::string_view line) const {
  if (keeps()) return;
  (void)app.IO()->ErrOut->Write(core::SafeText(line) + "\n");
}

}  // namespace kov::commands
