#pragma once
// The standard streams of one command (or one terminal-UI session): where
// results, notices, spinner lines and confirmations are written, where
// questions are read from, and whether each is a terminal.
//
// The command line uses the process's own streams; tests build one with
// ForTest and read what was written from its string writers, without
// redirecting file descriptors.
#include <memory>

#include "core/writer.hpp"

namespace kov::core {

struct IOStreams {
  // Where questions are read from: a descriptor, because a question drawn
  // on a terminal switches it into raw mode.
  int In = 0;
  std::shared_ptr<Writer> Out;     // results
  std::shared_ptr<Writer> ErrOut;  // notices, spinner lines, log lines
  bool InTTY = false;
  bool OutTTY = false;
  bool ErrTTY = false;

  // The descriptor questions are drawn on: that of Out, else standard output.
  int PromptOut() const { return Out && Out->Fd() >= 0 ? Out->Fd() : 1; }

  // The process's standard input, output and error.
  static std::shared_ptr<IOStreams> System();
  // Output and error collected in memory (neither a terminal); questions
  // read from the given descriptor.
  static std::shared_ptr<IOStreams> ForTest(int in = -1);
  // The collected text of a ForTest stream ("" for any other writer).
  static std::string Collected(const std::shared_ptr<Writer>& w);
};

}  // namespace kov::core
