#include "support/fake_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "core/strings.hpp"
#include "url/url.hpp"

namespace kov::testing {

namespace {

// Writes a reply into httplib's response: a plain body, a generated one, an
// endless one, or one cut short. A body the reply encodes itself
// (Content-Encoding) goes out as it is. waitForStop blocks until the server
// stops.
void applyReply(httplib::Response& res, const Reply& reply, const std::function<void()>& waitForStop) {
  // Headers are copied first. Any Content-Encoding header, matched case-insensitively, sends the
  // body through the content provider rather than set_content.
  res.status = reply.status;
  bool encoded = false;
  for (const auto& [k, v] : reply.headers) {
    res.set_header(k, v);
    encoded = encoded || core::EqualFold(k, "Content-Encoding");
  }
  if (reply.endless) {
    // Each chunk is 64 KiB of GeneratedByte values taken at absolute offsets, so the byte at a
    // given position is the same whichever chunk carries it. The stream ends only when a write
    // fails.
    res.set_chunked_content_provider(reply.contentType, [](std::size_t offset, httplib::DataSink& sink) {
      std::string piece(64 * 1024, '\0');
      for (std::size_t k = 0; k < piece.size(); ++k) piece[k] = GeneratedByte(static_cast<std::int64_t>(offset + k));
      return sink.write(piece.data(), piece.size());
    });
    return;
  }
  if (reply.generatedSize <= 0 && !reply.cutAfter && !encoded) {
    res.set_content(reply.body, reply.contentType.c_str());
    return;
  }
  // The declared length is the full size even when the reply is cut. For example, generatedSize
  // 1000 with cutAfter 300 declares 1000 bytes, sends 300, then drops the connection.
  std::size_t total = reply.generatedSize > 0 ? static_cast<std::size_t>(reply.generatedSize) : reply.body.size();
  std::size_t stop = reply.cutAfter ? std::min(*reply.cutAfter, total) : total;
  std::string body = reply.generatedSize > 0 ? std::string() : reply.body;
  bool stall = reply.stallAfterCut;
  res.set_content_provider(
      total, reply.contentType,
      [body, stop, stall, waitForStop](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (offset >= stop) {
          // With stallAfterCut the connection is held open until the server stops, so the client
          // waits instead of seeing an early close.
          if (stall) waitForStop();
          return false;  // drop the connection
        }
        // Each call sends at most the length httplib asks for, the bytes left before the cut, and
        // 64 KiB.
        std::size_t n = std::min<std::size_t>({length, stop - offset, 64 * 1024});
        std::string piece(n, '\0');
        for (std::size_t k = 0; k < n; ++k) {
          // An empty body means generated content, the same bytes the endless reply would send at
          // those offsets.
          piece[k] = body.empty() ? GeneratedByte(static_cast<std::int64_t>(offset + k)) : body[offset + k];
        }
        sink.write(piece.data(), piece.size());
        return true;
      });
}

}  // namespace

// Header names match case-insensitively and the first match wins. A missing header gives "", so
// use hasHeader to tell it from an empty value.
std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (core::EqualFold(k, name)) return v;
  }
  return "";
}

bool RecordedRequest::hasHeader(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (core::EqualFold(k, name)) return true;
  }
  return false;
}

std::string RecordedRequest::param(const std::string& name) const {
  auto values = url::ParseQuery(query);
  // Gives "" both for a missing parameter and for a query that cannot be parsed.
  return values ? values->Get(name) : "";
}

std::vector<std::string> RequestLines(const std::vector<RecordedRequest>& requests, std::size_t skip) {
  std::vector<std::string> out;
  for (std::size_t i = skip; i < requests.size(); ++i) {
    const auto& r = requests[i];
    // One line per request, such as "GET /api/v4/user?page=2", starting after the first skip
    // requests.
    out.push_back(r.method + " " + r.rawPath + (r.query.empty() ? "" : "?" + r.query));
  }
  return out;
}

std::vector<RecordedRequest> WithoutPathPrefix(std::vector<RecordedRequest> requests, const std::string& prefix) {
  std::string withSlash = prefix + "/";
  for (auto& r : requests) {
    // The prefix is removed only when a "/" follows it. With prefix "/api", "/api/v4" becomes
    // "/v4", while "/apix" and "/api" alone stay as they are.
    if (r.path.rfind(withSlash, 0) == 0) r.path = r.path.substr(prefix.size());
    if (r.rawPath.rfind(withSlash, 0) == 0) r.rawPath = r.rawPath.substr(prefix.size());
  }
  return requests;
}

ListPage CutPage(const std::string& rawQuery, const std::vector<nlohmann::json>& all, std::int64_t defaultPerPage) {
  PageCut cut = CutPageOf(rawQuery, static_cast<std::int64_t>(all.size()), defaultPerPage);
  ListPage p{.page = cut.page, .perPage = cut.perPage, .total = cut.total, .pages = cut.pages};
  p.items = nlohmann::json::array();
  // Copies the items in [first, end) of the page that CutPageOf computed.
  for (std::int64_t k = cut.first; k < cut.end; ++k) p.items.push_back(all[k]);
  return p;
}

PageCut CutPageOf(const std::string& rawQuery, std::int64_t total, std::int64_t defaultPerPage) {
  auto q = url::ParseQuery(rawQuery);
  url::Values query = q ? *q : url::Values();
  PageCut p;
  p.perPage = defaultPerPage;
  // per_page is clamped to 1..100 and page is at least 1. Parameters that are absent keep the
  // defaults.
  if (!query.Get("per_page").empty()) p.perPage = std::clamp<std::int64_t>(std::stoll(query.Get("per_page")), 1, 100);
  if (!query.Get("page").empty()) p.page = std::max<std::int64_t>(1, std::stoll(query.Get("page")));
  p.total = total;
  // There is always at least one page, even for an empty list. For example, total 25 with per_page
  // 10 gives 3 pages; page 3 covers items 20 to 25, and page 5 gives first = end = 25, an empty
  // page.
  p.pages = std::max<std::int64_t>(1, (p.total + p.perPage - 1) / p.perPage);
  p.first = std::min(p.total, (p.page - 1) * p.perPage);
  p.end = std::min(p.total, p.page * p.perPage);
  return p;
}

// stopping is guarded by stopMu; setting it and notifying stopCv wakes handlers waiting out a
// delay or a stall.
struct FakeServer::Impl {
  httplib::Server svr;
  std::thread thread;
  std::mutex stopMu;
  std::condition_variable stopCv;
  bool stopping = false;
};

FakeServer::Stub& FakeServer::Stub::reply(int status, std::string body,
                                          std::vector<std::pair<std::string, std::string>> headers) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  // The new reply replaces any sequence and keeps the content type and delay of the first earlier
  // reply; with none it uses JSON and no delay. contentType and delay change only replies already
  // set, so call them after reply, json or sequence.
  r.contentType = replies_.empty() ? "application/json" : replies_.front().contentType;
  r.delay = replies_.empty() ? std::chrono::milliseconds(0) : replies_.front().delay;
  replies_ = {r};
  return *this;
}

FakeServer::Stub& FakeServer::Stub::json(int status, const nlohmann::json& body,
                                         std::vector<std::pair<std::string, std::string>> headers) {
  return reply(status, body.dump(), std::move(headers));
}

FakeServer::Stub& FakeServer::Stub::contentType(std::string type) {
  for (auto& r : replies_) r.contentType = type;
  return *this;
}

FakeServer::Stub& FakeServer::Stub::delay(std::chrono::milliseconds d) {
  for (auto& r : replies_) r.delay = d;
  return *this;
}

FakeServer::Stub& FakeServer::Stub::handle(std::function<Reply(const RecordedRequest&)> fn) {
  handler_ = std::move(fn);
  return *this;
}

FakeServer::Stub& FakeServer::Stub::sequence(std::vector<Reply> replies) {
  // An empty sequence leaves the current replies in place.
  if (!replies.empty()) replies_ = std::move(replies);
  return *this;
}

FakeServer::Stub& FakeServer::Stub::times(int n) {
  expectedTimes_ = n;
  return *this;
}

FakeServer::Stub& FakeServer::Stub::optional() {
  optional_ = true;
  return *this;
}

int FakeServer::Stub::calls() const {
  // Read under the server's mutex because the handler thread increments calls_.
  std::lock_guard<std::mutex> lk(server_->mu_);
  return calls_;
}

FakeServer::FakeServer() : FakeServer(0) {}

FakeServer::FakeServer(int port) : impl_(std::make_unique<Impl>()) {
  // Blocks a handler until the destructor sets stopping.
  auto waitForStop = [this] {
    std::unique_lock<std::mutex> lk(impl_->stopMu);
    impl_->stopCv.wait(lk, [this] { return impl_->stopping; });
  };
  auto handler = [this, waitForStop](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.target = req.target;
    auto q = req.target.find('?');
    // rawPath is the target up to "?" with percent-escapes kept, while path is httplib's decoded
    // path.
    rec.rawPath = req.target.substr(0, q);
    rec.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
      // httplib adds the connection's addresses and ports to the request headers; they are dropped
      // so the recorded headers are only those the client sent.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
      rec.headers.emplace_back(k, v);
    }
    rec.body = req.body;
    // The HTTP library takes a multipart form apart before the handler sees
    // it; the recorded body is the form put together again with the
    // request's boundary (parts ordered by field name).
    if (rec.body.empty() && req.is_multipart_form_data() && !req.files.empty()) {
      std::string type = req.get_header_value("Content-Type");
      auto b = type.find("boundary=");
      // A quoted boundary has its quotes stripped. A missing boundary falls back to "boundary".
      std::string boundary = b == std::string::npos ? "boundary" : type.substr(b + 9);
      if (boundary.size() > 1 && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
      for (const auto& [name, part] : req.files) {
        rec.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (!part.filename.empty()) rec.body += "; filename=\"" + part.filename + "\"";
        rec.body += "\r\n";
        if (!part.content_type.empty()) rec.body += "Content-Type: " + part.content_type + "\r\n";
        rec.body += "\r\n" + part.content + "\r\n";
      }
      rec.body += "--" + boundary + "--\r\n";
    }

    Stub* stub = nullptr;
    Reply reply;
    Fallback fallback;
    {
      std::lock_guard<std::mutex> lk(mu_);
      // Every request is recorded before matching, whether or not a stub answers it.
      requests_.push_back(rec);
      fallback = fallback_;
      // The most specific matching stub wins (one matching the path as
      // sent, then one matching the query); among equals the latest added,
      // so a test can override a general stub.
      int best = -1;
      for (auto it = stubs_.rbegin(); it != stubs_.rend(); ++it) {
        Stub& s = **it;
        bool raw = s.path_.find('%') != std::string::npos;
        if (s.method_ != rec.method || s.path_ != (raw ? rec.rawPath : rec.path)) continue;
        if (s.matchQuery_ && s.query_ != rec.query) continue;
        // Matching the raw path scores 2 and matching the query scores 1. So a stub for
        // "/a%2Fb?x=1" (3) beats one for "/a/b" (0) when both match.
        int score = (raw ? 2 : 0) + (s.matchQuery_ ? 1 : 0);
        if (score > best) {
          best = score;
          stub = &s;
        }
      }
      if (!stub) {
        if (!fallback) unexpected_.push_back(rec);
      } else {
        int n = stub->calls_++;
        // The n-th call (from 0) takes reply n, and the last reply repeats after that: a sequence
        // of two answers calls 1 and 2, and every later call gets the second. Handler stubs are
        // called after the lock is released.
        if (!stub->handler_) reply = stub->replies_[std::min<std::size_t>(n, stub->replies_.size() - 1)];
      }
    }
    if (!stub && fallback) {
      // The fallback runs outside mu_. When it returns nullopt, the request is recorded as
      // unexpected and answered 404.
      if (auto r = fallback(rec)) {
        reply = std::move(*r);
        applyReply(res, reply, waitForStop);
        return;
      }
      std::lock_guard<std::mutex> lk(mu_);
      unexpected_.push_back(rec);
    }
    if (!stub) {
      res.status = 404;
      res.set_content(R"({"message":"no stub for this request"})", "application/json");
      return;
    }
    // The handler runs without mu_ held, so it can call requests() or calls() without deadlocking.
    if (stub->handler_) reply = stub->handler_(rec);
    if (reply.delay.count() > 0) {
      std::unique_lock<std::mutex> lk(impl_->stopMu);
      // The delay ends early once the server is stopping, so shutdown does not wait out long
      // delays.
      impl_->stopCv.wait_for(lk, reply.delay, [this] { return impl_->stopping; });
    }
    applyReply(res, reply, waitForStop);
  };
  auto& svr = impl_->svr;
  // One request per connection: a kept-alive connection would hold the
  // server's stop for its whole keep-alive time.
  svr.set_keep_alive_max_count(1);
  svr.Get(".*", handler);
  svr.Post(".*", handler);
  svr.Put(".*", handler);
  svr.Patch(".*", handler);
  svr.Delete(".*", handler);
  svr.Options(".*", handler);
  if (port > 0) {
    // A given port must be free, or construction throws. Port 0 or below asks for any free port.
    if (!svr.bind_to_port("127.0.0.1", port)) {
      throw std::runtime_error("fake server: cannot bind to 127.0.0.1:" + std::to_string(port));
    }
    port_ = port;
  } else {
    port_ = svr.bind_to_any_port("127.0.0.1");
  }
  if (port_ <= 0) throw std::runtime_error("fake server: cannot bind to 127.0.0.1");
  impl_->thread = std::thread([this] { impl_->svr.listen_after_bind(); });
  // Waits up to about one second (500 × 2 ms) for the listener to run, and goes on even if it
  // never reports running.
  for (int i = 0; i < 500 && !svr.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeServer::~FakeServer() {
  {
    std::lock_guard<std::mutex> lk(impl_->stopMu);
    // stopping is set and waiters woken before svr.stop(), so handlers blocked in a delay or stall
    // return and the join can finish. verify runs after the join, so it sees every finished
    // request.
    impl_->stopping = true;
  }
  impl_->stopCv.notify_all();
  impl_->svr.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  if (!verified_) verify();
}

std::string FakeServer::url() const { return "http://" + hostPort(); }
std::string FakeServer::hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

FakeServer::Stub& FakeServer::on(const std::string& method, const std::string& pathAndQuery) {
  // The stub is held by unique_ptr, so the returned reference stays valid as more stubs are added.
  // Text after "?" must match the request's query exactly, in the same order and encoding.
  auto stub = std::make_unique<Stub>();
  stub->server_ = this;
  stub->method_ = method;
  auto q = pathAndQuery.find('?');
  stub->path_ = pathAndQuery.substr(0, q);
  if (q != std::string::npos) {
    stub->matchQuery_ = true;
    stub->query_ = pathAndQuery.substr(q + 1);
  }
  std::lock_guard<std::mutex> lk(mu_);
  stubs_.push_back(std::move(stub));
  return *stubs_.back();
}

void FakeServer::fallback(Fallback fn) {
  std::lock_guard<std::mutex> lk(mu_);
  // A new fallback replaces the previous one. It is used only for requests that no stub matches.
  fallback_ = std::move(fn);
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}

std::vector<RecordedRequest> FakeServer::requestsTo(const std::string& method, const std::string& path) const {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_) {
    // Matches on the decoded path and ignores the query.
    if (r.method == method && r.path == path) out.push_back(r);
  }
  return out;
}

std::vector<RecordedRequest> FakeServer::unexpected() const {
  std::lock_guard<std::mutex> lk(mu_);
  return unexpected_;
}

void FakeServer::verify() {
  // Marks the server as verified so the destructor does not report the same failures twice.
  verified_ = true;
  std::lock_guard<std::mutex> lk(mu_);
  for (const auto& s : stubs_) {
    std::string name = s->method_ + " " + s->path_ + (s->matchQuery_ ? "?" + s->query_ : "");
    // A non-negative expected count must be met exactly. Without one, a stub must be used at least
    // once unless it was marked optional.
    if (s->expectedTimes_ >= 0 && s->calls_ != s->expectedTimes_) {
      ADD_FAILURE() << "fake server: " << name << " expected " << s->expectedTimes_ << " time(s), called "
                    << s->calls_;
    } else if (s->expectedTimes_ < 0 && !s->optional_ && s->calls_ == 0) {
      ADD_FAILURE() << "fake server: stub never used: " << name;
    }
  }
  for (const auto& r : unexpected_) {
    ADD_FAILURE() << "fake server: unexpected request " << r.method << " " << r.target;
  }
}

RedirectingClient::RedirectingClient(std::vector<std::pair<std::string, std::string>> rewrites,
                                     std::shared_ptr<http::Client> inner)
    : rewrites_(std::move(rewrites)), inner_(std::move(inner)) {}

core::Result<http::Response> RedirectingClient::Do(const core::Context& ctx, const http::Request& req) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    // The URL is recorded as requested, before any rewrite.
    urls_.push_back(req.url);
  }
  http::Request r = req;
  for (const auto& [from, to] : rewrites_) {
    if (r.url.rfind(from, 0) == 0) {
      r.url = to + r.url.substr(from.size());
      break;
    }
  }
  return inner_->Do(ctx, r);
}

std::vector<std::string> RedirectingClient::requestedUrls() const {
  std::lock_guard<std::mutex> lk(mu_);
  return urls_;
}

DefaultClientGuard::DefaultClientGuard(std::shared_ptr<http::Client> client) : saved_(http::DefaultClient) {
  // Until the guard ends, every call to http::DefaultClient returns this same client; the saved
  // factory is put back by the destructor.
  http::DefaultClient = [client] { return client; };
}

DefaultClientGuard::~DefaultClientGuard() { http::DefaultClient = saved_; }

}  // namespace kov::testing
