#pragma once
// Reading REST answers and writing request bodies, shared by the REST
// adapters.
//
// The readers take a JSON object and a key and give the empty value of the
// type when the key is missing, null or of another type, so conversions can
// be written as plain field-by-field tables. Request bodies are written by
// JSONBody, which keeps its keys in the order they were set.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/list.hpp"
#include "core/result.hpp"
#include "core/time.hpp"

namespace kov::adapter::rest {

using Json = nlohmann::json;

// The member when j is an object that holds key with a non-null value.
const Json* Member(const Json& j, std::string_view key);
std::string Str(const Json& j, std::string_view key);
std::int64_t Int(const Json& j, std::string_view key);
bool Bool(const Json& j, std::string_view key);
// An RFC 3339 timestamp; the zero time when missing or unreadable.
core::Time Time(const Json& j, std::string_view key);
// A timestamp that is present, readable and not the zero time.
std::optional<core::Time> NonZeroTime(const Json& j, std::string_view key);
// The strings of an array member (non-strings skipped).
std::vector<std::string> Strings(const Json& j, std::string_view key);
// The elements of an array member; empty when it is missing or no array.
const Json& Array(const Json& j, std::string_view key);

// The elements of an array member, each converted (an absent list when the
// member is missing or no array).
template <class T, class J, class Convert>
core::List<T> ListOf(const J& j, std::string_view key, Convert&& convert) {
  core::List<T> out;
  for (const auto& e : Array(j, key)) out.push_back(convert(e));
  return out;
}

// The values of a listing, each converted with convert(value, extra...):
// a present list (empty when there are none), or the listing's error.
template <class Convert, class... Extra>
auto ConvertEach(core::Result<std::vector<Json>> items, Convert&& convert, const Extra&... extra)
    -> core::Result<core::List<std::decay_t<decltype(convert(std::declval<const Json&>(), extra...))>>> {
  using T = std::decay_t<decltype(convert(std::declval<const Json&>(), extra...))>;
  if (!items) return items.err();
  auto out = core::List<T>::Empty();
  for (const auto& item : *items) out.push_back(convert(item, extra...));
  return out;
}

// Parses an answer body; "decoding the answer of <what>: <reason>" on
// failure.
core::Result<Json> Parse(const std::string& body, std::string_view what);

// A JSON object written key by key, in order.
class JSONBody {
 public:
  JSONBody& Set(std::string_view key, std::string_view value);
  JSONBody& Set(std::string_view key, const char* value) { return Set(key, std::string_view(value)); }
  JSONBody& Set(std::string_view key, const std::string& value) { return Set(key, std::string_view(value)); }
  JSONBody& Set(std::string_view key, std::int64_t value);
  JSONBody& Set(std::string_view key, int value) { return Set(key, std::int64_t(value)); }
  JSONBody& Set(std::string_view key, bool value);
  JSONBody& Set(std::string_view key, const std::vector<std::string>& values);
  JSONBody& Set(std::string_view key, const std::vector<std::int64_t>& values);
  JSONBody& SetNull(std::string_view key);
  bool Empty() const { return fields_.empty(); }
  std::string String() const;

 private:
  void add(std::string_view key, std::string raw);
  std::vector<std::pair<std::string, std::string>> fields_;
};

// A JSON array of strings: ["a","b"].
std::string JSONStringArray(const std::vector<std::string>& values);

}  // namespace kov::adapter::rest
