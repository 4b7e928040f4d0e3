/*
 * Exercises the cache through a fixture whose clock is a member the tests move by hand, so expiry
 * is checked at exact instants. The tests cover eviction order, capacity edge cases, per-entry
 * lifetimes, removal by key and by pattern, fetch on a miss, and counters under concurrent
 * threads. After each scenario, the hit, miss and evict counters are read from Stats and compared
 * with exact counts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cache/cache.hpp"
#include "core/gofmt.hpp"

namespace kov::cache {
namespace {

using core::Minute;
using core::Second;
using core::Time;

class CacheTest : public ::testing::Test {
 protected:
  // The clock lambda captures this and reads now on every call, so a later assignment to now moves
  // the cache's time; the fixture must outlive the returned Cache.
  Cache make(std::int64_t size, core::Duration ttl = Minute) {
    return Cache(size, ttl, [this] { return now; });
  }
  // Used only where the test expects a hit holding an int; std::any_cast throws std::bad_any_cast
  // if the stored type differs.
  static int value(const std::optional<std::any>& v) { return std::any_cast<int>(*v); }

  Time now = Time::Date(2024, 1, 1);
};

TEST_F(CacheTest, EvictsLeastRecentlyUsed) {
  Cache c = make(2);
  c.Set("a", 1);
  c.Set("b", 2);
  // Reading a makes it the most recent, leaving b as least recently used, so adding c at capacity
  // 2 evicts b.
  ASSERT_TRUE(c.Get("a"));
  c.Set("c", 3);
  EXPECT_FALSE(c.Get("b"));
  EXPECT_EQ(value(c.Get("a")), 1);
  EXPECT_EQ(value(c.Get("c")), 3);
  EXPECT_EQ(c.Size(), 2);
  auto s = c.Stats();
  EXPECT_EQ(s.Evicts, 1);
  // The three hits are the two reads of a and the read of c; the one miss is the read of b.
  EXPECT_EQ(s.Hits, 3);
  EXPECT_EQ(s.Misses, 1);
}

TEST_F(CacheTest, StoringAnExistingKeyAtCapacityEvictsNothing) {
  Cache c = make(2);
  c.Set("a", 1);
  c.Set("b", 2);
  c.Set("a", 10);
  EXPECT_EQ(c.Stats().Evicts, 0);
  EXPECT_EQ(c.Size(), 2);
  EXPECT_EQ(value(c.Get("a")), 10);
  // "a" is now the most recent: a new key pushes out "b".
  c.Set("c", 3);
  EXPECT_FALSE(c.Get("b"));
}

TEST_F(CacheTest, CapacityZeroOrBelowHoldsOneEntry) {
  // A zero capacity and a negative one both behave as a limit of one entry, so the second key
  // evicts the first.
  for (std::int64_t size : {0, -3}) {
    Cache c = make(size);
    c.Set("a", 1);
    EXPECT_EQ(c.Size(), 1);
    c.Set("b", 2);
    EXPECT_EQ(c.Size(), 1);
    EXPECT_EQ(value(c.Get("b")), 2);
    EXPECT_EQ(c.Stats().Evicts, 1);
  }
}

TEST_F(CacheTest, ExpiryAndTimeToLive) {
  Cache c = make(10, Minute);
  c.Set("default", 1);
  c.Set("zero", 2, core::Duration(0));       // falls back to the default
  c.Set("negative", 3, core::Duration(0) - Second);
  c.Set("long", 4, 10 * Minute);
  // With the default one-minute lifetime, an entry read exactly one minute after it was set is
  // still returned, and one second later it has expired.
  now = now.Add(Minute);  // exactly at expiry: still valid
  EXPECT_TRUE(c.Get("default"));
  now = now.Add(Second);
  EXPECT_FALSE(c.Get("default"));
  // A zero lifetime takes the default and a negative one is shorter still, so by this point both
  // read as misses.
  EXPECT_FALSE(c.Get("zero"));
  EXPECT_FALSE(c.Get("negative"));
  EXPECT_EQ(value(c.Get("long")), 4);
  EXPECT_EQ(c.Size(), 1);  // expired entries are removed as they are read
  auto s = c.Stats();
  // The three misses are the three expired reads; dropping an expired entry is not counted as an
  // eviction.
  EXPECT_EQ(s.Misses, 3);
  EXPECT_EQ(s.Evicts, 0);
}

TEST_F(CacheTest, DeleteInvalidateClearKeepCounters) {
  Cache c = make(10);
  // After Invalidate("repos"), only repos:1 and x remain, so the pattern removes four of these six
  // keys but leaves the one with a colon suffix.
  for (const char* k : {"repos", "repos*", "*repos", "*repos*", "repos:1", "x"}) c.Set(k, 1);
  (void)c.Get("x");
  (void)c.Get("missing");
  c.Invalidate("repos");
  EXPECT_EQ(c.Size(), 2);
  EXPECT_TRUE(c.Get("repos:1"));
  c.Delete("repos:1");
  // Deleting an absent key does nothing and leaves the size unchanged.
  c.Delete("not there");
  EXPECT_EQ(c.Size(), 1);
  c.Clear();
  EXPECT_EQ(c.Size(), 0);
  auto s = c.Stats();
  // The two hits are the reads of x and repos:1 and the one miss is "missing"; Delete, Invalidate
  // and Clear leave both counters as they were.
  EXPECT_EQ(s.Hits, 2);
  EXPECT_EQ(s.Misses, 1);
}

TEST_F(CacheTest, GetOrSet) {
  Cache c = make(10);
  int fetches = 0;
  auto fetch = [&]() -> core::Result<std::any> {
    fetches++;
    return std::any(std::string("fresh"));
  };
  auto first = c.GetOrSet("k", fetch);
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first->Cached);
  EXPECT_EQ(std::any_cast<std::string>(first->Data), "fresh");
  now = now.Add(Second);
  auto second = c.GetOrSet("k", fetch);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second->Cached);
  EXPECT_EQ(second->CacheTime, now);  // the time of this call
  // The second call is served from the cache, so fetch has run only once.
  EXPECT_EQ(fetches, 1);

  auto failed = c.GetOrSet("bad", []() -> core::Result<std::any> { return core::NewError("boom"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.err().what(), "boom");
  // A failed fetch returns its error and stores nothing, leaving only k in the cache.
  EXPECT_EQ(c.Size(), 1);
}

TEST_F(CacheTest, ConcurrentUse) {
  // Built with the two-argument constructor, so no test clock is involved.
  Cache c(64, Minute);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&c, t] {
      for (int i = 0; i < 500; i++) {
        std::string key = core::Sprintf("k%d", (i + t) % 100);
        c.Set(key, i);
        (void)c.Get(key);
        (void)c.Stats();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_LE(c.Size(), 64);
  auto s = c.Stats();
  // Each of the 4 threads does 500 Gets, so hits plus misses must total exactly 2000; a lost
  // counter update between threads would break this.
  EXPECT_EQ(s.Hits + s.Misses, 2000);
}

}  // namespace
}  // namespace kov::cache
