// The Bitbucket adapter's construction, credentials, errors, users and the
// operations Bitbucket does not have.
#include "adapter/bitbucket/convert.hpp"
#include "core/base64.hpp"
#include "fixture.hpp"
#include "http/http.hpp"
#include "models/errors.hpp"
#include "support/temp_env.hpp"

namespace kov::adapter::bitbucket {
namespace {

TEST(BitbucketNew, HostAndAPIBase) {
  testing::TempEnv env;
  struct Case {
    std::string host, base, envBase, wantHost, wantBase, wantErr;
  };
  const Case cases[] = {
      {"", "", "", "bitbucket.org", "https://api.bitbucket.org/2.0", ""},
      {"bitbucket.org", "http://127.0.0.1:1/2.0", "", "bitbucket.org", "http://127.0.0.1:1/2.0", ""},
      {"bitbucket.org", "", "http://127.0.0.1:2/2.0", "bitbucket.org", "http://127.0.0.1:2/2.0", ""},
      {"h", "", "http://[::1", "", "",
       "unable to parse Bitbucket base Url from environment: parse \"http://[::1\": missing ']' in host"},
      {"h", "http://[::1", "", "", "", "parse \"http://[::1\": missing ']' in host"},
  };
  for (const auto& c : cases) {
    env.set("BITBUCKET_API_BASE_URL", c.envBase);
    auto a = New(c.host, c.base, "t");
    if (!c.wantErr.empty()) {
      ASSERT_FALSE(a) << c.host;
      EXPECT_EQ(a.err().what(), c.wantErr);
      continue;
    }
    ASSERT_TRUE(a) << a.err().what();
    EXPECT_EQ((*a)->Host(), c.wantHost);
    EXPECT_EQ((*a)->client().BaseURL().String(), c.wantBase);
  }
}

TEST(BitbucketNew, CapabilitiesAndUnsupportedServices) {
  auto a = *New("", "", "t");
  EXPECT_EQ(a->Type(), models::PlatformBitbucket);
  auto c = a->Capabilities();
  EXPECT_TRUE(c.PR && c.Issue && c.Repo && c.CI && c.Auth && c.User && c.Org && c.SSHKey && c.Gist && c.Review &&
              c.CICancel && c.Fork);
  EXPECT_FALSE(c.Release || c.Label || c.Board || c.Draft || c.CIRetry);

  // Nothing is sent: there is not even a server.
  const core::Context ctx;
  struct Case {
    core::Error err;
    std::string want;
  };
  const Case cases[] = {
      {a->Release()->List(ctx, "o", "r", {}).err(), "Bitbucket does not support releases"},
      {a->Release()->Create(ctx, "o", "r", {}).err(), "Bitbucket does not support releases"},
      {a->Release()->DownloadAsset(ctx, "o", "r", "v1", "a", "/tmp/x"), "Bitbucket does not support releases"},
      {a->Label()->List(ctx, "o", "r").err(), "Bitbucket does not support list labels"},
      {a->Label()->Create(ctx, "o", "r", {}).err(), "Bitbucket does not support create label"},
      {a->Label()->Delete(ctx, "o", "r", "bug"), "Bitbucket does not support delete label"},
      {a->Issue()->SetLabels(ctx, "o", "r", 1, {"bug"}), "Bitbucket does not support set labels"},
      {a->PR()->Reopen(ctx, "o", "r", 1), "Bitbucket does not support reopen pull request"},
      {a->CI()->Retry(ctx, "o", "r", 1).err(), "Bitbucket does not support retry pipeline"},
      {a->Board()->List(ctx, "o", "r", {}).err(), "Bitbucket does not support board"},
      {a->Board()->MoveItem(ctx, "o", "r", "b", "i", {}), "Bitbucket does not support board"},
      {a->Repo()->SetTopics(ctx, "o", "r", {"x"}), "Bitbucket does not support repository topics"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.err) << c.want;
    EXPECT_EQ(c.err.what(), c.want);
    EXPECT_TRUE(core::As<models::ErrNotSupported>(c.err)) << c.want;
  }
  EXPECT_FALSE(a->Repo()->SetTopics(ctx, "o", "r", {}));
}

TEST_F(BitbucketTest, TokensGoAsBearerAndUserPasswordAsBasic) {
  bb.addAppPassword("bob", "app:pass:word");
  struct Case {
    std::string token, wantHeader;
  };
  const Case cases[] = {
      {"bbtok", "Bearer bbtok"},
      // Split at the first colon: the password keeps the others.
      {"bob:app:pass:word", "Basic " + core::Base64Encode("bob:app:pass:word")},
  };
  for (const auto& c : cases) {
    auto me = mustNew(c.token)->User()->Me(ctx);
    ASSERT_TRUE(me) << me.err().what();
    EXPECT_EQ(me->Login, "bob");
    EXPECT_EQ(bb.requests().back().header("Authorization"), c.wantHeader);
  }
  // The snippet upload builds its own request, with the same credential.
  auto g = mustNew("bob:app:pass:word")->Gist()->Create(ctx, {.Description = "d", .Files = {{"a.txt", "A"}}});
  ASSERT_TRUE(g) << g.err().what();
  EXPECT_EQ(bb.requests().back().header("Authorization"), "Basic " + core::Base64Encode("bob:app:pass:word"));
}

TEST_F(BitbucketTest, FailuresBecomeTheAdapterErrors) {
  bb.expectRefusals();
  struct Case {
    int status;
    std::string want;
  };
  const Case cases[] = {
      {401, "auth error for bitbucket.org: GET " + bb.apiURL() + "/repositories/bob/repo: 401 Unauthorized: nope"},
      {404, "resource not found: unknown"},
      {429, "rate limited on bitbucket.org, resets at unknown"},
      {500, "GET " + bb.apiURL() + "/repositories/bob/repo: 500 Internal Server Error: nope"},
  };
  for (const auto& c : cases) {
    bb.failNext("GET", "/repositories/bob/repo", c.status, "nope");
    auto r = adapter->Repo()->Get(ctx, "bob", "repo");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.err().what(), c.want);
  }
  // The adapter errors keep the status of the answer.
  for (int status : {401, 404, 429, 500}) {
    bb.failNext("GET", "/repositories/bob/repo", status, "nope");
    EXPECT_EQ(http::StatusOf(adapter->Repo()->Get(ctx, "bob", "repo").err()), status);
  }
  bb.failNext("GET", "/repositories/bob/repo", 401, "nope");
  EXPECT_TRUE(core::As<models::ErrAuth>(adapter->Repo()->Get(ctx, "bob", "repo").err()));

  // A token the API refuses, through the multipart request as well.
  auto wrong = mustNew("wrong");
  EXPECT_TRUE(core::As<models::ErrAuth>(wrong->User()->Me(ctx).err()));
  EXPECT_TRUE(core::As<models::ErrAuth>(wrong->Auth()->Login(ctx, "bitbucket.org", "wrong")));
  EXPECT_TRUE(core::As<models::ErrAuth>(wrong->Gist()->Create(ctx, {.Files = {{"a", "b"}}}).err()));
}

TEST_F(BitbucketTest, AuthenticationService) {
  EXPECT_FALSE(adapter->Auth()->Login(ctx, "bitbucket.org", "bbtok"));
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /user"}));
  auto tok = adapter->Auth()->Token(ctx, "bitbucket.org");
  ASSERT_TRUE(tok);
  EXPECT_EQ(*tok, "bbtok");
  // The token belongs to its own host only, compared exactly.
  for (const char* other : {"Bitbucket.org", "evil.example", ""}) {
    auto t = adapter->Auth()->Token(ctx, other);
    ASSERT_FALSE(t) << other;
    EXPECT_EQ(t.err().what(), std::string("auth error for ") + other + ": token not found for this host");
  }
}

TEST_F(BitbucketTest, Users) {
  auto bob = bb.addUser({.nickname = "carol", .displayName = "Carol C"});
  auto me = adapter->User()->Me(ctx);
  ASSERT_TRUE(me) << me.err().what();
  EXPECT_EQ(me->Login, "bob");
  EXPECT_EQ(me->Name, "Bob Builder");
  EXPECT_GT(me->ID, 0);
  EXPECT_TRUE(me->URL.starts_with(bb.apiURL() + "/users/")) << me->URL;
  EXPECT_FALSE(me->AvatarURL.empty());

  auto carol = adapter->User()->Get(ctx, "carol");
  ASSERT_TRUE(carol) << carol.err().what();
  EXPECT_EQ(carol->Login, "carol");
  EXPECT_EQ(carol->ID, NumericID(bob.uuid));
  EXPECT_EQ(bb.requests().back().path, "/users/carol/");

  bb.expectRefusals();
  auto nobody = adapter->User()->Get(ctx, "nobody");
  ASSERT_FALSE(nobody);
  EXPECT_TRUE(core::As<models::ErrNotFound>(nobody.err()));
}

TEST(BitbucketNumericID, StableAndNeverNegative) {
  // The offset basis, read as a signed number and made positive.
  EXPECT_EQ(NumericID(""), 3750763034362895579);
  std::string uuid = "{d2d1ae2b-52b4-4c2e-a5b4-2b0bb2d6e0b4}";
  EXPECT_EQ(NumericID(uuid), NumericID(uuid));
  EXPECT_NE(NumericID(uuid), NumericID("{d2d1ae2b-52b4-4c2e-a5b4-2b0bb2d6e0b5}"));
  for (const char* s : {"a", "{x}", "é", "\xff", "{00000000-0000-0000-0000-000000000000}"}) EXPECT_GE(NumericID(s), 0);
  // Code points, not bytes: "é" is one step of the hash.
  std::uint64_t h = 14695981039346656037ULL;
  h ^= 0xE9;
  h *= 1099511628211ULL;
  auto s = static_cast<std::int64_t>(h);
  EXPECT_EQ(NumericID("é"), s < 0 ? -s : s);
}

}  // namespace
}  // namespace kov::adapter::bitbucket
