#pragma once
// Records as JSON the way Go's json.Encoder with a two-space indent writes
// them: keys in field order, JSON keys where a record has them, null for an
// absent list or optional value, [] for an empty list, RFC 3339 timestamps
// with the shortest fraction, durations as nanoseconds, Go's string escaping
// with DEL and the C1 controls escaped too (\u007f, \u0080..\u009f), so that
// no control character reaches a terminal the JSON is shown on.
#include <string>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "output/record_walk.hpp"

namespace kov::output {

namespace jsonenc {

inline void indent(std::string& out, int depth) {
  out.push_back('\n');
  out.append(std::size_t(depth) * 2, ' ');
}

// Appends v at nesting depth `depth`; a timestamp that cannot be written
// sets err and the text is to be thrown away.
template <class T>
void Append(std::string& out, const T& v, int depth, core::Error& err) {
  using namespace walk;
  if constexpr (TextValue<T>) {
    core::AppendJSONString(out, TextOf(v), core::JSONControls::All);
  } else if constexpr (BoolValue<T>) {
    out += v ? "true" : "false";
  } else if constexpr (IntegerValue<T>) {
    out += std::to_string(v);
  } else if constexpr (DurationValue<T>) {
    out += std::to_string(v.Nanoseconds());
  } else if constexpr (TimeValue<T>) {
    auto text = v.MarshalText();
    if (!text) {
      if (!err) err = text.err();
      return;
    }
    core::AppendJSONString(out, *text, core::JSONControls::All);
  } else if constexpr (OptionalValue<T>) {
    if (!v.has_value()) {
      out += "null";
    } else {
      Append(out, *v, depth, err);
    }
  } else if constexpr (ListValue<T>) {
    if (v.IsNil()) {
      out += "null";
    } else if (v.empty()) {
      out += "[]";
    } else {
      out.push_back('[');
      for (std::size_t i = 0; i < v.size(); i++) {
        if (i > 0) out.push_back(',');
        indent(out, depth + 1);
        Append(out, v[i], depth + 1, err);
      }
      indent(out, depth);
      out.push_back(']');
    }
  } else if constexpr (core::Record<T>) {
    bool any = false;
    out.push_back('{');
    core::ForEachField(v, [&](const core::FieldInfo& f, const auto& fv) {
      if (f.omitEmpty && IsEmptyValue(fv)) return;
      if (any) out.push_back(',');
      any = true;
      indent(out, depth + 1);
      core::AppendJSONString(out, JSONKey(f));
      out += ": ";
      Append(out, fv, depth + 1, err);
    });
    if (any) indent(out, depth);
    out.push_back('}');
  } else {
    static_assert(kUnsupported<T>, "no JSON form for this field type");
  }
}

}  // namespace jsonenc

// The JSON text of a record, a list of records or a value, indented by two
// spaces and ended by a line feed. Fails only for a timestamp whose year is
// outside 0..9999.
template <class T>
core::Result<std::string> EncodeJSON(const T& v) {
  std::string out;
  core::Error err;
  jsonenc::Append(out, v, 0, err);
  if (err) return err;
  out.push_back('\n');
  return out;
}

}  // namespace kov::output
