#pragma once
// Reading REST answers and writing request bodies, shared by the REST
// adapters.
//
// The readers take a JSON object and a key and give the empty value of the
// type when the key is missing, null or of another type, so conversions can
// be written as plain field-by-field tables. An answer is converted under a
// StrictReading (Decode, ConvertEach, Client::DoRecord): there a member of
// another type than the one it is read as, or an object that is none, fails
// the call instead, as one bad value fails it. Request bodies are written by
// JSONBody, which keeps its keys in the order they were set.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/gofmt.hpp"
#include "core/list.hpp"
#include "core/result.hpp"
#include "core/time.hpp"

namespace kov::adapter::rest {

using Json = nlohmann::json;

// Whether j is a JSON object (for templates that see Json incomplete).
bool IsObject(const Json& j);
// An empty object, for a record read from nothing.
const Json& EmptyObject();
// What the answer of a change reads as when it holds no record (no body,
// null, a list, a page that is no JSON): EmptyObject(), noted in the
// innermost core::AnswersWithoutRecord, so that what shows the change shows
// none of the fields a record read from it would have.
const Json& NoRecord();

// The member when j is an object that holds key with a non-null value.
const Json* Member(const Json& j, std::string_view key);
std::string Str(const Json& j, std::string_view key);
std::int64_t Int(const Json& j, std::string_view key);
bool Bool(const Json& j, std::string_view key);
// An RFC 3339 timestamp; the zero time when missing or unreadable.
core::Time Time(const Json& j, std::string_view key);
// A timestamp that is present, readable and not the zero time.
std::optional<core::Time> NonZeroTime(const Json& j, std::string_view key);
// A member the record is nothing without (a pull request's number, a
// release's tag): read as Int and Str read it, and under a StrictReading a
// missing or null member is a fault too (`member "number" is missing`), so
// an answer without it fails instead of reading as an empty record.
std::int64_t RequiredInt(const Json& j, std::string_view key);
std::string RequiredStr(const Json& j, std::string_view key);
// For a record that is nothing without at least one of two members: under
// a StrictReading, an object that holds neither is a fault (`members
// "tag_name" and "name" are both missing`).
void RequireEither(const Json& j, std::string_view key, std::string_view other);
// The strings of an array member (non-strings skipped; under a
// StrictReading a fault).
std::vector<std::string> Strings(const Json& j, std::string_view key);
// The elements of an array member; empty when it is missing or no array.
const Json& Array(const Json& j, std::string_view key);

// While one is open on a thread, the readers above note the first value they
// meet of another type than the one they read: a member that is a string
// where a number belongs, or a value that is no object where the members
// of one are read. Missing and null members are no fault, except those read
// as required. Scopes nest; the innermost one takes the notes.
class StrictReading {
 public:
  StrictReading();
  ~StrictReading();
  StrictReading(const StrictReading&) = delete;
  StrictReading& operator=(const StrictReading&) = delete;
  // The first fault (`member "number" is a string, not a number`); empty
  // when there was none.
  const std::string& Fault() const { return fault_; }

  // Notes a fault in the innermost open scope, if any.
  static void Note(std::string fault);

 private:
  StrictReading* outer_;
  std::string fault_;
};

// "an object", "a string", ...: the kind of a JSON value, for errors.
std::string KindOf(const Json& j);

// The items of a listing and the request they answer ("GET repos/o/r/pulls"),
// for errors that name it.
struct Listing : std::vector<Json> {
  std::string what;
};

// Whether a fault of the answer of what ("POST repos/o/r/pulls": the
// method first) is let pass. A change the server accepted (a 2xx answer to
// any request but a GET) is done whatever its answer says, and a user told
// it failed would make it a second time: the fault becomes a warning
// (core::Warnings, else a log line) and the record reads as far as it can.
// The answer of a GET fails instead.
bool AcceptedDespite(std::string_view what, const std::string& fault);

// An answer converted under a StrictReading: the record, or "decoding the
// answer of <what>: <fault>" when the answer is no object, or when a member
// of it is of the wrong type or a required one is missing (for the answer
// of a change, only a warning: see AcceptedDespite; an answer that is no
// object then reads as an empty one).
template <class Convert, class... Extra>
auto Decode(const Json& answer, std::string_view what, Convert&& convert, const Extra&... extra)
    -> core::Result<std::decay_t<decltype(convert(answer, extra...))>> {
  StrictReading strict;
  if (!IsObject(answer)) {
    if (!AcceptedDespite(what, "not an object")) return core::Errorf("decoding the answer of %s: not an object", what);
    // Nothing to read but the warning: the members it misses say no more.
    return convert(NoRecord(), extra...);
  }
  auto out = convert(answer, extra...);
  if (!strict.Fault().empty() && !AcceptedDespite(what, strict.Fault())) {
    return core::Errorf("decoding the answer of %s: %s", what, strict.Fault());
  }
  return out;
}

// The elements of an array member, each converted (an absent list when the
// member is missing or no array).
template <class T, class J, class Convert>
core::List<T> ListOf(const J& j, std::string_view key, Convert&& convert) {
  core::List<T> out;
  for (const auto& e : Array(j, key)) out.push_back(convert(e));
  return out;
}

// The values of a listing, each converted with convert(value, extra...)
// under a StrictReading: a present list (empty when there are none), the
// listing's error, or "decoding the answer of <what>: item <n>: <fault>"
// for the first value that does not read.
template <class Convert, class... Extra>
auto ConvertEach(core::Result<Listing> items, Convert&& convert, const Extra&... extra)
    -> core::Result<core::List<std::decay_t<decltype(convert(std::declval<const Json&>(), extra...))>>> {
  using T = std::decay_t<decltype(convert(std::declval<const Json&>(), extra...))>;
  if (!items) return items.err();
  auto out = core::List<T>::Empty();
  for (std::size_t i = 0; i < items->size(); ++i) {
    const Json& item = (*items)[i];
    if (!IsObject(item)) return core::Errorf("decoding the answer of %s: item %d is not an object", items->what, i + 1);
    StrictReading strict;
    out.push_back(convert(item, extra...));
    if (!strict.Fault().empty()) {
      return core::Errorf("decoding the answer of %s: item %d: %s", items->what, i + 1, strict.Fault());
    }
  }
  return out;
}

// Parses an answer body as the platforms' own clients read it (an invalid
// UTF-8 byte or a lone surrogate escape reads as U+FFFD: see
// core::RepairJSONText; nothing nested deeper than core::MaxJSONDepth);
// "decoding the answer of <what>: <reason>" on failure.
core::Result<Json> Parse(const std::string& body, std::string_view what);
// Reads an answer body a record is read from, which must be a JSON object,
// into out, as Parse reads it: the reason it does not read ("not an
// object", the parser's reason), empty when it does.
std::string ReadObject(const std::string& body, Json& out);
// ReadObject as a result: the object, or "decoding the answer of <what>:
// <reason>". The answer of a change the server accepted that is no JSON
// object (null, a list, a proxy's page) reads as an empty object, with the
// warning of AcceptedDespite.
core::Result<Json> ParseObject(const std::string& body, std::string_view what);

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
