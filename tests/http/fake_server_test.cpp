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

}  // namespace
}  // namespace kov::testing
