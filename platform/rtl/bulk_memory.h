#pragma once
// Memory for large arrays that are written once and freed whole, such as a model's vertex
// and index lists. They are packed into blocks aligned to 2 MiB that the kernel may back
// with huge pages, so that filling megabytes of fresh memory takes a few page faults
// instead of one for every 4 KiB; where it does not, the blocks are ordinary pages. Arrays
// below kBulkBytes come from the ordinary heap. A block goes back to the system when its
// last array is freed.
#include <cstddef>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace pictorra {

inline constexpr size_t kBulkBytes = size_t(128) << 10;  // where the C library maps memory of its own

// Under the address sanitizer every array comes from the heap (aligned to a cache line), where
// the sanitizer sees overruns; blocks would hide them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kBulkFromHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kBulkFromHeap = true;
#else
inline constexpr bool kBulkFromHeap = false;
#endif
#else
inline constexpr bool kBulkFromHeap = false;
#endif

// Raises std::bad_alloc when the memory cannot be had. BulkFree takes the size asked for.
void* BulkAllocate(size_t bytes);
void BulkFree(void* p, size_t bytes) noexcept;

// What UnsetList and GrowUnset make each new element from: nothing is written.
struct TUnset {};

// The allocator over BulkAllocate. An element made without a value is default-initialised:
// resize() leaves a plain number unset, for the caller to write.
template <class T>
struct TBulkAllocator {
  using value_type = T;
  TBulkAllocator() = default;
  template <class U>
  TBulkAllocator(const TBulkAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(BulkAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { BulkFree(p, n * sizeof(T)); }

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U>
  void construct(U*, TUnset) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const TBulkAllocator&, const TBulkAllocator&) { return true; }
};

// Counts out elements for UnsetList; the allocator makes each from TUnset, which writes nothing.
struct TUnsetCount {
  using iterator_category = std::forward_iterator_tag;
  using value_type = TUnset;
  using difference_type = std::ptrdiff_t;
  using pointer = const TUnset*;
  using reference = TUnset;
  size_t n;
  TUnset operator*() const { return {}; }
  TUnsetCount& operator++() { return ++n, *this; }
  TUnsetCount operator++(int) { return {n++}; }
  bool operator==(const TUnsetCount&) const = default;
};
static_assert(std::forward_iterator<TUnsetCount>);

// A list of Count elements left as the memory holds them, for the caller to write before
// anything reads them, so that a list filled in place is written once; GrowUnset lengthens
// one so. Only for plain records (trivially copyable).
template <class T>
std::vector<T, TBulkAllocator<T>> UnsetList(size_t count) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  return std::vector<T, TBulkAllocator<T>>(TUnsetCount{0}, TUnsetCount{count});
}

template <class T>
void GrowUnset(std::vector<T, TBulkAllocator<T>>& list, size_t count) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  list.reserve(list.size() + count);
  for (size_t k = 0; k < count; ++k) list.emplace_back(TUnset{});
}

}  // namespace pictorra
