#include <gtest/gtest.h>

#include "hostname/hostname.hpp"

namespace kov::hostname {
namespace {

TEST(NormalizeHost, CanonicalForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://user:pw@Git.Example.com:8443/group/repo.git", "Git.Example.com:8443"},
      {"git.example.com/", "git.example.com"},
      {"  github.com  ", "github.com"},
      {"   ", ""},
      {"", ""},
      {"git@github.com:owner/repo.git", "git@github.com:owner"},
      {"HTTPS://GitHub.com/owner", "GitHub.com"},
      {"http://example.org/a/b", "example.org"},
      {"https://", ""},  // no host part: prefix removal leaves nothing
      {"https://a b/c", "a b"},  // parse fails, prefix removal takes over
      {"//example.com//", "example.com"},
      {"example.com:3000", "example.com:3000"},
      {"ssh://git@host:22/x", "host:22"},
      {"\u00a0host\u3000", "host"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(NormalizeHost(in), want) << in;
}

}  // namespace
}  // namespace kov::hostname
