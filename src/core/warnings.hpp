#pragma once
// Warnings of the operation under way on this thread. Code below that gets
// past a fault on purpose (a change the server made whose answer did not
// read whole) notes it here, and whoever opened the innermost scope shows
// the notes where its user sees them: the command line and the executors
// write them on the session's error stream after the outcome's line. Scopes
// nest; the innermost one takes the notes. Thread-local, as the call below
// runs on the opener's thread and carries no channel of its own.
#include <string>
#include <vector>

namespace kov::core {

class Warnings {
 public:
  Warnings();
  ~Warnings();
  Warnings(const Warnings&) = delete;
  Warnings& operator=(const Warnings&) = delete;

  // The notes taken so far, in order; the scope holds none afterwards.
  std::vector<std::string> Take();

  // Notes text in the innermost open scope. False when no scope is open:
  // the caller then says it another way (a log line).
  static bool Note(std::string text);

 private:
  Warnings* outer_;
  std::vector<std::string> notes_;
};

// Whether a change made on the way was accepted with an answer that holds
// no record (no body, null, a list, a page that is no JSON): the record the
// call then gives holds nothing the server said, and whoever shows it shows
// the creation's line instead of its fields. The code that shows a change's
// record opens a scope around the call; the REST client notes each such
// answer in the innermost one. Thread-local and nesting, as Warnings.
class AnswersWithoutRecord {
 public:
  AnswersWithoutRecord();
  ~AnswersWithoutRecord();
  AnswersWithoutRecord(const AnswersWithoutRecord&) = delete;
  AnswersWithoutRecord& operator=(const AnswersWithoutRecord&) = delete;

  // Whether an answer without a record was noted in this scope.
  bool Noted() const { return noted_; }
  // Notes one in the innermost open scope (nothing when none is open).
  static void Note();

 private:
  AnswersWithoutRecord* outer_;
  bool noted_ = false;
};

}  // namespace kov::core
