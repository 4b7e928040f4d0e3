#pragma once
// Marks one step of work and ends it with one line on standard error.
//
// A spinner draws nothing while its step runs. Stop writes "\r", the message
// and "\n" to standard error (or the writer it was given), every time it is
// called; the first Stop of an enabled spinner on a terminal also clears the
// line. Nothing of a spinner ever reaches standard output, where results go.
#include <memory>
#include <string>

#include "core/writer.hpp"

namespace kov::progress {

class Spinner {
 public:
  // err null: standard error.
  Spinner(std::string description, bool enabled, std::shared_ptr<core::Writer> err = nullptr);

  // Ends the step. The success flag does not change the output: the caller
  // puts its mark in the message (output::Success, output::Error).
  void Stop(bool success, const std::string& message);

  const std::string& Description() const { return description_; }
  bool Finished() const { return finished_; }

 private:
  std::string description_;
  bool enabled_;
  bool finished_;
  std::shared_ptr<core::Writer> err_;
};

std::shared_ptr<Spinner> NewSpinner(const std::string& description, bool enabled);

}  // namespace kov::progress
