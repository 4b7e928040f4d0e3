#pragma once
// An in-memory least-recently-used cache keyed by text, with an expiry per
// entry, a capacity, a default time-to-live and hit, miss and eviction
// counters. Safe to use from several threads.
#include <any>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "core/duration.hpp"
#include "core/result.hpp"
#include "core/time.hpp"

namespace kov::cache {

struct CacheItem {
  std::string Key;
  std::any Value;
  core::Time Expiration;
};

// Counters only grow; Clear keeps them.
struct CacheStats {
  std::int64_t Hits = 0;
  std::int64_t Misses = 0;
  std::int64_t Evicts = 0;
};

struct CacheableResponse {
  std::any Data;
  bool Cached = false;  // the data came from the cache
  core::Time CacheTime; // when this call answered
};

class Cache {
 public:
  // A capacity of 0 or less holds at most one entry. now null: the clock.
  Cache(std::int64_t maxSize, core::Duration defaultTTL, std::function<core::Time()> now = nullptr);

  // Stores the value, expiring after ttl when it is above 0, else after the
  // default. A new key at full capacity first evicts the least recently
  // used entry (expired or not); an existing key is replaced in place.
  void Set(const std::string& key, std::any value, std::optional<core::Duration> ttl = std::nullopt);
  // The value when present and not expired (a hit; the entry becomes the
  // most recently used); otherwise nothing (a miss; an expired entry is
  // removed).
  std::optional<std::any> Get(const std::string& key);
  void Delete(const std::string& key);
  // Removes the key equal to the pattern and the keys "pattern*",
  // "*pattern" and "*pattern*" (the asterisk is a plain character here).
  void Invalidate(const std::string& pattern);
  void Clear();
  CacheStats Stats() const;
  std::int64_t Size() const;

  // The cached value, or the fetched one stored with ttl. The fetch runs
  // without the lock; a failed fetch stores nothing and returns its error.
  core::Result<CacheableResponse> GetOrSet(const std::string& key, const std::function<core::Result<std::any>()>& fetch,
                                           std::optional<core::Duration> ttl = std::nullopt);

 private:
  void evictOldest();
  core::Time now() const { return now_ ? now_() : core::Time::Now(); }

  std::unordered_map<std::string, std::list<CacheItem>::iterator> items_;
  std::list<CacheItem> lruList_;  // most recently used first
  std::int64_t maxSize_;
  core::Duration defaultTTL_;
  CacheStats stats_;
  std::function<core::Time()> now_;
  mutable std::shared_mutex mu_;
};

}  // namespace kov::cache
