/*
 * Defines the plain fixed-text error kind and the default Unwrap and Is of every detail. Is walks
 * a wrap chain, and three sentinel errors are made once and compared by identity.
 */
#include "core/error.hpp"

namespace kov::core {

namespace {
class PlainError : public ErrorDetail {
 public:
  explicit PlainError(std::string t) : text_(std::move(t)) {}
  std::string Error() const override { return text_; }

 private:
  std::string text_;
};
}  // namespace

Error ErrorDetail::Unwrap() const { return {}; }
bool ErrorDetail::Is(const core::Error&) const { return false; }

Error Error::Unwrap() const { return d_ ? d_->Unwrap() : Error(); }

Error NewError(std::string text) { return MakeError<PlainError>(std::move(text)); }

bool Is(const Error& err, const Error& target) {
  // An empty target matches only an empty err.
  if (!target) return !err;
  for (Error e = err; e; e = e.Unwrap()) {
    if (e == target) return true;
    // The detail's own Is may claim a match; get() is non-null here because the loop runs only
    // while e is set.
    if (e.get()->Is(target)) return true;
  }
  return false;
}

const Error& Canceled() {
  // Made once on first use; Is compares by identity, so a fresh error with the same text does not
  // match.
  static const Error e = NewError("context canceled");
  return e;
}
const Error& DeadlineExceeded() {
  static const Error e = NewError("context deadline exceeded");
  return e;
}
const Error& ErrEOF() {
  static const Error e = NewError("EOF");
  return e;
}

}  // namespace kov::core
