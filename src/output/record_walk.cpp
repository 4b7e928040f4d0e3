/*
 * Derives a field's YAML key: the shared key when set, else the name with only A–Z lowered
 * (FullName → fullname).
 */
#include "output/record_walk.hpp"

namespace kov::output::walk {

std::string YAMLKey(const core::FieldInfo& f) {
  if (!f.key.empty()) return std::string(f.key);
  std::string out(f.name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kov::output::walk
