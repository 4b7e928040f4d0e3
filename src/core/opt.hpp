/*
 * A nullable value owned through a unique_ptr. Unlike unique_ptr it copies by allocating a new T
 * from the held one, and it compares by value. Moves only transfer the pointer and leave the
 * source empty.
 */
#pragma once
// An optional record held on the heap, so a record may hold an optional of
// its own type (Repository.Parent). Copies are deep.
#include <memory>
#include <optional>

namespace kov::core {

template <class T>
class Opt {
 public:
  Opt() noexcept = default;
  Opt(std::nullopt_t) noexcept {}
  Opt(const T& v) : p_(std::make_unique<T>(v)) {}
  Opt(T&& v) : p_(std::make_unique<T>(std::move(v))) {}
  // Copying an empty Opt gives an empty Opt; otherwise T's copy constructor makes the new value.
  Opt(const Opt& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Opt(Opt&&) noexcept = default;
  Opt& operator=(const Opt& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Opt& operator=(Opt&&) noexcept = default;
  Opt& operator=(std::nullopt_t) noexcept {
    p_.reset();
    return *this;
  }
  ~Opt() = default;

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  // Requires has_value(); an empty Opt has nothing to dereference.
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T& emplace() {
    p_ = std::make_unique<T>();
    return *p_;
  }
  void reset() noexcept { p_.reset(); }

  friend bool operator==(const Opt& a, const Opt& b) {
    // Two empty Opts are equal, an empty one never equals a full one, and two full ones compare
    // their values with T's ==.
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace kov::core
