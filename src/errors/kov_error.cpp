/*
 * Builds the text of a KOVError, sets its fields through chaining setters, and makes the common
 * command-level errors. WrapError turns any core::Error into a KOVError. It keeps the source error
 * as Origin, so its kind can still be found.
 */
#include "errors/kov_error.hpp"

namespace kov::errors {

std::string KOVError::Error() const {
  std::string out;
  // Five slots are enough: command, resource, message, suggestion and help are each added at most
  // once, so n never passes 5.
  std::string parts[5];
  int n = 0;
  if (!Command.empty()) parts[n++] = "Command: " + Command;
  if (!Resource.empty()) parts[n++] = "Resource: " + Resource;
  // The message line is always added. With Message "denied" and a cause whose text is "timeout",
  // the line reads "denied: timeout".
  parts[n++] = Err ? Message + ": " + Err.what() : Message;
  if (!Suggestion.empty()) parts[n++] = "Suggestion: " + Suggestion;
  if (!HelpURL.empty()) parts[n++] = "Help: " + HelpURL;
  for (int i = 0; i < n; i++) {
    // A newline goes only between parts. Command "x" and message "m" give "Command: x\nm", with no
    // trailing newline.
    if (i) out.push_back('\n');
    out += parts[i];
  }
  return out;
}

std::shared_ptr<KOVError> KOVError::WithContext(const std::string& key, core::Value value) {
  // The map is made on first use. Setting the same key again replaces the earlier value.
  if (!Context) Context.emplace();
  (*Context)[key] = std::move(value);
  // self goes through shared_from_this, so the setters need the error to be owned by a shared_ptr,
  // as New makes it.
  return self();
}

std::shared_ptr<KOVError> KOVError::WithSuggestion(std::string suggestion) {
  Suggestion = std::move(suggestion);
  return self();
}

std::shared_ptr<KOVError> KOVError::WithHelpURL(std::string url) {
  HelpURL = std::move(url);
  return self();
}

KOVErrorPtr New(ErrorType type, std::string message) { return std::make_shared<KOVError>(type, std::move(message)); }

KOVErrorPtr WrapError(const core::Error& err, std::string_view command) {
  if (!err) return nullptr;
  if (auto k = std::dynamic_pointer_cast<KOVError>(err.ptr())) return k;
  auto e = New(ErrorTypeGeneral, err.what());
  e->Command = std::string(command);
  // Err stays empty. The message already is err.what(), so setting Err would print the text twice,
  // as "t: t".
  e->Origin = err;
  return e;
}

KOVErrorPtr ErrRequired(std::string_view field) {
  auto e = New(ErrorTypeInvalidInput, std::string(field) + " is required");
  // For ErrRequired("token") this gives the message "token is required", context field "token" and
  // the suggestion "Check the value of 'token'".
  e->WithContext("field", std::string(field));
  e->Suggestion = "Check the value of '" + std::string(field) + "'";
  return e;
}

KOVErrorPtr ErrMultipleAccounts(std::string_view host) {
  auto e = New(ErrorTypeAuth, "multiple accounts configured for " + std::string(host));
  e->Suggestion = "Use 'kov auth switch --host " + std::string(host) + " --account <user>' or set a repo pin";
  return e;
}

KOVErrorPtr ErrNotConfigured(std::string_view account, std::string_view host) {
  auto e = New(ErrorTypeAuth, "account " + core::Quote(account) + " is not configured for " + std::string(host));
  e->Suggestion = "Run 'kov auth login --host " + std::string(host) + "' to configure";
  return e;
}

KOVErrorPtr ErrNotSupported(std::string_view feature) {
  return New(ErrorTypeGeneral, std::string(feature) + " is not supported");
}

}  // namespace kov::errors
