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

// Hosts compare as DNS reads names: case aside, a trailing dot ignored; the
// port and every other letter of the name still count.
TEST(SameHost, ReadsNamesAsDNSDoes) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"github.com", "github.com", true},
      {"GitHub.COM", "github.com", true},
      {"github.com.", "github.com", true},
      {"GITHUB.COM.", "github.com", true},
      {"https://GitHub.com./owner", "github.com", true},
      {"Git.Example.com.:8443", "git.example.com:8443", true},
      {"[::1]:8080", "[::1]:8080", true},
      // The port is part of the server.
      {"github.com:444", "github.com", false},
      {"github.com:8443", "github.com:8444", false},
      {"github.com.:443", "github.com", false},
      // Other names stay other names.
      {"github.com.evil.example", "github.com", false},
      {"evil-github.com", "github.com", false},
      {"github.com..", "github.com", false},
      {"github.co", "github.com", false},
      {"", "", false},
      {" ", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameHost(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(SameHost(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
  EXPECT_EQ(DNSForm("GitHub.COM."), "github.com");
  EXPECT_EQ(DNSForm("Git.Example.com.:8443"), "git.example.com:8443");
  EXPECT_EQ(DNSForm("gitlab.corp.test"), "gitlab.corp.test");
}

// The scheme's default port is the same server written or left out, on
// either side; any other port, written, is another server, the other
// scheme's default included.
TEST(SameServer, TheSchemesDefaultPortWrittenOrNot) {
  struct Case {
    std::string a, b, scheme;
    bool same;
  };
  const Case cases[] = {
      {"forge.test:443", "forge.test", "https", true},
      {"Forge.Test.:443", "forge.test", "https", true},
      {"forge.test:443", "forge.test:443", "https", true},
      {"forge.test:80", "forge.test", "http", true},
      {"[::1]:443", "[::1]", "https", true},
      {"forge.test", "forge.test", "http", true},
      {"forge.test:8443", "forge.test:8443", "https", true},
      // Another port, written, is another server.
      {"forge.test:80", "forge.test", "https", false},
      {"forge.test:443", "forge.test", "http", false},
      {"forge.test:8443", "forge.test", "https", false},
      {"forge.test:4430", "forge.test", "https", false},
      {"forge.test:443", "forge.test:80", "https", false},
      // A scheme without a default port drops none.
      {"forge.test:443", "forge.test", "ssh", false},
      // Other names stay other names; an empty host names none.
      {"forge.test.evil:443", "forge.test", "https", false},
      {":443", "", "https", false},
      {"", "", "https", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameServer(c.a, c.b, c.scheme), c.same) << c.a << " vs " << c.b << " (" << c.scheme << ")";
    EXPECT_EQ(SameServer(c.b, c.a, c.scheme), c.same) << c.b << " vs " << c.a << " (" << c.scheme << ")";
  }
  // Lists of the tools' hosts are read for HTTPS.
  EXPECT_TRUE(HostListed(std::vector<std::string>{"gl.corp.test:443"}, "gl.corp.test"));
  EXPECT_TRUE(HostListed(std::vector<std::string>{"gl.corp.test"}, "GL.corp.test:443"));
  EXPECT_FALSE(HostListed(std::vector<std::string>{"gl.corp.test:8443"}, "gl.corp.test"));
  EXPECT_FALSE(HostListed(std::vector<std::string>{"gl.corp.test:80"}, "gl.corp.test"));
}

}  // namespace
}  // namespace kov::hostname
