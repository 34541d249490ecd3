#include "models/chunks/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "tests/fixtures/plain_stream.h"

namespace pictorra {
namespace {

// Every kind of read of a cursor from position 1, logged: values, positions, the end of
// the stream and where the stream stands once the cursor has gone.
std::string Walk(TStream& s) {
  std::string log;
  {
    TChunkCursor in(s, 1);
    uint16_t tag = 0;
    uint32_t size = 0;
    in.Header(tag, size);
    log += Format("header %x %u; ", tag, size);
    const uint8_t u8 = in.U8();
    const uint16_t u16 = in.U16();
    const int16_t i16 = in.I16();
    const uint32_t u32 = in.U32();
    const int32_t i32 = in.I32();
    const float f32 = in.F32();
    log += Format("u8 %u u16 %u i16 %d u32 %u i32 %d f32 %g; ", u8, u16, i16, u32, i32, f32);
    const TPoint3DS p = in.Point();
    log += Format("point %g %g %g; ", p.X, p.Y, p.Z);
    const TTrackHeader3DS t = in.TrackHeader();
    log += Format("track %u %d %d %d; ", t.Flags, t.Reserved1, t.Reserved2, t.KeyCount);
    const TKeyHeader3DS k = in.KeyHeader();  // tension and bias
    log += Format("key %d %u %g %g %g %g %g; ", k.Frame, k.Flags, k.Tension, k.Continuity, k.Bias, k.EaseTo, k.EaseFrom);
    log += "text " + in.Text() + "; ";
    const int64_t at = in.Position();
    in.SkipText(at + 2);  // stops at the limit, inside the text
    log += Format("skipped to +%lld; ", (long long)(in.Position() - at));
    log += "rest " + in.Text(in.Size() - 1);
    log += Format(" at %lld of %lld; ", (long long)in.Position(), (long long)in.Size());
    log += "last " + in.Text();
    log += Format(" %lld; ", (long long)in.Remaining());
    in.Skip(1);  // past the end
    try {
      in.U32();
      log += "no error; ";
    } catch (const EReadError&) {
      log += Format("read error at %lld; ", (long long)in.Position());
    }
  }
  log += Format("stream at %lld", (long long)s.Position());
  return log;
}

// The same reads over a stream read in place and over one read through its calls give the
// same values, positions and errors.
TEST(ChunkCursor, ReadsAlikeInPlaceAndThroughTheStream) {
  const std::vector<uint8_t> bytes = {
      0xEE,                                                  // before the cursor's start
      0x4D, 0x4D, 0x2A, 0x00, 0x00, 0x00,                    // header
      0x81, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12,  // u8, u16, i16, u32
      0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F,        // i32, f32
      0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40,     // point
      0x03, 0x00, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,        // track header
      7, 0, 0, 0, 0x05, 0x00, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40,  // key header
      'a', 'b', 0, 'c', 'd', 'e', 'f', 'g', 0, 'h',
  };
  const std::string expected =
      "header 4d4d 42; u8 129 u16 4660 i16 -2 u32 305419896 i32 -1 f32 1; point 1 2 3; track 3 1 2 3; "
      "key 7 5 1 0 2 0 0; text ab; skipped to +2; rest efg at 73 of 74; last h 0; read error at 75; "
      "stream at 75";
  TMemoryStream memory;
  memory.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  TPlainStream plain(bytes);
  EXPECT_EQ(Walk(memory), expected);
  EXPECT_EQ(Walk(plain), expected);
}

}  // namespace
}  // namespace pictorra
