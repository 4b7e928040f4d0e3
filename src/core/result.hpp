/*
 * Holds either a value or an error. ok() is decided by the error alone, and each value accessor
 * asserts that a value is present.
 */
#pragma once
// A value or an error: the C++ form of Go's (T, error) results.
#include <cassert>
#include <optional>
#include <utility>

#include "core/error.hpp"

namespace kov::core {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(const T& v) : v_(v) {}
  Result(T&& v) : v_(std::move(v)) {}
  // A null Error makes an ok result holding a default-made T, so value() still has something to
  // return.
  Result(Error e) : e_(std::move(e)) {
    if (!e_) v_.emplace();
  }
  template <ErrorKind D>
  Result(std::shared_ptr<D> e) : Result(Error(std::move(e))) {}

  bool ok() const noexcept { return !e_; }
  explicit operator bool() const noexcept { return ok(); }
  const Error& err() const noexcept { return e_; }

  // The assert checks only in debug builds; on a failed result the value is absent.
  T& value() & {
    assert(v_);
    return *v_;
  }
  const T& value() const& {
    assert(v_);
    return *v_;
  }
  T&& value() && {
    assert(v_);
    return std::move(*v_);
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T value_or(T fallback) const& { return v_ ? *v_ : std::move(fallback); }

 private:
  std::optional<T> v_;
  Error e_;
};

}  // namespace kov::core
