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

}  // namespace
}  // namespace kov::yaml
