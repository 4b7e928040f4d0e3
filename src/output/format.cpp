#include "output/format.hpp"

namespace kov::output {

std::string SupportedFormatsHelp() {
  std::string out;
  for (auto f : SupportedFormats) {
    if (!out.empty()) out += "|";
    out += f;
  }
  return out;
}

}  // namespace kov::output
