#pragma once
// Terminal prompts: single choice with type-to-filter, text with a default
// (and optional Tab completion), secret text shown masked, multi-line text
// that ends at an empty line, and yes/no with a default.
//
// On a terminal (standard input and output both terminals) a prompt runs in
// raw mode and draws itself; the terminal's mode is restored on every way
// out, a terminating signal included. Otherwise it reads one answer per line
// from standard input, so answers can be piped in. Prompts write to standard
// output. The interrupt key gives the error "interrupt" (ErrInterrupt), the
// end of input "EOF" (core::ErrEOF).
//
// Everything asks through the replaceable AskOne, so commands and tests can
// swap in their own answers.
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::prompt {

struct Input {
  std::string Message;
  std::string Default;  // taken when the answer is empty
  // Candidates for Tab: given the text typed so far.
  std::function<std::vector<std::string>(const std::string&)> Suggest;
};

struct Password {
  std::string Message;
};

struct Multiline {
  std::string Message;
  std::string Default;  // taken when nothing is typed
};

struct Confirm {
  std::string Message;
  bool Default = false;
};

struct Select {
  std::string Message;
  std::vector<std::string> Options;
  std::string Default;                    // preselected option (first when empty)
  std::vector<std::string> Descriptions;  // shown beside the options when given
  int PageSize = 0;                       // options shown at once (7 when 0)
};

using Prompt = std::variant<Input, Password, Multiline, Confirm, Select>;

struct Answer {
  std::string Text;  // text prompts; the chosen option of a Select
  bool Yes = false;  // Confirm
  int Index = -1;    // Select: position of the chosen option
};

// Checks an answer; a failure is shown and the question asked again.
using Validator = std::function<core::Error(const Answer&)>;

// Refuses an empty text answer: "Value is required".
core::Error Required(const Answer& answer);

// Where a prompt reads and writes (standard input and output by default).
struct Stdio {
  int In = 0;
  int Out = 1;
};

struct AskOptions {
  std::vector<Validator> Validators;
  std::optional<Stdio> IO;
};

inline AskOptions WithValidator(Validator v) {
  AskOptions o;
  o.Validators.push_back(std::move(v));
  return o;
}

// The user pressed the interrupt key: "interrupt".
const core::Error& ErrInterrupt();

using AskOneFunc = std::function<core::Error(const Prompt&, Answer&, const AskOptions&)>;

// Asks one question on the terminal, or reads the answer line by line.
core::Error DefaultAskOne(const Prompt& prompt, Answer& answer, const AskOptions& opts);

// The one-question operation of the process's terminal. Process-wide on
// purpose: there is one terminal, and the front ends' own ask functions
// (cli::Factory::askOne, tui::Deps::menuAskOne) default to it; the
// confirmations of interactive:: and the parameter questions of paramprompt::
// ask through it directly.
inline AskOneFunc AskOne = &DefaultAskOne;

// Typed helpers over AskOne.
core::Result<std::string> AskInput(Input p, const AskOptions& opts = {});
core::Result<std::string> AskPassword(Password p, const AskOptions& opts = {});
core::Result<std::string> AskMultiline(Multiline p, const AskOptions& opts = {});
core::Result<bool> AskConfirm(Confirm p, const AskOptions& opts = {});
core::Result<std::string> AskSelect(Select p, const AskOptions& opts = {});

// Whether prompts on this standard input and output draw on a terminal.
bool IsInteractive(const Stdio& io);

}  // namespace kov::prompt
