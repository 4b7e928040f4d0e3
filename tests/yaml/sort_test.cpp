#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "yaml/sort.hpp"

namespace kov::yaml {
namespace {

TEST(YAMLKeyOrder, NaturalOrderOfTheWriter) {
  std::vector<std::string> keys = {"b",    "a10", "a2",  "a",    "A",   "a-b", "a.b", "a_1",
                                   "a01",  "a1",  "x9y", "x10y", "é",   "z",   "1",   "10", "9",
                                   "bob@h", "h"};
  std::sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) { return KeyLess(x, y); });
  const std::vector<std::string> want = {"1",  "9",   "10",  "A",    "a",  "a-b", "a.b", "a_1", "a1", "a01",
                                         "a2", "a10", "b",   "bob@h", "h", "x9y", "x10y", "z",  "é"};
  EXPECT_EQ(keys, want);
}

// Digit runs longer than any machine integer still compare as numbers.
TEST(YAMLKeyOrder, LongDigitRunsCompareAsNumbers) {
  const std::string nines(25, '9'), ones(30, '1'), twos(30, '2');
  struct Case {
    std::string less, more;
  };
  const Case cases[] = {
      {"k" + nines, "k" + ones},             // fewer digits, smaller number
      {"k" + ones, "k" + twos},              // same length, digit by digit
      {"k" + ones + "a", "k" + ones + "b"},  // equal numbers: what follows decides
      {"k000" + nines, "k" + ones},          // leading zeros do not count
      {"h" + nines + "@x", "h" + nines + "0@x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.less + " < " + c.more);
    EXPECT_TRUE(KeyLess(c.less, c.more));
    EXPECT_FALSE(KeyLess(c.more, c.less));
  }
}

}  // namespace
}  // namespace kov::yaml
