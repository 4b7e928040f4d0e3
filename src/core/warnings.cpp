/*
 * Keeps per-thread stacks of open Warnings and AnswersWithoutRecord scopes as linked lists: each
 * constructor pushes itself after remembering the previous head in outer_, and each destructor
 * restores that head.
 */
#include "core/warnings.hpp"

#include <utility>

namespace kov::core {

namespace {

thread_local Warnings* innermost = nullptr;
thread_local AnswersWithoutRecord* innermostRecordless = nullptr;

}  // namespace

Warnings::Warnings() : outer_(innermost) { innermost = this; }

// Scopes must end in reverse order of opening on the same thread, as locals do, or the head would
// point at a destroyed scope.
Warnings::~Warnings() { innermost = outer_; }

std::vector<std::string> Warnings::Take() { return std::exchange(notes_, {}); }

bool Warnings::Note(std::string text) {
  if (!innermost) return false;
  innermost->notes_.push_back(std::move(text));
  return true;
}

AnswersWithoutRecord::AnswersWithoutRecord() : outer_(innermostRecordless) { innermostRecordless = this; }

AnswersWithoutRecord::~AnswersWithoutRecord() { innermostRecordless = outer_; }

void AnswersWithoutRecord::Note() {
  if (innermostRecordless) innermostRecordless->noted_ = true;
}

}  // namespace kov::core
