#pragma once
// A string kind of its own (Go's `type PlatformType string`): a distinct type
// over a text, compared exactly.
#include <string>
#include <string_view>

namespace kov::core {

// Marks string kinds so printers and formatters treat them as text.
struct StrKindBase {};

template <class Tag>
class StrKind : public StrKindBase {
 public:
  StrKind() = default;
  explicit StrKind(std::string v) : value_(std::move(v)) {}
  explicit StrKind(const char* v) : value_(v) {}
  explicit StrKind(std::string_view v) : value_(v) {}

  const std::string& str() const noexcept { return value_; }
  bool empty() const noexcept { return value_.empty(); }

  friend bool operator==(const StrKind& a, const StrKind& b) noexcept { return a.value_ == b.value_; }
  friend bool operator==(const StrKind& a, std::string_view b) noexcept { return a.value_ == b; }
  friend auto operator<=>(const StrKind& a, const StrKind& b) noexcept { return a.value_ <=> b.value_; }

 private:
  std::string value_;
};

template <class T>
concept StringKind = std::is_base_of_v<StrKindBase, T>;

}  // namespace kov::core
