#pragma once
// Writes a Node tree as one YAML document in the block style of the YAML
// library the program's files were first written with: four-column
// indentation, sequences inside mappings indented, "- " items whose mapping
// keys align after the dash, texts quoted only where they would otherwise
// read back as another type, literal blocks for multi-line texts, !!binary
// for texts that are not UTF-8. No "---" marker; ends with a line feed.
#include <string>

#include "yaml/node.hpp"

namespace kov::yaml {

std::string Marshal(const Node& root);

}  // namespace kov::yaml
