#include "models/normals3ds.h"

#include <algorithm>
#include <bit>

#include "models/errors3ds.h"

namespace pictorra {

namespace {

struct TVec {
  float x, y, z;
};

// Face normals are worked out in double from positions times the model's scale, so that
// neither huge nor tiny coordinates overflow or vanish before the normal is stored.
struct TVecD {
  double x, y, z;
};

TVecD Sub(const TVecD& a, const TVecD& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TVec Cross(const TVecD& a, const TVecD& b) {
  return {float(a.y * b.z - a.z * b.y), float(a.z * b.x - a.x * b.z), float(a.x * b.y - a.y * b.x)};
}

void CheckCorners(size_t vertexCount, std::span<const TFace3DS> faces) {
  if (faces.empty()) return;
  uint16_t highest = 0;
  for (const TFace3DS& f : faces) {
    const uint16_t m = f.V1 > f.V2 ? f.V1 : f.V2;
    const uint16_t c = m > f.V3 ? m : f.V3;
    highest = c > highest ? c : highest;
  }
  if (highest >= vertexCount) Raise3DS(error3ds_invalid_chunk);
}

// Marks the vertices some face reaches; returns how many there are.
size_t MarkReached(std::span<const TFace3DS> faces, std::vector<uint8_t>& reached) {
  size_t distinct = 0;
  for (const TFace3DS& f : faces) {
    distinct += reached[f.V1] ^ 1u;
    reached[f.V1] = 1;
    distinct += reached[f.V2] ^ 1u;
    reached[f.V2] = 1;
    distinct += reached[f.V3] ^ 1u;
    reached[f.V3] = 1;
  }
  return distinct;
}

// For each vertex of the file, the vertex that collects the normal of each smoothing bit
// for the faces whose corner is that vertex. Lookups are always by the file's own corner
// index, so only the file's vertices need rows; a row holds only the bits that occur there
// (a short chain, usually one link) instead of a table of 32 entries per vertex.
class TSmoothSlots {
 public:
  explicit TSmoothSlots(size_t vertexCount) : head_(vertexCount, -1) {}

  int32_t Get(uint32_t vertex, int bit) const {
    for (int32_t n = head_[vertex]; n >= 0; n = links_[size_t(n)].next)
      if (links_[size_t(n)].bit == bit) return int32_t(links_[size_t(n)].target);
    return -1;
  }
  void Set(uint32_t vertex, int bit, uint32_t target) {
    links_.push_back({target, head_[vertex], uint8_t(bit)});
    head_[vertex] = int32_t(links_.size() - 1);
  }

 private:
  struct TLink {
    uint32_t target;
    int32_t next;
    uint8_t bit;
  };
  std::vector<int32_t> head_;
  std::vector<TLink> links_;
};

// Position(i): the position of the file's vertex i, for the face normals.
template <class Position>
std::vector<uint32_t> Normals(std::vector<TdxTexVertexNormal>& vertices, Position position,
                              std::span<const TFace3DS> faces, std::span<const uint32_t> smoothGroups) {
  const size_t vertexCount = vertices.size();
  CheckCorners(vertexCount, faces);
  std::vector<uint32_t> indices(faces.size() * 3);
  auto faceNormal = [&](const TFace3DS& f) {
    const TVecD b = position(f.V2);
    return Cross(Sub(position(f.V1), b), Sub(position(f.V3), b));
  };
  // The file's triangles are counter-clockwise; the scene's front faces are clockwise.
  auto emit = [&](size_t k, const uint32_t (&out)[3]) {
    indices[3 * k] = out[0];
    indices[3 * k + 1] = out[2];
    indices[3 * k + 2] = out[1];
  };

  if (smoothGroups.empty()) {
    // Flat: every corner but a vertex's first gets a copy, so the final count is known and
    // the array grows once. The normals are written negated at once (1: reached by a face,
    // 2: has its normal).
    std::vector<uint8_t> state(vertexCount, 0);
    const size_t copies = faces.size() * 3 - MarkReached(faces, state);
    vertices.reserve(vertexCount + copies);
    vertices.resize(vertexCount + copies);
    size_t next = vertexCount;
    for (size_t k = 0; k < faces.size(); ++k) {
      const TFace3DS& f = faces[k];
      const uint32_t corner[3] = {f.V1, f.V2, f.V3};
      const TVec n = faceNormal(f);
      uint32_t out[3];
      for (int c = 0; c < 3; ++c) {
        const uint32_t i = corner[c];
        uint32_t to = i;
        if (state[i] == 2) {
          to = uint32_t(next++);
          vertices[to] = vertices[i];
        }
        state[i] = 2;
        TdxTexVertexNormal& v = vertices[to];
        v.nx = -n.x;
        v.ny = -n.y;
        v.nz = -n.z;
        out[c] = to;
      }
      emit(k, out);
    }
    for (size_t i = 0; i < vertexCount; ++i)
      if (!state[i]) {
        TdxTexVertexNormal& v = vertices[i];
        v.nx = -v.nx;
        v.ny = -v.ny;
        v.nz = -v.nz;
      }
    return indices;
  }

  std::vector<uint8_t> used(vertexCount, 0);  // the file's vertex has had its first normal
  TSmoothSlots slots(vertexCount);
  auto duplicate = [&](uint32_t source, const TVec& n) {
    TdxTexVertexNormal copy = vertices[source];
    copy.nx = n.x;
    copy.ny = n.y;
    copy.nz = n.z;
    vertices.push_back(copy);
    return uint32_t(vertices.size() - 1);
  };

  for (size_t k = 0; k < faces.size(); ++k) {
    const TFace3DS& f = faces[k];
    const uint32_t corner[3] = {f.V1, f.V2, f.V3};
    const TVec n = faceNormal(f);
    const uint32_t mask = k < smoothGroups.size() ? smoothGroups[k] : 0;
    const int bit = mask ? std::countr_zero(mask) : 0;
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t i = corner[c];
      if (!used[i]) {
        used[i] = 1;
        vertices[i].nx = n.x;
        vertices[i].ny = n.y;
        vertices[i].nz = n.z;
        if (mask) slots.Set(i, bit, i);
        out[c] = i;
      } else if (!mask) {
        out[c] = duplicate(i, n);
      } else if (int32_t s = slots.Get(i, bit); s >= 0) {
        TdxTexVertexNormal& v = vertices[size_t(s)];
        v.nx += n.x;
        v.ny += n.y;
        v.nz += n.z;
        out[c] = uint32_t(s);
      } else {
        out[c] = duplicate(i, n);
        slots.Set(i, bit, out[c]);
      }
    }
    emit(k, out);
  }

  for (TdxTexVertexNormal& v : vertices) {
    v.nx = -v.nx;
    v.ny = -v.ny;
    v.nz = -v.nz;
  }
  return indices;
}

}  // namespace

std::vector<uint32_t> SmoothingGroupNormals(std::vector<TdxTexVertexNormal>& vertices,
                                            std::span<const TFace3DS> faces,
                                            std::span<const uint32_t> smoothGroups) {
  // Positions below the file's vertex count never change while the normals are written.
  auto position = [&vertices](uint32_t i) {
    const TdxTexVertexNormal& v = vertices[i];
    return TVecD{v.x, v.y, v.z};
  };
  return Normals(vertices, position, faces, smoothGroups);
}

std::vector<uint32_t> SmoothingGroupNormals(std::vector<TdxTexVertexNormal>& vertices,
                                            std::span<const TPoint3DS> positions,
                                            std::span<const TFace3DS> faces,
                                            std::span<const uint32_t> smoothGroups, double scale) {
  auto position = [positions, scale](uint32_t i) {
    const TPoint3DS& p = positions[i];
    return TVecD{p.X * scale, p.Y * scale, p.Z * scale};
  };
  return Normals(vertices, position, faces, smoothGroups);
}

size_t SmoothingGroupVertexCount(size_t vertexCount, std::span<const TFace3DS> faces,
                                 std::span<const uint32_t> smoothGroups) {
  CheckCorners(vertexCount, faces);
  if (!smoothGroups.empty()) return vertexCount;
  std::vector<uint8_t> reached(vertexCount, 0);
  return vertexCount + faces.size() * 3 - MarkReached(faces, reached);
}

}  // namespace pictorra
