/*
 * Checks loading, storing, reading and writing of numbers in both byte orders, in plain memory and
 * through a memory stream. CheckValue takes one value and its little-endian bytes, derives the
 * big-endian bytes by reversing them, and sends the value through the single-value helpers,
 * comparing bit patterns on the way back. The other tests cover the named helpers, streams that
 * end too soon, and whole record arrays read straight into structs.
 */
#include "platform/rtl/byte_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Reversed(Bytes b) { return Bytes(b.rbegin(), b.rend()); }

// Compared as bit patterns, so that NaNs and -0 count.
template <class T>
auto BitsOf(T v) {
  return std::bit_cast<byte_order_detail::Bits<sizeof(T)>>(v);
}

// Each value against its little-endian bytes; the big-endian bytes are their reverse.
template <class T>
void CheckValue(T value, const Bytes& le) {
  SCOPED_TRACE(testing::Message() << "value " << +value);
  // A wrong length in the table ends this call here, before the loads read sizeof(T) bytes from a
  // shorter list.
  ASSERT_EQ(le.size(), sizeof(T));
  const Bytes be = Reversed(le);
  EXPECT_EQ(BitsOf(LoadLE<T>(le.data())), BitsOf(value));
  EXPECT_EQ(BitsOf(LoadBE<T>(be.data())), BitsOf(value));
  Bytes stored(sizeof(T));
  StoreLE(stored.data(), value);
  EXPECT_EQ(stored, le);
  StoreBE(stored.data(), value);
  EXPECT_EQ(stored, be);

  TMemoryStream s;
  WriteLE(s, value);
  WriteBE(s, value);
  EXPECT_EQ(s.Bytes(), [&] {
    Bytes both = le;
    both.insert(both.end(), be.begin(), be.end());
    return both;
  }());
  s.SetPosition(0);
  // Initializers in one declaration run left to right, so a takes the little-endian half written
  // first and b the big-endian half after it.
  const T a = ReadLE<T>(s), b = ReadBE<T>(s);
  EXPECT_EQ(BitsOf(a), BitsOf(value));
  EXPECT_EQ(BitsOf(b), BitsOf(value));
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(ByteOrder, KnownValuesInBothOrders) {
  CheckValue<uint16_t>(0x1234, {0x34, 0x12});
  CheckValue<int16_t>(-2, {0xFE, 0xFF});
  CheckValue<uint32_t>(0x12345678, {0x78, 0x56, 0x34, 0x12});
  CheckValue<int32_t>(std::numeric_limits<int32_t>::min(), {0x00, 0x00, 0x00, 0x80});
  CheckValue<uint64_t>(0x0102030405060708, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
  CheckValue<float>(1.0f, {0x00, 0x00, 0x80, 0x3F});
  CheckValue<float>(-0.0f, {0x00, 0x00, 0x00, 0x80});
  CheckValue<double>(-2.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0});
  // A NaN keeps its payload and its sign through every path.
  CheckValue<float>(std::bit_cast<float>(uint32_t{0xFFC00001}), {0x01, 0x00, 0xC0, 0xFF});
  // The top mantissa bit is clear here, and ordinary float arithmetic could set it, which the
  // bitwise comparison would show.
  CheckValue<float>(std::bit_cast<float>(uint32_t{0x7F800001}), {0x01, 0x00, 0x80, 0x7F});  // signalling
  CheckValue<double>(std::bit_cast<double>(uint64_t{0x7FF0000000000123}), {0x23, 0x01, 0, 0, 0, 0, 0xF0, 0x7F});
}

TEST(ByteOrder, NamedHelpers) {
  EXPECT_EQ(ToLittleEndian16(0x1234), std::endian::native == std::endian::little ? 0x1234 : 0x3412);
  EXPECT_EQ(ToLittleEndian32(0x12345678), std::endian::native == std::endian::little ? 0x12345678u : 0x78563412u);
  TMemoryStream s;
  WriteBigEndian32(s, 0x0A0B0C0D);
  EXPECT_EQ(s.Bytes(), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
  const Bytes wide = {0x81, 0x02, 0x03, 0x04};
  EXPECT_EQ(ReadBigEndian(wide.data(), 1), 0x81);
  // The first byte is the most significant: 0x81 << 16 | 0x02 << 8 | 0x03. Three bytes leave the
  // sign bit of the result clear; four fill it, so the next value is negative.
  EXPECT_EQ(ReadBigEndian(wide.data(), 3), 0x810203);
  EXPECT_EQ(ReadBigEndian(wide.data(), 4), int32_t(0x81020304));
}

TEST(ByteOrder, ShortStreamRaisesReadError) {
  TMemoryStream s;
  WriteLE<uint16_t>(s, 7);
  s.SetPosition(0);
  // Two bytes are there and four are asked for; below, from position 1, a single byte is left for
  // two.
  EXPECT_THROW(ReadLE<uint32_t>(s), EReadError);
  s.SetPosition(1);
  EXPECT_THROW(ReadBE<uint16_t>(s), EReadError);
}

struct TTestPoint {
  float X, Y, Z;
};
struct TTestFace {
  uint16_t A, B, C, Flags;
};

TEST(ByteOrder, RecordArraysGoStraightIntoPlace) {
  // Two faces of four words, then one point of three floats, as a file holds them.
  const Bytes file = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x07, 0x80, 0xFF, 0xFF, 0x00, 0x01,
                      0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,
                      0x01, 0x00, 0xC0, 0xFF};
  TMemoryStream s;
  s.WriteBuffer(file.data(), int64_t(file.size()));
  s.SetPosition(0);
  TTestFace faces[2];
  TTestPoint point;
  // Two faces of four 16-bit words take 16 bytes and leave the stream at the point's 12, which
  // make up the 28 of the list.
  ReadLEArray<uint16_t>(s, faces, 2);
  ReadLEArray<float>(s, &point, 1);
  EXPECT_EQ(faces[0].A, 1);
  EXPECT_EQ(faces[0].C, 3);
  EXPECT_EQ(faces[0].Flags, 0x8007);
  EXPECT_EQ(faces[1].A, 0xFFFF);
  EXPECT_EQ(faces[1].B, 0x0100);
  EXPECT_EQ(faces[1].Flags, 0);
  EXPECT_EQ(point.X, 1.0f);
  EXPECT_EQ(point.Y, -2.0f);
  // A NaN is unequal to itself, so Z is compared by its bits.
  EXPECT_EQ(std::bit_cast<uint32_t>(point.Z), 0xFFC00001u);

  TTestFace fromBuffer[2];
  LoadLEArray<uint16_t>(file.data(), fromBuffer, 2);
  EXPECT_EQ(fromBuffer[1].B, 0x0100);

  TMemoryStream out;
  WriteLEArray<uint16_t>(out, faces, 2);
  WriteLEArray<float>(out, &point, 1);
  EXPECT_EQ(out.Bytes(), file);

  // A short stream raises.
  s.SetPosition(int64_t(file.size()) - 4);
  EXPECT_THROW(ReadLEArray<float>(s, &point, 1), EReadError);
  // Nothing to read is not an error.
  ReadLEArray<float>(s, static_cast<TTestPoint*>(nullptr), 0);
}

}  // namespace
}  // namespace pictorra
