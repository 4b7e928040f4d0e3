#include "progress/spinner.hpp"

namespace kov::progress {

Spinner::Spinner(std::string description, bool enabled, std::shared_ptr<core::Writer> err)
    : description_(std::move(description)),
      enabled_(enabled),
      finished_(!enabled),
      err_(err ? std::move(err) : core::Stderr()) {}

void Spinner::Stop(bool /*success*/, const std::string& message) {
  std::string out;
  if (!finished_) {
    finished_ = true;
    // Clear whatever is on the line before the stop line takes it; escape
    // sequences only go to a terminal.
    if (enabled_ && core::IsTerminal(*err_)) out += "\r\x1b[K";
  }
  out += "\r";
  out += message;
  out += "\n";
  (void)err_->Write(out);
}

std::shared_ptr<Spinner> NewSpinner(const std::string& description, bool enabled) {
  return std::make_shared<Spinner>(description, enabled);
}

}  // namespace kov::progress
