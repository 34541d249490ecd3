#include "models/import/import_md3.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "models/import/scene_mesh.h"
#include "models/md3/file_md3.h"
#include "platform/dx/mesh.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

// MD3 positions are stored in 1/64 units.
constexpr float kPositionScale = 1.0f / 64.0f;

// The sine and cosine of the 256 angles a normal byte gives, computed once instead of four
// times a vertex; the table holds the very floats of the formula.
struct TAngles {
  std::array<float, 256> sin, cos;
};

// Not constexpr, and each angle read back through a volatile, so that the C library
// computes the table at run time as it would for a byte read from a file: the compiler
// folds known angles with rounding of its own, a bit off in some last places.
TAngles ComputeAngles() {
  TAngles t;
  // The divisor is 255, so byte 255 is a full turn like byte 0.
  const float twoPi = 2 * std::numbers::pi_v<float>;
  for (int i = 0; i < 256; ++i) {
    volatile float angle = twoPi * i / 255;
    const float a = angle;
    t.sin[size_t(i)] = std::sin(a);
    t.cos[size_t(i)] = std::cos(a);
  }
  return t;
}

// The box of a frame's positions. Scaling by 1/64 is exact and keeps the order, so the
// box of the smallest and the largest coordinates is that of all the positions.
TImportBox BoxOf(std::span<const TMD3Triangle> frame) {
  TImportBox box;
  if (frame.empty()) return box;
  std::array<int16_t, 3> lo = frame[0].XYZ, hi = lo;
  for (const TMD3Triangle& v : frame)
    for (size_t a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], v.XYZ[a]);
      hi[a] = std::max(hi[a], v.XYZ[a]);
    }
  box.Add(lo[0] * kPositionScale, lo[1] * kPositionScale, lo[2] * kPositionScale);
  box.Add(hi[0] * kPositionScale, hi[1] * kPositionScale, hi[2] * kPositionScale);
  return box;
}

// The squared lengths of the normals of a surface's triangles, in stored units: each is
// twice its triangle's area. The cross products are exact in 64-bit integers. With Roots,
// the lengths themselves. The reader checked the corners.
double FaceNormals(const TMD3MeshData& surface, bool roots) {
  const std::span<const TMD3Triangle> p = surface.FrameVertices.Frame(0);
  double sum = 0;
  for (const TMD3Face& face : surface.Faces) {
    const auto &a = p[size_t(face.Corners[0])].XYZ, &b = p[size_t(face.Corners[1])].XYZ,
               &c = p[size_t(face.Corners[2])].XYZ;
    const int64_t ux = a[0] - b[0], uy = a[1] - b[1], uz = a[2] - b[2];
    const int64_t vx = c[0] - b[0], vy = c[1] - b[1], vz = c[2] - b[2];
    const auto nx = double(uy * vz - uz * vy), ny = double(uz * vx - ux * vz), nz = double(ux * vy - uy * vx);
    const double squared = nx * nx + ny * ny + nz * nz;
    sum += roots ? std::sqrt(squared) : squared;
  }
  return sum;
}

const TAngles& Angles() {
  static const TAngles angles = ComputeAngles();
  return angles;
}

TdxVector Normal(const TAngles& t, const std::array<uint8_t, 2>& normal) {
  const float sinA = t.sin[normal[0]];
  return {t.cos[normal[1]] * sinA, t.sin[normal[1]] * sinA, t.cos[normal[0]], 0};
}

}  // namespace

TdxVector DecodeMD3Normal(const std::array<uint8_t, 2>& normal) { return Normal(Angles(), normal); }

void ImportMD3Model(const std::string& /*fileName*/, TdxBitmapList* bitmapList, TStream& stream,
                    TdxVisualObject& target, TStream* /*sceneText*/, const std::function<void()>& /*streamRead*/) {
  TImportGuard guard(target, bitmapList);
  // The file lives only for this call, within the stream's life.
  TFileMD3 file;
  file.LoadInPlace(stream);
  CheckSceneMeshCount(file.MeshData.size(), "surfaces");

  // The reader guarantees VertexCount records of frame 0 for every surface with vertices.
  std::vector<TImportBox> boxes;
  boxes.reserve(file.MeshData.size());
  TImportBox model;
  for (const TMD3MeshData& surface : file.MeshData) {
    boxes.push_back(BoxOf(surface.FrameVertices.Frame(0)));
    model.Add(boxes.back());
  }
  const double scale = model.Scale();

  // What the meshes will hold, counted before any is built.
  TSceneSize size;
  for (const TMD3MeshData& surface : file.MeshData) {
    size.Vertices += surface.FrameVertices.Frame(0).size();
    size.Triangles += surface.Faces.size();
  }
  CheckSceneSize(size);
  // Half the root of triangles times the normals' squares bounds the area from above; only
  // a model this bound does not keep within the limit has it summed triangle by triangle.
  const double unit = double(kPositionScale) * kPositionScale * scale * scale / 2;
  double squares = 0;
  for (const TMD3MeshData& surface : file.MeshData) squares += FaceNormals(surface, false);
  if (std::sqrt(double(size.Triangles) * squares) * unit > SceneLimits().Area) {
    for (const TMD3MeshData& surface : file.MeshData) size.Area += FaceNormals(surface, true) * unit;
    CheckSceneSize(size);
  }

  target.Width = float(model.Extent(0) * scale);
  target.Height = float(model.Extent(1) * scale);
  target.Depth = float(model.Extent(2) * scale);
  file.ModelHeader.FrameCount = 1;

  const TAngles& angles = Angles();
  for (size_t i = 0; i < file.MeshData.size(); ++i) {
    const TMD3MeshData& surface = file.MeshData[i];
    const std::span<const TMD3Triangle> frame0 = surface.FrameVertices.Frame(0);
    TdxVertexList vertices(frame0.size());
    TdxIndexList indices(surface.Faces.size() * 3);
    // Corners were checked against the vertex count by the reader.
    uint32_t* index = indices.data();
    for (const TMD3Face& face : surface.Faces)
      for (int32_t c : face.Corners) {
        *index++ = uint32_t(c);
        vertices[size_t(c)].u = surface.TexCoords[size_t(c)].ST[0];
        vertices[size_t(c)].v = surface.TexCoords[size_t(c)].ST[1];
      }
    // Straight into the surface's unit box, as AddSceneMesh would move them.
    const TUnitBox unit(boxes[i]);
    for (size_t j = 0; j < frame0.size(); ++j) {
      const TMD3Triangle& stored = frame0[j];
      TdxTexVertexNormal& v = vertices[j];
      v.x = unit.X(stored.XYZ[0] * kPositionScale);
      v.y = unit.Y(stored.XYZ[1] * kPositionScale);
      v.z = unit.Z(stored.XYZ[2] * kPositionScale);
      const TdxVector n = Normal(angles, stored.Normal);
      v.nx = n.x;
      v.ny = n.y;
      v.nz = n.z;
    }
    const TMD3Name<64>& name = surface.Header.Name;
    AddPlacedSceneMesh(target, model, boxes[i], std::move(vertices), std::move(indices),
                       StringFromBuffer({name.data(), name.size()}));
  }
}

}  // namespace pictorra
