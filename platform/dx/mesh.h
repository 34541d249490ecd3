#pragma once
// Shapes: nodes drawn from triangles with a material. A shape's vertices lie in the unit box;
// Width, Height and Depth scale their positions (not their normals), and the node's matrix
// places the result.
#include <cstdint>
#include <vector>

#include "platform/dx/material.h"
#include "platform/dx/object.h"
#include "platform/rtl/bulk_memory.h"

namespace pictorra {

// One vertex: position x, y, z; normal x, y, z; texture u, v (v = 0 at the image's top row).
struct TdxTexVertexNormal {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TdxTexVertexNormal) == 8 * sizeof(float));

// A mesh's lists; a large one lies in bulk memory (huge pages where the system has them).
// An index made by resize() is unset until written.
using TdxVertexList = std::vector<TdxTexVertexNormal, TBulkAllocator<TdxTexVertexNormal>>;
using TdxIndexList = std::vector<uint32_t, TBulkAllocator<uint32_t>>;

// Triangles, three 32-bit indices into Vertices each. A renderer keeps GPU copies keyed by
// Id(). It notices arrays moved into Vertices or Indices (a new buffer); after any other
// change (an edit in place, a copy or list assigned into the old buffer) call Changed().
class TdxMeshData {
 public:
  TdxMeshData();
  TdxMeshData(const TdxMeshData& other);  // a copy has its own Id
  TdxMeshData& operator=(const TdxMeshData& other);

  TdxVertexList Vertices;
  TdxIndexList Indices;

  void Changed() { ++version_; }
  uint64_t Id() const { return id_; }
  uint64_t Version() const { return version_; }
  // Ray against the triangles (positions scaled by Size): nearest distance, or false.
  // Indices out of range are passed over.
  bool RayCast(const TdxVector& rayPos, const TdxVector& rayDir, const TdxVector& size, float* distance) const;

 private:
  uint64_t id_;
  uint64_t version_ = 0;
};

enum TdxAlign : uint8_t { dxNone, dxScale };

class TdxShape : public TdxVisualObject {
 public:
  TdxMaterial Material;
  TdxAlign Align = dxNone;  // kept for the scene's users; shapes always scale by W/H/D
  virtual const TdxMeshData& MeshData() const = 0;
  void Render() override;  // draws MeshData with Material at the canvas's matrix

 protected:
  void WriteValues(TdxTextValues& values) const override;  // adds VertexCount and IndexCount
};

// A shape whose triangles its owner sets. A new mesh gets a random opaque diffuse colour.
class TdxMesh : public TdxShape {
 public:
  TdxMesh();
  TdxMeshData Data;
  const TdxMeshData& MeshData() const override { return Data; }
};

}  // namespace pictorra
