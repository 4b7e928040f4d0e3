#pragma once
// Decoding the small JSON answers of the OAuth and token endpoints into
// records of text and integer fields, with the leniency of a struct decoder:
// unknown keys and null values are passed over, a wrong type is an error.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.hpp"

namespace kov::authflow::detail {

struct JSONField {
  const char* key;
  std::variant<std::string*, std::int64_t*> into;
};

// Fills the fields from a JSON object (null leaves them as they are);
// record names the record in error texts.
core::Error DecodeJSON(std::string_view body, std::string_view record, std::initializer_list<JSONField> fields);

}  // namespace kov::authflow::detail
