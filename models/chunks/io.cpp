/*
 * Converts between the packed little-endian bytes of a stream and plain values or small records.
 * The record readers fetch a record's bytes into a stack buffer and hand it to the matching Decode
 * function, while the writers emit the same fields one at a time, so both sides must keep the same
 * field order and widths. A chunk whose size is not yet known is written with WriteHeader first,
 * then its body, then FinishChunk to fill in the size.
 */
#include "models/chunks/io.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exceptions.h"

namespace pictorra {

uint8_t ReadByte(TStream& s) { return ReadLE<uint8_t>(s); }
uint16_t ReadWord(TStream& s) { return ReadLE<uint16_t>(s); }
int16_t ReadSmallInt(TStream& s) { return ReadLE<int16_t>(s); }
uint32_t ReadCardinal(TStream& s) { return ReadLE<uint32_t>(s); }
int32_t ReadInteger(TStream& s) { return ReadLE<int32_t>(s); }
float ReadSingle(TStream& s) { return ReadLE<float>(s); }
double ReadDouble(TStream& s) { return ReadLE<double>(s); }

void ReadData(TStream& s, int64_t count, void* data) { s.ReadBuffer(data, count); }

std::string ReadString(TStream& s, int64_t limit) {
  std::string text;
  int64_t pos = s.Position();
  int64_t end = s.Size();
  // A limit past the end of the stream has no effect; one at or before the current position gives
  // an empty string and leaves the stream unmoved.
  if (limit >= 0 && limit < end) end = limit;
  // Read in slices rather than byte by byte; the stream is put back right after the zero.
  char slice[256];
  while (pos < end) {
    int64_t want = std::min<int64_t>(sizeof slice, end - pos);
    int64_t got = s.Read(slice, want);
    if (got <= 0) break;
    const void* zero = std::memchr(slice, 0, static_cast<size_t>(got));
    if (zero) {
      auto n = static_cast<const char*>(zero) - slice;
      text.append(slice, n);
      // The slice may have run past the zero, so the position is set back: with pos 100 and the
      // zero at index 5, the next read starts at 106.
      s.SetPosition(pos + n + 1);
      return text;
    }
    text.append(slice, static_cast<size_t>(got));
    pos += got;
  }
  return text;
}

// All six bytes arrive before decoding, so a short stream raises with tag and size untouched.
void ReadHeader(TStream& s, uint16_t& tag, uint32_t& size) {
  uint8_t b[kChunkHeaderSize];
  s.ReadBuffer(b, sizeof b);
  TLEFields f(b);
  DecodeHeader(f, tag, size);
}

TPoint3DS ReadPoint(TStream& s) {
  uint8_t b[12];
  s.ReadBuffer(b, sizeof b);
  TLEFields f(b);
  return DecodePoint(f);
}

TTexVert3DS ReadTexVert(TStream& s) {
  uint8_t b[8];
  s.ReadBuffer(b, sizeof b);
  TLEFields f(b);
  return DecodeTexVert(f);
}

TFace3DS ReadFace(TStream& s) {
  uint8_t b[8];
  s.ReadBuffer(b, sizeof b);
  TLEFields f(b);
  return DecodeFace(f);
}

TTrackHeader3DS ReadTrackHeader(TStream& s) {
  // The packed size, 2 + 3 * 4; sizeof the struct may be larger through padding.
  uint8_t b[14];
  s.ReadBuffer(b, sizeof b);
  TLEFields f(b);
  return DecodeTrackHeader(f);
}

TKeyHeader3DS ReadKeyHeader(TStream& s) {
  uint8_t b[kMaxKeyHeaderSize];
  s.ReadBuffer(b, 6);
  // The flags at offset 4 decide how much follows: 0x05 has two bits set, so 14 - 6 = 8 more bytes
  // are read. Higher bits are masked out, which keeps the total within the buffer.
  s.ReadBuffer(b + 6, KeyHeaderSize(LoadLE<uint16_t>(b + 4)) - 6);
  TLEFields f(b);
  return DecodeKeyHeader(f);
}

void WriteByte(TStream& s, uint8_t value) { WriteLE(s, value); }
void WriteWord(TStream& s, uint16_t value) { WriteLE(s, value); }
void WriteSmallInt(TStream& s, int16_t value) { WriteLE(s, value); }
void WriteCardinal(TStream& s, uint32_t value) { WriteLE(s, value); }
void WriteInteger(TStream& s, int32_t value) { WriteLE(s, value); }
void WriteSingle(TStream& s, float value) { WriteLE(s, value); }
void WriteDouble(TStream& s, double value) { WriteLE(s, value); }

void WriteData(TStream& s, int64_t count, const void* data) {
  if (data) s.WriteBuffer(data, count);
}

void WriteString(TStream& s, const std::string& text) {
  s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  WriteByte(s, 0);
}

// Text is never cut: "abc" with len 10 gives 4 bytes and 6 more zeros, but a text of 10 characters
// or more takes over len bytes.
void WriteFixedString(TStream& s, const std::string& text, int64_t len) {
  WriteString(s, text);
  for (int64_t i = static_cast<int64_t>(text.size()) + 1; i < len; ++i) WriteByte(s, 0);
}

void WriteHeader(TStream& s, uint16_t tag, uint32_t size) {
  WriteWord(s, tag);
  WriteCardinal(s, size);
}

void FinishChunk(TStream& s, int64_t startPos, int64_t endPos) {
  // Skips the two-byte tag to reach the size field. The size counts the header too: a chunk from
  // 100 to 150 stores 50.
  s.SetPosition(startPos + 2);
  WriteCardinal(s, static_cast<uint32_t>(endPos - startPos));
  s.SetPosition(endPos);
}

void WritePoint(TStream& s, const TPoint3DS& p) {
  WriteSingle(s, p.X);
  WriteSingle(s, p.Y);
  WriteSingle(s, p.Z);
}

void WriteTexVert(TStream& s, const TTexVert3DS& t) {
  WriteSingle(s, t.U);
  WriteSingle(s, t.V);
}

void WriteFace(TStream& s, const TFace3DS& f) {
  for (int i = 0; i < 4; ++i) WriteWord(s, f[i]);
}

void WriteTrackHeader(TStream& s, const TTrackHeader3DS& t) {
  WriteWord(s, t.Flags);
  WriteCardinal(s, static_cast<uint32_t>(t.Reserved1));
  WriteCardinal(s, static_cast<uint32_t>(t.Reserved2));
  WriteCardinal(s, static_cast<uint32_t>(t.KeyCount));
}

void WriteKeyHeader(TStream& s, const TKeyHeader3DS& k) {
  WriteCardinal(s, static_cast<uint32_t>(k.Frame));
  WriteWord(s, k.Flags);
  // Same order as in DecodeKeyHeader, bit 0 first. A value whose bit is clear is not written and
  // reads back as 0.
  const float fields[] = {k.Tension, k.Continuity, k.Bias, k.EaseTo, k.EaseFrom};
  for (int bit = 0; bit < 5; ++bit)
    if (k.Flags & (1u << bit)) WriteSingle(s, fields[bit]);
}

void SeekOneFrom(TStream& s, uint16_t origin) { s.Seek(1, static_cast<TSeekOrigin>(origin)); }

}  // namespace pictorra
