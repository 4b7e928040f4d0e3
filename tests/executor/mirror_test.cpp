// Push-mirror executors: interval rules, the credential the mirror gets,
// target checks and the platforms without push mirrors.
#include <gtest/gtest.h>

#include "adapter/gitea/adapter.hpp"
#include "authstore/auth_config.hpp"
#include "errors/kov_error.hpp"
#include "executor/mirror.hpp"
#include "app/app.hpp"
#include "support/fake_server.hpp"
#include "support/mock_platform.hpp"

namespace kov::executor {
namespace {

// Reads the "field" entry of a KOVError's context, the name of the option a validation error
// blames. A non-KOVError gives the marker "<no KOVError>", so it can never equal an expected
// field. A KOVError with no context, or with no such entry, gives "".
std::string fieldOf(const core::Error& err) {
  auto k = core::As<errors::KOVError>(err);
  if (!k) return "<no KOVError>";
  if (!k->Context) return "";
  auto it = k->Context->find("field");
  return it == k->Context->end() ? "" : it->second.String();
}

// Each interval is either accepted (empty error) or refused with one of the three messages below,
// as invalid input on the field "interval". The lower bound is inclusive: "600s" and "10m" pass,
// while "599s" and "5m" get the too-small message. A bare number such as "10" or "00" is
// unparsable, though "0" alone is accepted. "99999999999h" is reported as unparsable rather than
// as too small.
TEST(MirrorInterval, Rules) {
  // These are the three refusals the table uses. The first is the unit message given for "1.5h",
  // "1d", "-10m" and "10 m". The second is for text that is no duration at all. The third is for a
  // duration above zero but under ten minutes.
  const char* units = "mirror interval must use only h, m, and s time units";
  const char* parse = "mirror interval must be a valid duration such as 8h0m0s, 30m, or 0";
  const char* small = "mirror interval must be 0 or at least 10m0s";
  struct Case {
    std::string interval;
    std::string error;  // empty: accepted
  } cases[] = {
      {"8h0m0s", ""},     {"0", ""},          {"30m", ""},       {"600s", ""},     {"600000ms", ""},
      {"10m", ""},        {"1h30m", ""},      {"5m", small},     {"599s", small},  {"1.5h", units},
      {"1d", units},      {"-10m", units},    {"10 m", units},   {"10", parse},    {"h", parse},
      {"00", parse},      {"10mh", parse},    {"1hms", parse},   {"\xd9\xa5m", parse},  // Arabic-Indic five
      {"99999999999h", parse},
  };
  for (const auto& c : cases) {
    auto err = ValidateMirrorInterval(c.interval);
    if (c.error.empty()) {
      // err.what() is read only when err is set, so an accepted case prints nothing extra.
      EXPECT_FALSE(err) << c.interval << ": " << (err ? err.what() : "");
      continue;
    }
    // On failure, ASSERT_TRUE leaves the whole test, not just this case, because the checks below
    // need an error to read.
    ASSERT_TRUE(err) << c.interval;
    auto k = core::As<errors::KOVError>(err);
    ASSERT_TRUE(k) << c.interval;
    EXPECT_EQ(k->Type, errors::ErrorTypeInvalidInput) << c.interval;
    EXPECT_EQ(k->Message, c.error) << c.interval;
    EXPECT_EQ(fieldOf(err), "interval") << c.interval;
  }
}

TEST(MirrorCredentialHost, FromTheRemoteURL) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:pw@git.example.com:8443/a/b.git", "git.example.com"},
      {"  https://github.com/o/r.git ", "github.com"},
      {"git@github.com:o/r.git", "github.com"},
      {"me@corp@git.example.com:team/r.git", "git.example.com"},
      {"git@:o/r", ""},
      {"git@github.com", ""},
      {"just-a-name", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(MirrorCredentialHost(in), want) << in;
}

TEST(MirrorURL, AddressesKovCannotReadAreRefused) {
  struct Case {
    std::string url;
    std::string host;   // the host whose credential serves it
    std::string error;  // or the refusal
  } cases[] = {
      {"https://mirror.example.com/o/r.git", "mirror.example.com", ""},
      {"HTTPS://Mirror.Example.com:8443/o/r.git", "mirror.example.com", ""},
      {"ssh://git@git.example.com:2222/o/r.git", "git.example.com", ""},
      {"git://git.example.com/o/r.git", "git.example.com", ""},
      {"https://[::1]:3000/o/r.git", "::1", ""},
      {"git@github.com:o/r.git", "github.com", ""},
      // git's short form without a user: no "scheme://" and a colon before
      // any slash; a one-letter host is a host (no drive letters here).
      {"github.com:o/r.git", "github.com", ""},
      {"Example.COM:u/r.git", "example.com", ""},
      {"myserver:repo.git", "myserver", ""},
      {"C:foo", "c", ""},
      {"192.0.2.7:u/r.git", "192.0.2.7", ""},
      // Internationalised host names, as written and in their ASCII form.
      {"https://bücher.example/u/r.git", "bücher.example", ""},
      {"https://xn--bcher-kva.example/u/r.git", "xn--bcher-kva.example", ""},
      {"git@bücher.example:u/r.git", "bücher.example", ""},
      {"https://例え.テスト/u/r.git", "例え.テスト", ""},
      // IPv6 addresses in brackets.
      {"ssh://[2001:db8::1]/u/r.git", "2001:db8::1", ""},
      {"[2001:db8::1]:u/r.git", "2001:db8::1", ""},
      {"git@[2001:DB8::1]:u/r.git", "2001:db8::1", ""},
      {"https://github.com@evil.test/o/r.git", "evil.test", ""},
      {"https://evil.test/%zz@github.com:1",
       "", "invalid git remote repository URL \"https://evil.test/%zz@github.com:1\": parse "
           "\"https://evil.test/%zz@github.com:1\": invalid URL escape \"%zz\""},
      {"https://github.com evil.test/o/r.git",
       "", "invalid git remote repository URL \"https://github.com evil.test/o/r.git\": parse "
           "\"https://github.com evil.test/o/r.git\": invalid character \" \" in host name"},
      {"https://a@b@github.com/o/r.git",
       "", "invalid git remote repository URL \"https://a@b@github.com/o/r.git\": more than one \"@\" before the host"},
      {"https://gith%C3%BCb.com/o/r.git",
       "", "invalid git remote repository URL \"https://gith%C3%BCb.com/o/r.git\": invalid host \"gith%C3%BCb.com\""},
      {"file:///srv/git/r.git",
       "", "invalid git remote repository URL \"file:///srv/git/r.git\": unsupported scheme \"file\" (use https, "
           "http, ssh or git)"},
      {"javascript://github.com/%0aalert(1)",
       "", "invalid git remote repository URL \"javascript://github.com/%0aalert(1)\": unsupported scheme "
           "\"javascript\" (use https, http, ssh or git)"},
      {"https:o/r.git", "", "invalid git remote repository URL \"https:o/r.git\": no host"},
      {"git@evil test:o/r.git", "", "invalid git remote repository URL \"git@evil test:o/r.git\": invalid host \"evil test\""},
      {"git@:o/r", "", "invalid git remote repository URL \"git@:o/r\": invalid host \"\""},
      {"dir/git@host:o/r", "", "invalid git remote repository URL \"dir/git@host:o/r\": not a URL or a user@host:path address"},
      {"just-a-name", "", "invalid git remote repository URL \"just-a-name\": not a URL or a user@host:path address"},
      // Options in the guise of an address.
      {"-oProxyCommand=touch:x", "", "invalid git remote repository URL \"-oProxyCommand=touch:x\": starts with \"-\""},
      {"-x@host:o/r", "", "invalid git remote repository URL \"-x@host:o/r\": starts with \"-\""},
      {"git@-oProxyCommand:o/r", "",
       "invalid git remote repository URL \"git@-oProxyCommand:o/r\": invalid host \"-oProxyCommand\""},
      {"ssh://-oProxyCommand=x@host/r.git", "",
       "invalid git remote repository URL \"ssh://-oProxyCommand=x@host/r.git\": user name starts with \"-\""},
      {"ssh://-host/r.git", "", "invalid git remote repository URL \"ssh://-host/r.git\": invalid host \"-host\""},
      // Transports and schemes that name no host stay schemes without "//".
      {"ext::sh -c touch% /tmp/x", "", "invalid git remote repository URL \"ext::sh -c touch% /tmp/x\": unsupported "
                                       "scheme \"ext\" (use https, http, ssh or git)"},
      {"example.com::path", "", "invalid git remote repository URL \"example.com::path\": unsupported scheme "
                                "\"example.com\" (use https, http, ssh or git)"},
      {"file:srv/r.git", "", "invalid git remote repository URL \"file:srv/r.git\": unsupported scheme \"file\" (use "
                             "https, http, ssh or git)"},
      {"FD:3", "", "invalid git remote repository URL \"FD:3\": unsupported scheme \"fd\" (use https, http, ssh or git)"},
      {"javascript:alert(1)", "", "invalid git remote repository URL \"javascript:alert(1)\": unsupported scheme "
                                  "\"javascript\" (use https, http, ssh or git)"},
      {"ssh:o/r.git", "", "invalid git remote repository URL \"ssh:o/r.git\": no host"},
      // Local paths: a slash before the first colon.
      {"./dir:o/r", "", "invalid git remote repository URL \"./dir:o/r\": not a URL or a user@host:path address"},
      {"/srv/git/r.git", "", "invalid git remote repository URL \"/srv/git/r.git\": not a URL or a user@host:path address"},
      // Host names with characters that are no letters or digits, and
      // bracketed hosts that are no IPv6 address.
      {"evil\u3002com:o/r", "", "invalid git remote repository URL \"evil\u3002com:o/r\": invalid host \"evil\u3002com\""},
      {"https://git\u200dhub.com/o/r", "",
       "invalid git remote repository URL \"https://git\\u200dhub.com/o/r\": invalid host \"git\\u200dhub.com\""},
      {"git@b\u00a0c:o/r", "", "invalid git remote repository URL \"git@b\\u00a0c:o/r\": invalid host \"b\\u00a0c\""},
      {"[fe80::1%eth0]:o/r", "", "invalid git remote repository URL \"[fe80::1%eth0]:o/r\": invalid host \"fe80::1%eth0\""},
      {"[example.com]:o/r", "", "invalid git remote repository URL \"[example.com]:o/r\": invalid host \"example.com\""},
      {"[::1]/o/r", "", "invalid git remote repository URL \"[::1]/o/r\": not a URL or a user@host:path address"},
      {"git@host:o\n/r", "", "invalid git remote repository URL \"git@host:o\\n/r\": control character in address"},
      // A control character anywhere, the ends and the fragment included;
      // blanks around an address are no part of it.
      {"  https://example.com/o/r.git  ", "example.com", ""},
      {"https://example.com/o/r.git\n", "",
       "invalid git remote repository URL \"https://example.com/o/r.git\\n\": control character in address"},
      {"\tgit@example.com:o/r.git", "",
       "invalid git remote repository URL \"\\tgit@example.com:o/r.git\": control character in address"},
      {"https://example.com/o/r.git#x\x01y", "",
       "invalid git remote repository URL \"https://example.com/o/r.git#x\\x01y\": control character in address"},
      {"https://example.com/o/r\u0085.git", "",
       "invalid git remote repository URL \"https://example.com/o/r\\u0085.git\": control character in address"},
      {"https://example.com/o/r.git#\x7f", "",
       "invalid git remote repository URL \"https://example.com/o/r.git#\\x7f\": control character in address"},
      // A path or a user name that ssh would take for an option, and their
      // neighbours with a "-" inside.
      {"example.com:--upload-pack=x", "",
       "invalid git remote repository URL \"example.com:--upload-pack=x\": path starts with \"-\""},
      {"git@example.com:-o/r.git", "",
       "invalid git remote repository URL \"git@example.com:-o/r.git\": path starts with \"-\""},
      {"[2001:db8::1]:-o/r.git", "",
       "invalid git remote repository URL \"[2001:db8::1]:-o/r.git\": path starts with \"-\""},
      {"ssh://%2Doopt@h/r", "", "invalid git remote repository URL \"ssh://%2Doopt@h/r\": user name starts with \"-\""},
      {"git@example.com:my-org/my-repo.git", "example.com", ""},
      {"ssh://git-user@example.com/-o/r.git", "example.com", ""},
      // The host a credential is looked up for is the host git contacts: an
      // address that git reads with another host is refused. (What stands
      // between the first ":" outside brackets and the last "@" is a
      // password to a refusal, however short, and is masked.)
      {"code.example.test:x@[2001:db8::1]:r.git", "",
       "invalid git remote repository URL \"code.example.test:****@[2001:db8::1]:r.git\": two hosts, "
       "\"code.example.test\" and \"2001:db8::1\""},
      {"[::1]:x@[::2]:r.git", "",
       "invalid git remote repository URL \"[::1]:****@[::2]:r.git\": two hosts, \"::1\" and \"::2\""},
      {"ssh://code.example.test#@evil.example/r.git", "",
       "invalid git remote repository URL \"ssh://code.example.test#@evil.example/r.git\": two hosts, "
       "\"code.example.test\" and \"evil.example\""},
      {"ssh://code.example.test?@evil.example/r.git", "",
       "invalid git remote repository URL \"ssh://code.example.test?@evil.example/r.git\": two hosts, "
       "\"code.example.test\" and \"evil.example\""},
      {"git://code.example.test#@evil.example/r.git", "",
       "invalid git remote repository URL \"git://code.example.test#@evil.example/r.git\": two hosts, "
       "\"code.example.test\" and \"evil.example\""},
      {"ssh://code.example.test%2F@evil.example/r.git", "",
       "invalid git remote repository URL \"ssh://code.example.test%2F@evil.example/r.git\": two hosts, "
       "\"evil.example\" and \"code.example.test\""},
      {"ssh://git@example.com/o/r@[::1]/x.git", "",
       "invalid git remote repository URL \"ssh://git@example.com/o/r@[::1]/x.git\": two hosts, \"example.com\" "
       "and \"[::1]\""},
      {"git@example.com:o/r@[::1]:x.git", "",
       "invalid git remote repository URL \"git@example.com:****@[::1]:x.git\": two hosts, \"example.com\" and "
       "\"::1\""},
      // Their neighbours: one host however it is read.
      {"ssh://git@[2001:db8::1]/r.git", "2001:db8::1", ""},
      {"ssh://git@[2001:db8::1]:22/r.git", "2001:db8::1", ""},
      {"ssh://us%40er@example.com/r.git", "example.com", ""},
      {"ssh://git@example.com/o/r.git#main", "example.com", ""},
      {"https://dest@example.com/o/r.git", "example.com", ""},
      {"https://example.com/o/r.git#@evil.example", "example.com", ""},
      {"user@[2001:db8::1]:o/r.git", "2001:db8::1", ""},
      {"me@corp@[2001:db8::1]:o/r.git", "2001:db8::1", ""},
      {"git@bücher.example:o/r.git", "bücher.example", ""},
  };
  // SCOPED_TRACE adds the address to every failure in this iteration, including those raised by
  // the two ASSERTs below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The host is compared before validation and for every case; refused cases expect "".
    EXPECT_EQ(MirrorCredentialHost(c.url), c.host);
    auto err = ValidateMirrorURL(c.url);
    if (c.error.empty()) {
      // On an unexpected refusal, the refusal's own message is printed.
      EXPECT_FALSE(err) << err.what();
      continue;
    }
    ASSERT_TRUE(err);
    auto k = core::As<errors::KOVError>(err);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->Type, errors::ErrorTypeInvalidInput);
    EXPECT_EQ(k->Message, c.error);
    // Every refusal blames the option "url", whatever part of the address is wrong.
    EXPECT_EQ(fieldOf(err), "url");
  }
}

// An App on a Gitea adapter whose server records what the mirror calls
// send.
class MirrorExecutors : public ::testing::Test {
 protected:
  // Builds a Gitea adapter for host git.example.org, aimed at the fake server with token "tok".
  // The ASSERT stops SetUp before *a is used if construction failed. The owner and repo alice/repo
  // are what the executors use when called with empty owner and repo, which is why the routes
  // below name /repos/alice/repo.
  void SetUp() override {
    auto a = adapter::gitea::New("git.example.org", srv.url(), "tok");
    ASSERT_TRUE(a);
    app.SetAdapter(*a);
    app.SetHost("git.example.org");
    app.SetPlatform(models::PlatformGitea);
    app.SetOwnerRepo("alice", "repo");
    // Each test starts with an empty auth store. Tests that need credentials seed this one, or
    // replace it and hand the new one to the app.
    store = authstore::NewAuthConfig();
    app.SetAuthConfig(store);
  }

  // Adds a mirror and returns the body the server got (null when no
  // request was made).
  nlohmann::json add(RepoMirrorAddOptions opts, core::Error* errOut = nullptr) {
    // The route answers 201, echoing the address it was sent. It is registered on every call and
    // marked optional, because cases refused in validation also call add and must send nothing.
    srv.on("POST", "/api/v1/repos/alice/repo/push_mirrors")
        .json(201, {{"remote_name", "remote_mirror_1"}, {"remote_address", opts.URL}, {"interval", "8h0m0s"}})
        .optional();
    // Owner and repo are passed empty, so the target comes from the app.
    auto m = ExecuteRepoMirrorAdd(ctx, app, "", "", opts);
    // errOut is cleared on success, so the caller never sees an error left from an earlier call.
    if (errOut) *errOut = m ? core::Error() : m.err();
    // The server keeps every request for the whole test, so the last one to this path is the
    // latest add that sent something. A refused add leaves the list unchanged, which is why the
    // tests that expect nothing to be sent compare request counts instead of this body.
    auto reqs = srv.requestsTo("POST", "/api/v1/repos/alice/repo/push_mirrors");
    return reqs.empty() ? nlohmann::json() : reqs.back().json();
  }

  // Records every request for the test's lifetime; requests().size() serves as a before/after
  // count.
  testing::FakeServer srv;
  app::App app{core::Context::Background(), app::appDeps{}};
  // Each replacement of this pointer below is handed to the app again with SetAuthConfig.
  std::shared_ptr<authstore::AuthConfig> store;
  core::Context ctx = core::Context::Background();
};

// The credential the add request carries depends on the options. An explicit user and password go
// as given. With no credential option, nothing is sent, even when the host has a stored token.
// UseStoredAuth takes the token of the URL host's account. Username and DestAccount pick that
// account's token on the URL's host. AuthFrom names another host, trimmed and accepted as a URL,
// whose active or only account is used. A missing or ambiguous account is a validation error on
// the named field, and then no request is made.
TEST_F(MirrorExecutors, TheCredentialTheMirrorGets) {
  struct Case {
    const char* name;
    std::function<void(authstore::AuthConfig&)> seed;
    RepoMirrorAddOptions opts;
    std::string user, password;  // sent
    std::string error, field;    // or this validation error, nothing sent
  } cases[] = {
      {"given password used as it is",
       [](auto& s) { s.SetToken("github.com", "stored", "bob", "github"); },
       {.URL = "https://github.com/bob/r.git", .Username = "bob", .Password = "given"},
       "bob", "given"},
      {"nothing asked: a stored token is not handed out",
       [](auto& s) { s.SetToken("github.com", "stored", "bob", "github"); },
       {.URL = "https://github.com/bob/r.git"},
       "", ""},
      {"stored auth taken by an empty answer: the host's account",
       [](auto& s) { s.SetToken("github.com", "stored", "bob", "github"); },
       {.URL = "https://github.com/bob/r.git", .UseStoredAuth = true},
       "bob", "stored"},
      {"stored auth taken by an empty answer, nothing stored: no credential and no error",
       [](auto& s) { s.SetToken("elsewhere.example.net", "other", "zed", "gitea"); },
       {.URL = "https://github.com/bob/r.git", .UseStoredAuth = true},
       "", ""},
      {"user name asked: that user's token",
       [](auto& s) {
         // Two accounts on github.com; Username "carol" must select t-carol.
         s.SetToken("github.com", "t-bob", "bob", "github");
         s.SetToken("github.com", "t-carol", "carol", "github");
       },
       {.URL = "https://github.com/bob/r.git", .Username = "carol"},
       "carol", "t-carol"},
      {"user name without a stored token",
       [](auto&) {},
       {.URL = "https://github.com/bob/r.git", .Username = "alice"},
       "", "", "no stored token found for github.com account alice", "username"},
      {"destination account",
       [](auto& s) { s.SetToken("github.com", "t-bob", "bob", "github"); },
       {.URL = "git@github.com:bob/r.git", .DestAccount = "bob"},
       "bob", "t-bob"},
      {"destination account unknown",
       [](auto&) {},
       {.URL = "git@github.com:bob/r.git", .DestAccount = "zed"},
       "", "", "no stored credentials found for github.com account zed", "dest-account"},
      {"auth-from another host: its active account",
       [](auto& s) {
         // Two accounts, with "two" made active, so AuthFrom sends "two" and its token. The result
         // of SetActiveAccount is ignored.
         s.SetToken("mirror.example.com", "t-1", "one", "gitea");
         s.SetToken("mirror.example.com", "t-2", "two", "gitea");
         (void)s.SetActiveAccount("mirror.example.com", "two");
       },
       {.URL = "https://elsewhere.example.net/r.git", .AuthFrom = " https://mirror.example.com/x "},
       "two", "t-2"},
      {"auth-from: the only account",
       [](auto& s) { s.SetToken("mirror.example.com", "t-1", "one", "gitea"); },
       {.URL = "https://elsewhere.example.net/r.git", .AuthFrom = "mirror.example.com"},
       "one", "t-1"},
      {"auth-from: two accounts, the active one and the host entry without a token",
       [](auto& s) {
         // Seeding "zero" with an empty token both first and last leaves it active while it has no
         // token, so no account can be chosen. The error lists only the accounts that hold a
         // token, "one, two", and blames dest-account.
         s.SetToken("mirror.example.com", "", "zero", "gitea");
         s.SetToken("mirror.example.com", "t-1", "one", "gitea");
         s.SetToken("mirror.example.com", "t-2", "two", "gitea");
         s.SetToken("mirror.example.com", "", "zero", "gitea");  // active again
       },
       {.URL = "https://elsewhere.example.net/r.git", .AuthFrom = "mirror.example.com"},
       "", "",
       "multiple accounts are configured for mirror.example.com; use --dest-account to choose one: one, two",
       "dest-account"},
      {"auth-from: nothing stored",
       [](auto&) {},
       {.URL = "https://elsewhere.example.net/r.git", .AuthFrom = "mirror.example.com"},
       "", "",
       "no stored credentials found for mirror.example.com; run kov auth login --host mirror.example.com or provide "
       "--username with --password",
       "auth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store per case keeps one case's seeding from leaking into the next.
    store = authstore::NewAuthConfig();
    app.SetAuthConfig(store);
    c.seed(*store);
    // The request count before the call, for the nothing-sent check on refused cases.
    auto before = srv.requests().size();
    core::Error err;
    auto body = add(c.opts, &err);
    if (!c.error.empty()) {
      ASSERT_TRUE(err);
      auto k = core::As<errors::KOVError>(err);
      ASSERT_TRUE(k);
      EXPECT_EQ(k->Message, c.error);
      EXPECT_EQ(fieldOf(err), c.field);
      // A validation error means no request reached the server.
      EXPECT_EQ(srv.requests().size(), before);
      continue;
    }
    ASSERT_FALSE(err) << err.what();
    // Both credential fields are compared even where no credential applies, so the body must carry
    // them as empty strings rather than leave them out.
    EXPECT_EQ(body["remote_username"], c.user);
    EXPECT_EQ(body["remote_password"], c.password);
    EXPECT_EQ(body["remote_address"], c.opts.URL);
    // With no Interval option, the request carries "8h0m0s".
    EXPECT_EQ(body["interval"], "8h0m0s");
  }
}

// The address sent is the address checked: without the blanks around it;
// one with a control character at its end is refused and nothing is sent.
TEST_F(MirrorExecutors, TheAddressSentIsTheAddressChecked) {
  store->SetToken("example.com", "t-bob", "bob", "gitea");
  auto body = add({.URL = " \u00a0https://example.com/o/r.git \u3000", .DestAccount = "bob"});
  EXPECT_EQ(body["remote_address"], "https://example.com/o/r.git");
  EXPECT_EQ(body["remote_password"], "t-bob");

  auto before = srv.requests().size();
  core::Error err;
  // A trailing newline is not trimmed as a blank. It is refused as a control character, and the
  // request count stays the same.
  body = add({.URL = "https://example.com/o/r.git\n", .DestAccount = "bob"}, &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(core::As<errors::KOVError>(err)->Message,
            "invalid git remote repository URL \"https://example.com/o/r.git\\n\": control character in address");
  EXPECT_EQ(srv.requests().size(), before);
}

// The interval goes out as written, "600000ms" included, and is not rewritten to another form;
// sync_on_commit goes along with it.
TEST_F(MirrorExecutors, IntervalSentUnchanged) {
  for (const char* interval : {"0", "30m", "600000ms"}) {
    auto body = add({.URL = "https://m.example.com/r.git", .Interval = interval, .SyncOnCommit = true});
    EXPECT_EQ(body["interval"], interval);
    EXPECT_EQ(body["sync_on_commit"], true);
  }
}

// Owner and repo are cleared first, so the missing-target check can be seen, and every case must
// fail before any request. A missing URL is reported even though the target is also missing. A bad
// interval is reported before the missing target. Validation errors carry no command, unlike the
// platform failures in the next test.
TEST_F(MirrorExecutors, ValidationComesFirstAndSendsNothing) {
  app.SetOwnerRepo("", "");
  struct Case {
    const char* name;
    std::function<core::Error()> run;
    std::string message, field;
  } cases[] = {
      {"no url", [&] { return ExecuteRepoMirrorAdd(ctx, app, "", "", {}).err(); },
       "git remote repository URL is required", "url"},
      {"bad interval before missing target",
       [&] { return ExecuteRepoMirrorAdd(ctx, app, "", "", {.URL = "https://x/y", .Interval = "5m"}).err(); },
       "mirror interval must be 0 or at least 10m0s", "interval"},
      {"missing target", [&] { return ExecuteRepoMirrorAdd(ctx, app, "", "", {.URL = "https://x/y"}).err(); },
       "owner and repo are required", "owner/repo"},
      {"remove without a name", [&] { return ExecuteRepoMirrorRemove(ctx, app, "", "", ""); },
       "remote name is required", "remote"},
      {"list without target", [&] { return ExecuteRepoMirrorList(ctx, app, "", "", {}).err(); },
       "owner and repo are required", "owner/repo"},
      {"sync without target", [&] { return ExecuteRepoMirrorSync(ctx, app, "alice", ""); },
       "owner and repo are required", "owner/repo"},
  };
  // The sync case names an owner but no repo; one missing part is enough for "owner and repo are
  // required".
  for (const auto& c : cases) {
    auto err = c.run();
    ASSERT_TRUE(err) << c.name;
    auto k = core::As<errors::KOVError>(err);
    ASSERT_TRUE(k) << c.name;
    EXPECT_EQ(k->Message, c.message) << c.name;
    EXPECT_EQ(fieldOf(err), c.field) << c.name;
    // Validation errors are not tied to a command name.
    EXPECT_EQ(k->Command, "") << c.name;
  }
  // Not one request was made across all six cases.
  EXPECT_TRUE(srv.requests().empty());
}

// Platform failures keep the server's message when the body has one ("The target couldn't be
// found.", "not found"). The sync route answers 403 with an empty object, so the expected message
// is built from the status instead. Each error names its command and a suggestion that mentions
// alice/repo, and for remove also the mirror name.
TEST_F(MirrorExecutors, FailuresCarryCommandAndSuggestion) {
  srv.on("GET", "/api/v1/repos/alice/repo/push_mirrors").json(404, {{"message", "The target couldn't be found."}});
  srv.on("DELETE", "/api/v1/repos/alice/repo/push_mirrors/m1").json(404, {{"message", "not found"}});
  srv.on("POST", "/api/v1/repos/alice/repo/push_mirrors-sync").reply(403, "{}");
  struct Case {
    const char* name;
    std::function<core::Error()> run;
    std::string command, message, suggestion;
  } cases[] = {
      {"list", [&] { return ExecuteRepoMirrorList(ctx, app, "", "", {}).err(); }, "repo mirror list",
       "The target couldn't be found.", "Check if the repository alice/repo exists and you have admin access"},
      {"remove", [&] { return ExecuteRepoMirrorRemove(ctx, app, "", "", "m1"); }, "repo mirror remove", "not found",
       "Check if push mirror \"m1\" exists on alice/repo"},
      {"sync", [&] { return ExecuteRepoMirrorSync(ctx, app, "", ""); }, "repo mirror sync",
       "push mirror sync failed: 403 Forbidden",
       "Check if alice/repo is a mirrored repository and you have admin access"},
  };
  for (const auto& c : cases) {
    auto err = c.run();
    auto k = core::As<errors::KOVError>(err);
    ASSERT_TRUE(k) << c.name;
    EXPECT_EQ(k->Command, c.command) << c.name;
    EXPECT_EQ(k->Message, c.message) << c.name;
    EXPECT_EQ(k->Suggestion, c.suggestion) << c.name;
  }
}

// Uses a mock GitHub or GitLab adapter instead of Gitea. Each of the four mirror executors must
// return a general error "repo mirror on <name> is not supported", with no command and no
// suggestion. Add gets a valid URL, so its refusal is this one and not a validation error. A new
// App per platform keeps settings from carrying over.
TEST(MirrorExecutorsElsewhere, PlatformsWithoutPushMirrorsSayNotSupported) {
  for (const auto& [kind, host, name] : {std::tuple{models::PlatformGitHub, "github.com", "GitHub"},
                                         std::tuple{models::PlatformGitLab, "gitlab.com", "GitLab"}}) {
    app::App app{core::Context::Background(), app::appDeps{}};
    auto platform = std::make_shared<testing::MockPlatform>(kind, host);
    app.SetAdapter(platform);
    app.SetHost(host);
    app.SetPlatform(kind);
    app.SetOwnerRepo("o", "r");
    auto ctx = core::Context::Background();
    const core::Error errs[] = {
        ExecuteRepoMirrorList(ctx, app, "", "", {}).err(),
        ExecuteRepoMirrorAdd(ctx, app, "", "", {.URL = "https://x.example/y"}).err(),
        ExecuteRepoMirrorRemove(ctx, app, "", "", "m"),
        ExecuteRepoMirrorSync(ctx, app, "", ""),
    };
    for (const auto& err : errs) {
      auto k = core::As<errors::KOVError>(err);
      ASSERT_TRUE(k) << name;
      EXPECT_EQ(k->Type, errors::ErrorTypeGeneral);
      EXPECT_EQ(k->Message, std::string("repo mirror on ") + name + " is not supported");
      EXPECT_EQ(k->Command, "");
      EXPECT_EQ(k->Suggestion, "");
    }
  }
}

}  // namespace
}  // namespace kov::executor
