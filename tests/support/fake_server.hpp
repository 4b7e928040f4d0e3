#pragma once
// A recording fake HTTP server on 127.0.0.1 (port chosen by the system) for
// tests of everything that talks to a platform's API.
//
//   FakeServer srv;
//   srv.on("GET", "/api/v4/version").json(200, {{"version", "16.0"}});
//   srv.on("POST", "/api/v4/projects").reply(201, "{}").times(1);
//   ... code under test talks to srv.url() ...
//   EXPECT_EQ(srv.requests()[0].header("PRIVATE-TOKEN"), "...");
//
// Stubs match on method and path, and on the raw query when the stub's path
// holds a "?". A stub path with a "%" escape is compared with the path as
// sent ("/projects/group%2Frepo"), any other with the decoded path. The most
// specific stub that matches answers (raw path, then query), the latest
// added among equals. A request that no stub matches goes to the fallback
// handler when one is set (the fake platforms answer through it). When the
// fixture ends (or verify() is called) the test fails for every stub that
// was never used (unless marked optional) and for every request that neither
// a stub nor the fallback answered (answered 404).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/context.hpp"
#include "http/http.hpp"

namespace kov::testing {

struct RecordedRequest {
  std::string method;
  std::string path;     // decoded
  std::string target;   // the raw request target: path and query as sent
  std::string rawPath;  // the raw path as sent (still percent-encoded)
  std::string query;    // raw query, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of a header (name without regard to case); empty when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
  // A query parameter (decoded); empty when absent.
  std::string param(const std::string& name) const;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
};

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType = "application/json";
  // Wait this long before answering (a time-out test). The wait ends early
  // when the server stops.
  std::chrono::milliseconds delay{0};
  // A body of this many bytes made on the fly (the letters a-z over and
  // over), for large downloads without holding them; replaces `body`.
  std::int64_t generatedSize = 0;
  // Announce the whole body but send only this many bytes of it, then drop
  // the connection (a cut download).
  std::optional<std::size_t> cutAfter;
};

// An answer of the status with the JSON body.
inline Reply JsonReply(int status, const nlohmann::json& body) {
  Reply r;
  r.status = status;
  r.body = body.dump();
  return r;
}

// The generated body's byte at an offset (see Reply::generatedSize).
inline char GeneratedByte(std::int64_t offset) { return static_cast<char>('a' + offset % 26); }

class FakeServer {
 public:
  class Stub {
   public:
    // A fixed answer.
    Stub& reply(int status, std::string body = {}, std::vector<std::pair<std::string, std::string>> headers = {});
    Stub& json(int status, const nlohmann::json& body, std::vector<std::pair<std::string, std::string>> headers = {});
    Stub& contentType(std::string type);
    Stub& delay(std::chrono::milliseconds d);
    // Answers computed from the request.
    Stub& handle(std::function<Reply(const RecordedRequest&)> fn);
    // Answers in turn; the last one repeats.
    Stub& sequence(std::vector<Reply> replies);
    // Expected exactly n times (checked at verify()).
    Stub& times(int n);
    // Not having been called is no failure.
    Stub& optional();

    int calls() const;

   private:
    friend class FakeServer;
    std::string method_, path_, query_;
    bool matchQuery_ = false;
    std::vector<Reply> replies_{Reply{}};
    std::function<Reply(const RecordedRequest&)> handler_;
    int expectedTimes_ = -1;
    bool optional_ = false;
    int calls_ = 0;
    FakeServer* server_ = nullptr;
  };

  FakeServer();
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string url() const;
  // "127.0.0.1:PORT"
  std::string hostPort() const;
  int port() const { return port_; }

  Stub& on(const std::string& method, const std::string& pathAndQuery);

  // Answers the requests no stub matches; returning nothing leaves the
  // request unexpected. It runs on the server's thread.
  using Fallback = std::function<std::optional<Reply>(const RecordedRequest&)>;
  void fallback(Fallback fn);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const;
  // Requests that matched no stub.
  std::vector<RecordedRequest> unexpected() const;

  // Fails the test for unused stubs and unexpected requests; done by the
  // destructor unless called before.
  void verify();
  // Stops checking (a test that only wants the server to answer).
  void skipVerify() { verified_ = true; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool verified_ = false;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<Stub>> stubs_;
  Fallback fallback_;
  std::vector<RecordedRequest> requests_;
  std::vector<RecordedRequest> unexpected_;
};

// The requests from the `skip`-th on, each as "METHOD rawPath" with
// "?query" when it had one: what a test compares to the calls it expects.
std::vector<std::string> RequestLines(const std::vector<RecordedRequest>& requests, std::size_t skip = 0);

// The requests with an API prefix ("/api/v3") taken off the front of their
// paths and raw paths, as the fake platforms report them.
std::vector<RecordedRequest> WithoutPathPrefix(std::vector<RecordedRequest> requests, const std::string& prefix);

// One page of a listing as the platforms cut it: per_page from the query
// (defaultPerPage when absent, kept within 1..100) and page (from 1).
struct ListPage {
  std::int64_t page = 1, perPage = 0, total = 0;
  std::int64_t pages = 1;  // at least 1, even for an empty listing
  nlohmann::json items;    // the items of this page (an array)
};
ListPage CutPage(const std::string& rawQuery, const std::vector<nlohmann::json>& all, std::int64_t defaultPerPage);

// An HTTP client that sends every request whose URL starts with `from` to
// `to` instead (the rest of the URL kept), through the real curl client. Code
// that builds "https://<host>/..." URLs can so be pointed at a FakeServer:
//   RedirectingClient c({{"https://" + srv.hostPort(), srv.url()}});
class RedirectingClient : public http::Client {
 public:
  explicit RedirectingClient(std::vector<std::pair<std::string, std::string>> rewrites,
                             std::shared_ptr<http::Client> inner = http::NewCurlClient());
  core::Result<http::Response> Do(const core::Context& ctx, const http::Request& req) override;
  // The URLs as the code under test asked for them.
  std::vector<std::string> requestedUrls() const;

 private:
  std::vector<std::pair<std::string, std::string>> rewrites_;
  std::shared_ptr<http::Client> inner_;
  mutable std::mutex mu_;
  std::vector<std::string> urls_;
};

// Installs a client as http::DefaultClient for the life of the guard.
class DefaultClientGuard {
 public:
  explicit DefaultClientGuard(std::shared_ptr<http::Client> client);
  ~DefaultClientGuard();

 private:
  std::function<std::shared_ptr<http::Client>()> saved_;
};

}  // namespace kov::testing
