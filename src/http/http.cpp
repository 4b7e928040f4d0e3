#include "http/http.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <variant>

#include "core/gofmt.hpp"
#include "core/secrets.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "lazylib/curl.hpp"
#include "url/url.hpp"

namespace kov::http {

void Headers::Add(std::string name, std::string value) { fields_.push_back({std::move(name), std::move(value)}); }

void Headers::Set(const std::string& name, std::string value) {
  Del(name);
  Add(name, std::move(value));
}

void Headers::Del(std::string_view name) {
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(), [&](const Field& f) { return core::EqualFold(f.name, name); }),
                fields_.end());
}

std::string Headers::Get(std::string_view name) const {
  for (const auto& f : fields_) {
    if (core::EqualFold(f.name, name)) return f.value;
  }
  return "";
}

std::vector<std::string> Headers::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& f : fields_) {
    if (core::EqualFold(f.name, name)) out.push_back(f.value);
  }
  return out;
}

bool Headers::Has(std::string_view name) const {
  for (const auto& f : fields_) {
    if (core::EqualFold(f.name, name)) return true;
  }
  return false;
}

std::string RequestError::Error() const {
  // Go's url.Error names the operation as "Get", "Post", ...
  std::string op = core::ToLower(method_);
  if (!op.empty()) op[0] = static_cast<char>(op[0] - 'a' + 'A');
  return op + " " + core::Quote(url_) + ": " + cause_.what();
}

bool RequestError::Timeout() const { return core::Is(cause_, core::DeadlineExceeded()); }

int StatusOf(const core::Error& err) {
  auto s = core::As<StatusError>(err);
  return s ? s->Status() : 0;
}

std::string TextWithoutAnswers(const core::Error& err) {
  if (!err) return "";
  std::string text = err.what();
  for (core::Error e = err; e; e = e.Unwrap()) {
    auto s = std::dynamic_pointer_cast<const StatusError>(e.ptr());
    if (!s || s->AnswerText().empty()) continue;
    std::string full = s->Error();
    if (!full.ends_with(s->AnswerText())) continue;
    std::string brief = full.substr(0, full.size() - s->AnswerText().size());
    while (!brief.empty() && (brief.back() == ' ' || brief.back() == ':')) brief.pop_back();
    if (brief.empty()) {
      brief = std::to_string(s->Status());
      if (auto words = StatusText(s->Status()); !words.empty()) brief += " " + std::string(words);
    }
    if (auto at = text.find(full); at != std::string::npos) text.replace(at, full.size(), brief);
  }
  return text;
}

std::string_view StatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

namespace {

// The exchange ran past the request's own time limit.
class ClientTimeout : public core::ErrorDetail {
 public:
  std::string Error() const override { return "context deadline exceeded (Client.Timeout exceeded while awaiting headers)"; }
  bool Is(const core::Error& target) const override { return target == core::DeadlineExceeded(); }
};

// "32 MiB", "512 KiB", "100 bytes".
std::string sizeText(std::size_t n) {
  if (n >= (std::size_t{1} << 20) && n % (std::size_t{1} << 20) == 0) return std::to_string(n >> 20) + " MiB";
  if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
  return std::to_string(n) + " bytes";
}

bool isCredentialHeader(const Request& req, std::string_view name) {
  for (std::string_view n : {"Authorization", "Proxy-Authorization", "Cookie", "Cookie2", "PRIVATE-TOKEN"}) {
    if (core::EqualFold(n, name)) return true;
  }
  for (const auto& n : req.credentialHeaders) {
    if (core::EqualFold(n, name)) return true;
  }
  return false;
}

// scheme://host:port with the default port filled in, for comparing where
// a request goes.
std::string origin(const url::URL& u) {
  std::string port = u.Port();
  if (port.empty()) port = u.Scheme == "https" ? "443" : u.Scheme == "http" ? "80" : "";
  return u.Scheme + "://" + core::ToLower(u.Hostname()) + ":" + port;
}

struct Exchange {
  Response resp;
  // When a byte last went either way (the stall clock).
  core::Context::Clock::time_point lastActivity = core::Context::Clock::now();
  curl_off_t downloaded = 0, uploaded = 0;
  std::optional<std::size_t> maxBody;
  bool bodyCut = false;
  std::size_t limit = 0;  // 0: unbounded
  bool tooLarge = false;
  std::optional<std::size_t> announced;  // Content-Length, when it counts
  bool sized = false;                    // the first piece of the body was seen
  const std::function<bool(std::string_view)>* sink = nullptr;
  bool sinkStopped = false;
  // The answer's header block: begun (its status line came), ended (the
  // empty line came), and the bytes of its lines so far.
  bool headersBegun = false, headersEnded = false;
  std::size_t headerBytes = 0;
};

int statusOf(const Exchange& ex) { return std::atoi(ex.resp.statusText.c_str()); }

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::size_t len = size * n;
  ex->lastActivity = core::Context::Clock::now();
  if (ex->sink && *ex->sink) {
    // The status line came first: only a success goes to the sink.
    int status = statusOf(*ex);
    if (status >= 200 && status <= 299) {
      if ((*ex->sink)(std::string_view(data, len))) return len;
      ex->sinkStopped = true;
      return 0;
    }
  }
  if (ex->maxBody) {
    std::size_t room = *ex->maxBody > ex->resp.body.size() ? *ex->maxBody - ex->resp.body.size() : 0;
    if (len > room) {
      ex->resp.body.append(data, room);
      ex->bodyCut = true;
      return 0;  // enough: stop reading
    }
  } else if (ex->limit > 0) {
    if (!ex->sized) {
      ex->sized = true;
      if (ex->announced && *ex->announced > ex->limit) {
        ex->tooLarge = true;
        return 0;
      }
      if (ex->announced) ex->resp.body.reserve(*ex->announced);
    }
    if (len > ex->limit - ex->resp.body.size()) {
      ex->tooLarge = true;
      return 0;
    }
  }
  ex->resp.body.append(data, len);
  return len;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::size_t len = size * n;
  ex->lastActivity = core::Context::Clock::now();
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim answer (100 Continue) or a proxy's
    // CONNECT answer came first; start again.
    ex->resp.headers = Headers();
    ex->headersBegun = true;
    ex->headersEnded = false;
    auto sp = line.find(' ');
    std::string rest = sp == std::string_view::npos ? "" : std::string(core::TrimSpace(line.substr(sp + 1)));
    int code = std::atoi(rest.c_str());
    if (rest.size() <= 3) {
      auto text = StatusText(code);
      rest = std::to_string(code) + (text.empty() ? "" : " " + std::string(text));
    }
    ex->resp.statusText = rest;
    ex->headerBytes = len;
    return len;
  }
  ex->headerBytes += len;
  auto colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    ex->resp.headers.Add(std::string(line.substr(0, colon)), std::string(core::TrimSpace(line.substr(colon + 1))));
  }
  if (line.empty()) {
    // The end of the header block: the announced size counts only for a
    // body that arrives as it is (a compressed one grows on the way in).
    ex->headersEnded = true;
    ex->announced.reset();
    std::string encoding = core::ToLower(core::TrimSpace(ex->resp.headers.Get("Content-Encoding")));
    std::string length = ex->resp.headers.Get("Content-Length");
    if ((encoding.empty() || encoding == "identity") && !length.empty()) {
      char* end = nullptr;
      unsigned long long v = std::strtoull(length.c_str(), &end, 10);
      if (end && *end == '\0' && length[0] != '-') ex->announced = static_cast<std::size_t>(v);
    }
  }
  return len;
}

// libcurl keeps a header line of at most CURL_MAX_HTTP_HEADER bytes (100
// KiB) and refuses a longer one as out of memory (CURLE_TOO_LARGE from
// libcurl 8.6 on); it refuses a header block larger than it keeps in all
// (300 KiB, of lines of up to that size each) as a receive error. Either
// comes after the status line and before the end of the block; the second
// only once lines of more than one line's limit have come.
constexpr CURLcode kCurlTooLarge = static_cast<CURLcode>(100);  // CURLE_TOO_LARGE

bool headersTooLarge(CURLcode rc, const Exchange& ex) {
  if (!ex.headersBegun || ex.headersEnded) return false;
  if (rc == CURLE_OUT_OF_MEMORY || rc == kCurlTooLarge) return true;
  return rc == CURLE_RECV_ERROR && ex.headerBytes > CURL_MAX_HTTP_HEADER;
}

// Bytes sent or received (a request body going out counts) restart the
// stall clock.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* ex = static_cast<Exchange*>(user);
  if (dlnow != ex->downloaded || ulnow != ex->uploaded) {
    ex->downloaded = dlnow;
    ex->uploaded = ulnow;
    ex->lastActivity = core::Context::Clock::now();
  }
  return 0;
}

// One easy handle and one multi handle per thread, reset between requests,
// so connections are reused.
struct Handle {
  const lazylib::CurlApi* api = nullptr;
  CURL* h = nullptr;
  CURLM* multi = nullptr;
  ~Handle() {
    if (h) api->curl_easy_cleanup(h);
    if (multi) api->curl_multi_cleanup(multi);
  }
};

// How often a transfer in flight looks at its context.
constexpr int kCancelCheckMs = 100;

long milliseconds(core::Duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d.chrono()).count();
  return ms < 1 ? 1L : static_cast<long>(ms);
}

class CurlClient : public Client {
 public:
  core::Result<Response> Do(const core::Context& ctx, const Request& req) override {
    auto api = lazylib::Curl();
    if (!api) return core::MakeError<RequestError>(req.method, redact(req.url), api.err());
    const lazylib::CurlApi* c = *api;

    auto first = url::Parse(req.url);
    if (!first) return core::MakeError<RequestError>(req.method, req.url, first.err());
    const std::string firstOrigin = origin(*first);

    std::optional<core::Context::Clock::time_point> until;
    if (req.timeout > core::Duration{}) until = core::Context::Clock::now() + req.timeout.chrono();

    std::string method = req.method.empty() ? "GET" : req.method;
    // A line break in a field would end it and start another (a header of
    // the sender's choosing): such a request is never sent. Tabs are allowed
    // in values, as HTTP allows them.
    for (const auto& f : req.headers) {
      bool badName = f.name.empty() || core::HasControlCharacter(f.name) || core::Contains(f.name, ":");
      bool badValue = false;
      for (unsigned char ch : f.value) badValue = badValue || (core::IsASCIIControl(ch) && ch != '\t');
      if (badName) {
        return core::MakeError<RequestError>(method, redact(req.url),
                                             core::Errorf("net/http: invalid header field name %q", f.name));
      }
      if (badValue) {
        return core::MakeError<RequestError>(method, redact(req.url),
                                             core::Errorf("net/http: invalid header field value for %q", f.name));
      }
    }
    std::string body = req.body;
    url::URL current = *first;
    for (int hop = 0;; ++hop) {
      Headers headers;
      bool sameOrigin = origin(current) == firstOrigin;
      for (const auto& f : req.headers) {
        if (!sameOrigin && isCredentialHeader(req, f.name)) continue;
        headers.Add(f.name, f.value);
      }
      auto resp = perform(c, ctx, until, req, method, current.String(), headers, body);
      if (!resp) return resp.err();
      int s = resp->status;
      bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
      if (!req.followRedirects || !redirect) return resp;
      std::string location = resp->headers.Get("Location");
      if (location.empty()) {
        return core::MakeError<RequestError>(method, redact(current.String()),
                                             core::Errorf("%s redirect without a Location header", resp->statusText));
      }
      if (hop + 1 > req.maxRedirects) {
        return core::MakeError<RequestError>(method, redact(current.String()),
                                             core::Errorf("stopped after %d redirects", req.maxRedirects));
      }
      auto next = url::Parse(location);
      if (!next) {
        return core::MakeError<RequestError>(method, redact(current.String()),
                                             core::Errorf("failed to parse Location header %q: %v", location, next.err()));
      }
      url::URL target = current.ResolveReference(*next);
      if (target.Scheme != "http" && target.Scheme != "https") {
        return core::MakeError<RequestError>(method, redact(current.String()),
                                             core::Errorf("unsupported protocol scheme %q", target.Scheme));
      }
      if ((s == 301 || s == 302 || s == 303) && method != "GET" && method != "HEAD") {
        method = "GET";
        body.clear();
      }
      current = target;
    }
  }

 private:
  static std::string redact(const std::string& raw) {
    auto u = url::Parse(raw);
    return u ? u->Redacted() : raw;
  }

  // Runs the transfer through the multi interface, asking `stop` between
  // waits (the context's end, a stall), so that a cancellation ends it at
  // once rather than at curl's next progress call.
  static std::variant<CURLcode, core::Error> transfer(const lazylib::CurlApi* c, CURLM* multi, CURL* h,
                                                      const std::function<core::Error()>& stop) {
    if (c->curl_multi_add_handle(multi, h) != CURLM_OK) return core::NewError("curl_multi_add_handle failed");
    std::variant<CURLcode, core::Error> out = CURLE_OK;
    for (;;) {
      if (auto err = stop()) {
        out = err;
        break;
      }
      int running = 0;
      if (c->curl_multi_perform(multi, &running) != CURLM_OK) {
        out = core::NewError("curl_multi_perform failed");
        break;
      }
      if (running == 0) {
        int left = 0;
        CURLcode rc = CURLE_OK;
        while (CURLMsg* msg = c->curl_multi_info_read(multi, &left)) {
          if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) rc = msg->data.result;
        }
        out = rc;
        break;
      }
      if (c->curl_multi_poll(multi, nullptr, 0, kCancelCheckMs, nullptr) != CURLM_OK) {
        out = core::NewError("curl_multi_poll failed");
        break;
      }
    }
    c->curl_multi_remove_handle(multi, h);
    return out;
  }

  core::Result<Response> perform(const lazylib::CurlApi* c, const core::Context& ctx,
                                 std::optional<core::Context::Clock::time_point> until, const Request& req,
                                 const std::string& method, const std::string& target, const Headers& headers,
                                 const std::string& body) {
    auto fail = [&](core::Error cause) { return core::MakeError<RequestError>(method, redact(target), cause); };
    if (auto err = ctx.Err()) return fail(err);

    thread_local Handle handle;
    if (!handle.h) {
      handle.api = c;
      handle.h = c->curl_easy_init();
      if (!handle.h) return fail(core::NewError("curl_easy_init failed"));
    } else {
      c->curl_easy_reset(handle.h);
    }
    if (!handle.multi) {
      handle.multi = c->curl_multi_init();
      if (!handle.multi) return fail(core::NewError("curl_multi_init failed"));
    }
    CURL* h = handle.h;

    // The time left: the nearer of the request's limit and the context's
    // deadline.
    std::optional<core::Context::Clock::time_point> end = until;
    bool contextEnds = false;
    if (auto d = ctx.Deadline(); d && (!end || *d < *end)) {
      end = d;
      contextEnds = true;
    }
    long timeoutMs = 0;
    if (end) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*end - core::Context::Clock::now()).count();
      if (left <= 0) return fail(contextEnds ? core::DeadlineExceeded() : core::MakeError<ClientTimeout>());
      timeoutMs = static_cast<long>(left);
    }
    const core::Duration connectTimeout = req.connectTimeout.value_or(DefaultConnectTimeout);
    const core::Duration stallTimeout = req.stallTimeout.value_or(DefaultStallTimeout);

    Exchange ex;
    ex.maxBody = req.maxBodyBytes;
    ex.limit = req.answerLimit;
    ex.sink = &req.bodySink;
    char errbuf[CURL_ERROR_SIZE] = {0};

    c->curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    c->curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    c->curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    c->curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    c->curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    c->curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    c->curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    c->curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    c->curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    c->curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    c->curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    c->curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    c->curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(connectTimeout));
    c->curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    c->curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    c->curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
    if (timeoutMs > 0) c->curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);

    if (method == "HEAD") {
      c->curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && body.empty()) {
      c->curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      c->curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      c->curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
      if (method != "POST") c->curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    curl_slist* list = nullptr;
    for (const auto& f : headers) {
      // "Name;" sends a header with an empty value; "Name:" would drop it.
      std::string line = f.value.empty() ? f.name + ";" : f.name + ": " + f.value;
      list = c->curl_slist_append(list, line.c_str());
    }
    // Send only what the caller set: no curl defaults for these.
    for (const char* name : {"Accept", "Content-Type", "Expect"}) {
      if (!headers.Has(name)) list = c->curl_slist_append(list, (std::string(name) + ":").c_str());
    }
    c->curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    // The stall clock runs from the start (a connection that is reused
    // tells no time of its own); reaching the server has the shorter
    // time-out of its own.
    auto stop = [&]() -> core::Error {
      if (auto err = ctx.Err()) return err;
      if (core::Context::Clock::now() - ex.lastActivity < stallTimeout.chrono()) return nullptr;
      return core::Errorf("the server sent nothing for %v", stallTimeout);
    };
    auto done = transfer(c, handle.multi, h, stop);
    c->curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    c->curl_slist_free_all(list);
    if (auto* err = std::get_if<core::Error>(&done)) return fail(*err);
    CURLcode rc = std::get<CURLcode>(done);

    if (rc == CURLE_WRITE_ERROR && ex.bodyCut) rc = CURLE_OK;
    if (rc == CURLE_WRITE_ERROR && ex.tooLarge) return fail(core::MakeError<AnswerTooLarge>(ex.limit, ex.announced));
    if (rc == CURLE_WRITE_ERROR && ex.sinkStopped) return fail(core::NewError("the body's receiver stopped the transfer"));
    if (rc != CURLE_OK) {
      if (ctx.Err()) return fail(ctx.Err());
      if (rc == CURLE_OPERATION_TIMEDOUT && end && *end - core::Context::Clock::now() < std::chrono::milliseconds(50)) {
        return fail(contextEnds ? core::DeadlineExceeded() : core::MakeError<ClientTimeout>());
      }
      if (rc == CURLE_OPERATION_TIMEDOUT) {
        // Curl's own clock: reaching the server, TLS included.
        return fail(core::Errorf("no connection within %v", connectTimeout));
      }
      if (headersTooLarge(rc, ex)) return fail(core::NewError("the answer's headers are too large"));
      std::string text = errbuf[0] ? std::string(errbuf) : std::string(c->curl_easy_strerror(rc));
      return fail(core::NewError(text));
    }
    long code = 0;
    c->curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    ex.resp.status = static_cast<int>(code);
    if (ex.resp.statusText.empty()) {
      auto t = StatusText(ex.resp.status);
      ex.resp.statusText = std::to_string(code) + (t.empty() ? "" : " " + std::string(t));
    }
    ex.resp.url = target;
    return std::move(ex.resp);
  }
};

}  // namespace

std::string AnswerTooLarge::Error() const {
  if (announced_) return core::Sprintf("answer body of %d bytes is larger than the limit of %s", *announced_, sizeText(limit_));
  return "answer body larger than the limit of " + sizeText(limit_);
}

std::shared_ptr<Client> NewCurlClient() { return std::make_shared<CurlClient>(); }

std::shared_ptr<Client> SharedCurlClient() {
  static std::shared_ptr<Client> client = NewCurlClient();
  return client;
}

core::Result<Response> Do(const core::Context& ctx, const Request& req) {
  // What a request carries as its credential is a secret of the run: a
  // server echoing it in an answer shows the mask instead.
  for (const auto& f : req.headers) {
    if (isCredentialHeader(req, f.name)) core::RememberCredentialHeader(f.value);
  }
  // A password inside the address travels percent-encoded: that form is
  // masked too.
  if (auto u = url::Parse(req.url); u && u->User && u->User->passwordSet) {
    core::RememberAddressSecret(u->User->password);
  }
  return DefaultClient()->Do(ctx, req);
}

}  // namespace kov::http
