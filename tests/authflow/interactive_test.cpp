/*
 * Tests AcquireInteractive, the login dialogue. It offers the platform's methods through the UI
 * and then runs the OAuth, token or user-and-password path. The file also tests the helpers that
 * list methods, preselect one, explain why OAuth is unavailable, and build the page URL for making
 * a token. FakeUI scripts the answers and records each call, so most tests compare the full
 * transcript. Request hooks replace the network steps and record their arguments. A platform with
 * a single method gets no selection prompt, and the first UI or hook error ends the dialogue and
 * is returned.
 */
#include <gtest/gtest.h>

#include "authflow/authflow.hpp"
#include "fake_ui.hpp"
#include "support/temp_env.hpp"

namespace kov::authflow {
namespace {

using testing::FakeUI;
using Lines = std::vector<std::string>;

// The OAuth login a request runs in place of the real one.
using OAuthLogin = std::function<core::Result<OAuthSession>(const std::string& platform, const std::string& host)>;

// A request with only platform and host (and, when given, its OAuth login).
InteractiveRequest request(const std::string& platform, const std::string& host, OAuthLogin oauth = {}) {
  // The third field is the default user, shown as "user default=" in transcripts. The remaining
  // hooks stay empty, and only the OAuth login is set.
  InteractiveRequest req{platform, host, "", {}, {}, {}};
  req.OAuth = std::move(oauth);
  return req;
}

// The table is keyed by exact lower-case names. "GitHub" does not match github, so it gets the
// token-only list that any unknown platform gets.
TEST(Methods, PerPlatform) {
  EXPECT_EQ(MethodsForPlatform("github"), (std::vector<Method>{MethodOAuth, MethodToken}));
  EXPECT_EQ(MethodsForPlatform("gitlab"), (std::vector<Method>{MethodOAuth, MethodToken}));
  EXPECT_EQ(MethodsForPlatform("gitea"), (std::vector<Method>{MethodToken, MethodUsernamePassword}));
  EXPECT_EQ(MethodsForPlatform("forgejo"), (std::vector<Method>{MethodToken, MethodUsernamePassword}));
  EXPECT_EQ(MethodsForPlatform("bitbucket"), (std::vector<Method>{MethodToken}));
  EXPECT_EQ(MethodsForPlatform("GitHub"), (std::vector<Method>{MethodToken}));
}

// The method a choice preselects, and what it says beside OAuth: GitHub's
// OAuth needs a client, from the build or the environment.
TEST(Methods, PreselectedAndNotedWithoutAnOAuthClient) {
  // GitHub preselects OAuth only when KOV_GITHUB_OAUTH_CLIENT_ID holds a non-blank value; a value
  // of only spaces counts as unset and produces the note. GitLab preselects OAuth with no client
  // at all. Every other platform here starts on the token method, and the token method never has a
  // note.
  kov::testing::TempEnv env;  // no KOV_GITHUB_OAUTH_CLIENT_ID
  const std::string note =
      "not configured: build with KOV_GITHUB_OAUTH_CLIENT_ID or set the KOV_GITHUB_OAUTH_CLIENT_ID environment "
      "variable";
  struct Case {
    std::string platform, client;
    Method preselected;
    std::string oauthNote;
  };
  const Case cases[] = {
      {"github", "", MethodToken, note},
      {"github", "   ", MethodToken, note},
      {"github", "Iv1.kov-client", MethodOAuth, ""},
      {"gitlab", "", MethodOAuth, ""},  // glab's own web login
      {"gitea", "", MethodToken, ""},
      {"bitbucket", "", MethodToken, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform + " [" + c.client + "]");
    // An empty client string becomes nullopt, which unsets the variable instead of setting it to
    // "".
    env.set("KOV_GITHUB_OAUTH_CLIENT_ID", c.client.empty() ? std::nullopt : std::optional<std::string>(c.client));
    EXPECT_EQ(PreselectedMethod(c.platform, MethodsForPlatform(c.platform)), c.preselected);
    EXPECT_EQ(MethodNote(c.platform, MethodOAuth), c.oauthNote);
    EXPECT_EQ(MethodNote(c.platform, MethodToken), "");
  }
}

// Bitbucket offers only the token method, so the dialogue starts straight at the page URL with no
// select line. Accepting the confirmation opens the browser.
TEST(TokenPath, BitbucketGoesStraightToTheToken) {
  FakeUI ui;
  ui.confirms = {true};
  ui.users = {std::string("alice")};
  ui.tokens = {std::string("app-pass")};
  std::vector<std::string> validated;
  InteractiveRequest req{"bitbucket", "bitbucket.org", "alice", {}, {}, {}};
  req.ValidateToken = [&](const std::string& p, const std::string& h, const std::string& t) {
    validated = {p, h, t};
    return core::Error();
  };
  auto res = AcquireInteractive(req, ui);
  ASSERT_TRUE(res) << res.err().what();
  EXPECT_EQ(res->User, "alice");
  EXPECT_EQ(res->Token, "app-pass");
  EXPECT_EQ(res->Method, MethodToken);
  // The validator receives platform, host and the pasted token, in that order.
  EXPECT_EQ(validated, (Lines{"bitbucket", "bitbucket.org", "app-pass"}));
  EXPECT_EQ(ui.transcript, (Lines{
                               "printf \nToken generation URL: https://bitbucket.org/account/settings/app-passwords\n",
                               "confirm Open browser to generate a token? [Y/n]",
                               "open https://bitbucket.org/account/settings/app-passwords",
                               "println Browser opened. Generate your token and paste it below.",
                               "println ",
                               "user default=alice",
                               "token",
                               "println ",
                               "println Validating token...",
                               "println ✓ Token validated successfully",
                               "println ",
                           }));
}

// Declining the browser prints a request to open the URL by hand. Without a ValidateToken hook the
// token is still reported as validated, and an empty user answer is kept as "".
TEST(TokenPath, BrowserDeclinedOrFailingAndNoValidator) {
  FakeUI ui;
  ui.methods = {MethodToken};
  ui.confirms = {false};
  ui.users = {std::string("")};
  ui.tokens = {std::string("glpat-x")};
  auto res = AcquireInteractive(InteractiveRequest{"gitlab", "gitlab.example.com", "", {}, {}, {}}, ui);
  ASSERT_TRUE(res) << res.err().what();
  EXPECT_EQ(res->User, "");
  EXPECT_EQ(res->Token, "glpat-x");
  EXPECT_EQ(ui.transcript, (Lines{
                               "select gitlab",
                               // GitLab's page is the public service's, also for a server of one's own.
                               "printf \nToken generation URL: https://gitlab.example.com/-/user_settings/personal_access_tokens\n",
                               "confirm Open browser to generate a token? [Y/n]",
                               "println Please open the URL above to generate your token.",
                               "println ",
                               "user default=",
                               "token",
                               "println ",
                               "println Validating token...",
                               "println ✓ Token validated successfully",
                               "println ",
                           }));

  // A failing OpenURL only prints a warning followed by the manual-open line. The dialogue still
  // goes on to the user and token prompts.
  FakeUI failing;
  failing.confirms = {true};
  failing.openError = core::NewError("exec: \"xdg-open\": executable file not found in $PATH");
  failing.users = {std::string("u")};
  failing.tokens = {std::string("t")};
  ASSERT_TRUE(AcquireInteractive(InteractiveRequest{"other", "git.example", "", {}, {}, {}}, failing));
  // Only the first five lines are compared, up to the fallback after the failed open.
  EXPECT_EQ(Lines(failing.transcript.begin(), failing.transcript.begin() + 5),
            (Lines{"printf \nToken generation URL: https://git.example\n",
                   "confirm Open browser to generate a token? [Y/n]", "open https://git.example",
                   "printf Warning: could not open browser: exec: \"xdg-open\": executable file not found in $PATH\n",
                   "println Please manually open the URL above to generate a token."}));
}

// The validator's error is wrapped as "token validation failed: ...", and nothing is printed after
// "Validating token...".
TEST(TokenPath, ValidationFailure) {
  FakeUI ui;
  ui.methods = {MethodToken};
  ui.confirms = {false};
  ui.users = {std::string("")};
  ui.tokens = {std::string("bad")};
  InteractiveRequest req{"github", "github.com", "", {}, {}, {}};
  req.ValidateToken = [](const std::string&, const std::string&, const std::string&) {
    return core::NewError("401 Bad credentials");
  };
  auto res = AcquireInteractive(req, ui);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.err().what(), "token validation failed: 401 Bad credentials");
  EXPECT_EQ(ui.transcript.back(), "println Validating token...");
}

// With neither hook set, gitea's result token is "user:password". The user prompt is marked
// required and defaults to the request's "al".
TEST(PasswordPath, WithAndWithoutTokenCreation) {
  FakeUI ui;
  ui.methods = {MethodUsernamePassword};
  ui.users = {std::string("alice")};
  ui.passwords = {std::string("pw")};
  auto res = AcquireInteractive(InteractiveRequest{"gitea", "gitea.example.com", "al", {}, {}, {}}, ui);
  ASSERT_TRUE(res) << res.err().what();
  EXPECT_EQ(ui.offered, (std::vector<Method>{MethodToken, MethodUsernamePassword}));
  EXPECT_EQ(res->User, "alice");
  EXPECT_EQ(res->Token, "alice:pw");
  EXPECT_EQ(res->Method, MethodUsernamePassword);
  EXPECT_EQ(ui.transcript, (Lines{"select gitea", "user default=al required", "password", "println ",
                                  "println Validating password...", "println ✓ Password validated successfully",
                                  "println "}));

  // With both hooks set, the password is validated first. The token from CreateToken then replaces
  // "user:password" as the result.
  FakeUI creating;
  creating.methods = {MethodUsernamePassword};
  creating.users = {std::string("alice")};
  creating.passwords = {std::string("pw")};
  InteractiveRequest req{"forgejo", "codeberg.org", "", {}, {}, {}};
  std::vector<std::string> seen;
  req.ValidatePassword = [&](const std::string& p, const std::string& h, const std::string& u, const std::string& pw) {
    seen = {p, h, u, pw};
    return core::Error();
  };
  req.CreateToken = [](const std::string&, const std::string&, const std::string&,
                       const std::string&) -> core::Result<std::string> { return std::string("forge-token"); };
  res = AcquireInteractive(req, creating);
  ASSERT_TRUE(res) << res.err().what();
  EXPECT_EQ(seen, (Lines{"forgejo", "codeberg.org", "alice", "pw"}));
  EXPECT_EQ(res->Token, "forge-token");
  // Only the last four lines are checked: the token-creation messages that follow validation.
  EXPECT_EQ(Lines(creating.transcript.end() - 4, creating.transcript.end()),
            (Lines{"println ", "println Creating access token...", "println ✓ Access token created successfully",
                   "println "}));
}

// A validation error is prefixed "password validation failed: ". A creation error is prefixed
// "access token creation failed: ". Both hooks are set in every case, yet the first case returns
// the validation error, so a refused password stops the dialogue before a token is created.
TEST(PasswordPath, Failures) {
  struct Case {
    bool failValidation;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{{true, "password validation failed: wrong password"},
                                         {false, "access token creation failed: token endpoint returned 403 Forbidden"}}) {
    FakeUI ui;
    ui.methods = {MethodUsernamePassword};
    ui.users = {std::string("alice")};
    ui.passwords = {std::string("pw")};
    InteractiveRequest req{"gitea", "gitea.example.com", "", {}, {}, {}};
    req.ValidatePassword = [&](const std::string&, const std::string&, const std::string&, const std::string&) {
      return c.failValidation ? core::NewError("wrong password") : core::Error();
    };
    req.CreateToken = [](const std::string&, const std::string&, const std::string&,
                         const std::string&) -> core::Result<std::string> {
      return core::NewError("token endpoint returned 403 Forbidden");
    };
    auto res = AcquireInteractive(req, ui);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.err().what(), c.text);
  }
}

// The OAuth hook is called with the platform and host. The session's user and token become the
// result, and no user or token prompt is shown.
TEST(OAuthPath, ReportsTheUser) {
  std::vector<std::string> asked;
  OAuthLogin oauth = [&](const std::string& p, const std::string& h) -> core::Result<OAuthSession> {
    asked = {p, h};
    return OAuthSession{"octocat", "gho_x"};
  };
  FakeUI ui;
  ui.methods = {MethodOAuth};
  auto res = AcquireInteractive(request("github", "ghe.example.com", oauth), ui);
  ASSERT_TRUE(res) << res.err().what();
  EXPECT_EQ(ui.offered, (std::vector<Method>{MethodOAuth, MethodToken}));
  EXPECT_EQ(asked, (Lines{"github", "ghe.example.com"}));
  EXPECT_EQ(res->User, "octocat");
  EXPECT_EQ(res->Token, "gho_x");
  EXPECT_EQ(res->Method, MethodOAuth);
  EXPECT_EQ(ui.transcript,
            (Lines{"select github", "println ", "printf ✓ GitHub OAuth login completed for octocat\n", "println "}));
}

// Each block fails at a different step: method selection, OAuth, confirmation, token, user and
// password. The error must come back unchanged, compared as the same error and not just its text.
TEST(Dialogue, StopsAtTheFirstUIOrFlowError) {
  core::Error cancelled = core::NewError("prompt cancelled: interrupt");
  core::Error oauthFailed = core::NewError("GitHub OAuth login failed: authorization denied");
  OAuthLogin oauth = [&](const std::string&, const std::string&) -> core::Result<OAuthSession> { return oauthFailed; };

  auto run = [&](FakeUI& ui, const std::string& platform) {
    return AcquireInteractive(request(platform, "h.example", oauth), ui);
  };
  {
    FakeUI ui;
    // An error queued as the selection answer stands for a cancelled method choice.
    ui.methods = {cancelled};
    EXPECT_EQ(run(ui, "github").err(), cancelled);
  }
  {
    FakeUI ui;
    ui.methods = {MethodOAuth};
    EXPECT_EQ(run(ui, "github").err(), oauthFailed);
  }
  {
    FakeUI ui;
    ui.confirms = {cancelled};
    EXPECT_EQ(run(ui, "bitbucket").err(), cancelled);
    // Only the URL line and the confirmation are recorded, so nothing is opened or prompted after
    // a cancelled confirmation.
    EXPECT_EQ(ui.transcript.size(), 2u);
  }
  {
    FakeUI ui;
    ui.confirms = {true};
    ui.users = {std::string("u")};
    ui.tokens = {cancelled};
    EXPECT_EQ(run(ui, "bitbucket").err(), cancelled);
  }
  {
    FakeUI ui;
    ui.methods = {MethodUsernamePassword};
    ui.users = {cancelled};
    EXPECT_EQ(run(ui, "forgejo").err(), cancelled);
  }
  {
    FakeUI ui;
    ui.methods = {MethodUsernamePassword};
    ui.users = {std::string("u")};
    ui.passwords = {cancelled};
    EXPECT_EQ(run(ui, "forgejo").err(), cancelled);
  }
  {
    FakeUI ui;
    // A method value outside the known set is rejected with its name quoted.
    ui.methods = {Method("magic")};
    EXPECT_EQ(run(ui, "gitea").err().what(), "unsupported authentication method \"magic\"");
  }
}

// AcquireOAuth refuses every platform except github and gitlab, including an empty name, with
// "oauth is not supported for <platform>".
TEST(OAuth, OnlyGitHubAndGitLab) {
  for (const char* p : {"gitea", "bitbucket", ""}) {
    EXPECT_EQ(AcquireOAuth(p, "h.example").err().what(), std::string("oauth is not supported for ") + p);
  }
}

TEST(TokenGenerationURL, PerPlatformAndHost) {
  struct Case {
    std::string platform, host, url;
  };
  const std::vector<Case> cases = {
      {"github", "github.com", "https://github.com/settings/tokens"},
      {"github", "", "https://github.com/settings/tokens"},
      {"github", "ghe.example.com", "https://ghe.example.com/settings/tokens"},
      {"gitlab", "", "https://gitlab.com/-/user_settings/personal_access_tokens"},
      {"gitlab", "gitlab.example.com:8443", "https://gitlab.example.com:8443/-/user_settings/personal_access_tokens"},
      {"gitea", "gitea.com", "https://gitea.com/user/settings/applications"},
      {"gitea", "gitea.io", "https://gitea.com/user/settings/applications"},
      {"gitea", "git.example.com:3000", "https://git.example.com:3000/user/settings/applications"},
      {"forgejo", "codeberg.org", "https://codeberg.org/user/settings/applications"},
      {"forgejo", "forge.example", "https://forge.example/user/settings/applications"},
      {"bitbucket", "bb.example", "https://bitbucket.org/account/settings/app-passwords"},
      {"unknown", "git.example", "https://git.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(TokenGenerationURL(c.platform, c.host), c.url) << c.platform << " " << c.host;
}

}  // namespace
}  // namespace kov::authflow
