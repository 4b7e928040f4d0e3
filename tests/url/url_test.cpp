#include <gtest/gtest.h>

#include "url/url.hpp"

namespace kov::url {
namespace {

struct ParseCase {
  std::string raw;
  std::string scheme, user, host, path, query, fragment;
};

TEST(Parse, SplitsTheParts) {
  const ParseCase cases[] = {
      {"https://github.com/owner/repo.git", "https", "", "github.com", "/owner/repo.git", "", ""},
      {"HTTPS://Git.Example.COM:8443/a/b?x=1#frag", "https", "", "Git.Example.COM:8443", "/a/b", "x=1", "frag"},
      {"https://user:pa%40ss@host.example:8080/p", "https", "user:pa%40ss", "host.example:8080", "/p", "", ""},
      {"ssh://git@[::1]:2222/owner/repo", "ssh", "git", "[::1]:2222", "/owner/repo", "", ""},
      {"git://example.org/o/r", "git", "", "example.org", "/o/r", "", ""},
      {"https://", "https", "", "", "", "", ""},
      {"/just/a/path", "", "", "", "/just/a/path", "", ""},
      {"https://h/a%20b", "https", "", "h", "/a b", "", ""},
  };
  for (const auto& c : cases) {
    auto u = Parse(c.raw);
    ASSERT_TRUE(u) << c.raw << ": " << u.err().what();
    EXPECT_EQ(u->Scheme, c.scheme) << c.raw;
    EXPECT_EQ(u->User ? u->User->String() : "", c.user) << c.raw;
    EXPECT_EQ(u->Host, c.host) << c.raw;
    EXPECT_EQ(u->Path, c.path) << c.raw;
    EXPECT_EQ(u->RawQuery, c.query) << c.raw;
    EXPECT_EQ(u->Fragment, c.fragment) << c.raw;
  }
}

TEST(Parse, FailsLikeGo) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://a b/", R"(parse "https://a b/": invalid character " " in host name)"},
      {"https://host:80x/", R"(parse "https://host:80x/": invalid port ":80x" after host)"},
      {"https://[::1/", R"(parse "https://[::1/": missing ']' in host)"},
      {"https://h/%zz", R"(parse "https://h/%zz": invalid URL escape "%zz")"},
      {"://host", R"(parse "://host": missing protocol scheme)"},
      {"https://h/\x01", "parse \"https://h/\\x01\": net/url: invalid control character in URL"},
      {"a:b/c:d", ""},  // opaque, parses
      {"x/y:z", ""},
      {"ab:c/d", ""},
      {"1a:b", R"(parse "1a:b": first path segment in URL cannot contain colon)"},
      {"https://us er@host/", R"(parse "https://us er@host/": net/url: invalid userinfo)"},
      {"https://h%41/", R"(parse "https://h%41/": invalid URL escape "%41")"},
  };
  for (const auto& [raw, want] : cases) {
    auto u = Parse(raw);
    if (want.empty()) {
      EXPECT_TRUE(u) << raw;
      continue;
    }
    ASSERT_FALSE(u) << raw;
    EXPECT_EQ(u.err().what(), want);
    EXPECT_TRUE(core::As<URLError>(u.err()));
  }
}

TEST(URL, HostnamePortAndString) {
  auto u = *Parse("https://user:secret@[fe80::1]:8443/a%2Fb?q=1#x");
  EXPECT_EQ(u.Hostname(), "fe80::1");
  EXPECT_EQ(u.Port(), "8443");
  EXPECT_EQ(u.EscapedPath(), "/a%2Fb");
  EXPECT_EQ(u.String(), "https://user:secret@[fe80::1]:8443/a%2Fb?q=1#x");
  EXPECT_EQ(u.Redacted(), "https://user:xxxxx@[fe80::1]:8443/a%2Fb?q=1#x");
  EXPECT_EQ(u.WithoutUserinfo(), "https://[fe80::1]:8443/a%2Fb?q=1#x");
  EXPECT_EQ(Parse("http://h")->Port(), "");
  EXPECT_EQ(Parse("http://h:99")->Hostname(), "h");
}

TEST(URL, ResolveReference) {
  auto base = *Parse("https://a.example/x/y/z?q=1");
  const std::pair<std::string, std::string> cases[] = {
      {"/root", "https://a.example/root"},
      {"sib", "https://a.example/x/y/sib"},
      {"../up", "https://a.example/x/up"},
      {"?n=2", "https://a.example/x/y/z?n=2"},
      {"//b.example/p", "https://b.example/p"},
      {"http://c.example:81/", "http://c.example:81/"},
  };
  for (const auto& [ref, want] : cases) {
    EXPECT_EQ(base.ResolveReference(*Parse(ref)).String(), want) << ref;
  }
}

TEST(Escape, PathQueryAndValues) {
  EXPECT_EQ(PathEscape("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(QueryEscape("a b&c=d"), "a+b%26c%3Dd");
  EXPECT_EQ(*QueryUnescape("a+b%26"), "a b&");
  EXPECT_EQ(*PathUnescape("a+b%2F"), "a+b/");
  EXPECT_EQ(QueryUnescape("%g").err().what(), R"(invalid URL escape "%g")");
  Values v;
  v.Add("state", "open");
  v.Add("labels", "a b");
  v.Add("labels", "c");
  EXPECT_EQ(v.Encode(), "labels=a+b&labels=c&state=open");
  auto parsed = ParseQuery("a=1&b=x+y&a=2");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->all().at("a"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(parsed->Get("b"), "x y");
}

}  // namespace
}  // namespace kov::url
