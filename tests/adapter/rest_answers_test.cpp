// How the shared REST client takes answers that are not what they should
// be: records that are no objects or hold members of the wrong type,
// listings that never end, creations without a body, and servers that
// stall, cut, lie or redirect nowhere.
#include <gtest/gtest.h>

#include <thread>

#include "adapter/rest/client.hpp"
#include "adapter/rest/paging.hpp"
#include "core/gofmt.hpp"
#include "core/json.hpp"
#include "core/warnings.hpp"
#include "support/fake_server.hpp"

namespace kov::adapter::rest {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::Reply;

const core::Context ctx;

Client clientFor(const FakeServer& srv, ClientOptions opts = {}) {
  return Client(*url::Parse(srv.url() + "/api/"), "tok", std::move(opts));
}

struct Item {
  std::int64_t number = 0;
  std::string title;
  bool draft = false;
  std::string head;
  std::vector<std::string> labels;
};

// A conversion as the adapters write them: plain readers, a nested object,
// a list of strings.
Item readItem(const Json& j) {
  Item out;
  out.number = Int(j, "number");
  out.title = Str(j, "title");
  out.draft = Bool(j, "draft");
  if (const Json* head = Member(j, "head")) out.head = Str(*head, "ref");
  out.labels = Strings(j, "labels");
  return out;
}

TEST(RestAnswers, ARecordMustBeAnObjectWhoseMembersHaveTheirTypes) {
  struct Case {
    std::string body;
    std::string fault;  // empty: the record reads
  };
  const Case cases[] = {
      {R"({"number": 7, "title": "t", "draft": true, "head": {"ref": "b"}, "labels": ["x"]})", ""},
      // Missing and null members are no fault.
      {R"({"number": null, "head": null})", ""},
      {"42", "not an object"},
      {"[]", "not an object"},
      {R"("x")", "not an object"},
      {"null", "not an object"},
      {R"({"number": "7"})", R"(member "number" is a string, not a number)"},
      {R"({"title": 5})", R"(member "title" is a number, not a string)"},
      {R"({"draft": "yes"})", R"(member "draft" is a string, not a boolean)"},
      {R"({"head": {"ref": []}})", R"(member "ref" is a list, not a string)"},
      {R"({"head": 5})", R"(a number stands where an object with member "ref" belongs)"},
      {R"({"labels": {"a": 1}})", R"(member "labels" is an object, not a list)"},
      {R"({"labels": ["a", 2]})", R"(member "labels" holds a number among its strings)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    FakeServer srv;
    srv.on("GET", "/api/items/7").reply(200, c.body);
    auto r = clientFor(srv).DoRecord(ctx, {.path = "items/7"}, readItem);
    if (c.fault.empty()) {
      EXPECT_TRUE(r) << r.err().what();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.err().what(), "decoding the answer of GET items/7: " + c.fault);
    }
  }

  // Outside a strict reading the readers stay lenient.
  Json lax = Json::parse(R"({"number": "7", "title": 5})");
  EXPECT_EQ(Int(lax, "number"), 0);
  EXPECT_EQ(Str(lax, "title"), "");
  // Strict readings nest: the inner one keeps its own fault.
  StrictReading outer;
  {
    StrictReading inner;
    (void)Int(lax, "number");
    EXPECT_EQ(inner.Fault(), R"(member "number" is a string, not a number)");
  }
  EXPECT_EQ(outer.Fault(), "");
}

TEST(RestAnswers, EveryItemOfAListingMustBeAnObjectThatReads) {
  FakeServer srv;
  srv.on("GET", "/api/mixed").reply(200, R"([{"number": 1}, 42])");
  srv.on("GET", "/api/paged").handle([](const testing::RecordedRequest& r) {
    Reply reply{.status = 200};
    if (r.param("page").empty()) {
      reply.body = R"([{"number": 1}, {"number": 2}])";
      reply.headers = {{"Link", "<http://x/api/paged?page=2>; rel=\"next\""}};
    } else {
      reply.body = R"([{"number": 3}, "four"])";
    }
    return reply;
  });
  srv.on("GET", "/api/typed").reply(200, R"([{"number": 1}, {"number": 2}, {"number": true}])");
  srv.on("GET", "/api/flat").reply(200, R"([{"number": 1}, null])");
  srv.on("GET", "/api/none").reply(204);
  auto c = clientFor(srv);

  EXPECT_EQ(c.List(ctx, "mixed", {}, 0).err().what(), "decoding the answer of GET mixed: item 2 is not an object");
  // Counted over the whole listing.
  EXPECT_EQ(c.List(ctx, "paged", {}, 0).err().what(),
            "decoding the answer of GET paged: item 4 is not an object");
  EXPECT_EQ(ConvertEach(c.List(ctx, "typed", {}, 0), readItem).err().what(),
            R"(decoding the answer of GET typed: item 3: member "number" is a boolean, not a number)");
  EXPECT_EQ(c.DoList(ctx, {.path = "flat"}).err().what(), "decoding the answer of GET flat: item 2 is not an object");
  auto none = c.DoList(ctx, {.path = "none"});
  ASSERT_TRUE(none) << none.err().what();
  EXPECT_TRUE(none->empty());
}

TEST(RestAnswers, ACreationAnsweredWithoutABodyIsDone) {
  FakeServer srv;
  srv.on("POST", "/api/created").reply(201);
  srv.on("POST", "/api/nocontent").reply(204, "\n");
  srv.on("POST", "/api/ok").reply(200);
  auto c = clientFor(srv);
  for (const char* path : {"created", "nocontent"}) {
    auto r = c.DoRecord(ctx, {.method = "POST", .path = path, .body = "{}"}, readItem);
    ASSERT_TRUE(r) << path << ": " << r.err().what();
    EXPECT_EQ(r->number, 0) << path;
  }
  // A 200 owes its record; the change is done all the same, with the
  // warning that its answer did not read.
  core::Warnings warnings;
  auto ok = c.DoRecord(ctx, {.method = "POST", .path = "ok", .body = "{}"}, readItem);
  ASSERT_TRUE(ok) << ok.err().what();
  auto said = warnings.Take();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("the server accepted POST ok, but its answer could not be read whole: ", 0), 0u) << said[0];
  EXPECT_EQ(srv.requests().size(), 3u);
}

// A listing server for each paging convention whose pages name the next
// one up to lastPage (0: every page); `items` says what a page holds.
void servePages(FakeServer& srv, NextPage next, std::function<std::string(int page)> items, int lastPage = 0) {
  srv.fallback([next, items, lastPage](const testing::RecordedRequest& r) -> std::optional<Reply> {
    int page = r.param("page").empty() ? 1 : std::stoi(r.param("page"));
    bool more = lastPage == 0 || page < lastPage;
    std::string nextURL = "http://127.0.0.1/api/items?page=" + std::to_string(page + 1);
    // As the platforms label their answers (the fake server sends these
    // uncompressed: large pages cost little).
    Reply reply{.status = 200, .contentType = "application/json; charset=utf-8"};
    if (next == NextPage::JSONNext) {
      reply.body = R"({"values": )" + items(page) + (more ? R"(, "next": ")" + nextURL + "\"" : "") + "}";
    } else {
      reply.body = items(page);
      if (more && next == NextPage::LinkHeader) reply.headers = {{"Link", "<" + nextURL + ">; rel=\"next\""}};
      if (more && next == NextPage::PageHeaders) reply.headers = {{"X-Next-Page", std::to_string(page + 1)}};
    }
    return reply;
  });
}

// Page `page` of a listing of n thousand items a page, each one of its own.
std::string thousandsOfItems(int page, int n) {
  std::string out = "[";
  for (int i = 0; i < n * 1000; ++i) out += (i ? ",{\"n\":" : "{\"n\":") + std::to_string(page * n * 1000 + i) + "}";
  return out + "]";
}

TEST(RestAnswers, ListingsEnd) {
  for (NextPage next : {NextPage::LinkHeader, NextPage::PageHeaders, NextPage::JSONNext}) {
    SCOPED_TRACE(static_cast<int>(next));
    ClientOptions opts;
    opts.paging.next = next;

    // Empty pages that name a next page: the first one ends the listing.
    FakeServer empty;
    servePages(empty, next, [](int) { return "[]"; });
    auto none = clientFor(empty, opts).List(ctx, "items", {}, 0);
    ASSERT_TRUE(none) << none.err().what();
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(empty.requests().size(), 1u);

    // Pages that always hold something new and always move on (here 10000
    // items a page, whatever page size was asked for): read until
    // MaxListItems items are in, then an error that says how many.
    FakeServer endless;
    servePages(endless, next, [](int page) { return thousandsOfItems(page, 10); });
    auto all = clientFor(endless, opts).List(ctx, "items", {}, 0);
    ASSERT_FALSE(all);
    EXPECT_EQ(all.err().what(), "listing GET items stopped after 1000000 items");
    EXPECT_EQ(endless.requests().size(), 100u);
    // A limit ends it first.
    auto some = clientFor(endless, opts).List(ctx, "items", {}, 5);
    ASSERT_TRUE(some) << some.err().what();
    EXPECT_EQ(some->size(), 5u);
    EXPECT_EQ(endless.requests().size(), 101u);
  }

  // A listing that drops what it reads counts every item read: it ends at
  // the same bound, whatever its limit.
  FakeServer dropping;
  servePages(dropping, NextPage::LinkHeader, [](int page) { return thousandsOfItems(page, 10); });
  auto kept = clientFor(dropping).List(ctx, "items", {}, 5, [](const Json&) { return false; });
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.err().what(), "listing GET items stopped after 1000000 items");
  EXPECT_EQ(dropping.requests().size(), 100u);

  // A next page that names one already read ends the listing.
  FakeServer back;
  back.on("GET", "/api/items").reply(200, R"([{"n": 1}])", {{"Link", "<http://x/api/items?page=2>; rel=\"next\""}});
  back.on("GET", "/api/items?page=2&per_page=100")
      .reply(200, R"([{"n": 2}])", {{"Link", "<http://x/api/items?page=1>; rel=\"next\""}});
  auto two = clientFor(back).List(ctx, "items", {}, 0);
  ASSERT_TRUE(two) << two.err().what();
  EXPECT_EQ(two->size(), 2u);
  EXPECT_EQ(back.requests().size(), 2u);
}

// Pages that name a next page for ever but bring nothing new end at the
// first of them; pages that share some items (moved between requests) but
// each bring new ones are read on.
TEST(RestAnswers, APageOfItemsAllReadBeforeEndsTheListing) {
  auto items = [](int from, int to) {
    std::string out = "[";
    for (int n = from; n <= to; ++n) out += (n > from ? ",{\"n\":" : "{\"n\":") + std::to_string(n) + "}";
    return out + "]";
  };
  for (NextPage next : {NextPage::LinkHeader, NextPage::PageHeaders, NextPage::JSONNext}) {
    SCOPED_TRACE(static_cast<int>(next));
    ClientOptions opts;
    opts.paging.next = next;

    // Every page is page 1 again.
    FakeServer repeating;
    servePages(repeating, next, [&](int) { return items(1, 10); });
    for (std::int64_t limit : {0, 50}) {
      SCOPED_TRACE(limit);
      auto before = repeating.requests().size();
      auto all = clientFor(repeating, opts).List(ctx, "items", {}, limit);
      ASSERT_FALSE(all);
      EXPECT_EQ(all.err().what(), "listing GET items stopped after 20 items");
      EXPECT_EQ(repeating.requests().size() - before, 2u);
    }
    // Pages 1 and 2 over and over: the third page brings nothing new.
    FakeServer alternating;
    servePages(alternating, next, [&](int page) { return page % 2 ? items(1, 10) : items(11, 20); });
    auto two = clientFor(alternating, opts).List(ctx, "items", {}, 0);
    ASSERT_FALSE(two);
    EXPECT_EQ(two.err().what(), "listing GET items stopped after 30 items");
    // Dropping every item does not hide the repetition.
    auto dropped = clientFor(repeating, opts).List(ctx, "items", {}, 5, [](const Json&) { return false; });
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.err().what(), "listing GET items stopped after 20 items");

    // Pages of 10 that overlap the one before by 5 items, the tenth the
    // last: every page brings 5 new ones, and all are read.
    FakeServer overlapping;
    servePages(overlapping, next, [&](int page) { return items(5 * page - 4, 5 * page + 5); }, 10);
    auto whole = clientFor(overlapping, opts).List(ctx, "items", {}, 0);
    ASSERT_TRUE(whole) << whole.err().what();
    EXPECT_EQ(whole->size(), 100u);
    EXPECT_EQ(overlapping.requests().size(), 10u);

    // A last page that repeats an item of the page before (an item moved
    // while the list was read) ends the listing as any last page does.
    FakeServer shifted;
    servePages(shifted, next, [&](int page) { return page == 1 ? items(1, 10) : items(10, 10); }, 2);
    auto ended = clientFor(shifted, opts).List(ctx, "items", {}, 0);
    ASSERT_TRUE(ended) << ended.err().what();
    EXPECT_EQ(ended->size(), 11u);
    EXPECT_EQ(shifted.requests().size(), 2u);
  }
}

// Items are told apart by what they hold, whatever the spacing and the
// order of their members.
TEST(RestAnswers, ReadItemsKnowAnItemByWhatItHolds) {
  ReadItems read;
  EXPECT_TRUE(read.Add(Json::parse(R"({"id": 1, "title": "a"})")));
  EXPECT_FALSE(read.Add(Json::parse(R"({ "title":"a","id":1 })")));
  for (const char* other : {R"({"id": 2, "title": "a"})", R"({"id": 1, "title": "b"})", R"({"id": "1", "title": "a"})",
                            R"({"id": 1, "title": "a", "x": null})", R"({"id": 1.0, "title": "a"})", R"({"id": -1, "title": "a"})",
                            R"({"id": 1, "title": ["a"]})", "{}", "[]", "null", R"({"title": "a"})"}) {
    EXPECT_TRUE(read.Add(Json::parse(other))) << other;
    EXPECT_FALSE(read.Add(Json::parse(other))) << other;
  }
  // Items as deep as an answer may be, told apart by their innermost value.
  auto deep = [](const std::string& inside) {
    std::string text;
    for (std::size_t i = 0; i < core::MaxJSONDepth - 1; ++i) text += i % 2 ? "[" : R"({"a": )";
    text += inside;
    for (std::size_t i = core::MaxJSONDepth - 1; i-- > 0;) text += i % 2 ? "]" : "}";
    return Json::parse(text);
  };
  EXPECT_TRUE(read.Add(deep("1")));
  EXPECT_FALSE(read.Add(deep("1")));
  EXPECT_TRUE(read.Add(deep("2")));
  // A million items of one member each, all told apart.
  ReadItems many;
  for (int n = 0; n < 1'000'000; ++n) ASSERT_TRUE(many.Add(Json{{"number", n}})) << n;
  EXPECT_EQ(many.Size(), 1'000'000u);
  EXPECT_FALSE(many.Add(Json{{"number", 999'999}}));
}

// A long listing is no hostile one: its pages are read however many they
// are, up to the limit asked for or, without one, to its last page.
TEST(RestAnswers, LongListingsAreReadWhole) {
  for (NextPage next : {NextPage::LinkHeader, NextPage::PageHeaders, NextPage::JSONNext}) {
    SCOPED_TRACE(static_cast<int>(next));
    ClientOptions opts;
    opts.paging.next = next;
    // 320 pages of one item each, the last naming no next page.
    FakeServer srv;
    servePages(srv, next, [](int page) { return R"([{"number": )" + std::to_string(page) + "}]"; }, 320);
    auto all = clientFor(srv, opts).List(ctx, "items", {}, 0);
    ASSERT_TRUE(all) << all.err().what();
    ASSERT_EQ(all->size(), 320u);
    EXPECT_EQ(Int(all->back(), "number"), 320);
    EXPECT_EQ(srv.requests().size(), 320u);
    auto some = clientFor(srv, opts).List(ctx, "items", {}, 310);
    ASSERT_TRUE(some) << some.err().what();
    EXPECT_EQ(some->size(), 310u);
    EXPECT_EQ(srv.requests().size(), 630u);
  }
}

// Restores the HTTP client's default time-outs.
struct ShortStall {
  explicit ShortStall(core::Duration d) : saved(http::DefaultStallTimeout) { http::DefaultStallTimeout = d; }
  ~ShortStall() { http::DefaultStallTimeout = saved; }
  core::Duration saved;
};

TEST(RestAnswers, HostileTransfersEndWithAnErrorThatNamesTheRequest) {
  FakeServer srv;
  srv.on("GET", "/api/silent").reply(200, "{}").delay(60s);
  srv.on("GET", "/api/cut").handle([](const testing::RecordedRequest&) {
    return Reply{.body = std::string(5000, ' ') + "{}", .cutAfter = 1000};
  });
  srv.on("GET", "/api/lying").handle([](const testing::RecordedRequest&) {
    return Reply{.body = "[" + std::string(5000, ' ') + "]", .cutAfter = 100, .stallAfterCut = true};
  });
  srv.on("GET", "/api/nowhere").reply(302);
  srv.on("GET", "/api/endless").handle([](const testing::RecordedRequest&) { return Reply{.endless = true}; });
  auto c = clientFor(srv);

  struct Case {
    const char* path;
    std::string cause;  // empty: any transport error
    bool stalls = false;  // ends at a short stall time-out, well before the server's 60 s
  };
  const Case cases[] = {
      {"silent", "the server sent nothing for 1s", true},
      {"cut", ""},
      {"lying", "the server sent nothing for 1s", true},
      {"nowhere", "302 Found redirect without a Location header"},
      {"endless", "answer body larger than the limit of 32 MiB"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    std::optional<ShortStall> stall;
    if (k.stalls) stall.emplace(core::Second);
    auto start = std::chrono::steady_clock::now();
    auto r = c.DoRecord(ctx, {.path = k.path}, readItem);
    // Only a stall has a deadline to prove; the others end on what the
    // server sent, however fast a loaded machine moves the bytes.
    if (k.stalls) EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    ASSERT_FALSE(r);
    std::string prefix = "Get \"" + srv.url() + "/api/" + k.path + "\": ";
    EXPECT_EQ(r.err().what().rfind(prefix, 0), 0u) << r.err().what();
    if (!k.cause.empty()) {
      EXPECT_EQ(r.err().what(), prefix + k.cause);
    }
  }
}

TEST(RestAnswers, CancellingTheContextAbortsTheRequestInFlight) {
  FakeServer srv;
  srv.on("GET", "/api/silent").reply(200, "{}").delay(60s);
  auto cancel = core::Context::Background().WithCancel();
  std::thread canceller([&] {
    while (srv.requests().empty()) std::this_thread::sleep_for(5ms);
    cancel.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = clientFor(srv).List(cancel, "silent", {}, 0);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(core::Is(r.err(), core::Canceled()));
  EXPECT_EQ(srv.requests().size(), 1u);
}

}  // namespace
}  // namespace kov::adapter::rest
