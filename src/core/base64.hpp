#pragma once
// Base64 in the standard and the URL-safe alphabets.
#include <optional>
#include <string>
#include <string_view>

namespace kov::core {

std::string Base64Encode(std::string_view data);         // standard, padded
std::string Base64URLEncode(std::string_view data);      // URL-safe, unpadded
// Decodes standard or URL-safe text, with or without padding; nullopt on
// any other character or a bad length.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace kov::core
