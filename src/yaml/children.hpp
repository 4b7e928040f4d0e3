/*
 * A growable array of T stored in one heap block: a small header with size and capacity, then the
 * elements at an offset aligned for T. An empty list holds no block at all, so size, capacity and
 * iteration all work on a null pointer. Growth in emplace_back doubles the room (1, 2, 4, 8...),
 * while reserve and copies allocate exactly what is asked. Elements are placement-constructed into
 * raw storage and destroyed by hand in clear, erase and release.
 */
#pragma once
// The items or entries of a node: a vector that takes one word in the node.
// Its length and room sit at the start of its block, so the many nodes that
// have no children (every scalar) pay eight bytes for it, not twenty-four.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kov::yaml {

template <class T>
class Children {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  Children() noexcept = default;
  // The copy gets exactly other.size() room, not other's capacity.
  Children(const Children& other) : Children() {
    reserve(other.size());
    for (const T& v : other) emplace_back(v);
  }
  // Takes the block and leaves other empty, without allocating.
  Children(Children&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Children& operator=(const Children& other) {
    if (this != &other) {
      Children copy(other);
      swap(copy);
    }
    return *this;
  }
  Children& operator=(Children&& other) noexcept {
    if (this != &other) {
      // The old contents move into gone and are destroyed when it goes out of scope; the swap then
      // leaves other empty.
      Children gone(std::move(*this));
      swap(other);
    }
    return *this;
  }
  ~Children() { release(); }

  void swap(Children& other) noexcept { std::swap(block_, other.block_); }

  size_type size() const noexcept { return block_ ? block_->size : 0; }
  size_type capacity() const noexcept { return block_ ? block_->capacity : 0; }
  bool empty() const noexcept { return size() == 0; }

  T* data() noexcept { return block_ ? elements(block_) : nullptr; }
  const T* data() const noexcept { return block_ ? elements(block_) : nullptr; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  T& operator[](size_type i) noexcept { return data()[i]; }
  const T& operator[](size_type i) const noexcept { return data()[i]; }
  T& front() noexcept { return *begin(); }
  const T& front() const noexcept { return *begin(); }
  T& back() noexcept { return end()[-1]; }
  const T& back() const noexcept { return end()[-1]; }

  // Makes room for n children in all; the room is exact.
  void reserve(size_type n) {
    // Never shrinks; growing moves every child to a new block and frees the old one.
    if (n <= capacity()) return;
    Block* grown = allocate(n);
    moveInto(grown);
    release();
    block_ = grown;
  }

  // The arguments may name a child of this list: the new child is made
  // before the old ones move.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    size_type n = size();
    if (n < capacity()) {
      // Room is left: the child is built in place at index n.
      T* at = ::new (static_cast<void*>(data() + n)) T(std::forward<Args>(args)...);
      block_->size++;
      return *at;
    }
    // An empty list gets room for 1; otherwise the room doubles, e.g. 4 full children grow to room
    // for 8.
    Block* grown = allocate(n == 0 ? 1 : 2 * n);
    T* at;
    try {
      at = ::new (static_cast<void*>(elements(grown) + n)) T(std::forward<Args>(args)...);
    } catch (...) {
      ::operator delete(grown);
      throw;
    }
    moveInto(grown);
    // Set after moveInto, which stores only the old count n.
    grown->size = std::uint32_t(n + 1);
    release();
    block_ = grown;
    return *at;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }

  void clear() noexcept {
    // Destroys the children but keeps the block and its capacity.
    for (T& v : *this) v.~T();
    if (block_) block_->size = 0;
  }

  iterator erase(const_iterator first, const_iterator last) {
    // Converts the const iterators to mutable pointers into this block.
    T* to = begin() + (first - begin());
    T* from = begin() + (last - begin());
    if (to == from) return to;
    // Shifts the tail down over the erased range; the now-surplus moved-from children past out are
    // destroyed. Erasing [1,3) from 5 moves 3 and 4 to 1 and 2 and leaves size 3.
    T* out = std::move(from, end(), to);
    for (T* p = out; p != end(); ++p) p->~T();
    block_->size = std::uint32_t(out - begin());
    return to;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }

 private:
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  // Header size rounded up to T's alignment: with an 8-byte Block, a T aligned to 16 starts at 16,
  // one aligned to 8 or less at 8.
  static constexpr std::size_t offset() { return (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T); }
  static T* elements(Block* b) noexcept {
    // std::launder is needed because the children were made by placement new in raw storage
    // reached through a cast.
    return std::launder(reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(b) + offset()));
  }
  static const T* elements(const Block* b) noexcept {
    return std::launder(reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(b) + offset()));
  }

  static Block* allocate(size_type n) {
    // ::operator new only guarantees this alignment, which the block's elements rely on.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    // Capacity must fit the 32-bit header field, and the byte count offset() + n * sizeof(T) must
    // not overflow.
    if (n > std::numeric_limits<std::uint32_t>::max() || n > (std::numeric_limits<size_type>::max() - offset()) / sizeof(T)) {
      throw std::length_error("yaml: too many children");
    }
    auto* b = static_cast<Block*>(::operator new(offset() + n * sizeof(T)));
    b->size = 0;
    b->capacity = std::uint32_t(n);
    return b;
  }

  // Moves every child into grown (which has the room) and sets its size;
  // the old children are left moved-from, for release.
  void moveInto(Block* grown) noexcept {
    // The move loop cannot throw, so a half-moved list can never arise.
    static_assert(std::is_nothrow_move_constructible_v<T>);
    T* to = elements(grown);
    for (T& v : *this) ::new (static_cast<void*>(to++)) T(std::move(v));
    grown->size = std::uint32_t(size());
  }

  void release() noexcept {
    if (!block_) return;
    clear();
    ::operator delete(block_);
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

}  // namespace kov::yaml
