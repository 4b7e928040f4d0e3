#pragma once
// Records describe their fields once, in declaration order; the printers
// (JSON, YAML, XML, CSV) and anything else that walks a record read this
// description instead of naming fields again.
//
//   struct Label {
//     std::int64_t ID = 0;
//     std::string Name;
//     static constexpr std::string_view kRecordName = "Label";
//     template <int = 0>  // built only where a record is walked
//     static constexpr auto Fields() {
//       return std::make_tuple(Field("ID", &Label::ID).Json("id"),
//                              Field("Name", &Label::Name).Json("name"));
//     }
//   };
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kov::core {

struct FieldInfo {
  std::string_view name;  // the field's name as declared
  std::string_view json;  // JSON key; empty: the field name
  std::string_view key;   // key for YAML and XML; empty: each format's own rule
  bool omitEmpty = false;
};

template <class R, class T>
struct FieldDesc {
  using record_type = R;
  using value_type = T;
  FieldInfo info;
  T R::*member;

  // JSON key only.
  constexpr FieldDesc Json(std::string_view k) const {
    FieldDesc d = *this;
    d.info.json = k;
    return d;
  }
  // One key for JSON, YAML and XML.
  constexpr FieldDesc Key(std::string_view k) const {
    FieldDesc d = *this;
    d.info.json = k;
    d.info.key = k;
    return d;
  }
  constexpr FieldDesc OmitEmpty() const {
    FieldDesc d = *this;
    d.info.omitEmpty = true;
    return d;
  }
};

template <class R, class T>
constexpr FieldDesc<R, T> Field(std::string_view name, T R::*member) {
  return FieldDesc<R, T>{FieldInfo{name, {}, {}, false}, member};
}

// A record: a struct with a name and a field description.
template <class R>
concept Record = requires {
  { R::kRecordName } -> std::convertible_to<std::string_view>;
  R::Fields();
};

// Calls fn(info, value) for every field of rec in declaration order.
template <Record R, class Fn>
void ForEachField(R& rec, Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f.info, rec.*(f.member)), ...); }, R::Fields());
}
template <Record R, class Fn>
void ForEachField(const R& rec, Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f.info, rec.*(f.member)), ...); }, R::Fields());
}

// The number of described fields of R.
template <Record R>
constexpr std::size_t FieldCount() {
  return std::tuple_size_v<decltype(R::Fields())>;
}

// The described field names of R, in order.
template <Record R>
constexpr auto FieldNames() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.info.name...}; },
                    R::Fields());
}

}  // namespace kov::core
