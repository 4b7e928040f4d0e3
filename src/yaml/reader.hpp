#pragma once
// Reads YAML through libyaml into a Node tree (mapping keys in file order),
// failing the way the program's files were always read: "yaml: line N:
// <problem>" with libyaml's own problem texts.
#include <string_view>

#include "core/result.hpp"
#include "yaml/node.hpp"

namespace kov::yaml {

// Parses the first document of text. An empty document gives a null
// scalar. Aliases are replaced by copies of their anchored nodes; scalar
// tags are resolved (plain scalars by ResolvePlain, quoted ones as !!str,
// explicit tags kept in short form).
core::Result<Node> Parse(std::string_view text);

}  // namespace kov::yaml
