#pragma once
// Perform: runs one repository-scoped executor's call by the conventions of
// executor/conventions.hpp. Only the executors' own files include it (it
// needs the whole App).
#include <optional>
#include <type_traits>

#include "app/app.hpp"
#include "core/warnings.hpp"
#include "executor/conventions.hpp"

namespace kov::executor {

namespace detail {
inline const Error& errorOf(const Error& e) { return e; }
template <class T>
Error errorOf(const Result<T>& r) {
  return r ? Error() : r.err();
}
}  // namespace detail

// Runs one repository-scoped executor's call by the conventions above: the
// App's service (or notConnected), a known repository (or noRepository),
// the spinner when the outcome has one, exactly one outcome
// line, and a failure through Fail with the command and suggestion. What
// the call noted on its way (core::Warnings: a change made whose answer did
// not read whole) follows the outcome line as warnings. fn gets the
// service, and may take the Step too (null for a read) to report a side
// failure of its own.
template <class Svc, class Fn>
auto Perform(App& a, ServiceOf<Svc> get, const Outcome& o, Fn fn) {
  constexpr bool withStep = std::is_invocable_v<Fn, Svc&, Step*>;
  using R = std::conditional_t<withStep, std::invoke_result<Fn, Svc&, Step*>, std::invoke_result<Fn, Svc&>>::type;
  auto adapter = a.GetAdapter();
  std::shared_ptr<Svc> svc = adapter ? ((*adapter).*get)() : nullptr;
  if (!svc) return R(notConnected(o.command));
  if (Error err = noRepository(a, o.command)) return R(err);
  auto errOut = a.IO()->ErrOut;
  if (!errOut) errOut = core::Stderr();
  std::optional<Step> step;
  if (!o.spinner.empty()) step.emplace(a.dependencies().newSpinner(o.spinner, errOut));
  core::Warnings warnings;
  R result = [&] {
    if constexpr (withStep) {
      return fn(*svc, step ? &*step : nullptr);
    } else {
      return fn(*svc);
    }
  }();
  if (Error err = detail::errorOf(result)) {
    if (step) step->Failed(o.failure, err);
    WriteWarnings(*errOut, warnings.Take());
    return R(Error(Fail(err, o.command, o.suggestion)));
  }
  if (step) step->Succeed(o.success);
  WriteWarnings(*errOut, warnings.Take());
  return result;
}

}  // namespace kov::executor
