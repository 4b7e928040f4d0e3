#include "core/warnings.hpp"

#include <utility>

namespace kov::core {

namespace {

thread_local Warnings* innermost = nullptr;

}  // namespace

Warnings::Warnings() : outer_(innermost) { innermost = this; }

Warnings::~Warnings() { innermost = outer_; }

std::vector<std::string> Warnings::Take() { return std::exchange(notes_, {}); }

bool Warnings::Note(std::string text) {
  if (!innermost) return false;
  innermost->notes_.push_back(std::move(text));
  return true;
}

}  // namespace kov::core
