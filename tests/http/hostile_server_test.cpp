// What a server cannot do to the client: hold it without answering, fill
// its memory, end a body early, lie about a body's size, redirect nowhere;
// and what the client never puts on the wire.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/gofmt.hpp"
#include "http/http.hpp"
#include "support/fake_server.hpp"
#include "support/gzip_bomb.hpp"

namespace kov::http {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::Reply;

core::Result<Response> send(Request req, const core::Context& ctx = core::Context::Background()) {
  return NewCurlClient()->Do(ctx, req);
}

// The longest a bounded failure may take here: far above the short limits
// the tests set, far below the waits the hostile server would impose.
constexpr auto kBound = 10s;

// An address that takes no connection: a listening socket whose queue is
// full, so the system drops every further attempt to connect to it.
class BlackHole {
 public:
  BlackHole() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len);
    ::listen(fd_, 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    for (int i = 0; i < 3; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      (void)::connect(c, reinterpret_cast<sockaddr*>(&a), len);  // in progress or queued; either fills the queue
      fillers_.push_back(c);
    }
  }
  ~BlackHole() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

TEST(HostileServer, AnswersKeptInMemoryAreBounded) {
  FakeServer srv;
  srv.on("GET", "/endless").handle([](const testing::RecordedRequest&) { return Reply{.endless = true}; });
  srv.on("GET", "/announced").handle([](const testing::RecordedRequest&) { return Reply{.generatedSize = 1 << 20}; });
  std::string bomb = testing::GzipOfZeros(std::uint64_t{64} << 20);
  srv.on("GET", "/bomb").reply(200, bomb, {{"Content-Encoding", "gzip"}});
  srv.on("GET", "/small").reply(200, std::string(1000, 's'));

  struct Case {
    const char* path;
    std::string want;  // the error's text after the request; empty: success
  };
  const Case cases[] = {
      {"/endless", "answer body larger than the limit of 64 KiB"},
      {"/announced", "answer body of 1048576 bytes is larger than the limit of 64 KiB"},
      // Counted as it inflates: 64 MiB from a body of some 64 KB.
      {"/bomb", "answer body larger than the limit of 64 KiB"},
      {"/small", ""},
  };
  for (const auto& c : cases) {
    Request req{.url = srv.url() + c.path};
    req.answerLimit = 64 << 10;
    auto r = send(req);
    if (c.want.empty()) {
      ASSERT_TRUE(r) << c.path << ": " << r.err().what();
      EXPECT_EQ(r->body.size(), 1000u);
      continue;
    }
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.err().what(), "Get \"" + srv.url() + c.path + "\": " + c.want);
    auto big = core::As<AnswerTooLarge>(r.err());
    ASSERT_TRUE(big) << c.path;
    EXPECT_EQ(big->Limit(), 64u << 10);
  }

  // Streamed bodies are not held, so not bounded; the default bound is far
  // above a real page.
  Request streamed{.url = srv.url() + "/announced"};
  streamed.answerLimit = 64 << 10;
  std::size_t got = 0;
  streamed.bodySink = [&](std::string_view piece) {
    got += piece.size();
    return true;
  };
  ASSERT_TRUE(send(streamed));
  EXPECT_EQ(got, 1u << 20);
  auto whole = send({.url = srv.url() + "/announced"});
  ASSERT_TRUE(whole) << whole.err().what();
  EXPECT_EQ(whole->body.size(), 1u << 20);
  EXPECT_GE(DefaultAnswerLimit, std::size_t{16} << 20);
}

TEST(HostileServer, BodiesThatEndEarlyOrLieAboutTheirSizeFail) {
  FakeServer srv;
  srv.on("GET", "/cut").handle([](const testing::RecordedRequest&) {
    return Reply{.generatedSize = 100000, .cutAfter = 1000};
  });
  srv.on("GET", "/lying").handle([](const testing::RecordedRequest&) {
    // Announces 100000 bytes, sends 1000 and then nothing, without end.
    return Reply{.generatedSize = 100000, .cutAfter = 1000, .stallAfterCut = true};
  });

  auto cut = send({.url = srv.url() + "/cut"});
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.err().what().rfind("Get \"" + srv.url() + "/cut\": ", 0), 0u) << cut.err().what();
  EXPECT_TRUE(core::As<RequestError>(cut.err()));

  Request lying{.url = srv.url() + "/lying"};
  lying.stallTimeout = core::Second;
  auto start = std::chrono::steady_clock::now();
  auto r = send(lying);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().what(), "Get \"" + srv.url() + "/lying\": the server sent nothing for 1s");
}

TEST(HostileServer, SilentServersAndUnreachableOnesEndAtTheirTimeOuts) {
  FakeServer srv;
  srv.on("GET", "/silent").reply(200, "late").delay(60s);
  BlackHole hole;

  struct Case {
    std::string url;
    Request req;
    std::string want;
  };
  Request silent{.url = srv.url() + "/silent"};
  silent.stallTimeout = core::Second;
  Request unreachable{.url = hole.url()};
  unreachable.connectTimeout = core::Millisecond * 500;
  const Case cases[] = {
      {srv.url() + "/silent", silent, "the server sent nothing for 1s"},
      {hole.url(), unreachable, "no connection within 500ms"},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    auto r = send(c.req);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBound) << c.url;
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.err().what(), "Get \"" + c.url + "\": " + c.want);
  }
  EXPECT_GE(DefaultConnectTimeout, core::Second * 10);
  EXPECT_GE(DefaultStallTimeout, core::Second * 30);
}

TEST(HostileServer, ACancelledContextEndsATransferInFlight) {
  FakeServer srv;
  srv.on("GET", "/silent").reply(200, "late").delay(60s);
  srv.on("GET", "/endless").handle([](const testing::RecordedRequest&) { return Reply{.endless = true}; });

  // Waiting for the answer: cancelled once the server holds the request.
  auto waiting = core::Context::Background().WithCancel();
  std::thread canceller([&] {
    while (srv.requests().empty()) std::this_thread::sleep_for(5ms);
    waiting.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = send({.url = srv.url() + "/silent"}, waiting);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
  ASSERT_FALSE(r);
  EXPECT_TRUE(core::Is(r.err(), core::Canceled()));
  EXPECT_EQ(r.err().what(), "Get \"" + srv.url() + "/silent\": context canceled");

  // Streaming a body: cancelled by the receiver's first piece.
  auto streaming = core::Context::Background().WithCancel();
  Request endless{.url = srv.url() + "/endless"};
  endless.bodySink = [&](std::string_view) {
    streaming.Cancel();
    return true;
  };
  start = std::chrono::steady_clock::now();
  r = send(endless, streaming);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
  ASSERT_FALSE(r);
  EXPECT_TRUE(core::Is(r.err(), core::Canceled()));
}

TEST(HostileServer, ARedirectWithoutLocationIsAnError) {
  FakeServer srv;
  srv.on("GET", "/nowhere").reply(302);
  srv.on("POST", "/nowhere").reply(307, "", {{"Location", ""}});
  auto r = send({.url = srv.url() + "/nowhere"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().what(), "Get \"" + srv.url() + "/nowhere\": 302 Found redirect without a Location header");
  r = send({.method = "POST", .url = srv.url() + "/nowhere", .body = "x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err().what(),
            "Post \"" + srv.url() + "/nowhere\": 307 Temporary Redirect redirect without a Location header");
  // Not following redirects, the redirect is the answer.
  r = send({.url = srv.url() + "/nowhere", .followRedirects = false});
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->status, 302);
}

TEST(HostileServer, HeadersWithControlCharactersAreNeverSent) {
  FakeServer srv;
  srv.on("GET", "/ok").reply(200, "fine");
  struct Case {
    std::string name, value, want;
  };
  const Case cases[] = {
      {"Authorization", "Bearer tok\r\nX-Injected: 1", "net/http: invalid header field value for \"Authorization\""},
      {"PRIVATE-TOKEN", "tok\n", "net/http: invalid header field value for \"PRIVATE-TOKEN\""},
      {"Authorization", "token a\rb", "net/http: invalid header field value for \"Authorization\""},
      {"X-Api-Key", std::string("to\0k", 4), "net/http: invalid header field value for \"X-Api-Key\""},
      {"Authorization", "Bearer tok\x7f", "net/http: invalid header field value for \"Authorization\""},
      {"X-Bad\r\nName", "v", "net/http: invalid header field name \"X-Bad\\r\\nName\""},
  };
  for (const auto& c : cases) {
    Request req{.url = srv.url() + "/ok"};
    req.headers.Add(c.name, c.value);
    auto r = send(req);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.err().what(), "Get \"" + srv.url() + "/ok\": " + c.want);
    EXPECT_EQ(r.err().what().find("tok"), std::string::npos) << "the value is never told";
  }
  EXPECT_TRUE(srv.requests().empty());
  // What headers carry in practice goes out.
  Request fine{.url = srv.url() + "/ok"};
  fine.headers.Add("Authorization", "Basic am86cGFzcw==");
  fine.headers.Add("X-Empty", "");
  fine.headers.Add("X-Note", "a\tb");  // HTTP allows a tab inside a value
  ASSERT_TRUE(send(fine));
  EXPECT_EQ(srv.requests()[0].header("Authorization"), "Basic am86cGFzcw==");
  EXPECT_EQ(srv.requests()[0].header("X-Note"), "a\tb");
}

}  // namespace
}  // namespace kov::http
