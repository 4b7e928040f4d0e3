/*
 * Chooses how a record's text is cleaned for each kind of output. The table keeps line breaks only
 * for a fixed set of field names; the machine formats only mask secrets.
 */
#include "output/safe_text.hpp"

#include "core/secrets.hpp"
#include "core/terminal_text.hpp"

namespace kov::output {

bool IsMultilineField(std::string_view field) {
  return field == "Body" || field == "Description" || field == "Content" || field == "LastError";
}

std::string TableText(std::string_view text, std::string_view field) {
  constexpr auto scope = core::MaskScope::Records;
  // A text that has no field name is treated as multi-line and keeps its line breaks.
  return IsMultilineField(field) || field.empty() ? core::SafeText(text, scope) : core::SafeLine(text, scope);
}

std::string MachineText(std::string_view text, std::string_view) {
  return core::MaskSecrets(std::string(text), core::MaskScope::Records);
}

}  // namespace kov::output
