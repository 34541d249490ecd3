#include "platform/dx/round_cube.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pictorra {

namespace {

constexpr float kRadius = 0.15f;  // of the rounded edges, in a cube of side 1
constexpr int kEdgeSteps = 6;     // segments across each 45-degree half of an edge's arc

// Coordinates along one face axis: even angle steps over the rounded bands at both ends,
// one segment over the flat middle.
std::vector<float> AxisSamples() {
  std::vector<float> s;
  for (int i = 0; i <= kEdgeSteps; ++i) {
    double theta = -std::numbers::pi / 4 * (1 - double(i) / kEdgeSteps);
    s.push_back(float(-0.5 + kRadius + kRadius * std::tan(theta)));
  }
  for (int i = kEdgeSteps; i >= 0; --i) s.push_back(-s[size_t(i)]);
  return s;
}

TdxMeshData BuildRoundCube() {
  // Each point of a face grid is pulled onto the rounded surface: the nearest point of the
  // inner box (the cube shrunk by the radius) plus the radius along the way out, which is
  // also the normal. Flat parts keep the face normal; edges and corners curve smoothly.
  const std::vector<float> s = AxisSamples();
  const int n = int(s.size());
  TdxMeshData data;
  const struct {
    float normal[3], u[3], v[3];
  } kFaces[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  const float inner = 0.5f - kRadius;
  for (const auto& f : kFaces) {
    const uint32_t base = uint32_t(data.Vertices.size());
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        float p[3], q[3], d[3];
        for (int k = 0; k < 3; ++k) {
          p[k] = 0.5f * f.normal[k] + s[size_t(i)] * f.u[k] + s[size_t(j)] * f.v[k];
          q[k] = std::clamp(p[k], -inner, inner);
          d[k] = p[k] - q[k];
        }
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& c : d) c /= len;
        TdxTexVertexNormal v;
        v.x = q[0] + kRadius * d[0], v.y = q[1] + kRadius * d[1], v.z = q[2] + kRadius * d[2];
        v.nx = d[0], v.ny = d[1], v.nz = d[2];
        v.u = float(i) / float(n - 1), v.v = 1 - float(j) / float(n - 1);
        data.Vertices.push_back(v);
      }
    // Clockwise seen from outside, the side the renderer draws: u x v is the normal, so
    // a, b, c (along u, then v) would turn the other way.
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i) {
        uint32_t a = base + uint32_t(j * n + i), b = a + 1, c = a + uint32_t(n) + 1, d = a + uint32_t(n);
        data.Indices.insert(data.Indices.end(), {a, c, b, a, d, c});
      }
  }
  return data;
}

}  // namespace

const TdxMeshData& TdxRoundCube::MeshData() const {
  static const TdxMeshData data = BuildRoundCube();
  return data;
}

}  // namespace pictorra
