/*
 * Parses the body once with nlohmann::json, then walks the caller's field list and writes each
 * present, non-null value through the pointer held in that field's variant. Each value's type is
 * checked before it is written. A mismatch therefore stops at the first bad field, and fields
 * written before it stay changed.
 */
#include "authflow/json_answer.hpp"

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"

namespace kov::authflow::detail {

namespace {

std::string kindOf(const nlohmann::json& v) {
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  if (v.is_number()) return "number";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  // Whatever is not matched above is reported as "null".
  return "null";
}

// nlohmann's texts begin with "[json.exception.parse_error.101] "; the
// reader needs only what follows.
std::string parseErrorText(const char* what) {
  std::string_view text(what);
  if (text.starts_with("[json.exception.")) {
    // Without a "] " after the prefix, the whole text is kept.
    if (auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return "invalid JSON: " + std::string(text);
}

}  // namespace

core::Error DecodeJSON(std::string_view body, std::string_view record, std::initializer_list<JSONField> fields) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& ex) {
    return core::NewError(parseErrorText(ex.what()));
  }
  // A body of literal null succeeds and leaves every field untouched.
  if (doc.is_null()) return {};
  // Example: a body of [1] gives "json: cannot unmarshal array into value of type" followed by the
  // record name.
  if (!doc.is_object()) return core::Errorf("json: cannot unmarshal %s into value of type %s", kindOf(doc), record);
  for (const auto& f : fields) {
    auto it = doc.find(f.key);
    if (it == doc.end() || it->is_null()) continue;
    if (auto* s = std::get_if<std::string*>(&f.into)) {
      if (!it->is_string()) {
        return core::Errorf("json: cannot unmarshal %s into field %s.%s of type string", kindOf(*it), record, f.key);
      }
      **s = it->get<std::string>();
    } else {
      auto* n = std::get<std::int64_t*>(f.into);
      // Floats and unsigned values above INT64_MAX are refused, so the read below cannot overflow:
      // 2^63 fails, while 2^63-1 passes.
      if (!it->is_number_integer() || (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX)) {
        return core::Errorf("json: cannot unmarshal %s into field %s.%s of type int64", kindOf(*it), record, f.key);
      }
      *n = it->get<std::int64_t>();
    }
  }
  return {};
}

}  // namespace kov::authflow::detail
