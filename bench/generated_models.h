#pragma once
// Generated 3D Studio models for the pipeline benchmarks: lumpy spheres, every face in one
// smoothing group, as a modelling program exports a smooth organic shape.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tests/fixtures/fixture3ds.h"

namespace pictorra::bench_models {

// Writes into F one mesh object: a sphere of Stacks x Slices quads, its radius rippled by
// Lumps bumps around and along it, centred at Centre with radius Radius. The pole rings are
// kept as rings of points, so faces = 2 x Slices x (Stacks - 1).
inline void LumpySphere(TFixture3DS& f, const std::string& name, int stacks, int slices, int lumps,
                        const TPoint3DS& centre, double radius) {
  std::vector<TPoint3DS> points;
  for (int i = 0; i <= stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const double th = std::numbers::pi * i / stacks, ph = 2 * std::numbers::pi * j / slices;
      const double r = radius * (1 + 0.25 * std::sin(lumps * ph) * std::sin(th));
      points.push_back({float(centre.X + r * std::sin(th) * std::cos(ph)),
                        float(centre.Y + r * std::sin(th) * std::sin(ph)), float(centre.Z + 1.3 * radius * std::cos(th))});
    }
  std::vector<TFace3DS> faces;
  auto at = [slices](int i, int j) { return uint16_t(i * slices + j % slices); };
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      if (i > 0) faces.push_back({at(i, j), at(i + 1, j), at(i, j + 1), 7});
      if (i + 1 < stacks) faces.push_back({at(i, j + 1), at(i + 1, j), at(i + 1, j + 1), 7});
    }
  std::vector<uint16_t> all(faces.size());
  for (size_t k = 0; k < all.size(); ++k) all[k] = uint16_t(k);
  f.NamedObject(name, [&] {
    f.Chunk(N_TRI_OBJECT, [&] {
      f.PointArray(points);
      f.FaceArray(faces, [&] {
        f.MatGroup("red", all);
        f.SmoothGroup(std::vector<uint32_t>(faces.size(), 1));
      });
    });
  });
}

// Meshes lumpy spheres of Stacks x Slices in a square grid (one when Meshes is 1).
inline std::vector<uint8_t> LumpySpheres(int meshes, int stacks, int slices) {
  TFixture3DS f;
  const int side = int(std::ceil(std::sqrt(double(meshes))));
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      f.MatEntry("red", [&] { f.Chunk(MAT_DIFFUSE, [&] { f.Color24(200, 40, 60); }); });
      for (int m = 0; m < meshes; ++m) {
        const TPoint3DS centre{float(3 * (m % side)), 0, float(-3 * (m / side))};
        LumpySphere(f, meshes == 1 ? "blob" : "blob" + std::to_string(m), stacks, slices, 5 + m % 4, centre, 1);
      }
    });
  });
  return f.Bytes();
}

// A lumpy sphere of 50 x 72 quads: 3,672 vertices and 7,056 faces.
inline std::vector<uint8_t> Model7k() { return LumpySpheres(1, 50, 72); }

// 16 lumpy spheres of 126 x 250 quads: 31,750 vertices and 62,500 faces each, 1,000,000 in all.
inline std::vector<uint8_t> Model1M() { return LumpySpheres(16, 126, 250); }

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace pictorra::bench_models
