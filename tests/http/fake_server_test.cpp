#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "http/http.hpp"
#include "support/fake_server.hpp"

namespace kov::testing {
namespace {

core::Result<http::Response> get(const std::string& url) {
  return http::NewCurlClient()->Do(core::Context::Background(), {.url = url});
}

TEST(FakeServer, ReportsUnusedStubsAndUnexpectedRequests) {
  EXPECT_NONFATAL_FAILURE(
      {
        FakeServer srv;
        srv.on("GET", "/never");
      },
      "stub never used: GET /never");
  EXPECT_NONFATAL_FAILURE(
      {
        FakeServer srv;
        auto r = get(srv.url() + "/nobody?x=1");
        EXPECT_EQ(r->status, 404);
      },
      "unexpected request GET /nobody?x=1");
  EXPECT_NONFATAL_FAILURE(
      {
        FakeServer srv;
        srv.on("GET", "/twice").times(2);
        (void)get(srv.url() + "/twice");
      },
      "GET /twice expected 2 time(s), called 1");
}

TEST(FakeServer, MatchesQueryAndRecordsRawRequests) {
  FakeServer srv;
  srv.on("GET", "/api/v4/projects/group%2Frepo").reply(200, "raw");
  srv.on("GET", "/api/v4/projects/group/repo").reply(200, "decoded");
  srv.on("GET", "/list?page=2").reply(200, "two");
  srv.on("GET", "/list").reply(200, "any");
  srv.on("GET", "/seq").sequence({Reply{.status = 500}, Reply{.status = 200, .body = "ok"}});

  EXPECT_EQ(get(srv.url() + "/api/v4/projects/group%2Frepo")->body, "raw");
  EXPECT_EQ(get(srv.url() + "/api/v4/projects/group/repo")->body, "decoded");
  // The most specific stub wins.
  EXPECT_EQ(get(srv.url() + "/list?page=2")->body, "two");
  EXPECT_EQ(get(srv.url() + "/list?page=3")->body, "any");
  EXPECT_EQ(get(srv.url() + "/seq")->status, 500);
  EXPECT_EQ(get(srv.url() + "/seq")->status, 200);
  EXPECT_EQ(get(srv.url() + "/seq")->body, "ok");

  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 7u);
  EXPECT_EQ(reqs[0].path, "/api/v4/projects/group/repo");
  EXPECT_EQ(reqs[0].rawPath, "/api/v4/projects/group%2Frepo");
  EXPECT_EQ(reqs[2].query, "page=2");
  EXPECT_EQ(reqs[2].param("page"), "2");
}

TEST(FakeServer, FallbackAnswersWhatNoStubMatches) {
  FakeServer srv;
  srv.on("GET", "/stubbed").reply(200, "stub");
  srv.fallback([](const RecordedRequest& r) -> std::optional<Reply> {
    if (r.path == "/stubbed" || r.path == "/dynamic") return Reply{.status = 201, .body = "fallback " + r.method};
    return std::nullopt;
  });
  EXPECT_EQ(get(srv.url() + "/stubbed")->body, "stub");
  auto dyn = get(srv.url() + "/dynamic");
  EXPECT_EQ(dyn->status, 201);
  EXPECT_EQ(dyn->body, "fallback GET");
  EXPECT_EQ(srv.requests().size(), 2u);
  EXPECT_TRUE(srv.unexpected().empty());
  // What the fallback declines is unexpected as before.
  EXPECT_NONFATAL_FAILURE(
      {
        FakeServer s2;
        s2.fallback([](const RecordedRequest&) { return std::optional<Reply>(); });
        EXPECT_EQ(get(s2.url() + "/nothing")->status, 404);
      },
      "unexpected request GET /nothing");
}

}  // namespace
}  // namespace kov::testing
