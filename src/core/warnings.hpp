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

}  // namespace kov::core
