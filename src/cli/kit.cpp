#include "cli/kit.hpp"

#include "cli/cli.hpp"
#include "core/terminal_text.hpp"

namespace kov::cli {

void Connected::out(std::string_view text) const { (void)app.IO()->Out->Write(core::SafeText(text)); }

void Connected::content(std::string_view text) const {
  const auto& io = app.IO();
  (void)io->Out->Write(io->OutTTY ? core::SafeText(text) : std::string(text));
}

void Connected::notice(std::string_view line) const {
  (void)app.IO()->ErrOut->Write(core::SafeText(line) + "\n");
}

core::Error Asker::ask(const prompt::Prompt& p, prompt::Answer& answer, prompt::AskOptions opts) const {
  const auto& io = session_->Streams();
  if (!opts.IO) opts.IO = prompt::Stdio{io->In, io->PromptOut()};
  return askOne(p, answer, opts);
}

interactive::Interactive Asker::confirmations() const {
  interactive::Interactive i;
  const auto& io = session_->Streams();
  i.Out = io->Out;
  i.IO = prompt::Stdio{io->In, io->PromptOut()};
  return i;
}

std::string commandName(Command& cmd) {
  std::string path = cmd.CommandPath();
  auto space = path.find(' ');
  return space == std::string::npos ? path : path.substr(space + 1);
}

}  // namespace kov::cli
