/*
 * Reads single JSON members into plain fields under one rule: a missing or null member leaves the
 * output as it was, a member of the wanted JSON type is copied in, and any other type throws
 * DecodeError. The three read overloads share member for the lookup and mismatch for the error,
 * and readTime builds on the text reader.
 */
#include "cliwrapper/decode.hpp"

#include "core/gofmt.hpp"

namespace kov::cliwrapper::decode {

namespace {

const Json* member(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// The message names the JSON type, the quoted key and the wanted kind, so a number under "title"
// gives: cannot read number "title" as text.
[[noreturn]] void mismatch(std::string_view key, const Json& value, std::string_view want) {
  throw DecodeError(core::Sprintf("cannot read %s %q as %s", value.type_name(), key, want));
}

}  // namespace

void requireObject(const Json& j, std::string_view what) {
  if (!j.is_object()) throw DecodeError(core::Sprintf("cannot read %s as %s", j.type_name(), what));
}

void read(const Json& obj, std::string_view key, std::string& out) {
  const Json* m = member(obj, key);
  if (!m) return;
  if (!m->is_string()) mismatch(key, *m, "text");
  out = m->get<std::string>();
}

void read(const Json& obj, std::string_view key, std::int64_t& out) {
  const Json* m = member(obj, key);
  if (!m) return;
  if (!m->is_number_integer()) mismatch(key, *m, "an integer");
  out = m->get<std::int64_t>();
}

void read(const Json& obj, std::string_view key, bool& out) {
  const Json* m = member(obj, key);
  if (!m) return;
  if (!m->is_boolean()) mismatch(key, *m, "a boolean");
  out = m->get<bool>();
}

core::Time readTime(const Json& obj, std::string_view key) {
  std::string s;
  read(obj, key, s);
  // Missing, null and "" all land here as the zero time, and an unparsable text also gives the
  // zero time below, so only a non-text member makes the read fail.
  if (s.empty()) return core::Time();
  auto t = core::Time::ParseRFC3339(s);
  return t ? *t : core::Time();
}

const Shape<models::Label>& LabelShape() {
  // Built once, on the first call, and shared by reference by both wrappers' label listings.
  static const Shape<models::Label> shape{"a label",
                                          {
                                              into("name", &models::Label::Name),
                                              into("color", &models::Label::Color),
                                              into("description", &models::Label::Description),
                                          }};
  return shape;
}

}  // namespace kov::cliwrapper::decode
