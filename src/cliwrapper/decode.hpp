#pragma once
// Strict readers for the tools' JSON answers, used by the wrappers' from_json
// functions. A missing or null member leaves the field as it is (its zero
// value); a member of another JSON type throws DecodeError, which makes the
// whole answer fail to decode. Also the runner's ExecuteJSON and
// ExecuteJSONSlice, so that only the wrappers that decode JSON parse the
// JSON library's header.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

namespace kov::cliwrapper {

template <class T>
core::Error CLIExecutor::ExecuteJSON(const core::Context& ctx, T& target, const std::vector<std::string>& args) const {
  auto out = Execute(ctx, args);
  if (!out) return out.err();
  try {
    T decoded{};
    Json j = Json::parse(*out);
    if (!j.is_null()) decoded = j.template get<T>();
    target = std::move(decoded);
  } catch (const std::exception& e) {
    return core::Errorf("failed to parse JSON output: %w", core::NewError(decodeFailureText(e)));
  }
  return {};
}

template <class T>
core::Error CLIExecutor::ExecuteJSONSlice(const core::Context& ctx, std::vector<T>& target,
                                          const std::vector<std::string>& args) const {
  auto out = Execute(ctx, args);
  if (!out) return out.err();
  try {
    Json j = Json::parse(*out);
    std::vector<T> decoded;
    if (!j.is_null()) {
      if (!j.is_array()) throw DecodeError("cannot read " + std::string(j.type_name()) + " as an array");
      decoded.reserve(j.size());
      for (const auto& item : j) {
        T rec{};
        if (!item.is_null()) rec = item.template get<T>();
        decoded.push_back(std::move(rec));
      }
    }
    target = std::move(decoded);
  } catch (const std::exception& e) {
    return core::Errorf("failed to parse JSON array: %w", core::NewError(decodeFailureText(e)));
  }
  return {};
}

}  // namespace kov::cliwrapper
