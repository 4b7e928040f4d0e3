/*
 * Tests how the nativeauth helpers find the hosts each platform's command-line tool is set up for,
 * and which host each token environment variable serves. Each test builds a TempEnv, sets
 * variables and writes config files under its home, and for tea adds a FakeTool that answers fixed
 * argument lists. It then calls the helpers and compares the host lists, the token lookups or the
 * exact error text. Host variables come before config files, duplicate hosts appear once, and host
 * matching follows the rules of hostname::HostListed.
 */
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "hostname/hostname.hpp"
#include "nativeauth/nativeauth.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::nativeauth {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Hosts = std::vector<std::string>;

TEST(GHHosts, EnvironmentThenHostFiles) {
  TempEnv env;
  // With no variable and no config file the result is a successful empty list, not an error.
  EXPECT_EQ(*GetGHHosts(), Hosts{});
  // The scheme, the trailing slash and the trailing space are stripped, so this gives
  // "ghe.example.com". The file key "ghe.example.com/" normalises to the same name, so it is
  // listed only once.
  env.set("GH_HOST", "https://ghe.example.com/ ");
  env.writeFile("home/.config/gh/hosts.yml",
                "github.com:\n    user: alice\n    oauth_token: x\nghe.example.com/:\n    user: bob\n");
  env.writeFile("home/.config/gh/hosts.yaml", "http://other.example.com:\n    user: c\n");
  EXPECT_EQ(*GetGHHosts(), (Hosts{"ghe.example.com", "github.com", "other.example.com"}));

  // Files that are not mappings or not YAML are skipped.
  env.writeFile("home/.config/gh/hosts.yml", "- a\n- b\n");
  // An unclosed flow sequence makes the file invalid YAML, so only the GH_HOST entry is left.
  env.writeFile("home/.config/gh/hosts.yaml", "key: [unclosed\n");
  EXPECT_EQ(*GetGHHosts(), (Hosts{"ghe.example.com"}));

  // The variable names a host: user information and path go, letter case
  // and a trailing dot stay (hostname::HostListed reads them as DNS does).
  env.set("GH_HOST", "https://user@GitHub.Example.:8443/api");
  // The scheme, "user@" and "/api" are removed; the port is kept beside the mixed case and the
  // trailing dot.
  EXPECT_EQ(*GetGHHosts(), (Hosts{"GitHub.Example.:8443"}));
  // Case and the trailing dot do not matter to HostListed, but the port does, so the name without
  // ":8443" is not listed.
  EXPECT_TRUE(hostname::HostListed(GetGHHosts(), "github.example:8443"));
  EXPECT_FALSE(hostname::HostListed(GetGHHosts(), "github.example"));
}

TEST(GlabHosts, EnvironmentThenOneLevelOfKeys) {
  TempEnv env;
  env.set("GL_HOST", "gitlab.corp.example");
  env.set("GITLAB_HOST", "https://user@gitlab.other.example");
  // hosts.yml gives its top key gitlab.com and, one level below it, token.
  env.writeFile("home/.config/glab-cli/hosts.yml", "gitlab.com:\n    token: x\n");
  // config.yml adds git_protocol, hosts, git.self.example and editor. gitlab.com is already listed
  // and is not repeated, and the token keys two levels down are not read.
  env.writeFile("home/.config/glab-cli/config.yml",
                "git_protocol: ssh\nhosts:\n    gitlab.com:\n        token: x\n    git.self.example:\n        token: y\n"
                "editor: vim\n");
  // The keys one level down count too, whatever they are.
  EXPECT_EQ(*GetGlabHosts(), (Hosts{"gitlab.corp.example", "gitlab.other.example", "gitlab.com", "token", "git_protocol",
                                    "hosts", "git.self.example", "editor"}));
}

// The one host each platform token variable serves, as the platform's tool
// reads it.
TEST(TokenVariables, TheHostEachServes) {
  // Each case names the variables to set and the host expected for the GitHub, GitLab and
  // Bitbucket token variables.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> vars;
    std::string github, gitlab, bitbucket;
  };
  // When both GitLab variables are set, GITLAB_HOST wins, although GetGlabHosts lists GL_HOST
  // first. A host variable holding only a space falls back to the public host.
  const Case cases[] = {
      {"nothing set", {}, "github.com", "gitlab.com", "bitbucket.org"},
      {"gh pointed elsewhere", {{"GH_HOST", "https://ghe.example.com/"}}, "ghe.example.com", "gitlab.com", "bitbucket.org"},
      {"glab pointed elsewhere", {{"GITLAB_HOST", "https://gl.corp.test"}}, "github.com", "gl.corp.test", "bitbucket.org"},
      {"with user information", {{"GITLAB_HOST", "https://user@gl.corp.test"}, {"GH_HOST", "https://u@GitHub.Example."}},
       "GitHub.Example.", "gl.corp.test", "bitbucket.org"},
      {"GITLAB_HOST before GL_HOST", {{"GL_HOST", "gl.other.test"}, {"GITLAB_HOST", "gl.corp.test:8443"}},
       "github.com", "gl.corp.test:8443", "bitbucket.org"},
      {"GL_HOST alone", {{"GL_HOST", "gl.other.test"}}, "github.com", "gl.other.test", "bitbucket.org"},
      {"a blank host variable names nothing", {{"GH_HOST", " "}}, "github.com", "gitlab.com", "bitbucket.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempEnv env;
    for (const auto& [k, v] : c.vars) env.set(k, v);
    // GITHUB_TOKEN and GH_TOKEN always share one host, the one GH_HOST selects.
    EXPECT_EQ(TokenVariableHost("GITHUB_TOKEN"), c.github);
    EXPECT_EQ(TokenVariableHost("GH_TOKEN"), c.github);
    EXPECT_EQ(TokenVariableHost("GITLAB_TOKEN"), c.gitlab);
    EXPECT_EQ(TokenVariableHost("BITBUCKET_TOKEN"), c.bitbucket);
    // A name that is not a platform token variable, including a host variable such as GH_HOST,
    // maps to the empty string.
    EXPECT_EQ(TokenVariableHost("KOV_TOKEN"), "");
    EXPECT_EQ(TokenVariableHost("GH_HOST"), "");
  }
}

// A token variable serves its one host under any spelling DNS reads as
// that host, and no other host: not its platform's public host when the
// tool is pointed elsewhere, not the same name on another port.
TEST(TokenVariables, ServeTheirHostAsDNSReadsIt) {
  struct Case {
    std::string variable, host;
    bool serves;
  };
  TempEnv env;
  env.set("GITLAB_HOST", "https://user@gl.corp.test");
  // GITLAB_TOKEN loses gitlab.com once GITLAB_HOST points elsewhere. "github.com.evil.example"
  // fails because only a full-name match counts, and an empty host is served by no variable.
  const Case cases[] = {
      {"GITHUB_TOKEN", "github.com", true},
      {"GITHUB_TOKEN", "GitHub.COM", true},
      {"GH_TOKEN", "github.com.", true},
      {"GITHUB_TOKEN", "github.com:8443", false},
      {"GITHUB_TOKEN", "github.com.evil.example", false},
      {"GITLAB_TOKEN", "gl.corp.test", true},
      {"GITLAB_TOKEN", "GL.Corp.Test.", true},
      {"GITLAB_TOKEN", "gitlab.com", false},
      {"BITBUCKET_TOKEN", "bitbucket.org", true},
      {"KOV_TOKEN", "github.com", false},
      {"GITHUB_TOKEN", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TokenVariableServes(c.variable, c.host), c.serves) << c.variable << " " << c.host;
}

// The HTTPS port (or HTTP's, for a host variable that names http) is the
// same server written or left out, in the host variable or in the host;
// another port, written, is another server.
TEST(TokenVariables, ServeTheirHostWithTheDefaultPortWrittenOrNot) {
  struct Case {
    std::string hostVariable, value, token, host;
    bool serves;
  };
  const Case cases[] = {
      {"GITLAB_HOST", "gl.corp.test:443", "GITLAB_TOKEN", "gl.corp.test", true},
      {"GITLAB_HOST", "https://gl.corp.test:443/", "GITLAB_TOKEN", "gl.corp.test", true},
      {"GL_HOST", "gl.corp.test:443", "GITLAB_TOKEN", "gl.corp.test", true},
      {"GH_HOST", "ghe.example:443", "GITHUB_TOKEN", "ghe.example", true},
      {"GH_HOST", "ghe.example", "GH_TOKEN", "ghe.example:443", true},
      {"GITLAB_HOST", "http://gl.corp.test:80", "GITLAB_TOKEN", "gl.corp.test", true},
      {"GITLAB_HOST", "gl.corp.test", "GITLAB_TOKEN", "gl.corp.test", true},
      // Another port.
      {"GITLAB_HOST", "gl.corp.test:8443", "GITLAB_TOKEN", "gl.corp.test", false},
      {"GITLAB_HOST", "gl.corp.test:80", "GITLAB_TOKEN", "gl.corp.test", false},
      {"GITLAB_HOST", "http://gl.corp.test:443", "GITLAB_TOKEN", "gl.corp.test", false},
      {"GL_HOST", "gl.corp.test:443", "GITLAB_TOKEN", "gl.corp.test:8443", false},
      {"GH_HOST", "ghe.example:443", "GITHUB_TOKEN", "ghe.example:80", false},
  };
  for (const auto& c : cases) {
    TempEnv env;
    env.set(c.hostVariable, c.value);
    // Each case gets its own TempEnv, so only its one host variable is set.
    EXPECT_EQ(TokenVariableServes(c.token, c.host), c.serves) << c.hostVariable << "=" << c.value << " " << c.host;
  }
  // With no host variable, the public host on its HTTPS port.
  TempEnv env;
  // With no host variable, an explicit :443 is the same server as the bare public host.
  EXPECT_TRUE(TokenVariableServes("GITHUB_TOKEN", "github.com:443"));
  EXPECT_FALSE(TokenVariableServes("GITHUB_TOKEN", "github.com:80"));
}

TEST(Bitbucket, HostsAndTokensFromTheEnvironment) {
  TempEnv env;
  // The host is Base64URL-encoded into the variable name. The test builds the name with the same
  // encoder, so no encoded text is written out by hand.
  std::string name = "BITBUCKET_TOKEN_HOST_" + core::Base64URLEncode("bb.example.com:8443");
  env.set(name, "from-encoded");
  // A variable with an empty value does not make its host listed.
  env.set("BITBUCKET_TOKEN_HOST_" + core::Base64URLEncode("empty.example"), "");
  // A suffix that does not decode is skipped rather than failing the whole scan.
  env.set("BITBUCKET_TOKEN_HOST_%%%", "not-base64");
  env.set("BITBUCKET_TOKEN_BB_EXAMPLE_COM_8443", "from-upper");
  // Only the encoded variable with a value yields a host; the upper-case form is not decoded into
  // a host.
  EXPECT_EQ(GetBitbucketHostsFromEnv(), (Hosts{"bb.example.com:8443"}));

  // The URL is reduced to host and port first. Lookup then tries the encoded name, then the
  // upper-cased name with '.' and ':' turned into '_', then the general BITBUCKET_TOKEN.
  EXPECT_EQ(BitbucketTokenVariables("https://bb.example.com:8443/x"),
            (Hosts{name, "BITBUCKET_TOKEN_BB_EXAMPLE_COM_8443", "BITBUCKET_TOKEN"}));
  EXPECT_EQ(*GetBitbucketTokenForHost("https://bb.example.com:8443/x"), "from-encoded");
  // Unsetting the encoded variable makes lookup fall through to the upper-case form.
  env.set(name, std::nullopt);
  EXPECT_EQ(*GetBitbucketTokenForHost("bb.example.com:8443"), "from-upper");

  auto missing = GetBitbucketTokenForHost("other.example");
  ASSERT_FALSE(missing);
  // When no candidate variable is set, the error names the general variable.
  EXPECT_EQ(missing.err().what(), "no Bitbucket CLI available, set BITBUCKET_TOKEN environment variable");
  env.set("BITBUCKET_TOKEN", "general");
  EXPECT_EQ(*GetBitbucketTokenForHost("other.example"), "general");
  // An empty or blank host still falls back to the general token.
  EXPECT_EQ(*GetBitbucketTokenForHost(""), "general");
  EXPECT_EQ(*GetBitbucketTokenForHost("   "), "general");
}

// Four logins: "lookalike" extends work's host name, and "port" carries a scheme, a port and a
// trailing slash.
const char* kTeaLogins = R"(- name: work
  url: https://gitea.example.com
  token: tok-work
  default: false
  ssh_host: gitea.example.com
  user: alice
- name: codeberg
  url: codeberg.org
  token: tok-cb
  default: true
- name: lookalike
  url: https://gitea.example.com.evil.example
  token: tok-evil
- name: port
  url: http://localhost:3000/
  token: tok-port
)";

TEST(Tea, LoginsHostsAndNames) {
  TempEnv env;
  FakeTool tea(env, "tea");
  // This version line marks tea as the Gitea client; GetTeaLogins checks it before asking for
  // logins.
  tea.on({"--version"}, "tea version Version: 0.9.2\n");
  tea.on({"logins", "list", "-o", "yaml"}, kTeaLogins);

  auto logins = GetTeaLogins();
  ASSERT_TRUE(logins) << logins.err().what();
  ASSERT_EQ(logins->size(), 4u);
  // Fields compared in order: name, url, token, default, ssh_host.
  EXPECT_EQ((*logins)[0], (TeaLogin{"work", "https://gitea.example.com", "tok-work", false, "gitea.example.com"}));
  EXPECT_TRUE((*logins)[1].Default);

  // Hosts keep login order, lose the scheme and the trailing slash, and keep the port.
  EXPECT_EQ(*GetTeaHosts(), (Hosts{"gitea.example.com", "codeberg.org", "gitea.example.com.evil.example", "localhost:3000"}));
  // A login matches only a host that normalises to its own.
  EXPECT_EQ(*GetTeaLoginNames("gitea.example.com"), Hosts{"work"});
  // A full URL with a path normalises to codeberg.org before matching.
  EXPECT_EQ(*GetTeaLoginNames("https://codeberg.org/owner/repo"), Hosts{"codeberg"});
  EXPECT_EQ(*GetTeaLoginNames("localhost:3000"), Hosts{"port"});
  // A parent domain of a login's host does not match it.
  EXPECT_EQ(*GetTeaLoginNames("example.com"), Hosts{});
  // A host that normalises to nothing belongs to no login.
  EXPECT_EQ(*GetTeaLoginNames(""), Hosts{});
  EXPECT_EQ(*GetTeaLoginNames("  /"), Hosts{});
  // tea is asked whether it is the Gitea client, then for its logins.
  for (const auto& call : tea.calls()) {
    // Every call other than the version check must be the logins listing.
    if (call.args != Hosts{"--version"}) EXPECT_EQ(call.args, (Hosts{"logins", "list", "-o", "yaml"}));
  }
}

TEST(Tea, AnotherProgramNamedTeaIsNotAskedForLogins) {
  TempEnv env;
  FakeTool tea(env, "tea");  // Debian's text editor is also called tea
  // This version line lacks the client's form, so the check fails and logins are never requested.
  tea.on({"--version"}, "tea 47.0.1\n");
  tea.on({"logins"}, kTeaLogins);
  auto logins = GetTeaLogins();
  ASSERT_FALSE(logins);
  EXPECT_EQ(logins.err().what(), "failed to get logins from tea CLI: tea is not the Gitea command-line client");
  // Only the version check reached the fake tool.
  for (const auto& call : tea.calls()) EXPECT_EQ(call.args, Hosts{"--version"});
}

TEST(Tea, Failures) {
  TempEnv env;
  // Without a tea executable on the PATH, the exec error is wrapped in the logins message.
  auto missing = GetTeaLogins();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.err().what(), "failed to get logins from tea CLI: exec: \"tea\": executable file not found in $PATH");

  FakeTool tea(env, "tea");
  tea.on({"--version"}, "tea version Version: 0.9.2\n");
  // A non-zero exit is reported by its status; the stderr text does not appear in the error.
  tea.otherwise("", 1, "no config\n");
  EXPECT_EQ(GetTeaLogins().err().what(), "failed to get logins from tea CLI: exit status 1");
  // GetTeaHosts fails when the logins cannot be read.
  EXPECT_FALSE(GetTeaHosts());

  // A mapping where a sequence of logins is expected is a parse error.
  tea.otherwise("name: x\n");
  EXPECT_EQ(GetTeaLogins().err().what(),
            "failed to parse tea logins: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!map into "
            "[]nativeauth.TeaLogin");
  // Every unmarshal error is reported, one per line, not just the first.
  tea.otherwise("- name: [a]\n  default: maybe\n");
  EXPECT_EQ(GetTeaLogins().err().what(),
            "failed to parse tea logins: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string\n"
            "  line 2: cannot unmarshal !!str `maybe` into bool");
  tea.otherwise("");
  // Empty output parses to an empty list, not an error.
  EXPECT_TRUE(GetTeaLogins()->empty());
}

}  // namespace
}  // namespace kov::nativeauth
