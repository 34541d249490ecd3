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

#include "models/chunks/tags.h"
#include "tests/models/md3_fixture.h"

namespace pictorra::hostile {

// 3D Studio bytes written straight into a vector, so that files of 100,000 chunks are
// made in milliseconds.
class TBytes3DS {
 public:
  std::vector<uint8_t> Out;

  // Opens a chunk; End(its offset) patches its size.
  size_t Begin(uint16_t tag) {
    const size_t at = Out.size();
    Word(tag);
    Long(0);
    return at;
  }
  void End(size_t at) {
    const auto size = uint32_t(Out.size() - at);
    for (int i = 0; i < 4; ++i) Out[at + 2 + size_t(i)] = uint8_t(size >> (8 * i));
  }
  void Word(uint16_t v) {
    Out.push_back(uint8_t(v));
    Out.push_back(uint8_t(v >> 8));
  }
  void Long(uint32_t v) {
    for (int i = 0; i < 4; ++i) Out.push_back(uint8_t(v >> (8 * i)));
  }
  void Float(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Long(v);
  }
  void Text(const std::string& s) {
    Out.insert(Out.end(), s.begin(), s.end());
    Out.push_back(0);
  }

  // A named triangle mesh; Groups are the masks of the faces (none: no smoothing chunk),
  // Material the name of its one material group (empty: none).
  void Mesh(const std::string& name, const std::vector<std::array<float, 3>>& points,
            const std::vector<std::array<uint16_t, 3>>& faces, const std::vector<uint32_t>& groups,
            const std::string& material) {
    const size_t object = Begin(NAMED_OBJECT);
    Text(name);
    const size_t tri = Begin(N_TRI_OBJECT);
    const size_t pa = Begin(POINT_ARRAY);
    Word(uint16_t(points.size()));
    for (const auto& p : points)
      for (float c : p) Float(c);
    End(pa);
    const size_t fa = Begin(FACE_ARRAY);
    Word(uint16_t(faces.size()));
    for (const auto& f : faces) {
      for (uint16_t c : f) Word(c);
      Word(7);
    }
    if (!material.empty()) {
      const size_t mg = Begin(MSH_MAT_GROUP);
      Text(material);
      Word(uint16_t(faces.size()));
      for (size_t k = 0; k < faces.size(); ++k) Word(uint16_t(k));
      End(mg);
    }
    if (!groups.empty()) {
      const size_t sg = Begin(SMOOTH_GROUP);
      for (uint32_t g : groups) Long(g);
      End(sg);
    }
    End(fa);
    End(tri);
    End(object);
  }
  void Material(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    const size_t entry = Begin(MAT_ENTRY);
    const size_t n = Begin(MAT_NAME);
    Text(name);
    End(n);
    const size_t diffuse = Begin(MAT_DIFFUSE);
    const size_t c = Begin(COLOR_24);
    Out.insert(Out.end(), {r, g, b});
    End(c);
    End(diffuse);
    End(entry);
  }
};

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
  TBytes3DS b;
  const size_t top = b.Begin(M3DMAGIC);
  const size_t editor = b.Begin(MDATA);
  for (size_t k = 0; k < materials; ++k) b.Material("material" + std::to_string(k), 200, 60, 40);
  for (size_t i = 0; i < count; ++i)
    b.Mesh("m" + std::to_string(i), Tetrahedron(i, scale), kTetrahedronFaces, {},
           materials ? "missing" + std::to_string(i) : "");
  b.End(editor);
  b.End(top);
  return b.Out;
}

// Meshes spheres of (Stacks + 1) x Slices vertices and exactly Faces faces each: the
// sphere's own triangles from the top down, cut off or padded with repeats of the last one.
// They lie side by side, eight to a row; smooth, or flat: no smoothing masks, so that
// every face has vertices of its own.
inline std::vector<uint8_t> Spheres3DS(int meshes, int faces, int slices, int stacks, bool smooth) {
  TBytes3DS b;
  const size_t top = b.Begin(M3DMAGIC);
  const size_t editor = b.Begin(MDATA);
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
  b.End(editor);
  b.End(top);
  return b.Out;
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
    // 40 meshes of 65,535 faces: smooth spheres (52 MB), and flat ones of 65,535 vertices
    // each (57 MB), whose faces all get vertices of their own.
    c.push_back({"smooth-40x65535.3ds", bytes([] { return Spheres3DS(40, 65535, 256, 128, true); }), TOutcome::Drawn,
                 ""});
    c.push_back({"flat-40x65535.3ds", bytes([] { return Spheres3DS(40, 65535, 255, 256, false); }), TOutcome::Drawn,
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
                   TBytes3DS b;
                   const size_t top = b.Begin(M3DMAGIC);
                   const size_t editor = b.Begin(MDATA);
                   b.Mesh("huge", {{-3e38f, -3e38f, -3e38f}, {3e38f, -3e38f, -3e38f}, {-3e38f, 3e38f, -3e38f}, {0, 0, 3e38f}},
                          kTetrahedronFaces, {1, 1, 1, 1}, "");
                   b.End(editor);
                   b.End(top);
                   return b.Out;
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
