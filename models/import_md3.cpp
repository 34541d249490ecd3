/*
 * Builds one scene mesh for each surface of an MD3 model, using frame 0 alone. It passes over the
 * surfaces twice: the first pass grows the model's box, which gives the target its proportions,
 * and the second fills vertices and indices and hands them to AddSceneMesh with that box. Both
 * passes apply the same position scale, so the box and the vertices agree.
 */
#include "models/import_md3.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "models/file_md3.h"
#include "models/scene_mesh.h"
#include "platform/dx/mesh.h"
#include "platform/rtl/streams.h"

namespace pictorra {

namespace {

// MD3 positions are stored in 1/64 units.
constexpr float kPositionScale = 1.0f / 64.0f;

// A name that fills all 64 bytes has no terminator; memchr then returns null and the whole array
// is taken.
std::string NameOf(const TMD3Name<64>& name) {
  const char* end = static_cast<const char*>(std::memchr(name.data(), 0, name.size()));
  return std::string(name.data(), end ? size_t(end - name.data()) : name.size());
}

}  // namespace

// Byte 0 is the angle from the +z axis and byte 1 the turn about it, so a first byte of 0 gives
// (0, 0, 1) whatever the second is.
TdxVector DecodeMD3Normal(const std::array<uint8_t, 2>& normal) {
  // The divisor is 255, so byte 255 is a full turn like byte 0.
  const float twoPi = 2 * std::numbers::pi_v<float>;
  const float a = twoPi * normal[0] / 255;
  const float b = twoPi * normal[1] / 255;
  return {std::cos(b) * std::sin(a), std::sin(b) * std::sin(a), std::cos(a), 0};
}

void ImportMD3Model(const std::string& /*fileName*/, TdxBitmapList* bitmapList, TStream& stream,
                    TdxVisualObject& target, TStream* /*sceneText*/) {
  TImportFrame frame(target, bitmapList);
  // The file lives only for this call, within the stream's life.
  TFileMD3 file;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream))
    file.LoadInPlace(*memory);
  else
    file.LoadFromStream(stream);
  CheckSceneMeshCount(file.MeshData.size(), "surfaces");

  // The reader guarantees VertexCount records of frame 0 for every surface with vertices.
  TImportBox model;
  // Takes in vertices that no face uses as well, since they are also handed over with their mesh.
  for (const TMD3MeshData& surface : file.MeshData)
    for (const TMD3Triangle& stored : surface.FrameVertices.Frame(0)) {
      const auto& p = stored.XYZ;
      model.Add(p[0] * kPositionScale, p[1] * kPositionScale, p[2] * kPositionScale);
    }
  const double scale = model.Scale();
  // The largest side becomes 1: extents of 128, 64 and 64 give 1, 0.5 and 0.5.
  target.Width = float(model.Extent(0) * scale);
  target.Height = float(model.Extent(1) * scale);
  target.Depth = float(model.Extent(2) * scale);
  file.ModelHeader.FrameCount = 1;

  for (const TMD3MeshData& surface : file.MeshData) {
    const size_t vertexCount = size_t(surface.Header.VertexCount);
    std::vector<TdxTexVertexNormal> vertices(vertexCount);
    std::vector<uint32_t> indices;
    indices.reserve(surface.Faces.size() * 3);
    // Corners were checked against the vertex count by the reader.
    for (const TMD3Face& face : surface.Faces)
      for (int32_t c : face.Corners) {
        indices.push_back(uint32_t(c));
        // One index serves texture coordinates, positions and normals alike. A corner shared by
        // several faces just rewrites the same values, and v is kept as stored, without the flip
        // PlacedVertices makes.
        vertices[size_t(c)].u = surface.TexCoords[size_t(c)].ST[0];
        vertices[size_t(c)].v = surface.TexCoords[size_t(c)].ST[1];
      }
    const std::span<const TMD3Triangle> frame0 = surface.FrameVertices.Frame(0);
    for (size_t j = 0; j < vertexCount; ++j) {
      const TMD3Triangle& stored = frame0[j];
      TdxTexVertexNormal& v = vertices[j];
      // Positions stay in model units here, a stored 640 becoming 10; the move into the unit box
      // is left to AddSceneMesh.
      v.x = stored.XYZ[0] * kPositionScale;
      v.y = stored.XYZ[1] * kPositionScale;
      v.z = stored.XYZ[2] * kPositionScale;
      const TdxVector n = DecodeMD3Normal(stored.Normal);
      v.nx = n.x;
      v.ny = n.y;
      v.nz = n.z;
    }
    AddSceneMesh(target, model, std::move(vertices), std::move(indices), NameOf(surface.Header.Name));
  }
}

}  // namespace pictorra
