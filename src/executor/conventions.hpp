#pragma once
// Executors: one plain function per command that the command line and the
// terminal UI both call to do the command's platform work. The executors of
// one command group are declared in executor/<group>.hpp; this header holds
// what they all share (Perform, in executor/perform.hpp, runs a call by these
// conventions).
//
// Conventions every executor follows:
//  - The context comes first and goes unchanged to the service operation;
//    then the App (connected by the caller) or an adapter; then the
//    command's own arguments. The App's owner and repository come first in
//    every repository-scoped call.
//  - Executors neither print results nor prompt; the caller does.
//  - An executor that changes something shows a spinner while it works and
//    ends it with exactly one line on the session's error stream: the
//    success line or the failure line (see Step).
//  - Perform runs an executor's call by these conventions; an executor
//    states its Outcome and the call.
//  - A failure comes back as a KOVError naming the command, with the
//    executor's suggestion (see Fail). A KOVError from below keeps its
//    category, message and command; only its suggestion is replaced.
//  - A missing required value is an invalid-input KOVError with the field
//    in its context (see RequiredError); no command name is set on it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/list.hpp"
#include "core/result.hpp"
#include "core/writer.hpp"
#include "errors/kov_error.hpp"
#include "progress/spinner.hpp"

namespace kov::app {
class App;
}
namespace kov::service {
class Platform;
}

namespace kov::executor {

using app::App;
using core::Context;
using core::Error;
using core::List;
using core::Result;

// The error of a failed operation: WrapError with the command name, then
// the suggestion when one is given (replacing the one it carried).
errors::KOVErrorPtr Fail(const Error& err, const std::string& command, const std::string& suggestion = "");

// A missing required value: category 5, the executor's own message, the
// field in the context under "field" and "Check the value of '<field>'".
errors::KOVErrorPtr RequiredError(const std::string& message, const std::string& field);

// The most characters a step's failure line shows after its mark.
inline constexpr std::size_t FailureLineLength = 300;

// One changing step under a spinner (the App's, appDeps::newSpinner).
// Succeed and Failed end it with the success line or with the failure
// text's "%v" filled by the error, what a server said in it included: one
// line, masked, and cut to FailureLineLength characters or columns
// (core::BriefLine), so that a long body never fills the terminal there.
class Step {
 public:
  explicit Step(std::shared_ptr<progress::Spinner> spinner);
  void Succeed(const std::string& text);
  void Failed(const std::string& failureFormat, const Error& err);

 private:
  std::shared_ptr<progress::Spinner> spinner_;
};

// What one executor says: its command, the spinner text of a change (empty
// for a read, which shows none), the success line, the failure text ("%v"
// takes the error) and the suggestion its error carries (empty: the one the
// error came with).
struct Outcome {
  std::string command;
  std::string spinner;
  std::string success;
  std::string failure;
  std::string suggestion;
};

// Each note as a line "Warning: <note>" on w, cleaned for the terminal.
void WriteWarnings(core::Writer& w, const std::vector<std::string>& notes);

// A service of the connected adapter (&service::Platform::PR, ...).
template <class Svc>
using ServiceOf = std::shared_ptr<Svc> (service::Platform::*)();

// The error of an executor called on an App without a connected adapter
// (or whose adapter lacks the service); callers connect first.
Error notConnected(const std::string& command);

// A failure when no repository is known (no working copy and no usable
// --repo owner/name); nil otherwise.
Error noRepository(App& a, const std::string& command);

}  // namespace kov::executor
