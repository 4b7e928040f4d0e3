#pragma once
// Text helpers with the meaning of Go's strings package: white space is
// Unicode white space (unicode.IsSpace), Fields splits at runs of it,
// ToLower/ToUpper change ASCII letters only.
#include <string>
#include <string_view>
#include <vector>

namespace kov::core {

bool IsSpace(char32_t r);
std::string_view TrimSpace(std::string_view s);
// Splits at runs of white space; no empty fields.
std::vector<std::string> Fields(std::string_view s);
// Splits at every sep (never empty); "" gives one empty field, as in Go.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
// Equal but for the case of ASCII letters.
bool EqualFold(std::string_view a, std::string_view b);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
inline bool Contains(std::string_view s, std::string_view sub) { return s.find(sub) != std::string_view::npos; }
std::string TrimRight(std::string_view s, std::string_view cutset);
std::string TrimLeft(std::string_view s, std::string_view cutset);

}  // namespace kov::core
