/*
 * Exercises the client from NewCurlClient against local FakeServer instances. Each test registers
 * replies by method and path, sends Requests through send, and checks both the Response fields and
 * what the server recorded through requests() and requestsTo(). The cases cover status text,
 * headers and bodies, body limits, redirects that drop credential headers on a change of origin,
 * header fields with line breaks or NUL, time-outs and cancellation through core::Context,
 * transport and URL errors, oversized response headers, StatusError, and replacing the default
 * client. Error texts are compared whole, so their wording is part of what is tested.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/gofmt.hpp"
#include "http/http.hpp"
#include "support/fake_server.hpp"

namespace kov::http {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;

// A fresh client is built for every call, so no state carries from one request to the next.
// Callers that pass no context get Background.
core::Result<Response> send(Request req, const core::Context& ctx = core::Context::Background()) {
  return NewCurlClient()->Do(ctx, req);
}

TEST(Client, StatusHeadersAndBody) {
  FakeServer srv;
  // json() serializes the map as the body and sets Content-Type to application/json, as the first
  // request's checks show. The extra map is sent as further headers.
  srv.on("GET", "/api/v4/version").json(404, {{"message", "404 Not Found"}}, {{"X-Request-Id", "abc"}});
  srv.on("POST", "/items").reply(201, "created", {{"Location", "/items/1"}}).contentType("text/plain");
  // The route is registered with its query still percent-encoded. The server decodes it, so
  // param("q") later reads a b with a real space.
  srv.on("GET", "/search?q=a%20b&page=2").reply(200, "found");

  auto r = send({.url = srv.url() + "/api/v4/version"});
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->status, 404);
  // statusText holds the code followed by its reason phrase; the DELETE case gives 204 No Content.
  EXPECT_EQ(r->statusText, "404 Not Found");
  // Header lookup ignores case: the server sent X-Request-Id.
  EXPECT_EQ(r->headers.Get("x-request-id"), "abc");
  EXPECT_EQ(r->headers.Get("Content-Type"), "application/json");
  EXPECT_EQ(r->body, R"({"message":"404 Not Found"})");
  // With no redirect, url is the requested URL unchanged.
  EXPECT_EQ(r->url, srv.url() + "/api/v4/version");

  Request post{.method = "POST", .url = srv.url() + "/items", .body = R"({"a":1})"};
  post.headers.Add("Content-Type", "application/json");
  r = send(post);
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, "created");
  // Not followed: a 201 with Location is an answer.
  EXPECT_EQ(r->headers.Get("Location"), "/items/1");

  r = send({.url = srv.url() + "/search?q=a%20b&page=2"});
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->body, "found");

  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "GET");
  // Only what the caller set: no default Accept or form Content-Type.
  EXPECT_FALSE(reqs[0].hasHeader("Accept"));
  EXPECT_FALSE(reqs[0].hasHeader("Content-Type"));
  EXPECT_EQ(reqs[1].body, R"({"a":1})");
  EXPECT_EQ(reqs[1].header("Content-Type"), "application/json");
  // No Expect header goes with the POST body, so the client does not ask for a 100 Continue before
  // sending it.
  EXPECT_FALSE(reqs[1].hasHeader("Expect"));
  EXPECT_EQ(reqs[2].param("q"), "a b");
}

TEST(Client, MethodsAndBodyLimit) {
  FakeServer srv;
  // The handler echoes the request body, showing a body is sent for methods other than POST.
  srv.on("PATCH", "/x").handle([](const testing::RecordedRequest& r) { return testing::Reply{.status = 200, .body = r.body}; });
  srv.on("DELETE", "/x").reply(204);
  srv.on("GET", "/big").reply(200, std::string(100000, 'b'));
  auto r = send({.method = "PATCH", .url = srv.url() + "/x", .body = "patched"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "patched");
  r = send({.method = "DELETE", .url = srv.url() + "/x"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 204);
  EXPECT_EQ(r->statusText, "204 No Content");
  Request big{.url = srv.url() + "/big"};
  // The limit truncates rather than fails: of the 100000 bytes sent, exactly 8192 are kept and the
  // call still succeeds.
  big.maxBodyBytes = 8192;
  r = send(big);
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->body.size(), 8192u);
  // A limit of zero keeps no body at all while still returning the status; it does not mean
  // unlimited.
  big.maxBodyBytes = 0;
  r = send(big);
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(r->body.empty());
}

TEST(Client, RedirectsKeepCredentialsOnTheirOrigin) {
  FakeServer a, b;
  // a redirects within its own origin through a relative Location, then to b's origin through an
  // absolute one, so the chain crosses origins exactly once.
  a.on("GET", "/start").reply(302, "", {{"Location", "/same"}});
  a.on("GET", "/same").reply(301, "", {{"Location", b.url() + "/other"}});
  b.on("GET", "/other").reply(200, "arrived");

  Request req{.url = a.url() + "/start"};
  req.headers.Add("Authorization", "token secret-1");
  req.headers.Add("PRIVATE-TOKEN", "secret-2");
  req.headers.Add("X-Api-Key", "secret-3");
  req.headers.Add("Accept", "application/json");
  // credentialHeaders names, in lowercase, one more header to drop across origins. It was added as
  // X-Api-Key, so matching ignores case.
  req.credentialHeaders = {"x-api-key"};
  auto r = send(req);
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "arrived");
  // After redirects, url is the final location, not the one requested.
  EXPECT_EQ(r->url, b.url() + "/other");

  auto same = a.requestsTo("GET", "/same");
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].header("Authorization"), "token secret-1");
  EXPECT_EQ(same[0].header("PRIVATE-TOKEN"), "secret-2");
  auto other = b.requestsTo("GET", "/other");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_FALSE(other[0].hasHeader("Authorization"));
  EXPECT_FALSE(other[0].hasHeader("PRIVATE-TOKEN"));
  EXPECT_FALSE(other[0].hasHeader("X-Api-Key"));
  // Only credential headers are dropped across origins; ordinary ones such as Accept still travel.
  EXPECT_EQ(other[0].header("Accept"), "application/json");

  // Redirects off: the redirect is the answer.
  req.followRedirects = false;
  r = send(req);
  ASSERT_TRUE(r);
  // With following off, the 302 is returned as a success with its Location untouched.
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->headers.Get("Location"), "/same");
}

TEST(Client, AFieldThatWouldStartAnotherIsNeverSent) {
  // Every case must fail before any byte reaches the server. The error reads Get "<url>": and then
  // the reason, with the offending name quoted and its control characters escaped.
  FakeServer srv;  // fails the test on any request it receives
  struct Case {
    std::string name, value, err;
  };
  // The cases are CRLF in a value, a bare trailing LF, a NUL byte, and a line break inside the
  // name. The third string is built with an explicit length of 5 so that the NUL is kept.
  const Case cases[] = {
      {"Authorization", "Bearer tok\r\nX-Injected: yes", "net/http: invalid header field value for \"Authorization\""},
      {"Authorization", "Bearer tok\n", "net/http: invalid header field value for \"Authorization\""},
      {"PRIVATE-TOKEN", std::string("tok\0x", 5), "net/http: invalid header field value for \"PRIVATE-TOKEN\""},
      {"X-Injected: yes\r\nAuthorization", "x", "net/http: invalid header field name \"X-Injected: yes\\r\\nAuthorization\""},
  };
  for (const auto& c : cases) {
    Request req{.url = srv.url() + "/user"};
    req.headers.Add(c.name, c.value);
    auto r = send(req);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.err().what(), "Get \"" + srv.url() + "/user\": " + c.err);
  }
  // No case reached the server, so the fields are checked before connecting.
  EXPECT_TRUE(srv.requests().empty());
  // A tab inside a value is allowed.
  srv.on("GET", "/user").reply(200, "ok");
  Request tab{.url = srv.url() + "/user"};
  tab.headers.Add("X-Note", "a\tb");
  auto r = send(tab);
  ASSERT_TRUE(r) << r.err().what();
  // The tab arrives unchanged inside the value.
  EXPECT_EQ(srv.requests().at(0).header("X-Note"), "a\tb");
}

TEST(Client, RedirectMethodRules) {
  FakeServer srv;
  // 303 turns the POST into a GET without a body, 307 keeps both method and body, and /loop
  // redirects to itself to reach the cap.
  srv.on("POST", "/see-other").reply(303, "", {{"Location", "/result"}});
  srv.on("GET", "/result").reply(200, "result");
  srv.on("POST", "/temporary").reply(307, "", {{"Location", "/kept"}});
  srv.on("POST", "/kept").handle([](const testing::RecordedRequest& r) { return testing::Reply{.body = "got " + r.body}; });
  srv.on("GET", "/loop").reply(302, "", {{"Location", "/loop"}});

  auto r = send({.method = "POST", .url = srv.url() + "/see-other", .body = "data"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "result");
  EXPECT_EQ(srv.requestsTo("GET", "/result")[0].body, "");
  r = send({.method = "POST", .url = srv.url() + "/temporary", .body = "data"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "got data");

  // With maxRedirects 3 the client follows three redirects and fails when a fourth would be
  // needed.
  r = send({.url = srv.url() + "/loop", .maxRedirects = 3});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().what(), "Get \"" + srv.url() + "/loop\": stopped after 3 redirects");
  // Four requests: the original one plus three followed redirects.
  EXPECT_EQ(srv.requestsTo("GET", "/loop").size(), 4u);
}

TEST(Client, TimeOutsAndCancellation) {
  FakeServer srv;
  // The 30 s delay outlasts every deadline below. Each request must therefore end by time-out or
  // cancellation, and the 10 s bounds show that none waits for the reply.
  srv.on("GET", "/slow").reply(200, "late").delay(30000ms);

  auto start = std::chrono::steady_clock::now();
  // Request::timeout is the client's own deadline. Its error wraps DeadlineExceeded and adds the
  // Client.Timeout note, while a context deadline below yields only context deadline exceeded.
  auto r = send({.url = srv.url() + "/slow", .timeout = core::Millisecond * 200});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(r);
  auto re = core::As<RequestError>(r.err());
  ASSERT_TRUE(re);
  EXPECT_TRUE(re->Timeout());
  EXPECT_TRUE(core::Is(r.err(), core::DeadlineExceeded()));
  EXPECT_EQ(r.err().what(), "Get \"" + srv.url() +
                                "/slow\": context deadline exceeded (Client.Timeout exceeded while awaiting headers)");

  auto ctx = core::Context::Background().WithTimeout(core::Millisecond * 200);
  r = send({.url = srv.url() + "/slow"}, ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().what(), "Get \"" + srv.url() + "/slow\": context deadline exceeded");

  auto cancel = core::Context::Background().WithCancel();
  std::thread canceller([&] {
    std::this_thread::sleep_for(150ms);
    // Cancelling from another thread after 150 ms interrupts a request that is already waiting on
    // the server.
    cancel.Cancel();
  });
  start = std::chrono::steady_clock::now();
  r = send({.url = srv.url() + "/slow"}, cancel);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(core::Is(r.err(), core::Canceled()));

  // A context that has ended sends nothing.
  auto before = srv.requests().size();
  r = send({.url = srv.url() + "/slow"}, cancel);
  EXPECT_TRUE(core::Is(r.err(), core::Canceled()));
  EXPECT_EQ(srv.requests().size(), before);
}

TEST(Client, TransportFailures) {
  // A port nothing listens on (the server's own, after it stopped).
  std::string dead;
  {
    FakeServer srv;
    dead = srv.url();
  }
  auto r = send({.url = "http://user:hunter2@" + dead.substr(7) + "/x"});
  ASSERT_FALSE(r);
  std::string text = r.err().what();
  // rfind(..., 0) == 0 checks only the prefix, in which the password is masked as xxxxx, because
  // the connection error after it depends on the system.
  EXPECT_EQ(text.rfind("Get \"http://user:xxxxx@" + dead.substr(7) + "/x\": ", 0), 0u) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos);

  r = send({.url = "http://bad host/"});
  ASSERT_FALSE(r);
  // A space in the host is rejected while parsing, and the parse error is nested under the Get
  // prefix.
  EXPECT_EQ(r.err().what(), "Get \"http://bad host/\": parse \"http://bad host/\": invalid character \" \" in host name");
}

// Headers larger than libcurl keeps (a line of more than 100 KiB, or more
// than 300 KiB in all) fail with an error that says so; large ones within
// its limits arrive whole.
TEST(Client, HeadersLargerThanTheLibraryKeeps) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string name;
    Fields headers;
    bool tooLarge;
  };
  // 200 KiB exceeds the per-line limit. Twelve 90 KiB lines each fit but total 1080 KiB, over the
  // 300 KiB total. One or two 90 KiB lines (90 and 180 KiB) fit both limits.
  const Case cases[] = {
      {"one line of 200 KiB", {{"Link", std::string(200 * 1024, 'l')}}, true},
      {"twelve lines of 90 KiB", Fields(12, {"X-Padding", std::string(90 * 1024, 'p')}), true},
      {"one line of 90 KiB", {{"Link", std::string(90 * 1024, 'l')}}, false},
      {"two lines of 90 KiB", Fields(2, {"X-Padding", std::string(90 * 1024, 'p')}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer srv;
    srv.on("GET", "/big").reply(200, "{}", c.headers);
    auto r = send({.url = srv.url() + "/big"});
    if (c.tooLarge) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.err().what(), "Get \"" + srv.url() + "/big\": the answer's headers are too large");
      continue;
    }
    ASSERT_TRUE(r) << r.err().what();
    EXPECT_EQ(r->body, "{}");
    // The first field's value comes back whole, so large fields are not truncated.
    EXPECT_EQ(r->headers.Get(c.headers[0].first), c.headers[0].second);
  }
}

TEST(StatusError, KeepsTheStatus) {
  // %w wraps the StatusError, so StatusOf finds 401 through the wrapping while the message only
  // gains its prefix. An error whose text merely mentions a status yields 0.
  auto err = core::Errorf("authentication failed: %w", core::MakeError<StatusError>(401, "401 Bad credentials", "{}"));
  EXPECT_EQ(StatusOf(err), 401);
  EXPECT_EQ(err.what(), "authentication failed: 401 Bad credentials");
  EXPECT_EQ(StatusOf(core::NewError("HTTP 401")), 0);
}

TEST(DefaultClient, IsReplaceable) {
  FakeServer srv;
  srv.on("GET", "/api/v1/version").json(200, {{"version", "1.21"}});
  // The client maps URLs under the listed prefix onto the local server and records each URL it was
  // asked for.
  auto client = std::make_shared<testing::RedirectingClient>(
      std::vector<std::pair<std::string, std::string>>{{"https://gitea.example.com", srv.url()}});
  // While the guard is in scope, the package-level Do uses this client.
  testing::DefaultClientGuard guard(client);
  auto r = Do(core::Context::Background(), {.url = "https://gitea.example.com/api/v1/version"});
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->status, 200);
  // The recorded URL is the original one, so Do handed the request to the installed client
  // unchanged.
  EXPECT_EQ(client->requestedUrls(), std::vector<std::string>{"https://gitea.example.com/api/v1/version"});
}

}  // namespace
}  // namespace kov::http
