/*
 * Turns in-memory surface descriptions into the bytes of an MD3 file. Build works out the offsets
 * from the counts, appends the fields through Writer, and returns the bytes with the start of each
 * surface. A test that wants a damaged file then overwrites a field with File::Put32. Offsets and
 * writes are kept in step by hand, so a change to one needs the same change to the other.
 */
#pragma once
// Builds MD3 files byte by byte for the tests: header, frames, tags, then each surface as
// header, skins, triangles, texture coordinates and the vertices of every frame.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pictorra::md3_fixture {

struct Vertex {
  int16_t x = 0, y = 0, z = 0;
  uint8_t normal0 = 0, normal1 = 0;
};

struct Surface {
  std::string name;
  std::vector<std::vector<Vertex>> frames;  // each of the same length: the vertex count
  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<std::array<float, 2>> texCoords;  // one per vertex
  int skins = 0;
};

// Offsets of the fields the tests patch.
namespace at {
// Counted from byte 0 of the file: 4 + 4 + 64 + 4 bytes come before the frame count, hence 76.
constexpr size_t kFrameCount = 76, kTagCount = 80, kSurfaceCount = 84;
// Relative to the surface, so add an entry of surfaceStarts.
constexpr size_t kSurfFrameCount = 72, kSurfSkinCount = 76, kSurfVertexCount = 80,
                 kSurfTriangleCount = 84, kSurfTrianglesOffset = 88, kSurfTexCoordsOffset = 96,
                 kSurfVerticesOffset = 100, kSurfEndOffset = 104;
}  // namespace at

struct File {
  std::vector<uint8_t> bytes;
  std::vector<size_t> surfaceStarts;

  // Overwrites four bytes in place, low byte first; at() throws std::out_of_range past the end.
  void Put32(size_t offset, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
  }
  int32_t Get32(size_t offset) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes.at(offset + i)) << (8 * i);
    return static_cast<int32_t>(v);
  }
};

class Writer {
 public:
  std::vector<uint8_t> out;
  void U8(uint8_t v) { out.push_back(v); }
  // Low byte first: -64 is 0xFFC0 and goes out as C0 FF.
  void I16(int16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  void I32(int32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    I32(static_cast<int32_t>(v));
  }
  // Pads with zeros and cuts longer text, so a name that fills the width has no terminator.
  void Name(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
};

inline File Build(const std::vector<Surface>& surfaces, int frames = 1, int tags = 0) {
  File file;
  Writer w;
  w.Name("IDP3", 4);
  w.I32(15);
  w.Name("model", 64);
  w.I32(0);
  w.I32(frames);
  w.I32(tags);
  w.I32(static_cast<int32_t>(surfaces.size()));
  w.I32(0);
  // A frame takes 10 floats and 16 characters, 56 bytes; a tag takes 64 characters and 12 floats,
  // 112 bytes. One frame and two tags put the tags at 164 and the surfaces at 388.
  const int32_t framesAt = 108, tagsAt = framesAt + frames * 56, surfacesAt = tagsAt + frames * tags * 112;
  w.I32(framesAt);
  w.I32(tagsAt);
  w.I32(surfacesAt);
  w.I32(0);  // end offset, patched below
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < 10; ++i) w.F32(static_cast<float>(f + i));
    w.Name("frame", 16);
  }
  for (int t = 0; t < frames * tags; ++t) {
    w.Name("tag_" + std::to_string(t), 64);
    for (int i = 0; i < 12; ++i) w.F32(static_cast<float>(t));
  }
  for (const Surface& s : surfaces) {
    const size_t start = w.out.size();
    file.surfaceStarts.push_back(start);
    // The first frame sets the count for the whole surface; a frame of another length would make
    // the data disagree with endAt.
    const int32_t vertexCount = s.frames.empty() ? 0 : static_cast<int32_t>(s.frames[0].size());
    // Surface offsets count from the surface's start, past its 108-byte header. Strip with 3
    // vertices gives 108, 120, 144 and an end of 168.
    const int32_t trianglesAt = 108 + s.skins * 68;
    const int32_t texCoordsAt = trianglesAt + static_cast<int32_t>(s.triangles.size()) * 12;
    const int32_t verticesAt = texCoordsAt + vertexCount * 8;
    const int32_t endAt = verticesAt + static_cast<int32_t>(s.frames.size()) * vertexCount * 8;
    w.Name("IDP3", 4);
    w.Name(s.name, 64);
    w.I32(0);
    w.I32(static_cast<int32_t>(s.frames.size()));
    w.I32(s.skins);
    w.I32(vertexCount);
    w.I32(static_cast<int32_t>(s.triangles.size()));
    w.I32(trianglesAt);
    w.I32(108);
    w.I32(texCoordsAt);
    w.I32(verticesAt);
    w.I32(endAt);
    for (int k = 0; k < s.skins; ++k) {
      w.Name("skin", 64);
      w.I32(k);
    }
    for (const auto& t : s.triangles)
      for (int32_t c : t) w.I32(c);
    for (int32_t j = 0; j < vertexCount; ++j) {
      // Vertices without texture coordinates get (0, 0), so texCoords may stay empty.
      auto st = j < static_cast<int32_t>(s.texCoords.size()) ? s.texCoords[j] : std::array<float, 2>{};
      w.F32(st[0]);
      w.F32(st[1]);
    }
    for (const auto& frame : s.frames)
      for (const Vertex& v : frame) {
        w.I16(v.x);
        w.I16(v.y);
        w.I16(v.z);
        w.U8(v.normal0);
        w.U8(v.normal1);
      }
  }
  file.bytes = std::move(w.out);
  file.Put32(104, static_cast<int32_t>(file.bytes.size()));
  return file;
}

// A surface of VertexCount vertices in one frame at (j, 2j, 3j) / 64, with triangles
// (j, j+1, j+2).
inline Surface Strip(const std::string& name, int vertexCount) {
  Surface s{name, {{}}, {}, {}};
  for (int j = 0; j < vertexCount; ++j) {
    s.frames[0].push_back({static_cast<int16_t>(j), static_cast<int16_t>(2 * j), static_cast<int16_t>(3 * j)});
    s.texCoords.push_back({0.5f, 0.25f});
  }
  // Fewer than three vertices give no triangles.
  for (int j = 0; j + 2 < vertexCount; ++j) s.triangles.push_back({j, j + 1, j + 2});
  return s;
}

}  // namespace pictorra::md3_fixture
