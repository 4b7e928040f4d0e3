#pragma once
// The four errors adapters return. Callers recognise them by kind
// (core::As<ErrAuth>(err)), never by text.
#include <string>

#include "core/error.hpp"
#include "models/types.hpp"

namespace kov::models {

// "%s does not support %s" with the platform's display name and the feature.
class ErrNotSupported : public core::ErrorDetail {
 public:
  ErrNotSupported(PlatformType platform, std::string feature)
      : Platform(std::move(platform)), Feature(std::move(feature)) {}
  std::string Error() const override;
  PlatformType Platform;
  std::string Feature;
};

// "auth error for %s: %s"
class ErrAuth : public core::ErrorDetail {
 public:
  ErrAuth(std::string host, std::string message) : Host(std::move(host)), Message(std::move(message)) {}
  std::string Error() const override;
  std::string Host;
  std::string Message;
};

// "%s not found: %s"
class ErrNotFound : public core::ErrorDetail {
 public:
  ErrNotFound(std::string resource, std::string id) : Resource(std::move(resource)), ID(std::move(id)) {}
  std::string Error() const override;
  std::string Resource;
  std::string ID;
};

// "rate limited on %s, resets at %s"
class ErrRateLimit : public core::ErrorDetail {
 public:
  ErrRateLimit(std::string host, std::string resetAt) : Host(std::move(host)), ResetAt(std::move(resetAt)) {}
  std::string Error() const override;
  std::string Host;
  std::string ResetAt;
};

// A failure after the operation's main change took place (a pull request
// was created, a merge went through) and only a follow-up failed. Its text
// is the cause's; whoever holds it must not run the operation again, and a
// caller may treat the main change as done.
class ErrAfterChange : public core::ErrorDetail {
 public:
  explicit ErrAfterChange(core::Error cause) : Cause(std::move(cause)) {}
  std::string Error() const override { return Cause.what(); }
  core::Error Unwrap() const override { return Cause; }
  core::Error Cause;
};

// Marks err as a failure after the main change (nil stays nil).
inline core::Error AfterChange(core::Error err) {
  if (!err) return err;
  return core::MakeError<ErrAfterChange>(std::move(err));
}

inline core::Error NotSupported(PlatformType platform, std::string feature) {
  return core::MakeError<ErrNotSupported>(std::move(platform), std::move(feature));
}
inline core::Error NotFound(std::string resource, std::string id) {
  return core::MakeError<ErrNotFound>(std::move(resource), std::move(id));
}

}  // namespace kov::models
