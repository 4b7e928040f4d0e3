#include "core/gofmt.hpp"
#include "core/terminal_text.hpp"
#include "executor/conventions.hpp"
#include "executor/internal.hpp"
#include "output/color.hpp"

namespace kov::executor {

errors::KOVErrorPtr Fail(const Error& err, const std::string& command, const std::string& suggestion) {
  auto wrapped = errors::WrapError(err, command);
  if (wrapped && !suggestion.empty()) wrapped->Suggestion = suggestion;
  return wrapped;
}

errors::KOVErrorPtr RequiredError(const std::string& message, const std::string& field) {
  auto err = errors::New(errors::ErrorTypeInvalidInput, message);
  err->WithContext("field", field);
  err->WithSuggestion(core::Sprintf("Check the value of '%s'", field));
  return err;
}

Step::Step(std::shared_ptr<progress::Spinner> spinner) : spinner_(std::move(spinner)) {}

void Step::Succeed(const std::string& text) { spinner_->Stop(true, output::Success(text)); }

void Step::Failed(const std::string& failureFormat, const Error& err) {
  // What a server or a tool said is the reason: it stays on the line, which
  // is kept to one short line; an error line that follows shows it whole.
  spinner_->Stop(false, output::Error(core::BriefLine(core::Sprintf(failureFormat, err), FailureLineLength)));
}

void WriteWarnings(core::Writer& w, const std::vector<std::string>& notes) {
  // The warning is all that can be said here: a stream that takes no more
  // has nowhere else to go.
  for (const auto& note : notes) (void)w.Write("Warning: " + core::SafeLine(note) + "\n");
}

Error notConnected(const std::string& command) {
  return Fail(core::NewError("not connected to a platform"), command);
}

Error noRepository(App& a, const std::string& command) {
  auto [owner, repo] = a.GetOwnerRepo();
  if (!owner.empty() && !repo.empty()) return {};
  return Fail(core::NewError("no repository: run kov in a git working copy or name one with --repo owner/name"),
              command);
}

}  // namespace kov::executor
