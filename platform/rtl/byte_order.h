#pragma once
// Numbers as little- or big-endian bytes: in byte buffers, in streams, and whole arrays of
// little-endian records read straight into place.
//
// The value types are the 8-, 16-, 32- and 64-bit integers, float and double; a float moves
// as its bit pattern, NaN payloads included. Stream reads go through TStream::ReadBuffer and
// raise EReadError when the stream is short; writes go through TStream::WriteBuffer.
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/rtl/streams.h"

namespace pictorra {

template <class T>
concept ByteOrderValue =
    (std::integral<T> || std::floating_point<T>) && !std::same_as<T, bool> &&
    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

namespace byte_order_detail {

template <size_t N>
using Bits = std::conditional_t<N == 1, uint8_t,
                                std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>>;

template <class U>
constexpr U Swap(U v) {
  if constexpr (sizeof(U) == 1) return v;
  else if constexpr (sizeof(U) == 2) return __builtin_bswap16(v);
  else if constexpr (sizeof(U) == 4) return __builtin_bswap32(v);
  else return __builtin_bswap64(v);
}

template <class U>
constexpr U ToLittle(U v) {
  if constexpr (std::endian::native == std::endian::big) return Swap(v);
  return v;
}

template <class U>
constexpr U ToBig(U v) {
  if constexpr (std::endian::native == std::endian::little) return Swap(v);
  return v;
}

// Swaps every Width-byte word of a block in place.
template <size_t Width>
void SwapWords(void* block, size_t words) {
  auto* p = static_cast<uint8_t*>(block);
  for (size_t i = 0; i < words; ++i, p += Width) {
    Bits<Width> w;
    std::memcpy(&w, p, Width);
    w = Swap(w);
    std::memcpy(p, &w, Width);
  }
}

// A record whose memory is nothing but Field-wide little-endian words in file order.
template <class Field, class T>
constexpr bool kFieldRecord = ByteOrderValue<Field> && std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(Field) == 0;

}  // namespace byte_order_detail

// Host to little-endian byte order (the identity on little-endian hosts).
constexpr uint16_t ToLittleEndian16(uint16_t value) { return byte_order_detail::ToLittle(value); }
constexpr uint32_t ToLittleEndian32(uint32_t value) { return byte_order_detail::ToLittle(value); }

// The value whose bytes start at P.
template <ByteOrderValue T>
T LoadLE(const uint8_t* p) {
  byte_order_detail::Bits<sizeof(T)> v;
  std::memcpy(&v, p, sizeof v);
  return std::bit_cast<T>(byte_order_detail::ToLittle(v));
}
template <ByteOrderValue T>
T LoadBE(const uint8_t* p) {
  byte_order_detail::Bits<sizeof(T)> v;
  std::memcpy(&v, p, sizeof v);
  return std::bit_cast<T>(byte_order_detail::ToBig(v));
}

// Stores the bytes of Value at P.
template <ByteOrderValue T>
void StoreLE(uint8_t* p, T value) {
  const auto v = byte_order_detail::ToLittle(std::bit_cast<byte_order_detail::Bits<sizeof(T)>>(value));
  std::memcpy(p, &v, sizeof v);
}
template <ByteOrderValue T>
void StoreBE(uint8_t* p, T value) {
  const auto v = byte_order_detail::ToBig(std::bit_cast<byte_order_detail::Bits<sizeof(T)>>(value));
  std::memcpy(p, &v, sizeof v);
}

// The Width bytes at P as a big-endian number, the first byte most significant (Width 1..4).
inline int32_t ReadBigEndian(const uint8_t* p, uint8_t width) {
  uint32_t v = 0;
  for (uint8_t i = 0; i < width; ++i) v = v << 8 | p[i];
  return int32_t(v);
}

// Reads one value at the stream's position.
template <ByteOrderValue T>
T ReadLE(TStream& s) {
  uint8_t b[sizeof(T)];
  s.ReadBuffer(b, sizeof b);
  return LoadLE<T>(b);
}
template <ByteOrderValue T>
T ReadBE(TStream& s) {
  uint8_t b[sizeof(T)];
  s.ReadBuffer(b, sizeof b);
  return LoadBE<T>(b);
}

// Writes one value in one write.
template <ByteOrderValue T>
void WriteLE(TStream& s, T value) {
  uint8_t b[sizeof(T)];
  StoreLE(b, value);
  s.WriteBuffer(b, sizeof b);
}
template <ByteOrderValue T>
void WriteBE(TStream& s, T value) {
  uint8_t b[sizeof(T)];
  StoreBE(b, value);
  s.WriteBuffer(b, sizeof b);
}

// Writes the four bytes of Value, most significant first.
inline void WriteBigEndian32(TStream& stream, uint32_t value) { WriteBE(stream, value); }

// Arrays of records made of Field-wide little-endian words (a point of three floats, a face
// of four words): on a little-endian host the bytes go straight between the file and the
// records' memory, elsewhere each word is swapped in place.
template <class Field, class T>
  requires byte_order_detail::kFieldRecord<Field, T>
void ReadLEArray(TStream& s, T* out, size_t count) {
  s.ReadBuffer(out, int64_t(count * sizeof(T)));
  if constexpr (std::endian::native != std::endian::little)
    byte_order_detail::SwapWords<sizeof(Field)>(out, count * sizeof(T) / sizeof(Field));
}
template <class Field, class T>
  requires byte_order_detail::kFieldRecord<Field, T>
void LoadLEArray(const uint8_t* p, T* out, size_t count) {
  if (count > 0) std::memcpy(out, p, count * sizeof(T));
  if constexpr (std::endian::native != std::endian::little)
    byte_order_detail::SwapWords<sizeof(Field)>(out, count * sizeof(T) / sizeof(Field));
}
template <class Field, class T>
  requires byte_order_detail::kFieldRecord<Field, T>
void WriteLEArray(TStream& s, const T* in, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    s.WriteBuffer(in, int64_t(count * sizeof(T)));
  } else {
    std::vector<uint8_t> bytes(count * sizeof(T));
    if (count > 0) std::memcpy(bytes.data(), in, bytes.size());
    byte_order_detail::SwapWords<sizeof(Field)>(bytes.data(), bytes.size() / sizeof(Field));
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  }
}

}  // namespace pictorra
