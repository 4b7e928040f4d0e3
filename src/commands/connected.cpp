#include "commands/connected.hpp"

#include "core/terminal_text.hpp"

namespace kov::commands {

bool Connected::verbose() const {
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

void Connected::notice(std::string_view line) const {
  if (keeps()) return;
  (void)app.IO()->ErrOut->Write(core::SafeText(line) + "\n");
}

}  // namespace kov::commands
