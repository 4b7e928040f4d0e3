#pragma once
// Strict readers for the tools' JSON answers, used by the wrappers' from_json
// functions. A missing or null member leaves the field as it is (its zero
// value); a member of another JSON type throws DecodeError, which makes the
// whole answer fail to decode.
#include <cstdint>
#include <string>
#include <string_view>

#include "cliwrapper/runner.hpp"
#include "core/time.hpp"

namespace kov::cliwrapper::decode {

// Throws DecodeError unless j is an object (null is left to the caller).
void requireObject(const Json& j, std::string_view what);

void read(const Json& obj, std::string_view key, std::string& out);
void read(const Json& obj, std::string_view key, std::int64_t& out);
void read(const Json& obj, std::string_view key, bool& out);

// A nested record read through its own from_json.
template <class T>
void readRecord(const Json& obj, std::string_view key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return;
  out = it->template get<T>();
}

// An RFC 3339 time given as text: the zero time when it is empty or does
// not parse; a member that is not text throws.
core::Time readTime(const Json& obj, std::string_view key);

}  // namespace kov::cliwrapper::decode
