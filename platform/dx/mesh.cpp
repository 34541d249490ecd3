/*
 * Gives triangle arrays an identity that GPU copies can be keyed by, tests rays against them, and
 * lets shapes draw them. Render hands the canvas the unscaled triangles together with the shape's
 * measures, while RayCast applies the size it is given to each corner itself.
 */
#include "platform/dx/mesh.h"

#include <atomic>

#include "platform/dx/canvas.h"

namespace pictorra {

namespace {

uint64_t NextMeshId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

}  // namespace

TdxMeshData::TdxMeshData() : id_(NextMeshId()) {}

TdxMeshData::TdxMeshData(const TdxMeshData& other)
    : Vertices(other.Vertices), Indices(other.Indices), id_(NextMeshId()) {}

// The Id stays, unlike in copy construction, so the version must move for GPU copies to be
// renewed.
TdxMeshData& TdxMeshData::operator=(const TdxMeshData& other) {
  Vertices = other.Vertices;
  Indices = other.Indices;
  Changed();
  return *this;
}

bool TdxMeshData::RayCast(const TdxVector& rayPos, const TdxVector& rayDir, const TdxVector& size,
                          float* distance) const {
  bool hit = false;
  float best = 0;
  const size_t n = Vertices.size();
  auto at = [&](uint32_t i) {
    const TdxTexVertexNormal& v = Vertices[i];
    return TdxVector{v.x * size.x, v.y * size.y, v.z * size.z, 1};
  };
  // One or two indices left over at the end make no triangle and are ignored.
  for (size_t i = 0; i + 2 < Indices.size(); i += 3) {
    uint32_t a = Indices[i], b = Indices[i + 1], c = Indices[i + 2];
    if (a >= n || b >= n || c >= n) continue;
    float t;
    if (RayCastTriangle(rayPos, rayDir, at(a), at(b), at(c), &t) && (!hit || t < best)) {
      best = t;
      hit = true;
    }
  }
  // On a miss the caller's distance is left untouched.
  if (hit) *distance = best;
  return hit;
}

void TdxShape::Render() {
  TdxCanvas* canvas = Canvas();
  if (!canvas) return;
  canvas->DrawMesh(MeshData(), Material, {Width, Height, Depth, 0});
}

void TdxShape::WriteValues(TdxTextValues& values) const {
  TdxVisualObject::WriteValues(values);
  values.Integer("VertexCount", int64_t(MeshData().Vertices.size()));
  values.Integer("IndexCount", int64_t(MeshData().Indices.size()));
}

TdxMesh::TdxMesh() { Material.SetDiffuseColor(RandomOpaqueColor()); }

}  // namespace pictorra
