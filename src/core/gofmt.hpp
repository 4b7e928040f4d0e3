#pragma once
// Go-style formatting: Sprintf with the verbs %v %s %d %q %w %t %x %X %o %c
// %f %e %g and %%, widths, precisions and the - + 0 flags; Errorf whose %w
// keeps the cause; Go's quoting of texts.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/duration.hpp"
#include "core/error.hpp"
#include "core/strkind.hpp"
#include "core/time.hpp"

namespace kov::core {

// One formatting argument (Go's interface{} as far as kov formats it).
class Value {
 public:
  using Storage = std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, double, bool, Duration,
                               Time, Error, std::vector<std::string>>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(const char* s) : v_(s ? std::string(s) : std::string()) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(bool b) : v_(b) {}
  template <std::integral I>
    requires(!std::is_same_v<I, bool>)
  Value(I i) {
    if constexpr (std::is_signed_v<I>) {
      v_ = std::int64_t(i);
    } else {
      v_ = std::uint64_t(i);
    }
  }
  template <std::floating_point F>
  Value(F f) : v_(double(f)) {}
  Value(Duration d) : v_(d) {}
  Value(Time t) : v_(t) {}
  Value(Error e) : v_(std::move(e)) {}
  template <ErrorKind D>
  Value(std::shared_ptr<D> e) : v_(Error(std::move(e))) {}
  template <StringKind S>
  Value(const S& s) : v_(s.str()) {}
  Value(std::vector<std::string> l) : v_(std::move(l)) {}

  const Storage& storage() const noexcept { return v_; }
  bool isNil() const noexcept { return std::holds_alternative<std::monostate>(v_); }
  // Go's %v text of the value.
  std::string String() const;

 private:
  Storage v_;
};

std::string SprintfV(std::string_view format, std::span<const Value> args);

template <class... A>
std::string Sprintf(std::string_view format, A&&... args) {
  if constexpr (sizeof...(A) == 0) {
    return SprintfV(format, {});
  } else {
    const Value vals[] = {Value(std::forward<A>(args))...};
    return SprintfV(format, vals);
  }
}

Error ErrorfV(std::string_view format, std::span<const Value> args);

// Formats like Sprintf; the error argument of the first %w becomes the cause.
template <class... A>
Error Errorf(std::string_view format, A&&... args) {
  if constexpr (sizeof...(A) == 0) {
    return ErrorfV(format, {});
  } else {
    const Value vals[] = {Value(std::forward<A>(args))...};
    return ErrorfV(format, vals);
  }
}

// Go's strconv.Quote: a double-quoted text with Go escapes; printable
// characters, non-ASCII ones included, stay as they are.
std::string Quote(std::string_view s);

}  // namespace kov::core
