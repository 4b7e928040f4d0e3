#pragma once
// Strict readers for the tools' JSON answers. A missing or null member leaves
// the field as it is (its zero value); a member of another JSON type throws
// DecodeError, which makes the whole answer fail to decode.
//
// A tool's answer is described once as a Shape: what the object is called in
// errors and, member by member in reading order, where each lands in the
// domain record. The wrappers run their tool and read its answer through
// RunForRecord / RunForRecords. Also the runner's ExecuteJSON and
// ExecuteJSONSlice, so that only the wrappers that decode JSON parse the
// JSON library's header.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "cliwrapper/runner.hpp"
#include "core/gofmt.hpp"
#include "core/json.hpp"
#include "core/time.hpp"
#include "models/records.hpp"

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

// --- Field mapping ---

// Reads one member of a tool's JSON object into the record R.
template <class R>
using FieldReader = std::function<void(const Json& obj, R& out)>;

// A tool's JSON object read into the record R.
template <class R>
struct Shape {
  std::string_view what;               // the object in errors: "a pull request"
  std::vector<FieldReader<R>> fields;  // in reading order
  // Members the record is nothing without (an item's number): an object
  // without one of them (missing or null) fails, once its members have
  // read ("cannot read a pull request without "number"").
  std::vector<std::string_view> required = {};

  void read(const Json& j, R& out) const {
    requireObject(j, what);
    for (const auto& field : fields) field(j, out);
    for (auto key : required) {
      auto it = j.find(key);
      if (it == j.end() || it->is_null()) throw DecodeError(core::Sprintf("cannot read %s without %q", what, key));
    }
  }
};

// The member key kept as it reads in a member of the record: text, an
// integer, a boolean, or a time (readTime).
template <class R, class V>
FieldReader<R> into(std::string_view key, V R::*member) {
  return [key, member](const Json& obj, R& out) {
    if constexpr (std::is_same_v<V, core::Time>) {
      out.*member = readTime(obj, key);
    } else {
      read(obj, key, out.*member);
    }
  };
}

// The text member key kept through a conversion (a state word, a
// visibility); an absent member converts "".
template <class R, class V>
FieldReader<R> textAs(std::string_view key, V R::*member, std::type_identity_t<V (*)(std::string_view)> convert) {
  return [key, member, convert](const Json& obj, R& out) {
    std::string text;
    read(obj, key, text);
    out.*member = convert(text);
  };
}

// A member read for its type only: one of another type fails the answer;
// the value is not kept.
template <class V>
struct Checked {
  std::string_view key;
  template <class R>
  void operator()(const Json& obj, R&) const {
    V ignored{};
    read(obj, key, ignored);
  }
};

// A nested object (absent or null: nothing is read) whose members land in a
// part of the record (an author's login in Author) ...
template <class R, class S>
FieldReader<R> nested(std::string_view key, S R::*part, Shape<S> shape) {
  return [key, part, shape = std::move(shape)](const Json& obj, R& out) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return;
    shape.read(*it, out.*part);
  };
}

// ... or in the record itself (a repository's owner login in Owner).
template <class R>
FieldReader<R> nested(std::string_view key, Shape<R> shape) {
  return [key, shape = std::move(shape)](const Json& obj, R& out) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return;
    shape.read(*it, out);
  };
}

// An account named either by its login as text or by an object with
// "login" (or, without it, "username"); any other type throws.
template <class R>
FieldReader<R> accountName(std::string_view key, std::string R::*member) {
  return [key, member](const Json& obj, R& out) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return;
    if (it->is_string()) {
      out.*member = it->template get<std::string>();
      return;
    }
    requireObject(*it, "an account");
    read(*it, "username", out.*member);
    read(*it, "login", out.*member);
  };
}

// The label every tool answers with: name, color and description.
const Shape<models::Label>& LabelShape();

// --- Answers ---

// A tool's answer as JSON, read as the platforms' own clients read it: an
// invalid UTF-8 byte or a lone surrogate escape reads as U+FFFD (see
// core::RepairJSONText); text nested deeper than core::MaxJSONDepth is
// refused, as an answer of the API is. Throws the JSON library's error, or
// a DecodeError.
inline Json parseAnswer(const std::string& text) {
  if (core::JSONDeeperThan(text)) throw DecodeError(core::Sprintf("nested more than %d levels deep", core::MaxJSONDepth));
  auto repaired = core::RepairJSONText(text);
  return Json::parse(repaired ? *repaired : text);
}

// A whole answer as one JSON value (null reads the zero record);
// "failed to parse JSON output: %w".
template <class T, class ReadOne>
core::Error decodeOne(const std::string& text, T& target, ReadOne readOne) {
  try {
    T decoded{};
    Json j = parseAnswer(text);
    if (!j.is_null()) readOne(j, decoded);
    target = std::move(decoded);
  } catch (const std::exception& e) {
    return core::Errorf("failed to parse JSON output: %w", core::NewError(decodeFailureText(e)));
  }
  return {};
}

// A whole answer as a JSON array (null reads none, a null item the zero
// record); "failed to parse JSON array: %w".
template <class T, class ReadOne>
core::Error decodeMany(const std::string& text, std::vector<T>& target, ReadOne readOne) {
  try {
    Json j = parseAnswer(text);
    std::vector<T> decoded;
    if (!j.is_null()) {
      if (!j.is_array()) throw DecodeError("cannot read " + std::string(j.type_name()) + " as an array");
      decoded.reserve(j.size());
      for (const auto& item : j) {
        T rec{};
        if (!item.is_null()) readOne(item, rec);
        decoded.push_back(std::move(rec));
      }
    }
    target = std::move(decoded);
  } catch (const std::exception& e) {
    return core::Errorf("failed to parse JSON array: %w", core::NewError(decodeFailureText(e)));
  }
  return {};
}

// Runs the tool with args and reads its answer as one record of the shape.
template <class R>
core::Result<R> RunForRecord(const CLIExecutor& executor, const core::Context& ctx, const Shape<R>& shape,
                             const std::vector<std::string>& args) {
  auto out = executor.Execute(ctx, args);
  if (!out) return out.err();
  R record;
  if (auto err = decodeOne(*out, record, [&shape](const Json& j, R& r) { shape.read(j, r); })) return err;
  return record;
}

// Runs the tool with args and reads its answer as a list of the shape.
template <class R>
core::Result<std::vector<R>> RunForRecords(const CLIExecutor& executor, const core::Context& ctx,
                                           const Shape<R>& shape, const std::vector<std::string>& args) {
  auto out = executor.Execute(ctx, args);
  if (!out) return out.err();
  std::vector<R> records;
  if (auto err = decodeMany(*out, records, [&shape](const Json& j, R& r) { shape.read(j, r); })) return err;
  return records;
}

}  // namespace kov::cliwrapper::decode

namespace kov::cliwrapper {

template <class T>
core::Error CLIExecutor::ExecuteJSON(const core::Context& ctx, T& target, const std::vector<std::string>& args) const {
  auto out = Execute(ctx, args);
  if (!out) return out.err();
  return decode::decodeOne(*out, target, [](const Json& j, T& t) { t = j.template get<T>(); });
}

template <class T>
core::Error CLIExecutor::ExecuteJSONSlice(const core::Context& ctx, std::vector<T>& target,
                                          const std::vector<std::string>& args) const {
  auto out = Execute(ctx, args);
  if (!out) return out.err();
  return decode::decodeMany(*out, target, [](const Json& j, T& t) { t = j.template get<T>(); });
}

}  // namespace kov::cliwrapper
