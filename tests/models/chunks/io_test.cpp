/*
 * Exercises the byte-level readers and writers for chunk files on memory streams. Some tests read
 * fixed bytes, some compare written bytes, and others write values, rewind and read them back.
 * Reads and writes move the stream position, so the order of calls within a test matters and the
 * position is often checked as well.
 */
#include "models/chunks/io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace {

// A memory stream holding Bytes, positioned at 0.
struct BytesStream : TMemoryStream {
  explicit BytesStream(const std::vector<uint8_t>& bytes) {
    // Writing leaves the position at the end, so it is set back to 0 before a test reads.
    WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    SetPosition(0);
  }
};

TEST(ChunkIO, Header) {
  BytesStream s({0x4D, 0x4D, 0x2A, 0x00, 0x00, 0x00});
  uint16_t tag = 0;
  uint32_t size = 0;
  ReadHeader(s, tag, size);
  EXPECT_EQ(tag, 0x4D4D);
  EXPECT_EQ(size, 42u);
  EXPECT_EQ(s.Position(), 6);
  // All 6 bytes are used up, so a second header must raise instead of returning partial values.
  EXPECT_THROW(ReadHeader(s, tag, size), EReadError);
}

TEST(ChunkIO, NumbersAreLittleEndian) {
  BytesStream s({0x81, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,
                              0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
  EXPECT_EQ(ReadByte(s), 0x81);
  EXPECT_EQ(ReadWord(s), 0x1234);
  EXPECT_EQ(ReadSmallInt(s), -2);
  EXPECT_EQ(ReadCardinal(s), 0x12345678u);
  EXPECT_EQ(ReadInteger(s), -1);
  EXPECT_EQ(ReadSingle(s), 1.0f);
  EXPECT_EQ(ReadDouble(s), 1.0);
  EXPECT_THROW(ReadByte(s), EReadError);
}

// A key takes 6 bytes plus 4 for each of the five low flag bits that is set: 0x05 has two, giving
// 14. Bit 0x20 adds nothing, and values whose bit is clear are not stored and read back as 0.
TEST(ChunkIO, KeyHeaderSizesFollowFlags) {
  const struct {
    uint16_t flags;
    int bytes;
  } cases[] = {{0x00, 6}, {0x1F, 26}, {0x05, 14}, {0x20, 6}, {0x01, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    TKeyHeader3DS key{7, c.flags, 1, 2, 3, 4, 5};
    TMemoryStream s;
    WriteKeyHeader(s, key);
    WriteByte(s, 0xEE);  // the byte after the key must stay unread
    EXPECT_EQ(s.Size(), c.bytes + 1);
    EXPECT_EQ(KeyHeaderSize(c.flags), c.bytes);
    s.SetPosition(0);
    TKeyHeader3DS back = ReadKeyHeader(s);
    EXPECT_EQ(s.Position(), c.bytes);
    EXPECT_EQ(back.Frame, 7);
    EXPECT_EQ(back.Tension, c.flags & 1 ? 1.0f : 0.0f);
    EXPECT_EQ(back.Continuity, c.flags & 2 ? 2.0f : 0.0f);
    EXPECT_EQ(back.Bias, c.flags & 4 ? 3.0f : 0.0f);
    EXPECT_EQ(back.EaseTo, c.flags & 8 ? 4.0f : 0.0f);
    EXPECT_EQ(back.EaseFrom, c.flags & 16 ? 5.0f : 0.0f);
  }
}

TEST(ChunkIO, Strings) {
  const std::string long120(120, 'x');
  TMemoryStream s;
  WriteString(s, long120);
  WriteString(s, "");
  WriteString(s, "tail");
  // Each string takes its length plus a zero byte: 121, 1 and 5.
  EXPECT_EQ(s.Size(), 121 + 1 + 5);
  s.SetPosition(0);
  EXPECT_EQ(ReadString(s), long120);
  EXPECT_EQ(s.Position(), 121);
  EXPECT_EQ(ReadString(s), "");
  EXPECT_EQ(s.Position(), 122);
  // A limit before the zero ends the string there.
  EXPECT_EQ(ReadString(s, 124), "ta");
  // The limit is a stream position, not a length: starting at 122, a limit of 124 admits two
  // characters.
  EXPECT_EQ(s.Position(), 124);
  // The end of the stream ends it too, without an error.
  BytesStream open({'a', 'b', 'c'});
  EXPECT_EQ(ReadString(open), "abc");
  EXPECT_EQ(ReadString(open), "");
}

// The text is padded with zeros to the given length, yet its closing zero is written even when
// that exceeds the length: "abc" with 3 takes 4 bytes.
TEST(ChunkIO, FixedStrings) {
  const struct {
    std::string text;
    int len;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"ab", 8, {'a', 'b', 0, 0, 0, 0, 0, 0}},
      {"abc", 3, {'a', 'b', 'c', 0}},
      {"", 0, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TMemoryStream s;
    WriteFixedString(s, c.text, c.len);
    EXPECT_EQ(s.Bytes(), c.bytes);
  }
}

TEST(ChunkIO, CompositesRoundTrip) {
  TMemoryStream s;
  WritePoint(s, {1, -2, 3.5f});
  WriteTexVert(s, {0.25f, 0.75f});
  WriteFace(s, {1, 2, 3, 0x0007});
  WriteTrackHeader(s, {0x40, 1, 2, 3});
  WriteData(s, 3, nullptr);  // null data writes nothing
  // The sizes are point 12, texture vertex 8, face 8 and track header 14, so the null data added
  // nothing.
  EXPECT_EQ(s.Size(), 12 + 8 + 8 + 14);
  s.SetPosition(0);
  EXPECT_EQ(ReadPoint(s), (TPoint3DS{1, -2, 3.5f}));
  EXPECT_EQ(ReadTexVert(s), (TTexVert3DS{0.25f, 0.75f}));
  TFace3DS f = ReadFace(s);
  EXPECT_EQ(f, (TFace3DS{1, 2, 3, 7}));
  EXPECT_EQ(f[2], 3);
  EXPECT_EQ(ReadTrackHeader(s), (TTrackHeader3DS{0x40, 1, 2, 3}));
}

TEST(ChunkIO, FinishChunkPatchesSize) {
  TMemoryStream s;
  // The leading byte moves the chunk to offset 1. Its size is then 11 - 1 = 10, and a size counted
  // from the stream's start would show up as 11.
  WriteByte(s, 0xAA);
  WriteHeader(s, 0x3D3D, 0);
  WriteCardinal(s, 5);
  FinishChunk(s, 1, s.Position());
  EXPECT_EQ(s.Position(), 11);
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{0xAA, 0x3D, 0x3D, 10, 0, 0, 0, 5, 0, 0, 0}));
  // The position is 11 before this call and 1 after it, one past the offset given.
  SeekOneFrom(s, 0);
  EXPECT_EQ(s.Position(), 1);
}

}  // namespace
}  // namespace pictorra
