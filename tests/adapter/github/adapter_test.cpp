// The GitHub adapter's construction, client and classification of failures.
#include <gtest/gtest.h>

#include "adapter/github/adapter.hpp"
#include "core/gofmt.hpp"
#include "models/errors.hpp"
#include "support/fake_github.hpp"
#include "support/fake_server.hpp"
#include "support/temp_env.hpp"

namespace kov::adapter::github {
namespace {

using testing::FakeGitHub;
using testing::FakeServer;
using testing::TempEnv;

// One default context shared by every test in the file.
const core::Context ctx;

// Makes waits instant and records them; sleeper() goes to the rate limiter.
struct SleepRecorder {
  // Every requested wait, in call order.
  std::vector<core::Duration> waits;
  // Optional hook whose error is what the sleeper returns, letting a test end a wait loop, for
  // example by cancelling. When unset, a sleep succeeds at once.
  std::function<core::Error(const core::Context&)> onSleep;
  // The sleeper captures this, so the recorder must outlive any rate limiter it is handed to.
  RateLimiter::Sleeper sleeper() {
    return [this](const core::Context& c, core::Duration d) -> core::Error {
      waits.push_back(d);
      return onSleep ? onSleep(c) : nullptr;
    };
  }
};

// mustNew records a construction failure without aborting the test and returns nullptr then, so
// callers that dereference the result stop there.
std::shared_ptr<Adapter> mustNew(const std::string& host, const std::string& base, const std::string& token) {
  auto a = New(host, base, token);
  EXPECT_TRUE(a) << a.err().what();
  return a ? *a : nullptr;
}

TEST(GitHubNew, PublicServiceByDefault) {
  FakeGitHub gh;
  auto redirect = std::make_shared<testing::RedirectingClient>(
      std::vector<std::pair<std::string, std::string>>{{"https://api.github.com", gh.server().url()}});
  testing::DefaultClientGuard guard(redirect);

  struct Case {
    std::string host, base, wantHost;
  };
  for (const Case& c : {Case{"", "", "github.com"}, Case{"", "https://api.github.com", "github.com"},
                        Case{"", "https://api.github.com/", "github.com"},
                        // The base URL alone decides where requests go.
                        Case{"ghe.example.com", "", "ghe.example.com"}}) {
    auto a = mustNew(c.host, c.base, "tok");
    EXPECT_EQ(a->Host(), c.wantHost) << c.base;
    auto me = a->User()->Me(ctx);
    ASSERT_TRUE(me) << me.err().what();
    EXPECT_EQ(me->Login, "octocat");
    EXPECT_EQ(redirect->requestedUrls().back(), "https://api.github.com/user") << c.base;
  }
  EXPECT_EQ(mustNew("", "", "")->UploadURL().String(), "https://uploads.github.com/");
}

TEST(GitHubNew, EnterpriseBaseGetsTheAPIPrefixOnce) {
  struct Case {
    std::string base, wantBase, wantUpload;
  };
  // Enterprise bases get /api/v3/ appended once and a trailing slash added, with uploads at
  // /api/uploads/. The two bases whose hosts contain "api." keep their path, and their upload URL
  // equals the base.
  const Case cases[] = {
      {"https://ghe.example.com", "https://ghe.example.com/api/v3/", "https://ghe.example.com/api/uploads/"},
      {"https://ghe.example.com/", "https://ghe.example.com/api/v3/", "https://ghe.example.com/api/uploads/"},
      {"https://ghe.example.com/api/v3", "https://ghe.example.com/api/v3/", "https://ghe.example.com/api/uploads/"},
      {"https://ghe.example.com/api/v3/", "https://ghe.example.com/api/v3/", "https://ghe.example.com/api/uploads/"},
      {"https://api.ghe.example.com", "https://api.ghe.example.com/", "https://api.ghe.example.com/"},
      {"https://x.api.example.com/", "https://x.api.example.com/", "https://x.api.example.com/"},
  };
  for (const auto& c : cases) {
    auto a = mustNew("ghe.example.com", c.base, "t");
    EXPECT_EQ(a->client().BaseURL().String(), c.wantBase) << c.base;
    EXPECT_EQ(a->UploadURL().String(), c.wantUpload) << c.base;
  }

  FakeGitHub gh;
  auto a = mustNew("127.0.0.1", gh.server().url(), "t");
  ASSERT_TRUE(a->User()->Me(ctx));
  // A fake server's URL is treated as an enterprise base, so requests arrive under /api/v3.
  EXPECT_EQ(gh.server().requests().back().path, "/api/v3/user");
}

TEST(GitHubNew, UnparsableEnterpriseBaseFails) {
  auto a = New("ghe.example.com", "https://[::1", "t");
  ASSERT_FALSE(a);
  // An unparsable base fails construction with the parser's message instead of falling back to a
  // default.
  EXPECT_EQ(a.err().what(), "parse \"https://[::1\": missing ']' in host");
}

TEST(GitHubNew, RetryAndCacheSettingsFromTheEnvironment) {
  TempEnv env;
  struct Case {
    std::optional<std::string> value;
    std::int64_t want;
  };
  // KOV_MAX_RETRIES takes the leading integer, tolerating a leading space (" 4" gives 4) and
  // trailing junk ("5x" gives 5). Zero, negative, non-numeric, empty or unset values fall back to
  // 3.
  for (const Case& c : {Case{"7", 7}, Case{"0", 3}, Case{"-2", 3}, Case{"abc", 3}, Case{std::nullopt, 3},
                        Case{"5x", 5}, Case{" 4", 4}, Case{"", 3}}) {
    env.set("KOV_MAX_RETRIES", c.value);
    EXPECT_EQ(mustNew("", "", "")->retryConfig().MaxRetries, c.want) << c.value.value_or("(unset)");
  }

  env.set("KOV_CACHE_ENABLED", "false");
  auto off = mustNew("", "", "");
  EXPECT_FALSE(off->GetCache());
  EXPECT_FALSE(off->GetCacheEnabled());
  // Only the exact lower-case "false" turns the cache off. "FALSE", "0", "no" and the empty string
  // leave it on. SetCacheEnabled(false) clears the flag but keeps the cache object.
  for (const char* on : {"FALSE", "0", "no", ""}) {
    env.set("KOV_CACHE_ENABLED", on);
    auto a = mustNew("", "", "");
    EXPECT_TRUE(a->GetCache()) << on;
    EXPECT_TRUE(a->GetCacheEnabled()) << on;
    a->SetCacheEnabled(false);
    EXPECT_FALSE(a->GetCacheEnabled());
    EXPECT_TRUE(a->GetCache()) << "the flag alone changes";
  }

  // A cache size of zero or unparsable text falls back to 1000.
  for (auto [value, want] : std::vector<std::pair<std::string, std::int64_t>>{{"0", 1000}, {"250", 250}, {"x", 1000}}) {
    env.set("KOV_CACHE_SIZE", value);
    EXPECT_EQ(cacheSizeFromEnv(), want) << value;
  }
  // TTLs use duration text such as "1h30m". Negative, zero and unparsable values fall back to five
  // minutes.
  for (auto [value, want] : std::vector<std::pair<std::string, core::Duration>>{
           {"90s", core::Second * 90}, {"1h30m", core::Minute * 90}, {"-1m", core::Minute * 5}, {"soon", core::Minute * 5}, {"0s", core::Minute * 5},
           // At the 64-bit limits: the largest count is taken, one past it
           // either way is refused like any bad text.
           {"9223372036854775807ns", core::Duration(INT64_MAX)}, {"9223372036854775808ns", core::Minute * 5},
           {"-9223372036854775808ns", core::Minute * 5}}) {
    env.set("KOV_CACHE_TTL", value);
    EXPECT_EQ(cacheTTLFromEnv(), want) << value;
  }
}

TEST(GitHubAdapter, PlatformOperations) {
  auto a = mustNew("", "", "tok");
  EXPECT_EQ(a->Type(), models::PlatformGitHub);
  models::Capabilities all;
  all.PR = all.Issue = all.Repo = all.CI = all.Release = all.Label = all.Auth = all.User = all.Org = all.SSHKey =
      all.Gist = all.Board = all.Draft = all.Review = all.CICancel = all.CIRetry = all.Fork = true;
  EXPECT_EQ(a->Features(), all);
  // Every service is served, so everything the platform offers is reported.
  EXPECT_EQ(a->Capabilities(), all);
  // PR() builds a new service object on each call, so two calls never compare equal.
  EXPECT_NE(a->PR(), a->PR()) << "a new service value on every call";
  auto [remaining, reset] = a->GetRateLimitStats();
  EXPECT_EQ(remaining, 5000);
  // Before any request, the limiter reports 5000 remaining and a reset more than 59 minutes ahead.
  EXPECT_TRUE(reset.After(core::Time::Now().Add(core::Minute * 59)));
  EXPECT_FALSE(service::AsRepoMirrorService(a->Repo()));
}

TEST(GitHubAdapter, BoardsNeedGh) {
  // Boards are served through gh; where none is installed they say so
  // (TempEnv confines the tool lookup to its own empty bin/).
  testing::TempEnv env;
  auto a = mustNew("", "", "tok");
  auto err = a->Board()->List(ctx, "o", "r", {}).err();
  EXPECT_EQ(err.what(), std::string("gh CLI is required for GitHub board commands"));
  // The error is not ErrNotSupported, so callers can tell a missing tool from a missing platform
  // feature.
  EXPECT_FALSE(core::As<models::ErrNotSupported>(err)) << "the platform has the feature";
}

TEST(GitHubClient, SendsTheAPIHeadersAndTheTokenOnlyAsBearer) {
  FakeGitHub gh;
  auto a = mustNew("", gh.server().url(), "ghp_secret");
  ASSERT_TRUE(a->User()->Me(ctx));
  // Closing an issue in a repository the fake lacks fails, but the request is still recorded as a
  // PATCH with a JSON body.
  ASSERT_TRUE(a->Issue()->Close(ctx, "octocat", "hello", 1));  // no such repository
  auto reqs = gh.server().requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer ghp_secret");
  EXPECT_EQ(reqs[0].header("Accept"), "application/vnd.github.v3+json");
  EXPECT_EQ(reqs[0].header("X-GitHub-Api-Version"), "2022-11-28");
  EXPECT_EQ(reqs[0].header("User-Agent").rfind("kov/", 0), 0u);
  // The GET without a body carries no Content-Type; the PATCH carries application/json and no
  // query string.
  EXPECT_FALSE(reqs[0].hasHeader("Content-Type"));
  EXPECT_EQ(reqs[1].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[1].query, "");

  // Without a token the request goes out unauthenticated.
  auto anon = mustNew("", gh.server().url(), "");
  ASSERT_TRUE(anon->User()->Me(ctx));
  // With an empty token, no Authorization header is sent at all.
  EXPECT_FALSE(gh.server().requests().back().hasHeader("Authorization"));
}

TEST(GitHubClient, TokenStaysWithTheAPIHostOnRedirects) {
  FakeServer other;
  other.on("GET", "/elsewhere/user").json(200, {{"login", "x"}});
  FakeServer api;
  // The API answers with a 302 to another server; the client follows it but drops the bearer token
  // on the foreign host.
  api.on("GET", "/api/v3/user").reply(302, "", {{"Location", other.url() + "/elsewhere/user"}});
  auto a = mustNew("", api.url(), "ghp_secret");
  auto me = a->User()->Me(ctx);
  ASSERT_TRUE(me) << me.err().what();
  EXPECT_EQ(api.requests()[0].header("Authorization"), "Bearer ghp_secret");
  EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));
}

TEST(GitHubClient, FailuresAreTypedAndCarryTheStatus) {
  FakeGitHub gh;
  gh.addToken("ghp_good", "octocat");
  auto bad = mustNew("", gh.server().url(), "ghp_wrong_secret");
  auto me = bad->User()->Me(ctx);
  ASSERT_FALSE(me);
  // Failures read "METHOD URL: status message [errors]". The token never appears in the text, and
  // core::As recovers the typed Error with its StatusCode and Message.
  EXPECT_EQ(me.err().what(), "GET " + gh.server().url() + "/api/v3/user: 401 Bad credentials []");
  EXPECT_EQ(http::StatusOf(me.err()), 401);
  auto typed = core::As<Error>(me.err());
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->StatusCode, 401);
  EXPECT_EQ(typed->Message, "Bad credentials");
  EXPECT_EQ(me.err().what().find("ghp_wrong_secret"), std::string::npos);

  auto good = mustNew("", gh.server().url(), "ghp_good");
  // An empty source branch reaches the server, which answers 404 while the repository is missing
  // and 422 Validation Failed once it exists.
  auto created = good->PR()->Create(ctx, "octocat", "hello", {.Title = "t", .SourceBranch = "", .TargetBranch = "main"});
  ASSERT_FALSE(created);  // no such repository yet
  EXPECT_EQ(http::StatusOf(created.err()), 404);
  gh.addRepo("octocat", "hello");
  created = good->PR()->Create(ctx, "octocat", "hello", {.Title = "t", .SourceBranch = "", .TargetBranch = "main"});
  ASSERT_FALSE(created);
  // Each validation item is printed inside the brackets and kept in Errors, here with the field
  // "head".
  EXPECT_EQ(created.err().what(), "POST " + gh.server().url() +
                                      "/api/v3/repos/octocat/hello/pulls: 422 Validation Failed "
                                      "[{Resource:PullRequest Field:head Code:missing_field Message:}]");
  auto v = core::As<Error>(created.err());
  ASSERT_TRUE(v);
  ASSERT_EQ(v->Errors.size(), 1u);
  EXPECT_EQ(v->Errors[0].Field, "head");

  // A body that is not JSON still gives the status.
  FakeServer proxy;
  proxy.on("GET", "/api/v3/user").reply(502, "<html>Bad Gateway</html>").contentType("text/html");
  auto viaProxy = mustNew("", proxy.url(), "t")->User()->Me(ctx);
  // A non-JSON body leaves the message empty, hence the two spaces before the empty brackets, yet
  // the 502 status is kept and the request is sent only once.
  EXPECT_EQ(viaProxy.err().what(), "GET " + proxy.url() + "/api/v3/user: 502  []");
  EXPECT_EQ(http::StatusOf(viaProxy.err()), 502);
  EXPECT_EQ(proxy.requests().size(), 1u) << "sent once";
}

TEST(GitHubClient, AcceptedIsSuccess) {
  FakeServer srv;
  // A 202 Accepted reply is treated as success, and DoJSON returns its parsed body.
  srv.on("POST", "/api/v3/repos/o/r/forks").json(202, {{"id", 1}, {"full_name", "me/r"}});
  auto a = mustNew("", srv.url(), "t");
  auto r = a->client().DoJSON(ctx, {.method = "POST", .path = "repos/o/r/forks", .body = "{}"});
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ((*r)["full_name"], "me/r");
}

TEST(GitHubClient, FailedRequestsAreSentOnce) {
  // Retryable failures included: the retry settings only classify.
  TempEnv env;
  env.set("KOV_MAX_RETRIES", "8");
  SleepRecorder sleeps;
  FakeServer srv;
  srv.on("GET", "/api/v3/user").reply(503, R"({"message":"busy"})").times(1);
  srv.on("PATCH", "/api/v3/repos/o/r/issues/1").reply(503, R"({"message":"busy"})").times(1);
  auto a = mustNew("", srv.url(), "t");
  a->rateLimiter()->setSleeper(sleeps.sleeper());
  // Although 503 counts as retryable and eight retries are configured, each call makes one request
  // and the limiter never sleeps.
  EXPECT_EQ(http::StatusOf(a->User()->Me(ctx).err()), 503);
  EXPECT_EQ(http::StatusOf(a->Issue()->Close(ctx, "o", "r", 1)), 503);
  EXPECT_EQ(srv.requests().size(), 2u);
  EXPECT_TRUE(sleeps.waits.empty());
}

TEST(GitHubRetry, Classification) {
  auto deadline = core::MakeError<http::RequestError>("GET", "https://api.github.com/user", core::DeadlineExceeded());
  auto dns = core::MakeError<http::RequestError>("GET", "https://api.github.com/user",
                                                 core::NewError("Could not resolve host: api.github.com"));
  auto status = [](int s) { return core::MakeError<Error>("GET", "https://api.github.com/user", s, "m", std::vector<ErrorItem>{}, ""); };
  struct Case {
    const char* name;
    core::Error err;
    bool want;
  };
  // Connection-level failures and deadlines are retryable, as are 5xx and 429 statuses, including
  // one wrapped with %w. A failed DNS lookup, 404, 422 and plain errors are not.
  const Case cases[] = {
      {"none", nullptr, false},
      {"refused", core::NewError("dial tcp 1.2.3.4:443: connection refused"), true},
      {"reset", core::NewError("read: connection reset by peer"), true},
      {"pipe", core::NewError("write: broken pipe"), true},
      {"timeout text", core::NewError("i/o timeout"), true},
      {"unreachable", core::NewError("connect: network is unreachable"), true},
      {"temporarily", core::NewError("resource temporarily unavailable"), true},
      {"deadline", deadline, true},
      {"dns", dns, false},
      {"503", status(503), true},
      {"500", status(500), true},
      {"429", status(429), true},
      {"404", status(404), false},
      {"422", status(422), false},
      {"wrapped 502", core::Errorf("listing: %w", status(502)), true},
      {"plain", core::NewError("boom"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isRetryable(c.err), c.want) << c.name;
}

TEST(GitHubRateLimiter, Wait) {
  EXPECT_FALSE(NewRateLimiter()->Wait(ctx));
  // A fresh limiter, and one with quota left whose reset has passed, return without waiting.
  EXPECT_FALSE(RateLimiter(1, core::Time::Now().Add(core::Duration() - core::Second)).Wait(ctx));

  auto far = core::Time::Now().Add(core::Minute * 10);
  // No quota and a reset 10 minutes away fails at once with the reset time and the remaining span.
  auto err = RateLimiter(0, far).Wait(ctx);
  EXPECT_EQ(err.what(), "rate limit exceeded. Reset at " + far.FormatRFC3339() +
                            " (in 10m0s). Consider using authentication to increase limits");

  // Closer resets are waited for in steps of a tenth, at least a second.
  SleepRecorder sleeps;
  // Each sleep returns Canceled, so every Wait ends after its first step and the recorded list
  // holds exactly one step per call.
  sleeps.onSleep = [](const core::Context&) { return core::Canceled(); };
  EXPECT_EQ(RateLimiter(1, core::Time::Now().Add(core::Second * 30), sleeps.sleeper()).Wait(ctx), core::Canceled());
  EXPECT_EQ(RateLimiter(0, core::Time::Now().Add(core::Second * 4), sleeps.sleeper()).Wait(ctx), core::Canceled());
  EXPECT_EQ(RateLimiter(0, core::Time::Now().Add(core::Minute * 4), sleeps.sleeper()).Wait(ctx), core::Canceled());
  // 30s ahead gives a 3s step (a tenth). 4s ahead gives 0.4s, raised to the 1s floor. 4 minutes
  // ahead gives 10s rather than 24s, so steps are also capped at ten seconds.
  EXPECT_EQ(sleeps.waits, (std::vector<core::Duration>{core::Second * 3, core::Second * 1, core::Second * 10}));
}

TEST(GitHubAdapter, UploadBaseOfAnAPIBase) {
  // A trailing /api/v3 becomes /api/uploads, with no trailing slash. An unprefixed API host is
  // kept as is, a base with another path is cut back to scheme, host and port, and empty or
  // unparsable text is returned unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"https://ghe.example.com/api/v3/", "https://ghe.example.com/api/uploads"},
      {"https://ghe.example.com/api/v3", "https://ghe.example.com/api/uploads"},
      {"https://api.github.com", "https://api.github.com"},
      {"https://proxy.example:8443/github/api/", "https://proxy.example:8443"},
      {"not a url", "not a url"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ResolveGitHubUploadURL(in), want) << in;
}

}  // namespace
}  // namespace kov::adapter::github
