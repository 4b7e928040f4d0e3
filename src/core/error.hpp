#pragma once
// Errors as values. An Error is a shared, immutable-by-convention pointer to
// an ErrorDetail; the empty Error means "no error". A detail may wrap a cause
// (Unwrap), and Is/As walk that chain the way Go's errors package does.
#include <memory>
#include <string>
#include <type_traits>

namespace kov::core {

class Error;

// Base of every error kind. Kinds override Error() for their text and
// Unwrap() when they keep a cause.
class ErrorDetail : public std::enable_shared_from_this<ErrorDetail> {
 public:
  virtual ~ErrorDetail() = default;
  virtual std::string Error() const = 0;
  virtual core::Error Unwrap() const;
  // A kind may claim to match another error (Go's Is method).
  virtual bool Is(const core::Error& target) const;
};

template <class D>
concept ErrorKind = std::is_base_of_v<ErrorDetail, D>;

class [[nodiscard]] Error {
 public:
  Error() noexcept = default;
  Error(std::nullptr_t) noexcept {}
  template <ErrorKind D>
  Error(std::shared_ptr<D> d) noexcept : d_(std::move(d)) {}

  explicit operator bool() const noexcept { return d_ != nullptr; }
  // The error's text; empty for no error.
  std::string what() const { return d_ ? d_->Error() : std::string(); }
  Error Unwrap() const;
  ErrorDetail* get() const noexcept { return d_.get(); }
  const std::shared_ptr<ErrorDetail>& ptr() const noexcept { return d_; }
  // Identity: the same error object.
  friend bool operator==(const Error& a, const Error& b) noexcept { return a.d_ == b.d_; }

 private:
  std::shared_ptr<ErrorDetail> d_;
};

// A plain error with a fixed text (Go's errors.New).
Error NewError(std::string text);

// Reports whether err, or anything it wraps, is target (identity) or claims
// to be it.
bool Is(const Error& err, const Error& target);

// The first error in err's chain of kind T, or null.
template <ErrorKind T>
std::shared_ptr<T> As(const Error& err) {
  for (Error e = err; e; e = e.Unwrap()) {
    if (auto p = std::dynamic_pointer_cast<T>(e.ptr())) return p;
  }
  return nullptr;
}

// Makes an Error of kind T.
template <ErrorKind T, class... A>
Error MakeError(A&&... a) {
  return Error(std::make_shared<T>(std::forward<A>(a)...));
}

// An error whose text was formatted and which keeps the cause given with %w.
class WrappedError : public ErrorDetail {
 public:
  WrappedError(std::string text, core::Error cause) : text_(std::move(text)), cause_(std::move(cause)) {}
  std::string Error() const override { return text_; }
  core::Error Unwrap() const override { return cause_; }

 private:
  std::string text_;
  core::Error cause_;
};

// Sentinels of cancellation and end of input.
const Error& Canceled();          // "context canceled"
const Error& DeadlineExceeded();  // "context deadline exceeded"
const Error& ErrEOF();            // "EOF"

}  // namespace kov::core
