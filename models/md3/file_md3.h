#pragma once
// A Quake III model file (MD3): header, frame bounds, tags and surfaces, as stored.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace pictorra {

class TStream;

// A file whose counts or offsets do not fit the bytes that are there.
// Messages begin with "Invalid MD3 file: ".
PICTORRA_EXCEPTION(EMD3Error, Exception)

using TMD3Vector3 = std::array<float, 3>;  // x, y, z
using TMD3Matrix3 = std::array<float, 9>;  // three axes of x, y, z

// Names are kept at their full width; a shorter name is padded with zero bytes.
template <size_t N>
using TMD3Name = std::array<char, N>;

// The identifier and version of the files read.
inline constexpr char kMD3Ident[] = "IDP3";
inline constexpr int32_t kMD3Version = 15;

struct TMD3Header {
  static constexpr int64_t kSize = 108;
  TMD3Name<4> Ident{};
  int32_t Version = 0;
  TMD3Name<64> Name{};
  int32_t Flags = 0;
  int32_t FrameCount = 0;
  int32_t TagCount = 0;
  int32_t SurfaceCount = 0;
  int32_t SkinCount = 0;
  int32_t FramesOffset = 0;
  int32_t TagsOffset = 0;
  int32_t SurfacesOffset = 0;
  int32_t EndOffset = 0;
};

// The bounds of one animation frame.
struct TMD3Bone {
  static constexpr int64_t kSize = 56;
  TMD3Vector3 MinBounds{};
  TMD3Vector3 MaxBounds{};
  TMD3Vector3 LocalOrigin{};
  float Radius = 0;
  TMD3Name<16> Name{};
};

struct TMD3Tag {
  static constexpr int64_t kSize = 112;
  TMD3Name<64> Name{};
  TMD3Vector3 Origin{};
  TMD3Matrix3 Axes{};
};

struct TMD3MeshHeader {
  static constexpr int64_t kSize = 108;
  TMD3Name<4> Ident{};
  TMD3Name<64> Name{};
  int32_t Flags = 0;
  int32_t FrameCount = 0;
  int32_t SkinCount = 0;
  int32_t VertexCount = 0;
  int32_t TriangleCount = 0;
  int32_t TrianglesOffset = 0;  // offsets are from the surface's start
  int32_t SkinsOffset = 0;      // unused: the skins follow the header
  int32_t TexCoordsOffset = 0;
  int32_t VerticesOffset = 0;
  int32_t EndOffset = 0;  // the next surface's start
};

struct TMD3Skin {
  static constexpr int64_t kSize = 68;
  TMD3Name<64> Name{};
  int32_t ShaderIndex = 0;
};

// One triangle: three indices into the vertices of one frame.
struct TMD3Face {
  static constexpr int64_t kSize = 12;
  std::array<int32_t, 3> Corners{};
};

struct TMD3TexCoord {
  static constexpr int64_t kSize = 8;
  std::array<float, 2> ST{};
};

// One vertex of one frame (the format calls these triangles): position in 1/64 units and
// the normal's direction as two angle bytes.
struct TMD3Triangle {
  static constexpr int64_t kSize = 8;
  std::array<int16_t, 3> XYZ{};
  std::array<uint8_t, 2> Normal{};
};

// The vertices of every frame of a surface, frame 0's VertexCount records first, then frame
// 1's, and so on. The stored records are kept as the file has them, and a frame is decoded
// when one of its vertices is first asked for: an import needs frame 0 of files that hold
// hundreds. Reading a frame for the first time changes the object, so two threads must
// not read one at once.
class TMD3FrameVertices {
 public:
  TMD3FrameVertices() = default;
  // VertexCount x FrameCount stored records at Records, which Bytes keeps alive.
  TMD3FrameVertices(std::shared_ptr<const uint8_t[]> bytes, const uint8_t* records, size_t vertexCount,
                    size_t frameCount);

  size_t size() const { return vertexCount_ * frameCount_; }
  bool empty() const { return size() == 0; }
  // Vertex I of all frames: vertex I mod VertexCount of frame I / VertexCount.
  const TMD3Triangle& operator[](size_t i) const { return Frame(i / vertexCount_)[i % vertexCount_]; }
  // The VertexCount vertices of frame F, F below the surface's FrameCount.
  std::span<const TMD3Triangle> Frame(size_t f) const {
    if (f < decoded_.size() && decoded_[f]) [[likely]]
      return {decoded_[f].get(), vertexCount_};
    return Decode(f);
  }

 private:
  std::span<const TMD3Triangle> Decode(size_t f) const;

  std::shared_ptr<const uint8_t[]> bytes_;
  const uint8_t* records_ = nullptr;
  size_t vertexCount_ = 0, frameCount_ = 0;
  mutable std::vector<std::unique_ptr<TMD3Triangle[]>> decoded_;  // by frame; empty until decoded
};

struct TMD3MeshData {
  TMD3MeshHeader Header;
  std::vector<TMD3Skin> Skins;
  std::vector<TMD3Face> Faces;
  std::vector<TMD3TexCoord> TexCoords;
  TMD3FrameVertices FrameVertices;
};

struct TFileMD3 {
  TMD3Header ModelHeader;
  std::vector<TMD3Bone> Frames;
  std::vector<TMD3Tag> Tags;  // frame 0's TagCount tags first
  std::vector<TMD3MeshData> MeshData;

  // Reads the file from the stream's position: the header, then the frames, the tags and
  // the surfaces one after another, each surface found at the end of the one before.
  // Raises EMD3Error when the header is not that of an MD3 of version 15 (an empty file,
  // another identifier or version, a header cut short) and when a count or an offset does
  // not fit the stream (a count below zero, an array running past the end, a surface that
  // would not advance the walk, a surface with vertices but no frame, a corner outside
  // its surface's vertices).
  void LoadFromStream(TStream& stream);
  // LoadFromStream without copying the vertices from a stream that holds its bytes in memory
  // (TStream::MemoryBytes): they are decoded from the stream's own bytes when asked for, so
  // the stream must outlive this object, its bytes unchanged. Any other stream is read as
  // LoadFromStream reads it.
  void LoadInPlace(TStream& stream);
};

}  // namespace pictorra
