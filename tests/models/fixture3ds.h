#pragma once
// Builds 3D Studio bytes in tests: nested chunks whose sizes are patched when they close,
// and every value kind of the format. For example
//
//   TFixture3DS f;
//   f.Chunk(M3DMAGIC, [&] {
//     f.Chunk(MDATA, [&] {
//       f.NamedObject("box", [&] {
//         f.Chunk(N_TRI_OBJECT, [&] {
//           f.PointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
//           f.FaceArray({{0, 1, 2, 7}}, [&] { f.MatGroup("red", {0}); });
//         });
//       });
//     });
//   });
//   TMemoryStream& s = f.Stream();   // the file, positioned at 0
//
// Begin/End do the same without lambdas; Header writes a header with a size of your own
// (for sizes that lie). Every writer returns the fixture, so calls chain.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "models/chunks/io.h"
#include "models/chunks/tags.h"
#include "platform/rtl/streams.h"

namespace pictorra {

class TFixture3DS {
 public:
  // Opens a chunk at the current end; End closes the innermost open one.
  TFixture3DS& Begin(uint16_t tag) {
    open_.push_back(Out().Position());
    WriteHeader(s_, tag, 0);
    return *this;
  }
  TFixture3DS& End() {
    int64_t start = open_.back();
    open_.pop_back();
    FinishChunk(s_, start, Out().Position());
    return *this;
  }
  // A chunk with its body written by Body (data first, then sub-chunks).
  TFixture3DS& Chunk(uint16_t tag, const std::function<void()>& body = {}) {
    Begin(tag);
    if (body) body();
    return End();
  }
  // A bare header with the size given, nothing closed later.
  TFixture3DS& Header(uint16_t tag, uint32_t size) {
    WriteHeader(Out(), tag, size);
    return *this;
  }

  // Values.
  TFixture3DS& Byte(uint8_t v) { WriteByte(Out(), v); return *this; }
  TFixture3DS& Word(uint16_t v) { WriteWord(Out(), v); return *this; }
  TFixture3DS& SmallInt(int16_t v) { WriteSmallInt(Out(), v); return *this; }
  TFixture3DS& Cardinal(uint32_t v) { WriteCardinal(Out(), v); return *this; }
  TFixture3DS& Integer(int32_t v) { WriteInteger(Out(), v); return *this; }
  TFixture3DS& Single(float v) { WriteSingle(Out(), v); return *this; }
  TFixture3DS& Double(double v) { WriteDouble(Out(), v); return *this; }
  TFixture3DS& String(const std::string& v) { WriteString(Out(), v); return *this; }
  TFixture3DS& Point(const TPoint3DS& p) { WritePoint(Out(), p); return *this; }
  TFixture3DS& TexVert(const TTexVert3DS& t) { WriteTexVert(Out(), t); return *this; }
  TFixture3DS& Face(const TFace3DS& f) { WriteFace(Out(), f); return *this; }
  TFixture3DS& TrackHeader(const TTrackHeader3DS& t) { WriteTrackHeader(Out(), t); return *this; }
  TFixture3DS& KeyHeader(const TKeyHeader3DS& k) { WriteKeyHeader(Out(), k); return *this; }
  TFixture3DS& Bytes(const std::vector<uint8_t>& b) {
    WriteData(Out(), static_cast<int64_t>(b.size()), b.data());
    return *this;
  }
  TFixture3DS& Singles(std::initializer_list<float> values) {
    for (float v : values) Single(v);
    return *this;
  }

  // Common chunks.
  TFixture3DS& TextChunk(uint16_t tag, const std::string& text, const std::function<void()>& body = {}) {
    return Chunk(tag, [&] {
      String(text);
      if (body) body();
    });
  }
  TFixture3DS& NamedObject(const std::string& name, const std::function<void()>& body = {}) {
    return TextChunk(NAMED_OBJECT, name, body);
  }
  // MAT_ENTRY with its MAT_NAME first.
  TFixture3DS& MatEntry(const std::string& name, const std::function<void()>& body = {}) {
    return Chunk(MAT_ENTRY, [&] {
      TextChunk(MAT_NAME, name);
      if (body) body();
    });
  }
  TFixture3DS& Color24(uint8_t r, uint8_t g, uint8_t b) {
    return Chunk(COLOR_24, [&] { Byte(r).Byte(g).Byte(b); });
  }
  TFixture3DS& ColorF(float r, float g, float b) {
    return Chunk(COLOR_F, [&] { Singles({r, g, b}); });
  }
  TFixture3DS& IntPercentage(int16_t v) {
    return Chunk(INT_PERCENTAGE, [&] { SmallInt(v); });
  }
  TFixture3DS& PointArray(const std::vector<TPoint3DS>& points) {
    return Chunk(POINT_ARRAY, [&] {
      Word(static_cast<uint16_t>(points.size()));
      for (const auto& p : points) Point(p);
    });
  }
  TFixture3DS& TexVerts(const std::vector<TTexVert3DS>& uv) {
    return Chunk(TEX_VERTS, [&] {
      Word(static_cast<uint16_t>(uv.size()));
      for (const auto& t : uv) TexVert(t);
    });
  }
  // FACE_ARRAY: the faces, then what Body writes (MSH_MAT_GROUP, SMOOTH_GROUP chunks).
  TFixture3DS& FaceArray(const std::vector<TFace3DS>& faces, const std::function<void()>& body = {}) {
    return Chunk(FACE_ARRAY, [&] {
      Word(static_cast<uint16_t>(faces.size()));
      for (const auto& f : faces) Face(f);
      if (body) body();
    });
  }
  TFixture3DS& MatGroup(const std::string& material, const std::vector<uint16_t>& faces) {
    return Chunk(MSH_MAT_GROUP, [&] {
      String(material);
      Word(static_cast<uint16_t>(faces.size()));
      for (uint16_t f : faces) Word(f);
    });
  }
  TFixture3DS& SmoothGroup(const std::vector<uint32_t>& masks) {
    return Chunk(SMOOTH_GROUP, [&] {
      for (uint32_t m : masks) Cardinal(m);
    });
  }
  TFixture3DS& MeshMatrix(const std::vector<float>& twelve) {
    return Chunk(MESH_MATRIX, [&] {
      for (float v : twelve) Single(v);
    });
  }
  // A keyframer node header: object name, two flag words, parent index.
  TFixture3DS& NodeHdr(const std::string& name, int16_t parent = -1, uint16_t flags1 = 0, uint16_t flags2 = 0) {
    return Chunk(NODE_HDR, [&] { String(name).Word(flags1).Word(flags2).SmallInt(parent); });
  }
  TFixture3DS& NodeId(int16_t id) {
    return Chunk(NODE_ID, [&] { SmallInt(id); });
  }

  // The bytes so far; every chunk must be closed.
  std::vector<uint8_t> Bytes() const { return s_.Bytes(); }
  // The stream of the bytes so far, positioned at 0; later writes still append.
  TMemoryStream& Stream() {
    s_.SetPosition(0);
    return s_;
  }
  int64_t Size() const { return s_.Size(); }

 private:
  TMemoryStream& Out() {
    if (s_.Position() != s_.Size()) s_.Seek(0, TSeekOrigin::soEnd);
    return s_;
  }

  TMemoryStream s_;
  std::vector<int64_t> open_;
};

}  // namespace pictorra
