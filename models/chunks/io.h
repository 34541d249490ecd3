#pragma once
// Little-endian value readers and writers of 3D Studio files over a TStream, and the
// small composite values they move.
//
// Every reader but ReadString reads through TStream::ReadBuffer and raises EReadError
// ("Stream read error") when the stream has fewer bytes; every writer goes through
// TStream::WriteBuffer and raises EWriteError ("Stream write error").
#include <bit>
#include <cstdint>
#include <string>

#include "platform/rtl/le_fields.h"
#include "platform/rtl/streams.h"

namespace pictorra {

struct TPoint3DS {
  float X = 0, Y = 0, Z = 0;
  bool operator==(const TPoint3DS&) const = default;
};

struct TTexVert3DS {
  float U = 0, V = 0;
  bool operator==(const TTexVert3DS&) const = default;
};

struct TFace3DS {
  uint16_t V1 = 0, V2 = 0, V3 = 0, Flags = 0;
  // The four words as an array: 0..2 the vertex indices, 3 the flags.
  uint16_t& operator[](int i) { return i == 0 ? V1 : i == 1 ? V2 : i == 2 ? V3 : Flags; }
  uint16_t operator[](int i) const { return i == 0 ? V1 : i == 1 ? V2 : i == 2 ? V3 : Flags; }
  bool operator==(const TFace3DS&) const = default;
};

struct TTrackHeader3DS {
  uint16_t Flags = 0;
  int32_t Reserved1 = 0, Reserved2 = 0;
  int32_t KeyCount = 0;  // the number of keys that follow
  bool operator==(const TTrackHeader3DS&) const = default;
};

// Key flag bits that carry a Single in the file, in file order.
enum : uint16_t {
  kKeyUsesTension = 0x01,
  kKeyUsesContinuity = 0x02,
  kKeyUsesBias = 0x04,
  kKeyUsesEaseTo = 0x08,
  kKeyUsesEaseFrom = 0x10,
};

struct TKeyHeader3DS {
  int32_t Frame = 0;
  uint16_t Flags = 0;
  float Tension = 0, Continuity = 0, Bias = 0, EaseTo = 0, EaseFrom = 0;
  bool operator==(const TKeyHeader3DS&) const = default;
};

// Size of a chunk header: the tag and the 32-bit length.
inline constexpr int kChunkHeaderSize = 6;
// The largest key header: frame, flags and five Singles.
inline constexpr int kMaxKeyHeaderSize = 26;

// Readers. Each reads at the stream's position and leaves it after what it read.
uint8_t ReadByte(TStream& s);
uint16_t ReadWord(TStream& s);
int16_t ReadSmallInt(TStream& s);
uint32_t ReadCardinal(TStream& s);
int32_t ReadInteger(TStream& s);
float ReadSingle(TStream& s);
double ReadDouble(TStream& s);
// Reads Count bytes to Data (which holds Count bytes).
void ReadData(TStream& s, int64_t count, void* data);
// Reads a zero-terminated string and returns its characters without the zero. Reading
// stops after the zero, at the end of the stream, or at the stream position Limit when it
// is not negative (a chunk's end); the string then ends there and nothing is raised.
std::string ReadString(TStream& s, int64_t limit = -1);
void ReadHeader(TStream& s, uint16_t& tag, uint32_t& size);
TPoint3DS ReadPoint(TStream& s);
TTexVert3DS ReadTexVert(TStream& s);
TFace3DS ReadFace(TStream& s);
TTrackHeader3DS ReadTrackHeader(TStream& s);
// 6 to 26 bytes: frame, flags, then one Single per flag bit 0..4 that is set.
TKeyHeader3DS ReadKeyHeader(TStream& s);
// Bytes a key header with these flags takes in the file.
inline int KeyHeaderSize(uint16_t flags) { return 6 + 4 * std::popcount(unsigned(flags & 0x1F)); }

// Writers, the readers' twins.
void WriteByte(TStream& s, uint8_t value);
void WriteWord(TStream& s, uint16_t value);
void WriteSmallInt(TStream& s, int16_t value);
void WriteCardinal(TStream& s, uint32_t value);
void WriteInteger(TStream& s, int32_t value);
void WriteSingle(TStream& s, float value);
void WriteDouble(TStream& s, double value);
// Writes Count bytes from Data; nothing when Data is null.
void WriteData(TStream& s, int64_t count, const void* data);
// The characters, then one zero byte.
void WriteString(TStream& s, const std::string& text);
// WriteString, then zero bytes up to Len bytes in all (none when Len <= length + 1).
void WriteFixedString(TStream& s, const std::string& text, int64_t len);
void WriteHeader(TStream& s, uint16_t tag, uint32_t size);
// Patches the size of the chunk whose header is at StartPos to EndPos - StartPos and moves
// to EndPos.
void FinishChunk(TStream& s, int64_t startPos, int64_t endPos);
void WritePoint(TStream& s, const TPoint3DS& p);
void WriteTexVert(TStream& s, const TTexVert3DS& t);
void WriteFace(TStream& s, const TFace3DS& f);
void WriteTrackHeader(TStream& s, const TTrackHeader3DS& t);
void WriteKeyHeader(TStream& s, const TKeyHeader3DS& k);
// Seek by one byte from Origin (0 start, 1 current, 2 end).
void SeekOneFrom(TStream& s, uint16_t origin);

// The records from their bytes in the file, for the readers above and for those that read a
// stream's bytes where they lie: each takes its bytes from F.
inline void DecodeHeader(TLEFields& f, uint16_t& tag, uint32_t& size) {
  tag = f.Next<uint16_t>();
  size = f.Next<uint32_t>();
}
inline TPoint3DS DecodePoint(TLEFields& f) {
  TPoint3DS p;
  p.X = f.Next<float>();
  p.Y = f.Next<float>();
  p.Z = f.Next<float>();
  return p;
}
inline TTexVert3DS DecodeTexVert(TLEFields& f) {
  TTexVert3DS t;
  t.U = f.Next<float>();
  t.V = f.Next<float>();
  return t;
}
inline TFace3DS DecodeFace(TLEFields& f) {
  TFace3DS face;
  for (int i = 0; i < 4; ++i) face[i] = f.Next<uint16_t>();
  return face;
}
inline TTrackHeader3DS DecodeTrackHeader(TLEFields& f) {
  TTrackHeader3DS t;
  t.Flags = f.Next<uint16_t>();
  t.Reserved1 = f.Next<int32_t>();
  t.Reserved2 = f.Next<int32_t>();
  t.KeyCount = f.Next<int32_t>();
  return t;
}
// KeyHeaderSize(flags) bytes: the flags stand at 4 of them.
inline TKeyHeader3DS DecodeKeyHeader(TLEFields& f) {
  TKeyHeader3DS k;
  k.Frame = f.Next<int32_t>();
  k.Flags = f.Next<uint16_t>();
  float* fields[] = {&k.Tension, &k.Continuity, &k.Bias, &k.EaseTo, &k.EaseFrom};
  for (int bit = 0; bit < 5; ++bit)
    if (k.Flags & (1u << bit)) *fields[bit] = f.Next<float>();
  return k;
}

}  // namespace pictorra
