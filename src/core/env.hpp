#pragma once
// The process environment as Go's os.Getenv reads it.
#include <cstdlib>
#include <string>

namespace kov::core {

// The value of a variable; empty when it is unset.
inline std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace kov::core
