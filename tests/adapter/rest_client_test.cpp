// The shared REST client (authentication schemes, errors, paging) and the
// base adapter every REST adapter builds on.
#include <gtest/gtest.h>

#include "adapter/rest/adapter.hpp"
#include "adapter/rest/client.hpp"
#include "adapter/rest/pending.hpp"
#include "core/base64.hpp"
#include "models/errors.hpp"
#include "support/fake_gitea.hpp"
#include "support/fake_server.hpp"

namespace kov::adapter::rest {
namespace {

using testing::FakeServer;

const core::Context ctx;

// Builds a client rooted at the fake server's "/api/", so the relative request path "user" reaches
// the route registered as "/api/user".
Client clientFor(const FakeServer& srv, const std::string& token, ClientOptions opts = {}) {
  return Client(*url::Parse(srv.url() + "/api/"), token, std::move(opts));
}

// Each case pairs an authentication scheme and a token with the header that must carry the
// credential and the value it must have.
TEST(RestClient, AuthenticationSchemes) {
  struct Case {
    const char* name;
    AuthScheme auth;
    std::string token;
    std::string header, want;
  };
  // An empty AuthScheme yields "Bearer " plus the token in Authorization. With
  // basicForUserPassword, a token without a colon ("abc") keeps the prefix ("token abc"). One with
  // a colon ("jo:pa:ss") becomes "Basic " plus the Base64 of the whole string.
  const Case cases[] = {
      {"bearer", {}, "tok", "Authorization", "Bearer tok"},
      {"gitlab", {.header = "PRIVATE-TOKEN", .prefix = ""}, "glpat", "PRIVATE-TOKEN", "glpat"},
      {"gitea", {.prefix = "token ", .basicForUserPassword = true}, "abc", "Authorization", "token abc"},
      {"basic", {.prefix = "token ", .basicForUserPassword = true}, "jo:pa:ss", "Authorization",
       "Basic " + core::Base64Encode("jo:pa:ss")},
      // Without basic authentication a colon is part of the token.
      {"colon", {}, "jo:pass", "Authorization", "Bearer jo:pass"},
  };
  for (const auto& c : cases) {
    FakeServer srv;
    srv.on("GET", "/api/user").json(200, {{"login", "x"}});
    // DoJSON must succeed before the recorded request is inspected; otherwise requests()[0] might
    // not exist.
    ASSERT_TRUE(clientFor(srv, c.token, {.auth = c.auth}).DoJSON(ctx, {.path = "user"})) << c.name;
    EXPECT_EQ(srv.requests()[0].header(c.header), c.want) << c.name;
    // The JSON Accept header goes out whatever the scheme.
    EXPECT_EQ(srv.requests()[0].header("Accept"), "application/json") << c.name;
  }

  // No token, no credential of any kind.
  FakeServer srv;
  srv.on("GET", "/api/user").json(200, {{"login", "x"}});
  // With an empty token the client sends neither the scheme's own header nor Authorization, even
  // though a custom header is configured.
  ASSERT_TRUE(clientFor(srv, "", {.auth = {.header = "PRIVATE-TOKEN", .prefix = ""}}).Do(ctx, {.path = "user"}));
  EXPECT_FALSE(srv.requests()[0].hasHeader("PRIVATE-TOKEN"));
  EXPECT_FALSE(srv.requests()[0].hasHeader("Authorization"));
}

// The API server answers with a 302 that points at a second server. The client follows it, but the
// credential header it sent to the API host must not reach the other host. Both a custom header
// and the default scheme are tried.
TEST(RestClient, CredentialHeadersStayWithTheAPIHost) {
  for (const AuthScheme& auth : {AuthScheme{.header = "X-Api-Key", .prefix = ""}, AuthScheme{}}) {
    FakeServer other;
    other.on("GET", "/elsewhere").json(200, {{"login", "x"}});
    FakeServer api;
    api.on("GET", "/api/user").reply(302, "", {{"Location", other.url() + "/elsewhere"}});
    // Success here means the redirect was followed, since only the other server answers 200.
    ASSERT_TRUE(clientFor(api, "secret", {.auth = auth}).Do(ctx, {.path = "user"}));
    EXPECT_TRUE(api.requests()[0].hasHeader(auth.header));
    EXPECT_FALSE(other.requests()[0].hasHeader(auth.header)) << auth.header;
  }
}

// A failed request keeps its HTTP status for StatusOf. Its message starts with the method, the
// full URL and the status. A 202 answer counts as success like any 2xx.
TEST(RestClient, ErrorsKeepTheStatusAndAcceptedIsSuccess) {
  FakeServer srv;
  srv.on("GET", "/api/missing").reply(404, "gone");
  srv.on("POST", "/api/later").reply(202, "{}");
  auto c = clientFor(srv, "t");
  auto missing = c.Do(ctx, {.path = "missing"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(http::StatusOf(missing.err()), 404);
  EXPECT_EQ(missing.err().what().rfind("GET " + srv.url() + "/api/missing: 404", 0), 0u) << missing.err().what();
  EXPECT_TRUE(c.Do(ctx, {.method = "POST", .path = "later", .body = "{}"}));

  // The platform's own decoder, when it has one.
  FakeServer srv2;
  srv2.on("GET", "/api/x").reply(500, "boom");
  ClientOptions opts;
  // The platform decoder receives the method, the second argument (ignored here) and the response.
  // Its error replaces the default message, and the status survives because it is built from
  // r.status.
  opts.decodeError = [](const std::string& method, const std::string&, const http::Response& r) {
    return core::MakeError<http::StatusError>(r.status, method + " failed: " + r.body);
  };
  auto err = clientFor(srv2, "t", opts).Do(ctx, {.path = "x"}).err();
  EXPECT_EQ(err.what(), "GET failed: boom");
  EXPECT_EQ(http::StatusOf(err), 500);
}

// A listing of 7 items, served by each of the paging conventions.
struct PagedServer {
  // Serves the 7 items {"n": 1} to {"n": 7} through testing::CutPage, which pages them 3 at a time
  // unless the query asks for another size. Only the response shape changes with the convention.
  explicit PagedServer(NextPage next) {
    srv.fallback([next](const testing::RecordedRequest& r) -> std::optional<testing::Reply> {
      std::vector<nlohmann::json> all;
      for (int i = 1; i <= 7; ++i) all.push_back({{"n", i}});
      std::string q = r.query;
      // The JSONNext convention sends its size as pagelen. It is rewritten into the per_page form
      // the other conventions send, keeping page, so one CutPage call serves all three.
      if (next == NextPage::JSONNext) {
        // Bitbucket's page size is pagelen.
        std::string size = r.param("pagelen");
        q = "per_page=" + (size.empty() ? std::string("3") : size);
        if (!r.param("page").empty()) q += "&page=" + r.param("page");
      }
      auto page = testing::CutPage(q, all, 3);
      // The next URL names a host other than the fake server. The request lines checked below
      // still land on srv, with the page and the size parameter as the client sets them.
      std::string nextURL = "http://127.0.0.1/api/items?page=" + std::to_string(page.page + 1);
      // With 7 items at 2 a page there are 4 pages, so page 4 names no next page and the listing
      // ends there.
      bool more = page.page < page.pages;
      testing::Reply reply{.status = 200};
      if (next == NextPage::JSONNext) {
        nlohmann::json body = {{"values", page.items}};
        if (more) body["next"] = nextURL;
        reply.body = body.dump();
      } else {
        reply.body = page.items.dump();
        if (more && next == NextPage::LinkHeader) reply.headers.push_back({"Link", "<" + nextURL + ">; rel=\"next\""});
        if (more && next == NextPage::PageHeaders) {
          reply.headers.push_back({"X-Next-Page", std::to_string(page.page + 1)});
        }
      }
      return reply;
    });
  }
  FakeServer srv;
};

TEST(RestClient, ListingsFollowEachPagingConvention) {
  struct Case {
    NextPage next;
    std::string sizeParam;
  };
  for (const Case& c : {Case{NextPage::LinkHeader, "per_page"}, Case{NextPage::PageHeaders, "per_page"},
                        Case{NextPage::JSONNext, "pagelen"}}) {
    PagedServer ps(c.next);
    ClientOptions opts;
    // maxPageSize 2 is below the server's own default of 3, so every request that the client sizes
    // itself must carry the size parameter with value 2.
    opts.paging = {.next = c.next, .sizeParam = c.sizeParam, .maxPageSize = 2};
    auto client = clientFor(ps.srv, "t", opts);

    // A limit: pages of the largest size, cut at the limit.
    auto five = client.List(ctx, "items", {}, 5);
    ASSERT_TRUE(five) << five.err().what();
    ASSERT_EQ(five->size(), 5u);
    EXPECT_EQ((*five)[4]["n"], 5);
    EXPECT_EQ(testing::RequestLines(ps.srv.requests()),
              (std::vector<std::string>{"GET /api/items?" + c.sizeParam + "=2",
                                        "GET /api/items?page=2&" + c.sizeParam + "=2",
                                        "GET /api/items?page=3&" + c.sizeParam + "=2"}));

    // No limit: every page, of the largest size.
    auto before = ps.srv.requests().size();
    // Without a limit all 7 items are read over 4 pages, the last request asking for page 4.
    auto all = client.List(ctx, "items", {}, 0);
    ASSERT_TRUE(all) << all.err().what();
    EXPECT_EQ(all->size(), 7u);
    EXPECT_EQ(testing::RequestLines(ps.srv.requests(), before).back(),
              "GET /api/items?page=4&" + c.sizeParam + "=2");
    // From a page the query names on, in the API's own page size (3).
    url::Values fromPage2;
    fromPage2.Set("page", "2");
    // The query names page 2 and no size, so the server's size of 3 holds: page 2 has n=4..6, page
    // 3 has n=7. That gives 4 items, the last request asking for page 3.
    auto rest = client.List(ctx, "items", fromPage2, 0);
    ASSERT_TRUE(rest) << rest.err().what();
    ASSERT_EQ(rest->size(), 4u);
    EXPECT_EQ((*rest)[0]["n"], 4);
    EXPECT_EQ(ps.srv.requests().back().param("page"), "3");

    // A filter: only accepted items count, read in the largest pages.
    auto even = client.List(ctx, "items", {}, 2, [](const Json& j) { return j["n"].get<int>() % 2 == 0; });
    ASSERT_TRUE(even);
    ASSERT_EQ(even->size(), 2u);
    EXPECT_EQ((*even)[1]["n"], 4);
    EXPECT_EQ(ps.srv.requests().back().param(c.sizeParam), "2");
  }
}

// Under JSONNext the items must be a list under "values", and a string there fails. Under the
// default convention the body itself must be a list, and an object fails.
TEST(RestClient, AListingThatIsNoListFails) {
  FakeServer srv;
  srv.on("GET", "/api/items").json(200, {{"values", "nope"}});
  srv.on("GET", "/api/flat").json(200, {{"a", 1}});
  ClientOptions bb;
  bb.paging.next = NextPage::JSONNext;
  EXPECT_EQ(clientFor(srv, "t", bb).List(ctx, "items", {}, 0).err().what(),
            "decoding the answer of GET items: not a list");
  EXPECT_EQ(clientFor(srv, "t").List(ctx, "flat", {}, 0).err().what(), "decoding the answer of GET flat: not a list");
}

// An adapter that serves nothing of its own.
class bareAdapter : public BaseAdapter {
 public:
  using BaseAdapter::BaseAdapter;
  // Claims every feature, so the test can show that the placeholder services take theirs away from
  // what Capabilities reports.
  models::Capabilities Features() const override {
    models::Capabilities c;
    c.PR = c.Issue = c.Repo = c.CI = c.Auth = c.User = c.Draft = c.CIRetry = c.Fork = true;
    return c;
  }
  // Reads "username", the member the fake server's user answers carry in
  // SharedAuthAndUserServices.
  models::User ConvertUser(const Json& u) const override {
    models::User out;
    out.Login = Str(u, "username");
    return out;
  }
};

// A bare adapter that overrides no services. Its PR, Issue and Repo services fail with the
// operation and platform named, CI counts as pending while User does not, and Capabilities keeps
// only Auth and User.
TEST(BaseAdapter, PlaceholdersAndWhatIsReportedAsServed) {
  FakeServer srv;
  auto a = std::make_shared<bareAdapter>(models::PlatformForgejo, "f.example.com", "t", clientFor(srv, "t"));
  EXPECT_EQ(a->Type(), models::PlatformForgejo);
  EXPECT_EQ(a->Host(), "f.example.com");
  EXPECT_EQ(a->PR()->Get(ctx, "o", "r", 1).err().what(), "pull request view is not available yet for Forgejo");
  EXPECT_EQ(a->Issue()->List(ctx, "o", "r", {}).err().what(), "issue list is not available yet for Forgejo");
  EXPECT_EQ(a->Repo()->Fork(ctx, "o", "r", "").err().what(), "repository fork is not available yet for Forgejo");
  EXPECT_TRUE(IsPending(a->CI()));
  EXPECT_FALSE(IsPending(a->User()));
  // Only authentication and users are served; the features of the
  // placeholders (drafts, pipeline retries, forks) go with them.
  models::Capabilities served;
  served.Auth = served.User = true;
  EXPECT_EQ(a->Capabilities(), served);
  // The placeholders answer without sending any request.
  EXPECT_TRUE(srv.requests().empty());
}

// The placeholders of what pull requests and issues share name the item.
TEST(BaseAdapter, PlaceholderCommentsCloseAndReopenNameTheItem) {
  FakeServer srv;
  auto a = std::make_shared<bareAdapter>(models::PlatformGitea, "g.example.com", "t", clientFor(srv, "t"));
  auto pr = a->PR();
  auto issue = a->Issue();
  // Some operations return a result whose error is taken with err(), while Close and Reopen return
  // the error itself. The string is the operation name the message must begin with.
  const std::pair<core::Error, std::string> cases[] = {
      {pr->AddComment(ctx, "o", "r", 1, "b").err(), "pull request comment"},
      {pr->Comments(ctx, "o", "r", 1).err(), "pull request comments"},
      {pr->Close(ctx, "o", "r", 1), "pull request close"},
      {pr->Reopen(ctx, "o", "r", 1), "pull request reopen"},
      {issue->AddComment(ctx, "o", "r", 1, "b").err(), "issue comment"},
      {issue->Comments(ctx, "o", "r", 1).err(), "issue comments"},
      {issue->Close(ctx, "o", "r", 1), "issue close"},
      {issue->Reopen(ctx, "o", "r", 1), "issue reopen"},
  };
  for (const auto& [err, operation] : cases) {
    EXPECT_EQ(err.what(), operation + " is not available yet for Gitea");
  }
  EXPECT_TRUE(srv.requests().empty());
}

// Every placeholder operation says which operation is missing, in the
// words the commands use.
TEST(BaseAdapter, EveryPlaceholderOperationNamesItself) {
  FakeServer srv;
  auto a = std::make_shared<bareAdapter>(models::PlatformGitea, "g.example.com", "t", clientFor(srv, "t"));
  auto pr = a->PR();
  auto issue = a->Issue();
  auto repo = a->Repo();
  auto release = a->Release();
  auto ci = a->CI();
  auto label = a->Label();
  auto org = a->Org();
  auto key = a->SSHKey();
  auto gist = a->Gist();
  auto board = a->Board();
  // Covers every placeholder service. Operations that only act (Merge, Delete, Cancel, MoveItem
  // and the like) return an error directly, and the others return a result whose err() is checked.
  const std::pair<core::Error, std::string> cases[] = {
      {pr->Create(ctx, "o", "r", {}).err(), "pull request create"},
      {pr->Diff(ctx, "o", "r", 1).err(), "pull request diff"},
      {pr->Get(ctx, "o", "r", 1).err(), "pull request view"},
      {pr->List(ctx, "o", "r", {}).err(), "pull request list"},
      {pr->Merge(ctx, "o", "r", 1, {}), "pull request merge"},
      {pr->RequestReview(ctx, "o", "r", 1, {"u"}), "pull request review request"},
      {pr->Update(ctx, "o", "r", 1, {}).err(), "pull request edit"},
      {issue->Create(ctx, "o", "r", {}).err(), "issue create"},
      {issue->Get(ctx, "o", "r", 1).err(), "issue view"},
      {issue->List(ctx, "o", "r", {}).err(), "issue list"},
      {issue->SetAssignees(ctx, "o", "r", 1, {"u"}), "issue assignees update"},
      {issue->SetLabels(ctx, "o", "r", 1, {"l"}), "issue labels update"},
      {issue->Update(ctx, "o", "r", 1, {}).err(), "issue edit"},
      {repo->Contributors(ctx, "o", "r").err(), "repository contributors"},
      {repo->Create(ctx, {}).err(), "repository create"},
      {repo->Delete(ctx, "o", "r"), "repository delete"},
      {repo->Fork(ctx, "o", "r", "").err(), "repository fork"},
      {repo->Get(ctx, "o", "r").err(), "repository view"},
      {repo->List(ctx, {}).err(), "repository list"},
      {repo->SetTopics(ctx, "o", "r", {"t"}), "repository topics update"},
      {repo->Topics(ctx, "o", "r").err(), "repository topics"},
      {release->Create(ctx, "o", "r", {}).err(), "release create"},
      {release->Delete(ctx, "o", "r", "v1"), "release delete"},
      {release->DownloadAsset(ctx, "o", "r", "v1", "a", "/nowhere"), "release asset download"},
      {release->Get(ctx, "o", "r", "v1").err(), "release view"},
      {release->List(ctx, "o", "r", {}).err(), "release list"},
      {ci->Cancel(ctx, "o", "r", 1), "pipeline cancel"},
      {ci->Get(ctx, "o", "r", 1).err(), "pipeline view"},
      {ci->List(ctx, "o", "r", {}).err(), "pipeline list"},
      {ci->Logs(ctx, "o", "r", 1).err(), "pipeline logs"},
      {ci->Retry(ctx, "o", "r", 1).err(), "pipeline retry"},
      {ci->Status(ctx, "o", "r", "main").err(), "pipeline status"},
      {ci->Trigger(ctx, "o", "r", "main").err(), "pipeline trigger"},
      {label->Create(ctx, "o", "r", {}).err(), "label create"},
      {label->Delete(ctx, "o", "r", "bug"), "label delete"},
      {label->List(ctx, "o", "r").err(), "label list"},
      {org->Get(ctx, "acme").err(), "organization view"},
      {org->List(ctx, {}).err(), "organization list"},
      {key->Add(ctx, {}).err(), "SSH key add"},
      {key->Delete(ctx, 1), "SSH key delete"},
      {key->List(ctx).err(), "SSH key list"},
      {gist->Create(ctx, {}).err(), "gist create"},
      {gist->Delete(ctx, "g1"), "gist delete"},
      {gist->Get(ctx, "g1").err(), "gist view"},
      {gist->List(ctx, {}).err(), "gist list"},
      {board->AddIssue(ctx, "o", "r", "b1", 1), "board add issue"},
      {board->Get(ctx, "o", "r", "b1").err(), "board view"},
      {board->Items(ctx, "o", "r", "b1", {}).err(), "board items"},
      {board->List(ctx, "o", "r", {}).err(), "board list"},
      {board->MoveItem(ctx, "o", "r", "b1", "i1", {}), "board move"},
  };
  for (const auto& [err, operation] : cases) {
    EXPECT_EQ(err.what(), operation + " is not available yet for Gitea");
  }
  // No placeholder touched the network.
  EXPECT_TRUE(srv.requests().empty());
}

// Status reports one entry, built from GET user with the adapter's platform and host. Token
// returns the adapter's own token whatever host is asked. User Get with an empty name reads the
// current user, and a name with a slash is escaped into one path segment (a%2Fb).
TEST(BaseAdapter, SharedAuthAndUserServices) {
  FakeServer srv;
  srv.on("GET", "/api/user").json(200, {{"username", "jo"}});
  srv.on("GET", "/api/users/a%2Fb").json(200, {{"username", "a/b"}});
  auto a = std::make_shared<bareAdapter>(models::PlatformGitea, "g.example.com", "tok", clientFor(srv, "tok"));
  auto st = a->Auth()->Status(ctx);
  ASSERT_TRUE(st) << st.err().what();
  ASSERT_EQ(st->size(), 1u);
  EXPECT_EQ((*st)[0].User, "jo");
  EXPECT_EQ((*st)[0].Platform, models::PlatformGitea);
  EXPECT_EQ((*st)[0].Host, "g.example.com");
  EXPECT_EQ(*a->Auth()->Token(ctx, "elsewhere"), "tok");
  EXPECT_EQ(a->User()->Get(ctx, "")->Login, "jo");
  EXPECT_EQ(a->User()->Get(ctx, "a/b")->Login, "a/b");
  // Login checks the adapter's own token unless the adapter says otherwise.
  EXPECT_FALSE(a->Auth()->Login(ctx, "x", "other"));
  EXPECT_EQ(srv.requests().back().header("Authorization"), "Bearer tok");
}

}  // namespace
}  // namespace kov::adapter::rest

namespace kov::adapter::rest {
namespace {

// What a Gitea adapter needs of the shared client and base adapter, tried
// against the fake Gitea: its credential forms, its users and its paging.
class giteaLikeAdapter : public BaseAdapter {
 public:
  // Roots the client at "/api/v1/" under the fake Gitea's base URL, with the options below.
  giteaLikeAdapter(const std::string& base, const std::string& token)
      : BaseAdapter(models::PlatformGitea, "gitea.example", token,
                    Client(*url::Parse(base + "/api/v1/"), token, options())) {}
  static ClientOptions options() {
    ClientOptions o;
    // The token prefix is "token "; a token with a colon is sent as Basic user:password instead.
    o.auth = {.header = "Authorization", .prefix = "token ", .basicForUserPassword = true};
    // Pages follow the Link header and are sized by "limit", never more than 50 a page.
    o.paging = {.next = NextPage::LinkHeader, .sizeParam = "limit", .maxPageSize = 50};
    return o;
  }
  models::Capabilities Features() const override { return {}; }
  // Reads login and full_name, the members the fake Gitea returns for a user.
  models::User ConvertUser(const Json& u) const override {
    models::User out;
    out.Login = Str(u, "login");
    out.Name = Str(u, "full_name");
    return out;
  }
};

// The fake Gitea has bob with a password, a token belonging to alice, and 60 issues in alice/repo,
// so that listing needs more than one page of 50.
TEST(BaseAdapter, ServesAGiteaServerWithOnlyWhatDiffers) {
  testing::FakeGitea gt;
  gt.addUser({.login = "bob", .fullName = "Bob B"});
  gt.addToken("tok", "alice");
  gt.addPassword("bob", "pa:ss");
  gt.addRepo("alice", "repo");
  for (int i = 0; i < 60; ++i) gt.addIssue("alice", "repo", {.title = "t" + std::to_string(i)});

  // Me answers with the token's owner, and the request carries the credential as "token tok".
  auto byToken = std::make_shared<giteaLikeAdapter>(gt.baseURL(), "tok");
  EXPECT_EQ(byToken->User()->Me(ctx)->Login, "alice");
  EXPECT_EQ(gt.requests().back().header("Authorization"), "token tok");
  EXPECT_EQ(byToken->User()->Get(ctx, "bob")->Name, "Bob B");

  // "bob:pa:ss" is sent as Basic credentials. Status names bob, which matches the user whose
  // password "pa:ss" was added, so everything after the first colon is the password.
  auto byPassword = std::make_shared<giteaLikeAdapter>(gt.baseURL(), "bob:pa:ss");
  auto st = byPassword->Auth()->Status(ctx);
  ASSERT_TRUE(st) << st.err().what();
  EXPECT_EQ((*st)[0].User, "bob");
  EXPECT_EQ((*st)[0].Platform, models::PlatformGitea);

  // An unknown token fails, and the 401 status stays readable through StatusOf.
  auto refused = std::make_shared<giteaLikeAdapter>(gt.baseURL(), "wrong")->User()->Me(ctx);
  ASSERT_FALSE(refused);
  EXPECT_EQ(http::StatusOf(refused.err()), 401);

  // 55 issues: a page of the largest size (50), then the next one the Link
  // header names.
  auto issues = byToken->client().List(ctx, "repos/alice/repo/issues", {}, 55);
  ASSERT_TRUE(issues) << issues.err().what();
  EXPECT_EQ(issues->size(), 55u);
  auto lines = testing::RequestLines(gt.requests());
  // Only the last two recorded requests belong to the listing; earlier ones came from the user and
  // status calls above.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"GET /repos/alice/repo/issues?limit=50",
                                      "GET /repos/alice/repo/issues?limit=50&page=2"}));
}

}  // namespace
}  // namespace kov::adapter::rest
