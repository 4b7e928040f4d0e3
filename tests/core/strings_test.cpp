#include <gtest/gtest.h>

#include "core/strings.hpp"

namespace kov::core {
namespace {

TEST(EqualFold, IgnoresTheCaseOfASCIILettersOnly) {
  struct Case {
    std::string a, b;
    bool want;
  };
  const Case cases[] = {
      {"Content-Type", "content-type", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"Yes", "yes", true},
      {"[", "{", false},  // no folding outside the letters
      {"\xc3\x89", "\xc3\xa9", false},  // É and é: not ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.want) << c.a << " " << c.b;
}

}  // namespace
}  // namespace kov::core
