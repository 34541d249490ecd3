#pragma once
// Hostile model files for the pipeline driver: small files that are valid or nearly so but
// built to be large, and things that are not model files at all. Each case writes its
// model into a folder at run time (the large ones take well under a second) and says how
// the driver must end: icons with the model drawn, empty icons, or a failure whose message
// names the file and the reason. The pipeline tests check the outcome and the memory
// bound; bench_app_hostile times each case.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/md3_fixture.h"

namespace pictorra::hostile {

inline std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A tetrahedron at grid cell I of a 256-wide grid, overlapping its neighbours, so that
// many of them cover a square whatever side the renderer culls.
inline std::vector<std::array<float, 3>> Tetrahedron(size_t i, float scale = 1) {
  const float x = float(i % 256) * scale, y = float(i / 256 % 256) * scale, z = float(i / 65536) * scale;
  const float s = 3 * scale;
  return {{x, y, z}, {x + s, y, z}, {x, y + s, z}, {x + s / 3, y + s / 3, z + s}};
}
inline const std::vector<std::array<uint16_t, 3>> kTetrahedronFaces = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};

// Count tetrahedra, each a mesh of its own; with Materials > 0 the file has that many
// materials and every mesh names one that is not among them.
inline std::vector<uint8_t> Tetrahedra3DS(size_t count, size_t materials = 0, float scale = 1) {
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  for (size_t k = 0; k < materials; ++k) b.Material("material" + std::to_string(k), 200, 60, 40);
  for (size_t i = 0; i < count; ++i)
    b.Mesh("m" + std::to_string(i), Tetrahedron(i, scale), kTetrahedronFaces, {},
           materials ? "missing" + std::to_string(i) : "");
  b.End().End();
  return b.Bytes();
}

// Meshes spheres of (Stacks + 1) x Slices vertices and exactly Faces faces each: the
// sphere's own triangles from the top down, cut off or padded with repeats of the last one.
// They lie side by side, eight to a row; smooth, or flat: no smoothing masks, so that
// every face has vertices of its own.
inline std::vector<uint8_t> Spheres3DS(int meshes, int faces, int slices, int stacks, bool smooth) {
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  b.Material("clay", 190, 120, 80);
  std::vector<std::array<float, 3>> points;
  std::vector<std::array<uint16_t, 3>> tris;
  for (int m = 0; m < meshes; ++m) {
    points.clear();
    tris.clear();
    for (int i = 0; i <= stacks; ++i) {
      const double theta = M_PI * i / stacks;
      for (int j = 0; j < slices; ++j) {
        const double phi = 2 * M_PI * j / slices;
        points.push_back({float(2.5 * (m % 8) + std::sin(theta) * std::cos(phi)),
                          float(2.5 * (m / 8) + std::sin(theta) * std::sin(phi)), float(std::cos(theta))});
      }
    }
    auto at = [slices](int i, int j) { return uint16_t(i * slices + j % slices); };
    for (int i = 0; i < stacks && int(tris.size()) < faces; ++i)
      for (int j = 0; j < slices && int(tris.size()) < faces; ++j) {
        if (i > 0) tris.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
        if (i + 1 < stacks && int(tris.size()) < faces) tris.push_back({at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
      }
    while (int(tris.size()) < faces) tris.push_back(tris.back());
    b.Mesh("sphere" + std::to_string(m), points, tris, smooth ? std::vector<uint32_t>(tris.size(), 1) : std::vector<uint32_t>{},
           "clay");
  }
  b.End().End();
  return b.Bytes();
}

// A small generator of its own, so that the random models are the same on every machine.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  float Unit() { return float(Next() >> 40) / float(1 << 24); }  // in [0, 1)

 private:
  uint64_t s_;
};

// Meshes of Faces faces without smoothing masks, all over the four points of a tetrahedron
// of side Size at grid cell m, so that nearly every corner needs a copy of its vertex.
inline std::vector<uint8_t> ReusedTetrahedra3DS(size_t meshes, size_t faces, float size) {
  std::vector<std::array<uint16_t, 3>> tris(faces);
  for (size_t k = 0; k < faces; ++k) tris[k] = kTetrahedronFaces[k % 4];
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  for (size_t m = 0; m < meshes; ++m) {
    const float x = float(m % 16), y = float(m / 16);
    b.Mesh("m" + std::to_string(m), {{x, y, 0}, {x + size, y, 0}, {x, y + size, 0}, {x, y, size}}, tris, {}, "");
  }
  b.End().End();
  return b.Bytes();
}

// Meshes of Copies faces each, all one triangle that faces the camera and fills the model's
// box, smoothed: three vertices a mesh, and each copy drawn over the whole picture.
inline std::vector<uint8_t> LargeTriangleCopies3DS(size_t meshes, size_t copies) {
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  for (size_t m = 0; m < meshes; ++m) {
    const float y = -0.01f * float(m);
    b.Mesh("large" + std::to_string(m), {{0, y, 0}, {1, y, 0}, {0, y, 1}},
           std::vector<std::array<uint16_t, 3>>(copies, {0, 1, 2}), std::vector<uint32_t>(copies, 1), "");
  }
  b.End().End();
  return b.Bytes();
}

// Meshes of Vertices points strewn in a cube of side Side each, eight cubes to a row 1.25
// apart, and Faces random faces over them, without smoothing masks: a valid file of the
// largest meshes the format holds, every face flat. With TexCoords every vertex has texture
// coordinates (random: none is a half float); with Smooth > 0 that many faces of every 100
// are in smoothing group 1. With Textures > 0 mesh m has the white material "tex<k>", k = m
// modulo Textures, whose texture map is the file "t<k>.png".
inline std::vector<uint8_t> RandomFaces3DS(size_t meshes, size_t vertices, size_t faces, float side = 1,
                                           bool texCoords = false, int smooth = 0, size_t textures = 0) {
  TRandom random(0x9E3779B97F4A7C15u);
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  for (size_t k = 0; k < textures; ++k)
    b.Material("tex" + std::to_string(k), 255, 255, 255, "t" + std::to_string(k) + ".png");
  std::vector<std::array<float, 3>> points(vertices);
  std::vector<std::array<uint16_t, 3>> tris(faces);
  std::vector<std::array<float, 2>> uv(texCoords ? vertices : 0);
  for (size_t m = 0; m < meshes; ++m) {
    const float x = 1.25f * float(m % 8), z = -1.25f * float(m / 8);
    for (auto& p : points) p = {x + side * random.Unit(), side * random.Unit(), z + side * random.Unit()};
    for (auto& t : tris)
      for (uint16_t& c : t) c = uint16_t(random.Next() % vertices);
    for (auto& c : uv) c = {random.Unit(), random.Unit()};
    std::vector<uint32_t> groups(smooth > 0 ? faces : 0);
    for (size_t k = 0; k < groups.size(); ++k) groups[k] = int(k % 100) < smooth ? 1 : 0;
    b.Mesh("random" + std::to_string(m), points, tris, groups, textures ? "tex" + std::to_string(m % textures) : "", uv);
  }
  b.End().End();
  return b.Bytes();
}

// One MD3 surface of Triangles triangles over the 64 corners of a small grid.
inline std::vector<uint8_t> ManyTrianglesMD3(size_t triangles) {
  md3_fixture::Surface s;
  s.name = "many";
  s.frames.resize(1);
  for (int16_t j = 0; j < 64; ++j) s.frames[0].push_back({int16_t(j % 8 * 64), int16_t(j / 8 * 64), int16_t(j % 3 * 64)});
  s.texCoords.assign(64, {0, 0});
  s.triangles.resize(triangles);
  for (size_t k = 0; k < triangles; ++k) {
    const auto j = int32_t(k % 49);
    const int32_t at = j / 7 * 8 + j % 7;
    s.triangles[k] = {at, at + 1, at + 8};
  }
  return md3_fixture::Build({s}).bytes;
}

// One MD3 surface of Vertices vertices in rows of 2,000, the triangles a strip over them
// (j, j + 1, j + 2), with texture coordinates that are no half floats.
inline std::vector<uint8_t> StripMD3(size_t vertices) {
  md3_fixture::Surface s;
  s.name = "strip";
  s.frames.resize(1);
  s.frames[0].resize(vertices);
  for (size_t j = 0; j < vertices; ++j) s.frames[0][j] = {int16_t(j % 2000), int16_t(j / 2000 % 2000), int16_t(j % 7)};
  s.texCoords.assign(vertices, {0.1f, 0.3f});
  s.triangles.resize(vertices - 2);
  for (size_t j = 0; j + 2 < vertices; ++j) s.triangles[j] = {int32_t(j), int32_t(j + 1), int32_t(j + 2)};
  return md3_fixture::Build({s}).bytes;
}

// Count tetrahedra as MD3 surfaces.
inline std::vector<uint8_t> TetrahedraMD3(size_t count) {
  std::vector<md3_fixture::Surface> surfaces(count);
  for (size_t i = 0; i < count; ++i) {
    md3_fixture::Surface& s = surfaces[i];
    s.name = "s" + std::to_string(i);
    s.frames.resize(1);
    for (const auto& p : Tetrahedron(i)) s.frames[0].push_back({int16_t(p[0] * 8), int16_t(p[1] * 8), int16_t(p[2] * 8)});
    s.texCoords.assign(4, {0, 0});
    for (const auto& f : kTetrahedronFaces) s.triangles.push_back({f[0], f[1], f[2]});
  }
  return md3_fixture::Build(surfaces).bytes;
}

// A model file of one tetrahedron naming the material "missing" (which no entry names) and,
// after it, Count copies of Chunk, under Parent (MDATA or KFDATA): files of millions of small
// chunks, made by copying bytes.
inline std::vector<uint8_t> OneMeshAndMany3DS(uint16_t parent, const std::vector<uint8_t>& chunk, size_t count) {
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  b.Mesh("m0", Tetrahedron(0), kTetrahedronFaces, {}, "missing");
  if (parent != MDATA) b.End().Begin(parent);
  std::vector<uint8_t> copies(chunk.size() * count);
  for (size_t i = 0; i < count; ++i) std::memcpy(copies.data() + i * chunk.size(), chunk.data(), chunk.size());
  b.Bytes(copies);
  b.End().End();
  return b.Bytes();
}

// The bytes of one chunk of Tag holding Body.
inline std::vector<uint8_t> ChunkBytes(uint16_t tag, const std::vector<uint8_t>& body = {}) {
  TFixture3DS b;
  b.Begin(tag).Bytes(body).End();
  return b.Bytes();
}

// Count meshes as a modelling program writes them, each with what such a program gives a
// mesh: texture coordinates, a matrix, smoothing groups, a material of its own with colours,
// percentages and a texture map, and a keyframer node with a pivot, a box and three tracks.
inline std::vector<uint8_t> Furnished3DS(size_t count) {
  TFixture3DS b;
  auto pct = [&b](uint16_t tag, uint16_t value) {
    b.Begin(tag);
    b.Begin(INT_PERCENTAGE);
    b.Word(value);
    b.End();
    b.End();
  };
  auto colour = [&b](uint16_t tag, uint8_t r, uint8_t g, uint8_t bl) {
    b.Begin(tag);
    for (uint16_t t : {COLOR_24, LIN_COLOR_24}) {
      b.Begin(t);
      b.Byte(r).Byte(g).Byte(bl);
      b.End();
    }
    b.End();
  };
  auto single = [&b](uint16_t tag, float v) {
    b.Begin(tag);
    b.Single(v);
    b.End();
  };
  b.Begin(M3DMAGIC).Begin(MDATA);
  for (size_t i = 0; i < count; ++i) {
    b.Begin(MAT_ENTRY);
    b.Begin(MAT_NAME);
    b.String("material" + std::to_string(i));
    b.End();
    colour(MAT_AMBIENT, 40, 10, 10);
    colour(MAT_DIFFUSE, 200, 60, 40);
    colour(MAT_SPECULAR, 230, 230, 230);
    for (uint16_t tag : {MAT_SHININESS, MAT_SHIN2PCT, MAT_TRANSPARENCY, MAT_XPFALL, MAT_REFBLUR, MAT_SELF_ILPCT})
      pct(tag, 10);
    b.Begin(MAT_SHADING);
    b.Word(3);
    b.End();
    single(MAT_WIRESIZE, 1);
    b.Begin(MAT_TEXMAP);
    b.Begin(INT_PERCENTAGE);
    b.Word(100);
    b.End();
    b.Begin(MAT_MAPNAME);
    b.String("absent.png");
    b.End();
    b.Begin(MAT_MAP_TILING);
    b.Word(0);
    b.End();
    for (uint16_t tag : {MAT_MAP_TEXBLUR, MAT_MAP_USCALE, MAT_MAP_VSCALE, MAT_MAP_UOFFSET, MAT_MAP_VOFFSET})
      single(tag, 1);
    b.End();
    b.End();
  }
  for (size_t i = 0; i < count; ++i) {
    const auto points = Tetrahedron(i);
    b.Begin(NAMED_OBJECT);
    b.String("m" + std::to_string(i));
    b.Begin(N_TRI_OBJECT);
    b.Begin(POINT_ARRAY);
    b.Word(uint16_t(points.size()));
    for (const auto& p : points)
      for (float c : p) b.Single(c);
    b.End();
    b.Begin(TEX_VERTS);
    b.Word(uint16_t(points.size()));
    for (size_t k = 0; k < points.size(); ++k) b.Single(float(k & 1)), b.Single(float(k >> 1));
    b.End();
    b.Begin(MESH_MATRIX);
    for (int k = 0; k < 12; ++k) b.Single(k % 4 == 0 ? 1.0f : 0.0f);
    b.End();
    b.Begin(FACE_ARRAY);
    b.Word(uint16_t(kTetrahedronFaces.size()));
    for (const auto& f : kTetrahedronFaces) {
      for (uint16_t c : f) b.Word(c);
      b.Word(7);
    }
    b.Begin(MSH_MAT_GROUP);
    b.String("material" + std::to_string(i));
    b.Word(uint16_t(kTetrahedronFaces.size()));
    for (size_t k = 0; k < kTetrahedronFaces.size(); ++k) b.Word(uint16_t(k));
    b.End();
    b.Begin(SMOOTH_GROUP);
    for (size_t k = 0; k < kTetrahedronFaces.size(); ++k) b.Cardinal(1);
    b.End();
    b.End();
    b.End();
    b.End();
  }
  b.End();
  b.Begin(KFDATA);
  for (size_t i = 0; i < count; ++i) {
    b.Begin(OBJECT_NODE_TAG);
    b.Begin(NODE_ID);
    b.Word(uint16_t(i));
    b.End();
    b.Begin(NODE_HDR);
    b.String("m" + std::to_string(i));
    b.Word(0), b.Word(0), b.Word(0xFFFF);
    b.End();
    b.Begin(PIVOT);
    b.Single(0), b.Single(0), b.Single(0);
    b.End();
    b.Begin(BOUNDBOX);
    for (int k = 0; k < 6; ++k) b.Single(float(k / 3));
    b.End();
    for (uint16_t track : {POS_TRACK_TAG, ROT_TRACK_TAG, SCL_TRACK_TAG}) {
      b.Begin(track);
      b.Word(0), b.Cardinal(0), b.Cardinal(0), b.Cardinal(1);  // flags, two reserved, one key
      b.Cardinal(0), b.Word(0);                        // the key at frame 0, no spline values
      for (int k = 0; k < (track == ROT_TRACK_TAG ? 4 : 3); ++k) b.Single(track == SCL_TRACK_TAG ? 1.0f : 0.0f);
      b.End();
    }
    b.End();
  }
  b.End().End();
  return b.Bytes();
}

// A tetrahedron whose material, as an editor writes it with supersampling on, holds
// MAT_SUPERSMP and other settings that the material record has no field for.
inline std::vector<uint8_t> Supersampled3DS() {
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  b.Begin(MAT_ENTRY);
  b.Begin(MAT_NAME);
  b.String("clay");
  b.End();
  b.Begin(MAT_DIFFUSE);
  b.Begin(COLOR_24);
  b.Byte(200).Byte(60).Byte(40);
  b.End();
  b.End();
  b.Chunk(MAT_SUPERSMP);
  b.Begin(MAT_BUMP_PERCENT);
  b.Word(50);
  b.End();
  b.End();
  b.Mesh("m0", Tetrahedron(0), kTetrahedronFaces, {}, "clay");
  b.End().End();
  return b.Bytes();
}

// Meshes whose chunk of Tag (a counted array of ElemBytes elements) is only its header and a
// count of 65,535, so that the array lies in the bytes after it: the following meshes and a
// block at the end. Every mesh claims the same bytes. A mesh is a tetrahedron with the chunk
// after its points, or for POINT_ARRAY the chunk alone.
inline std::vector<uint8_t> OverlappingArrays3DS(uint16_t tag, size_t elemBytes, size_t meshes) {
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  for (size_t i = 0; i < meshes; ++i) {
    b.Begin(NAMED_OBJECT);
    b.String("");
    b.Begin(N_TRI_OBJECT);
    if (tag != POINT_ARRAY) {
      b.Begin(POINT_ARRAY);
      b.Word(4);
      for (const auto& p : Tetrahedron(0))
        for (float c : p) b.Single(c);
      b.End();
    }
    b.Word(tag), b.Cardinal(8), b.Word(65535);
    b.End();
    b.End();
  }
  b.Begin(0x0F0F);
  b.Bytes(std::vector<uint8_t>(elemBytes * 65535));
  b.End();
  b.End().End();
  return b.Bytes();
}

// Meshes of a tetrahedron each, whose face array holds Groups material groups: with Claim,
// bare ones (an empty name and the count 65,535, nine bytes) that all claim the same face
// indices after them, ahead of a block that holds them; else groups of one face index each.
inline std::vector<uint8_t> MaterialGroups3DS(size_t meshes, size_t groups, bool claim) {
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  const auto side = size_t(std::ceil(std::sqrt(double(meshes))));  // the meshes in a square
  TFixture3DS group;  // the groups of every mesh, written as one
  for (size_t g = 0; g < groups; ++g) {
    group.Header(MSH_MAT_GROUP, claim ? 9 : 11).Byte(0);
    if (claim)
      group.Word(65535);
    else
      group.Word(1).Word(0);
  }
  const std::vector<uint8_t> groupBytes = group.Bytes();
  for (size_t i = 0; i < meshes; ++i) {
    b.Begin(NAMED_OBJECT);
    b.String("m" + std::to_string(i));
    b.Begin(N_TRI_OBJECT);
    b.Begin(POINT_ARRAY);
    b.Word(4);
    for (const auto& p : Tetrahedron(i % side + i / side * 256))
      for (float c : p) b.Single(c);
    b.End();
    b.Begin(FACE_ARRAY);
    b.Word(uint16_t(kTetrahedronFaces.size()));
    for (const auto& f : kTetrahedronFaces) {
      for (uint16_t c : f) b.Word(c);
      b.Word(7);
    }
    b.Bytes(groupBytes);
    if (claim) {
      b.Begin(0x0F0F);
      b.Bytes(std::vector<uint8_t>(2 * 65535));
      b.End();
    }
    b.End();
    b.End();
    b.End();
  }
  b.End().End();
  return b.Bytes();
}

// A tetrahedron whose point count is one higher than the points it holds, as a writer may get
// it wrong: the last point is read from the face array's first bytes.
inline std::vector<uint8_t> PointCountOneTooHigh3DS() {
  TFixture3DS b;
  b.Begin(M3DMAGIC).Begin(MDATA);
  b.Mesh("m0", Tetrahedron(0), kTetrahedronFaces, {}, "");
  b.End();
  b.End();
  // The first point array: after the headers of M3DMAGIC, MDATA, NAMED_OBJECT ("m0") and
  // N_TRI_OBJECT, its own header and then the count.
  std::vector<uint8_t> out = b.Bytes();
  out[6 + 6 + 6 + 3 + 6 + 6] = 5;
  return out;
}

// A file of Size bytes that holds nothing: a hole.
inline std::string WriteSparse(const std::string& path, int64_t size, const std::vector<uint8_t>& head = {}) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (!head.empty() && ::write(fd, head.data(), head.size()) != ssize_t(head.size())) {
    }
    if (::ftruncate(fd, size) != 0) {
    }
    ::close(fd);
  }
  return path;
}

enum class TOutcome {
  Drawn,  // exit 0, icons in which the model covers many pixels
  Empty,  // exit 0, icons written (the model holds nothing to draw)
  Fails,  // exit non-zero; the output holds `Cannot load "<name>": <Reason>`
};

struct THostileCase {
  std::string Name;  // the model's file name
  std::function<void(const std::string& path)> Make;
  TOutcome Outcome;
  std::string Reason;
};

inline const std::vector<THostileCase>& HostileCases() {
  static const std::vector<THostileCase> cases = [] {
    std::vector<THostileCase> c;
    auto bytes = [](std::function<std::vector<uint8_t>()> make) {
      return [make](const std::string& path) { WriteBytes(path, make()); };
    };
    auto tooMany = [](const char* what) {
      return std::string("Too many meshes: the model has 100000 ") + what + ", at most 65535 can be loaded";
    };
    // Many objects.
    c.push_back({"meshes-30000.3ds", bytes([] { return Tetrahedra3DS(30000); }), TOutcome::Drawn, ""});
    c.push_back({"meshes-65535.3ds", bytes([] { return Tetrahedra3DS(65535); }), TOutcome::Drawn, ""});
    c.push_back({"meshes-100000.3ds", bytes([] { return Tetrahedra3DS(100000); }), TOutcome::Fails, tooMany("meshes")});
    c.push_back({"surfaces-65535.md3", bytes([] { return TetrahedraMD3(65535); }), TOutcome::Drawn, ""});
    c.push_back({"surfaces-100000.md3", bytes([] { return TetrahedraMD3(100000); }), TOutcome::Fails, tooMany("surfaces")});
    c.push_back({"materials-60000.3ds", bytes([] { return Tetrahedra3DS(60000, 60000); }), TOutcome::Drawn, ""});
    // Model structure: millions of small chunks, each costing the reader many times its bytes,
    // and a valid material holding settings that the material record does not keep.
    // Chunks is the number the file holds, top chunk included: the mesh and its sections take 7.
    auto tooManyChunks = [](size_t chunks) {
      return "Too many chunks: the model has " + std::to_string(chunks) + " chunks, at most 8388608 can be loaded";
    };
    const std::vector<uint8_t> bareEntry = ChunkBytes(MAT_ENTRY), bareNode = ChunkBytes(OBJECT_NODE_TAG),
                               emptyObject = ChunkBytes(NAMED_OBJECT, {0}), unknown = ChunkBytes(0x0F0F);
    c.push_back({"materials-1m.3ds", bytes([=] { return OneMeshAndMany3DS(MDATA, bareEntry, 1000000); }),
                 TOutcome::Fails, "Too many materials: the model has 1000000 materials, at most 262144 can be loaded"});
    c.push_back({"materials-22m.3ds", bytes([=] { return OneMeshAndMany3DS(MDATA, bareEntry, 22000000); }),
                 TOutcome::Fails, tooManyChunks(22000007)});
    c.push_back({"nodes-1m.3ds", bytes([=] { return OneMeshAndMany3DS(KFDATA, bareNode, 1000000); }), TOutcome::Fails,
                 "Too many keyframer nodes: the model has 1000000 keyframer nodes, at most 262144 can be loaded"});
    c.push_back({"nodes-22m.3ds", bytes([=] { return OneMeshAndMany3DS(KFDATA, bareNode, 22000000); }),
                 TOutcome::Fails, tooManyChunks(22000008)});
    c.push_back({"objects-1m.3ds", bytes([=] { return OneMeshAndMany3DS(MDATA, emptyObject, 1000000); }),
                 TOutcome::Fails, "Too many objects: the model has 1000001 objects, at most 262144 can be loaded"});
    c.push_back({"objects-19m.3ds", bytes([=] { return OneMeshAndMany3DS(MDATA, emptyObject, 19000000); }),
                 TOutcome::Fails, tooManyChunks(19000007)});
    c.push_back({"unknown-22m.3ds", bytes([=] { return OneMeshAndMany3DS(MDATA, unknown, 22000000); }),
                 TOutcome::Fails, tooManyChunks(22000007)});
    c.push_back({"furnished-65535.3ds", bytes([] { return Furnished3DS(65535); }), TOutcome::Drawn, ""});
    c.push_back({"supersampled.3ds", bytes([] { return Supersampled3DS(); }), TOutcome::Drawn, ""});
    // Arrays whose counts run past their chunks: many small chunks claiming the same large
    // array after them, and meshes that hold more material groups than their records may.
    auto pastChunk = [](const char* tag, int bytes, int size) {
      return std::string("Array past its chunk: the model has a ") + tag + " chunk whose array runs " +
             std::to_string(bytes) + " bytes past its end, at most " + std::to_string(size) + " can be loaded";
    };
    c.push_back({"groups-overlapping.3ds", bytes([] { return MaterialGroups3DS(1, 65535, true); }), TOutcome::Fails,
                 pastChunk("MSH_MAT_GROUP", 131070, 9)});
    c.push_back({"points-overlapping.3ds", bytes([] { return OverlappingArrays3DS(POINT_ARRAY, 12, 65535); }),
                 TOutcome::Fails, pastChunk("POINT_ARRAY", 786420, 8)});
    c.push_back({"texverts-overlapping.3ds", bytes([] { return OverlappingArrays3DS(TEX_VERTS, 8, 65535); }),
                 TOutcome::Fails, pastChunk("TEX_VERTS", 524280, 8)});
    c.push_back({"flags-overlapping.3ds", bytes([] { return OverlappingArrays3DS(POINT_FLAG_ARRAY, 2, 65535); }),
                 TOutcome::Fails, pastChunk("POINT_FLAG_ARRAY", 131070, 8)});
    c.push_back({"count-one-too-high.3ds", bytes([] { return PointCountOneTooHigh3DS(); }), TOutcome::Drawn, ""});
    c.push_back({"groups-16x65535.3ds", bytes([] { return MaterialGroups3DS(16, 65535, false); }), TOutcome::Drawn, ""});
    c.push_back({"groups-127x65535.3ds", bytes([] { return MaterialGroups3DS(127, 65535, false); }), TOutcome::Fails,
                 "Too many material groups: the model has 8322945 material groups, at most 1048576 can be loaded"});
    // 40 meshes of 65,535 faces: smooth spheres (52 MB), and flat ones of 65,535 vertices
    // each (57 MB), whose faces all get vertices of their own.
    c.push_back({"smooth-40x65535.3ds", bytes([] { return Spheres3DS(40, 65535, 256, 128, true); }), TOutcome::Drawn,
                 ""});
    c.push_back({"flat-40x65535.3ds", bytes([] { return Spheres3DS(40, 65535, 255, 256, false); }), TOutcome::Drawn,
                 ""});
    // Geometry that would take more memory or drawing than the bounds allow, refused before
    // any mesh is built, and a valid file of the largest flat meshes, which loads.
    c.push_back({"subpixel-255x65535.3ds", bytes([] { return ReusedTetrahedra3DS(255, 65535, 0.003f); }),
                 TOutcome::Fails, "Too many triangles: the model has 16711425 triangles, at most 4000000 can be loaded"});
    c.push_back({"triangles-11m.md3", bytes([] { return ManyTrianglesMD3(11000000); }), TOutcome::Fails,
                 "Too many triangles: the model has 11000000 triangles, at most 4000000 can be loaded"});
    c.push_back({"large-10x65535.3ds", bytes([] { return LargeTriangleCopies3DS(10, 65535); }), TOutcome::Fails,
                 "Too much surface: the model's triangles cover 327675 times the square of its largest side, at most "
                 "5000 can be loaded"});
    c.push_back({"random-40x65535.3ds", bytes([] { return RandomFaces3DS(40, 65535, 65535); }), TOutcome::Drawn, ""});
    // Just within every limit: 9,460,829 vertices with texture coordinates, 3,997,635
    // triangles and an area of 4,938 (121 MB); and one surface of exactly 4,000,000.
    c.push_back({"limits-61x65535.3ds", bytes([] { return RandomFaces3DS(61, 60000, 65535, 0.87f, true, 46); }),
                 TOutcome::Drawn, ""});
    c.push_back({"strip-4m.md3", bytes([] { return StripMD3(4000002); }), TOutcome::Drawn, ""});
    // Valid files within the limits whose meshes cost the most memory for their vertices:
    // vertex lists a little over 2 MiB (flat faces, 63,000 vertices), and meshes two of
    // which share a GPU buffer (105,000 vertices).
    c.push_back({"flat-148x21000.3ds", bytes([] { return RandomFaces3DS(148, 20000, 21000, 1, true); }), TOutcome::Drawn,
                 ""});
    c.push_back({"flat-90x35000.3ds", bytes([] { return RandomFaces3DS(90, 20000, 35000, 1, true); }), TOutcome::Drawn,
                 ""});
    // Things that are not model files.
    const std::string notRegular = "not a regular file (Unable to open file";
    c.push_back({"fifo.3ds", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, TOutcome::Fails, notRegular});
    c.push_back({"zero.3ds", [](const std::string& p) { (void)::symlink("/dev/zero", p.c_str()); }, TOutcome::Fails,
                 notRegular});
    c.push_back({"folder.3ds", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, TOutcome::Fails, notRegular});
    const std::string tooLarge = "the file is larger than 128 MiB (Unable to open file";
    c.push_back({"sparse-10g.3ds", [](const std::string& p) { WriteSparse(p, int64_t(10) << 30, {0x4D, 0x4D}); },
                 TOutcome::Fails, tooLarge});
    c.push_back({"sparse-3g.md3", [](const std::string& p) { WriteSparse(p, int64_t(3) << 30, {'I', 'D', 'P', '3'}); },
                 TOutcome::Fails, tooLarge});
    c.push_back({"gone.3ds", [](const std::string&) {}, TOutcome::Fails, "No such file or directory (Unable to open file"});
    // Files that used to give empty icons without a word.
    const std::vector<uint8_t> text = {'N', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l', '.', '\n'};
    const std::string not3ds = "Not a 3D Studio file.";
    c.push_back({"text.3ds", bytes([text] { return text; }), TOutcome::Fails, not3ds});
    c.push_back({"photo.3ds", bytes([] {
                   return std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1};
                 }),
                 TOutcome::Fails, not3ds});
    const std::string cutShort = "the file ends too early (Stream read error)";
    c.push_back({"cut.3ds", bytes([] {
                   auto b = Tetrahedra3DS(10);
                   b.resize(Tetrahedra3DS(5).size());  // between two meshes: all that is left reads
                   return b;
                 }),
                 TOutcome::Fails, cutShort});
    c.push_back({"top-long.3ds", bytes([] {
                   auto b = Tetrahedra3DS(10);
                   b[5] = 0xF0;  // the top chunk claims some 4 GB
                   return b;
                 }),
                 TOutcome::Fails, cutShort});
    c.push_back({"editor-long.3ds", bytes([] {
                   auto b = Tetrahedra3DS(10);
                   b[11] = 0xF0;  // MDATA claims some 4 GB, more than any file of the format holds
                   return b;
                 }),
                 TOutcome::Fails, cutShort});
    c.push_back({"huge-coords.3ds", bytes([] {
                   TFixture3DS b;
                   b.Begin(M3DMAGIC);
                   b.Begin(MDATA);
                   b.Mesh("huge", {{-3e38f, -3e38f, -3e38f}, {3e38f, -3e38f, -3e38f}, {-3e38f, 3e38f, -3e38f}, {0, 0, 3e38f}},
                          kTetrahedronFaces, {1, 1, 1, 1}, "");
                   b.End();
                   b.End();
                   return b.Bytes();
                 }),
                 TOutcome::Drawn, ""});
    const std::string notMD3 = "Invalid MD3 file: ";
    auto md3 = [](std::function<void(std::vector<uint8_t>&)> edit) {
      return [edit](const std::string& path) {
        auto b = TetrahedraMD3(3);
        edit(b);
        WriteBytes(path, b);
      };
    };
    c.push_back({"empty.md3", md3([](auto& b) { b.clear(); }), TOutcome::Fails, notMD3 + "the file is empty"});
    c.push_back({"text.md3", bytes([text] { return text; }), TOutcome::Fails,
                 notMD3 + "the identifier is not \"IDP3\""});
    c.push_back({"cut60.md3", md3([](auto& b) { b.resize(60); }), TOutcome::Fails,
                 notMD3 + "the header is cut short (60 of 108 bytes)"});
    c.push_back({"version14.md3", md3([](auto& b) { b[4] = 14; }), TOutcome::Fails, notMD3 + "version 14, not 15"});
    c.push_back({"tags-only.md3", bytes([] { return md3_fixture::Build({}, 1, 2).bytes; }), TOutcome::Empty, ""});
    return c;
  }();
  return cases;
}

}  // namespace pictorra::hostile
