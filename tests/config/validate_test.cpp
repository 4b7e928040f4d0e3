/*
 * Checks the validators for repository info, auth settings, the whole config and storage type
 * names. The validators that take several fields check all of them rather than stopping at the
 * first problem. They join the messages with "; " in field order, after one prefix naming what was
 * validated, and give an empty error when nothing is wrong. text maps an error to its message or
 * an empty string, so passing and failing cases compare the same way.
 */
#include <gtest/gtest.h>

#include "config/config.hpp"
#include "config/validate.hpp"
#include "support/temp_env.hpp"

namespace kov::config {
namespace {

std::string text(const core::Error& e) { return e ? e.what() : ""; }

TEST(ValidateRepoInfo, CollectsProblemsInOrder) {
  EXPECT_EQ(text(ValidateRepoInfo("", "", "", "")),
            "repo info validation failed: owner cannot be empty; repo cannot be empty; host cannot be empty");
  // The host h..x fails on its .. path component. An empty platform type passes, while svn is
  // refused and the message lists the accepted names.
  EXPECT_EQ(text(ValidateRepoInfo("group/sub", "r\\x", "h..x", "svn")),
            "repo info validation failed: owner contains invalid characters; repo contains invalid characters; "
            "invalid host: host contains invalid path components; unsupported platform type: svn (valid: github, "
            "gitlab, gitea, forgejo, bitbucket)");
  EXPECT_FALSE(ValidateRepoInfo("o", "r", "github.com", ""));
  EXPECT_FALSE(ValidateRepoInfo("o", "r", "github.com", "forgejo"));
}

// A GitLab owner may be a nested group path; elsewhere a slash is refused,
// and an empty segment never passes.
TEST(ValidateRepoInfo, NestedGroupsOnlyOnGitLab) {
  struct Case {
    std::string owner, platform;
    bool ok;
  };
  // Only gitlab permits slashes in an owner, and even then each segment must be non-empty; a
  // backslash is refused.
  for (const Case& c : {Case{"group/sub", "gitlab", true}, Case{"a/b/c", "gitlab", true},
                        Case{"group/sub", "github", false}, Case{"group/sub", "", false},
                        Case{"group//sub", "gitlab", false}, Case{"/group", "gitlab", false},
                        Case{"group/", "gitlab", false}, Case{"group\\sub", "gitlab", false}}) {
    auto err = ValidateRepoInfo(c.owner, "r", "gitlab.example.com", c.platform);
    EXPECT_EQ(!err, c.ok) << c.owner << " " << c.platform << ": " << text(err);
    if (err) {
      // Each refusal gives the same owner message, saying nothing of the platform.
      EXPECT_EQ(text(err), "repo info validation failed: owner contains invalid characters");
    }
  }
}

// The host may be a bare name or a URL; a URL must parse and must contain a domain. A token must
// be 8 to 1024 characters long. Tokens and users are refused for leading or trailing whitespace
// and for embedded tab or newline. The last case reports host, platform, user and token problems
// in that order.
TEST(ValidateAuthConfig, HostUserToken) {
  struct Case {
    std::string host, platform, user, token, want;
  };
  const std::string p = "auth config validation failed: ";
  const Case cases[] = {
      {"github.com", "github", "", "", ""},
      {"github.com", "", "alice", "12345678", ""},
      {"https://git.example.com", "gitlab", "", "", ""},
      {"my host", "", "", "", ""},  // blanks are not rejected
      {"", "", "", "", p + "host cannot be empty"},
      {"https://", "", "", "", p + "invalid host: host has no valid domain"},
      {"https://a b", "", "", "", p + "invalid host: failed to parse host as URL: parse \"https://a b\": invalid character \" \" in host name"},
      {"../etc", "", "", "", p + "invalid host: host contains invalid path components"},
      {"h", "GitHub", "", "", p + "unsupported platform type: GitHub (valid: github, gitlab, gitea, forgejo, bitbucket)"},
      {"h", "", "", "1234567", p + "invalid token: token is too short (min 8 characters)"},
      {"h", "", "", std::string(1025, 'x'), p + "invalid token: token is too long (max 1024 characters)"},
      {"h", "", "", " 12345678", p + "invalid token: token cannot start or end with whitespace"},
      {"h", "", "", "1234\t5678", p + "invalid token: token contains invalid characters"},
      {"h", "", " bob", "", p + "invalid user: user cannot start or end with whitespace"},
      {"h", "", "a\nb", "", p + "invalid user: user contains invalid characters"},
      {"h", "", std::string(256, 'u'), "", ""},
      // 100 characters of two bytes each pass; 129 of them exceed 256 bytes.
      {"h", "", [] { std::string s; for (int i = 0; i < 129; ++i) s += "\u00e9"; return s; }(), "",
       p + "invalid user: user is too long (max 256 characters)"},
      {"", "x", " u", "short", p + "host cannot be empty; unsupported platform type: x (valid: github, gitlab, gitea, "
                                   "forgejo, bitbucket); invalid user: user cannot start or end with whitespace; "
                                   "invalid token: token is too short (min 8 characters)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(ValidateAuthConfig(c.host, c.platform, c.user, c.token)), c.want) << c.host << "|" << c.user;
  }
}

TEST(ValidateConfig, DefaultsPassAndProblemsJoin) {
  // Called with nullptr, it returns its own message without the usual prefix.
  EXPECT_EQ(text(ValidateConfig(nullptr)), "config cannot be nil");
  EXPECT_FALSE(ValidateConfig(DefaultConfig()));

  auto c = DefaultConfig();
  c.Defaults.Output = "";
  c.Defaults.Remote = "";
  c.Defaults.Color = "";
  c.Defaults.Prompt = "";
  // The empty color leaves two spaces after "mode:", because the empty value sits between them in
  // the message.
  EXPECT_EQ(text(ValidateConfig(c)),
            "config validation failed: output format cannot be empty; remote cannot be empty; invalid color mode:  "
            "(valid: auto, always, never); invalid prompt mode:  (valid: enabled, disabled)");

  c = DefaultConfig();
  c.Defaults.Output = "html";
  EXPECT_EQ(text(ValidateConfig(c)),
            "config validation failed: invalid output format: html (valid: table, json, yaml, xml, csv)");
}

// A size of 0 passes, while 5 is below the minimum of 10. Retries may range from 0 to 10. Negative
// values in both fields are reported together, size first.
TEST(ValidateConfig, PolishLimits) {
  struct Case {
    std::int64_t size, retries;
    std::string want;
  };
  const std::string p = "config validation failed: ";
  const Case cases[] = {
      {0, 0, ""},
      {10, 10, ""},
      {5, 3, p + "polish.cache_size must be at least 10 when enabled"},
      {-1, 3, p + "polish.cache_size must be non-negative"},
      {1000, 11, p + "polish.max_retries must not exceed 10"},
      {-1, -1, p + "polish.cache_size must be non-negative; polish.max_retries must be non-negative"},
  };
  for (const auto& cs : cases) {
    auto c = DefaultConfig();
    c.Polish.CacheSize = cs.size;
    c.Polish.MaxRetries = cs.retries;
    c.Polish.CacheEnabled = false;  // the size is checked whatever the flag says
    EXPECT_EQ(text(ValidateConfig(c)), cs.want) << cs.size << "/" << cs.retries;
  }
}

// The browser error comes before the platform errors, which are numbered from 0; the valid entry
// at 0 reports nothing. The scheme check ignores case, so HTTPS passes. A URL with a scheme but no
// host, or with a host but no scheme, fails. The empty alias key reports both the key and its
// empty value.
TEST(ValidateConfig, PlatformsAliasesAndPaths) {
  testing::TempEnv env;
  auto c = DefaultConfig();
  c.Platforms.push_back({"git.example.com", "gitlab", "https://git.example.com/api/v4/", "token"});
  c.Platforms.push_back({"", "", "", ""});
  c.Platforms.push_back({"h", "svn", "ftp://x", ""});
  c.Platforms.push_back({"h", "gitea", "HTTPS://x.example", ""});
  c.Platforms.push_back({"h", "gitea", "https://", ""});
  c.Platforms.push_back({"h", "gitea", "example.com", ""});
  c.Aliases[""] = "";
  c.Aliases["co"] = "pr checkout";
  c.Defaults.Editor = "vim";  // a bare name is not looked up
  c.Defaults.Browser = env.root() + "/no-such-browser";
  EXPECT_EQ(text(ValidateConfig(c)),
            "config validation failed: invalid browser: browser path does not exist: " + env.root() +
                "/no-such-browser; platforms[1].host cannot be empty; platforms[1].type cannot be empty; "
                "platforms[2].type is invalid: svn (valid: github, gitlab, gitea, forgejo, bitbucket); "
                "platforms[2].api_url is invalid: URL scheme must be http or https; "
                "platforms[4].api_url is invalid: URL must include a host; "
                "platforms[5].api_url is invalid: URL must include a scheme (http or https); "
                "alias key cannot be empty; alias value for '' cannot be empty");

  c = DefaultConfig();
  c.Defaults.Editor = env.root();  // exists (a directory is fine)
  c.Defaults.Browser = "/nonexistent-dir/x";
  EXPECT_EQ(text(ValidateConfig(c)), "config validation failed: invalid browser: browser path does not exist: /nonexistent-dir/x");
  c.Defaults.Browser = "";
  // A path that runs through a regular file fails at stat with "not a directory". This is reported
  // as an access failure rather than as a missing path.
  c.Defaults.Editor = "/etc/passwd/x";
  EXPECT_EQ(text(ValidateConfig(c)),
            "config validation failed: invalid editor: failed to access editor path: stat /etc/passwd/x: not a directory");
}

// Storage names match case-sensitively, so Keyring is refused.
TEST(ValidateStorageType, Names) {
  EXPECT_FALSE(ValidateStorageType("keyring"));
  EXPECT_FALSE(ValidateStorageType("ssh-key"));
  EXPECT_FALSE(ValidateStorageType("plaintext"));
  EXPECT_EQ(text(ValidateStorageType("")), "storage type cannot be empty");
  EXPECT_EQ(text(ValidateStorageType("Keyring")), "invalid storage type: Keyring (valid: keyring, ssh-key, plaintext)");
}

}  // namespace
}  // namespace kov::config
