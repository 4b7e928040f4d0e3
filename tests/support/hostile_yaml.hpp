#pragma once
// YAML texts that a damaged or hostile file may hold: each must be refused
// in little memory without runaway work, never crash the reader.
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

namespace kov::testing {

// The processor time after which a hostile file counts as runaway work: an
// alias expanded without a limit, or a reader that is quadratic in the size,
// runs for minutes. This is a guard against that, not a speed figure: the
// figures themselves are measured by scripts/bench.sh, and a loaded machine
// must never fail these tests. Processor time, not wall-clock time.
inline constexpr std::chrono::milliseconds kHostileFileBudget{20000};

struct HostileYAML {
  std::string name;
  std::string text;
};

// The processor time this thread has used so far.
inline std::chrono::nanoseconds ThreadCPUTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Collections nested far deeper than any real file: "key: [[[...]]]".
inline std::string DeeplyNestedYAML(const std::string& key, int depth = 100000) {
  return key + ": " + std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']') + "\n";
}

// Nine levels of nine aliases each: a few hundred bytes that stand for
// hundreds of millions of nodes.
inline std::string AliasBombYAML(const std::string& key) {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; i++) {
    std::string prev = "*a" + std::to_string(i - 1);
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int j = 0; j < 9; j++) text += (j ? ", " : "") + prev;
    text += "]\n";
  }
  text += key + ": *a9\n";
  return text;
}

// One mapping with n distinct keys under the given prefix lines (each
// line of prefix ends in a colon; the keys are indented below the last).
inline std::string ManyKeysYAML(const std::string& prefix, int indent, int n = 100000) {
  std::string text = prefix;
  std::string pad(std::size_t(indent), ' ');
  for (int i = 0; i < n; i++) text += pad + "k" + std::to_string(i) + ": v\n";
  return text;
}

}  // namespace kov::testing
