#pragma once
// The structured error of the command level: which command failed, what
// went wrong and what to try next. Its category tells authentication
// problems (0), invalid input (5) and general failures (6) apart.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/gofmt.hpp"

namespace kov::errors {

using ErrorType = std::int64_t;
inline constexpr ErrorType ErrorTypeAuth = 0;
inline constexpr ErrorType ErrorTypeInvalidInput = 5;
inline constexpr ErrorType ErrorTypeGeneral = 6;

class KOVError : public core::ErrorDetail {
 public:
  KOVError(ErrorType type, std::string message) : Type(type), Message(std::move(message)) {}

  ErrorType Type;
  std::string Message;
  std::string Command;
  std::string Resource;
  std::string Suggestion;
  std::string HelpURL;
  core::Error Err;  // the cause, when one is kept
  // The error this one was made from by WrapError. It is not part of the
  // text; it only keeps the original's kind (an HTTP status, an ErrAuth)
  // reachable for core::As and http::StatusOf.
  core::Error Origin;
  std::optional<std::map<std::string, core::Value>> Context;

  // "Command: %s", "Resource: %s", the message line ("%s: %v" with a cause),
  // "Suggestion: %s" and "Help: %s", joined by newlines; only the message
  // line is always there.
  std::string Error() const override;
  core::Error Unwrap() const override { return Err ? Err : Origin; }

  // Setters that return the same error, for chaining.
  std::shared_ptr<KOVError> WithContext(const std::string& key, core::Value value);
  std::shared_ptr<KOVError> WithSuggestion(std::string suggestion);
  std::shared_ptr<KOVError> WithHelpURL(std::string url);

 private:
  std::shared_ptr<KOVError> self() { return std::static_pointer_cast<KOVError>(shared_from_this()); }
};

using KOVErrorPtr = std::shared_ptr<KOVError>;

KOVErrorPtr New(ErrorType type, std::string message);

// No error gives null; a KOVError itself (not one wrapped in another error)
// comes back unchanged; anything else becomes a new category-6 error with
// the error's text as message and the given command. The cause is not kept
// as a cause (it is no part of the text) but as the Origin, so its kind can
// still be found.
KOVErrorPtr WrapError(const core::Error& err, std::string_view command);

// "%s is required", category 5, suggestion "Check the value of '%s'".
KOVErrorPtr ErrRequired(std::string_view field);
// "multiple accounts configured for %s", category 0.
KOVErrorPtr ErrMultipleAccounts(std::string_view host);
// "account %q is not configured for %s", category 0.
KOVErrorPtr ErrNotConfigured(std::string_view account, std::string_view host);
// "%s is not supported", category 6.
KOVErrorPtr ErrNotSupported(std::string_view feature);

}  // namespace kov::errors
