#pragma once
// Little-endian fields read one after another from bytes in memory, each at its own width.
// It does not look where the bytes end: a reader takes a record's bytes whole first, counted
// against what its stream or file holds, then reads the record's fields from them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/rtl/byte_order.h"

namespace pictorra {

class TLEFields {
 public:
  explicit TLEFields(const uint8_t* p) : p_(p) {}

  // The next field, sizeof(T) bytes.
  template <ByteOrderValue T>
  T Next() {
    const T value = LoadLE<T>(p_);
    p_ += sizeof(T);
    return value;
  }
  // The next N bytes as they stand (a name of fixed width).
  template <size_t N>
  void Chars(std::array<char, N>& out) {
    std::memcpy(out.data(), p_, N);
    p_ += N;
  }
  void Skip(size_t bytes) { p_ += bytes; }
  // Where the next field begins.
  const uint8_t* Here() const { return p_; }

 private:
  const uint8_t* p_;
};

}  // namespace pictorra
