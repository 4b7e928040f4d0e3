/*
 * A thread-safe LRU cache: items_ maps each key to its node in lruList_, whose order is recency,
 * so lookup, move-to-front and eviction each take constant time. Writers take mu_ exclusively;
 * Stats and Size share it.
 */
#include "cache/cache.hpp"

#include <mutex>

namespace kov::cache {

Cache::Cache(std::int64_t maxSize, core::Duration defaultTTL, std::function<core::Time()> now)
    : maxSize_(maxSize), defaultTTL_(defaultTTL), now_(std::move(now)) {}

void Cache::Set(const std::string& key, std::any value, std::optional<core::Duration> ttl) {
  std::unique_lock lk(mu_);
  // A ttl of zero or less falls back to the default; e.g. ttl 0s with a default of 5m expires five
  // minutes from now.
  core::Duration life = ttl && ttl->Nanoseconds() > 0 ? *ttl : defaultTTL_;
  core::Time expiration = now().Add(life);
  if (auto it = items_.find(key); it != items_.end()) {
    // splice keeps the iterator valid, so the map entry needs no update.
    lruList_.splice(lruList_.begin(), lruList_, it->second);
    it->second->Value = std::move(value);
    it->second->Expiration = expiration;
    return;
  }
  // With a capacity of 0 the empty list makes eviction a no-op and the entry is stored; the next
  // new key evicts it, so at most one entry is held.
  if (std::int64_t(items_.size()) >= maxSize_) evictOldest();
  lruList_.push_front(CacheItem{key, std::move(value), expiration});
  items_[key] = lruList_.begin();
}

void Cache::evictOldest() {
  if (lruList_.empty()) return;
  // The map entry is erased while back() is still valid, before the node is popped.
  items_.erase(lruList_.back().Key);
  lruList_.pop_back();
  stats_.Evicts++;
}

std::optional<std::any> Cache::Get(const std::string& key) {
  std::unique_lock lk(mu_);
  auto it = items_.find(key);
  if (it == items_.end()) {
    stats_.Misses++;
    return std::nullopt;
  }
  // Strictly after: at exactly the expiration time the entry is still a hit.
  if (now().After(it->second->Expiration)) {
    lruList_.erase(it->second);
    items_.erase(it);
    stats_.Misses++;
    return std::nullopt;
  }
  lruList_.splice(lruList_.begin(), lruList_, it->second);
  stats_.Hits++;
  return it->second->Value;
}

void Cache::Delete(const std::string& key) {
  std::unique_lock lk(mu_);
  if (auto it = items_.find(key); it != items_.end()) {
    lruList_.erase(it->second);
    items_.erase(it);
  }
}

void Cache::Invalidate(const std::string& pattern) {
  std::unique_lock lk(mu_);
  // Four exact lookups; no wildcard matching is done.
  for (const std::string& key : {pattern, pattern + "*", "*" + pattern, "*" + pattern + "*"}) {
    if (auto it = items_.find(key); it != items_.end()) {
      lruList_.erase(it->second);
      items_.erase(it);
    }
  }
}

void Cache::Clear() {
  std::unique_lock lk(mu_);
  // The counters are kept.
  items_.clear();
  lruList_.clear();
}

CacheStats Cache::Stats() const {
  std::shared_lock lk(mu_);
  return stats_;
}

std::int64_t Cache::Size() const {
  std::shared_lock lk(mu_);
  return std::int64_t(items_.size());
}

core::Result<CacheableResponse> Cache::GetOrSet(const std::string& key,
                                                const std::function<core::Result<std::any>()>& fetch,
                                                std::optional<core::Duration> ttl) {
  if (auto v = Get(key)) return CacheableResponse{std::move(*v), true, now()};
  auto fetched = fetch();
  if (!fetched) return fetched.err();
  // Stores a copy, because the fetched value is also returned.
  Set(key, *fetched, ttl);
  return CacheableResponse{std::move(*fetched), false, now()};
}

}  // namespace kov::cache
