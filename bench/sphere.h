#pragma once
// A generated test mesh shared by the render benchmarks.
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/dx/mesh.h"

namespace pictorra {

// A sphere of Rings x Segments quads, two triangles each, in the unit box.
inline void MakeSphere(TdxMeshData& data, int rings, int segments) {
  TdxVertexList v;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      const double theta = std::numbers::pi * r / rings, phi = 2 * std::numbers::pi * s / segments;
      const float x = float(std::sin(theta) * std::cos(phi)), y = float(std::sin(theta) * std::sin(phi)),
                  z = float(std::cos(theta));
      v.push_back({x / 2, y / 2, z / 2, x, y, z, float(s) / segments, float(r) / rings});
    }
  TdxIndexList idx;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + 1, c = a + uint32_t(segments) + 2,
                     d = a + uint32_t(segments) + 1;
      idx.insert(idx.end(), {a, c, d, a, b, c});  // clockwise seen from outside
    }
  data.Vertices = std::move(v);
  data.Indices = std::move(idx);
}

}  // namespace pictorra
