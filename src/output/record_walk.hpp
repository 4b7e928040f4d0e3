#pragma once
// What the machine-readable printers share when they walk a record: the
// kinds of field value a record can hold, each format's key for a field,
// and Go's "omit when empty" test. Every encoder dispatches on these kinds
// and reads the record's own field description; none names a field.
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/describe.hpp"
#include "core/duration.hpp"
#include "core/list.hpp"
#include "core/opt.hpp"
#include "core/strkind.hpp"
#include "core/time.hpp"

namespace kov::output::walk {

// Text: a string, or a string kind such as PlatformType or PRState.
template <class T>
concept TextValue = std::same_as<T, std::string> || core::StringKind<T>;

template <class T>
concept IntegerValue = std::integral<T> && !std::same_as<T, bool>;

template <class T>
concept BoolValue = std::same_as<T, bool>;

template <class T>
concept TimeValue = std::same_as<T, core::Time>;

template <class T>
concept DurationValue = std::same_as<T, core::Duration>;

template <class T>
struct ListTraits : std::false_type {};
template <class U>
struct ListTraits<core::List<U>> : std::true_type {
  using Elem = U;
};
// A list that may be absent (core::List).
template <class T>
concept ListValue = ListTraits<T>::value;

template <class T>
struct OptTraits : std::false_type {};
template <class U>
struct OptTraits<core::Opt<U>> : std::true_type {
  using Elem = U;
};
template <class U>
struct OptTraits<std::optional<U>> : std::true_type {
  using Elem = U;
};
// An optional value: core::Opt of a record or std::optional of a scalar.
template <class T>
concept OptionalValue = OptTraits<T>::value;

template <class T>
using ElemOf = typename std::conditional_t<ListValue<T>, ListTraits<T>, OptTraits<T>>::Elem;

// For static_assert in the else branch of a dispatch.
template <class>
inline constexpr bool kUnsupported = false;

inline std::string_view TextOf(const std::string& s) { return s; }
template <core::StringKind K>
std::string_view TextOf(const K& k) {
  return k.str();
}

// The JSON key: the field's JSON key, else its name.
inline std::string_view JSONKey(const core::FieldInfo& f) { return f.json.empty() ? f.name : f.json; }

// The YAML key: the field's shared key, else its name in lower case.
std::string YAMLKey(const core::FieldInfo& f);

// The XML element name: the field's shared key, else its name.
inline std::string_view XMLName(const core::FieldInfo& f) { return f.key.empty() ? f.name : f.key; }

// Whether a field marked omit-when-empty is left out: the empty text, zero,
// false, an empty or absent list, an absent optional value. Records and
// timestamps are never empty.
template <class T>
bool IsEmptyValue(const T& v) {
  if constexpr (TextValue<T>) {
    return TextOf(v).empty();
  } else if constexpr (IntegerValue<T>) {
    return v == 0;
  } else if constexpr (BoolValue<T>) {
    return !v;
  } else if constexpr (DurationValue<T>) {
    return v.Nanoseconds() == 0;
  } else if constexpr (ListValue<T>) {
    return v.empty();
  } else if constexpr (OptionalValue<T>) {
    return !v.has_value();
  } else {
    return false;
  }
}

// The object that the JSON and YAML printers write for a notice: "message"
// and "status", in that (alphabetical) order.
struct Notice {
  std::string Message;
  std::string Status;

  static constexpr std::string_view kRecordName = "Notice";
  static constexpr auto Fields() {
    return std::make_tuple(core::Field("Message", &Notice::Message).Key("message"),
                           core::Field("Status", &Notice::Status).Key("status"));
  }
};

}  // namespace kov::output::walk
