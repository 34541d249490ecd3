#include "models/import/normals3ds.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>

#include "models/chunks/errors3ds.h"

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

// The squared length of a face normal, from positions at the model's scale: small.
float Squared(const TVec& n) { return n.x * n.x + n.y * n.y + n.z * n.z; }

void CheckCorners(size_t vertexCount, std::span<const TFace3DS> faces) {
  if (faces.empty()) return;
  uint16_t h1 = 0, h2 = 0, h3 = 0;
  for (const TFace3DS& f : faces) {
    h1 = f.V1 > h1 ? f.V1 : h1;
    h2 = f.V2 > h2 ? f.V2 : h2;
    h3 = f.V3 > h3 ? f.V3 : h3;
  }
  if (std::max({h1, h2, h3}) >= vertexCount) Raise3DS(error3ds_invalid_chunk);
}

// Count elements of a trivial type set to Value, in place for a small mesh and on the heap
// for a large one: the working state of a mesh of a few dozen vertices costs no allocation.
template <class T, size_t N>
class TScratch {
 public:
  TScratch(size_t count, const T& value) : data_(count <= N ? inline_ : nullptr) {
    if (!data_) {
      heap_.assign(count, value);
      data_ = heap_.data();
    } else {
      std::fill_n(data_, count, value);
    }
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T inline_[N];
  std::vector<T> heap_;
  T* data_;
};

// What the corner loop knows of each of the file's vertices: whether a face has reached it,
// and for each smoothing bit that occurs there the vertex that collects that bit's normal.
// Lookups are always by the file's own corner index, so only the file's vertices need
// rows; the first bit of a vertex sits in its row, further ones (rare: where groups meet
// at a vertex shared in the file) in a chain, instead of a table of 32 entries per vertex.
class TSmoothSlots {
 public:
  explicit TSmoothSlots(size_t vertexCount) : rows_(vertexCount, TRow{0, -1, -1, false}) {}

  bool Used(uint32_t vertex) const { return rows_[vertex].used; }
  void MarkUsed(uint32_t vertex) { rows_[vertex].used = true; }

  int32_t Get(uint32_t vertex, int bit) const {
    const TRow& row = rows_[vertex];
    if (row.bit == bit) return int32_t(row.target);
    for (int32_t n = row.more; n >= 0; n = links_[size_t(n)].next)
      if (links_[size_t(n)].bit == bit) return int32_t(links_[size_t(n)].target);
    return -1;
  }
  // Each (vertex, bit) is set once: the corner loop sets only what Get did not find.
  void Set(uint32_t vertex, int bit, uint32_t target) {
    TRow& row = rows_[vertex];
    if (row.bit < 0) {
      row.bit = int8_t(bit);
      row.target = target;
      return;
    }
    Chain(row, bit, target);
  }

 private:
  struct TRow {
    uint32_t target;
    int32_t more;  // the chain of further bits, -1 for none
    int8_t bit;    // the first bit set, -1 for none
    bool used;     // a face has reached the vertex
  };
  struct TLink {
    uint32_t target;
    int32_t next;
    uint8_t bit;
  };
  // A further bit of a vertex, in the chain.
  void Chain(TRow& row, int bit, uint32_t target) {
    if (links_.empty()) links_.reserve(16);
    links_.push_back({target, row.more, uint8_t(bit)});
    row.more = int32_t(links_.size() - 1);
  }

  TScratch<TRow, 256> rows_;
  std::vector<TLink> links_;
};

// A flag of a vertex; not a character type, so that setting one does not make the compiler
// reload everything else.
enum class TMark : uint8_t { No, Yes };

// The file's triangles are counter-clockwise; the scene's front faces are clockwise.
void Emit(uint32_t*& next, const uint32_t (&out)[3]) {
  next[0] = out[0];
  next[1] = out[2];
  next[2] = out[1];
  next += 3;
}

// Flat: every corner but a vertex's first gets a copy, appended in corner order; the normals
// are written negated at once. Total is the list's final length (SmoothingGroupVertexCount);
// Vertices holds the mesh's VertexCount vertices, or is already Total long with those first.
template <class Position>
TdxIndexList FlatNormals(TdxVertexList& vertices, size_t vertexCount, const Position& position,
                         std::span<const TFace3DS> faces, size_t total, double* squares = nullptr) {
  TdxIndexList indices(faces.size() * 3);
  uint32_t* next = indices.data();
  if (vertices.size() < total) GrowUnset(vertices, total - vertices.size());
  TdxTexVertexNormal* const list = vertices.data();
  TdxTexVertexNormal* copy = list + vertexCount;
  TScratch<TMark, 1024> done(vertexCount, TMark::No);
  double sum = 0;
  for (const TFace3DS& f : faces) {
    const TVecD b = position(f.V2);
    const TVec n = Cross(Sub(position(f.V1), b), Sub(position(f.V3), b));
    sum += Squared(n);
    const float nx = -n.x, ny = -n.y, nz = -n.z;
    // The corner's vertex: its own on first use, else a new copy.
    auto take = [&](uint32_t i) {
      TdxTexVertexNormal& v = list[i];
      if (done[i] == TMark::Yes) {
        TdxTexVertexNormal* c = copy++;
        *c = v;
        c->nx = nx;
        c->ny = ny;
        c->nz = nz;
        return uint32_t(c - list);
      }
      done[i] = TMark::Yes;
      v.nx = nx;
      v.ny = ny;
      v.nz = nz;
      return i;
    };
    // In corner order, so that copies are appended so.
    const uint32_t o1 = take(f.V1);
    const uint32_t o2 = take(f.V2);
    const uint32_t o3 = take(f.V3);
    next[0] = o1;
    next[1] = o3;
    next[2] = o2;
    next += 3;
  }
  for (size_t i = 0; i < vertexCount; ++i)
    if (done[i] == TMark::No) {
      TdxTexVertexNormal& v = list[i];
      v.nx = -v.nx;
      v.ny = -v.ny;
      v.nz = -v.nz;
    }
  if (squares) *squares += sum;
  return indices;
}

// Smoothed, in two passes so that the vertex list grows once, to its final length: the plan
// settles every corner's vertex (its own, a shared one or a new copy) from the masks alone;
// the second pass adds up the face normals, in face and corner order as one pass would. A
// vertex takes its first normal as it is and adds the later ones, which keeps even the sign
// of a zero as one pass gives it.
// Vertices holds the mesh's vertices, or is already as long as the plan says with those first.
template <class Position>
TdxIndexList SmoothNormals(TdxVertexList& vertices, const Position& position, std::span<const TFace3DS> faces,
                           TSmoothingPlan plan, double* squares = nullptr) {
  const size_t vertexCount = plan.VertexCount - plan.Copied.size();
  if (vertices.size() < plan.VertexCount) GrowUnset(vertices, plan.VertexCount - vertices.size());
  for (size_t k = 0; k < plan.Copied.size(); ++k) vertices[vertexCount + k] = vertices[plan.Copied[k]];
  const TdxIndexList& indices = plan.Indices;
  TScratch<uint8_t, 1024> normalled(vertices.size(), 0);
  double sum = 0;
  for (size_t k = 0; k < faces.size(); ++k) {
    const TFace3DS& f = faces[k];
    const TVecD b = position(f.V2);
    const TVec n = Cross(Sub(position(f.V1), b), Sub(position(f.V3), b));
    sum += Squared(n);
    // The corners' vertices in corner order, as emitted V1, V3, V2.
    const uint32_t out[3] = {indices[3 * k], indices[3 * k + 2], indices[3 * k + 1]};
    for (uint32_t o : out) {
      TdxTexVertexNormal& v = vertices[o];
      if (normalled[o]) {
        v.nx += n.x;
        v.ny += n.y;
        v.nz += n.z;
      } else {
        normalled[o] = 1;
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
      }
    }
  }

  for (TdxTexVertexNormal& v : vertices) {
    v.nx = -v.nx;
    v.ny = -v.ny;
    v.nz = -v.nz;
  }
  if (squares) *squares += sum;
  return std::move(plan.Indices);
}

// Position(i): the position of the file's vertex i, for the face normals.
template <class Position>
TdxIndexList Normals(TdxVertexList& vertices, const Position& position,
                              std::span<const TFace3DS> faces, std::span<const uint32_t> smoothGroups) {
  if (!smoothGroups.empty())
    return SmoothNormals(vertices, position, faces, PlanSmoothingGroups(vertices.size(), faces, smoothGroups));
  return FlatNormals(vertices, vertices.size(), position, faces, SmoothingGroupVertexCount(vertices.size(), faces, {}));
}

}  // namespace

TSmoothingPlan PlanSmoothingGroups(size_t vertexCount, std::span<const TFace3DS> faces,
                                   std::span<const uint32_t> smoothGroups) {
  TSmoothingPlan plan;
  if (smoothGroups.empty()) {
    plan.VertexCount = SmoothingGroupVertexCount(vertexCount, faces, smoothGroups);
    return plan;
  }
  plan.Indices.resize(faces.size() * 3);
  plan.Copied.reserve(vertexCount / 2 + 8);  // copies are made where groups meet: a fraction of the vertices
  TSmoothSlots slots(vertexCount);
  for (size_t k = 0; k < faces.size(); ++k) {
    const TFace3DS& f = faces[k];
    const uint32_t corner[3] = {f.V1, f.V2, f.V3};
    const uint32_t mask = k < smoothGroups.size() ? smoothGroups[k] : 0;
    const int bit = mask ? std::countr_zero(mask) : 0;
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t i = corner[c];
      if (i >= vertexCount) Raise3DS(error3ds_invalid_chunk);
      if (!slots.Used(i)) {
        slots.MarkUsed(i);
        if (mask) slots.Set(i, bit, i);
        out[c] = i;
      } else if (int32_t s = mask ? slots.Get(i, bit) : -1; s >= 0) {
        out[c] = uint32_t(s);
      } else {
        out[c] = uint32_t(vertexCount + plan.Copied.size());
        plan.Copied.push_back(i);
        if (mask) slots.Set(i, bit, out[c]);
      }
    }
    uint32_t* next = &plan.Indices[3 * k];
    Emit(next, out);
  }
  plan.VertexCount = vertexCount + plan.Copied.size();
  return plan;
}

TdxIndexList SmoothingGroupNormals(TdxVertexList& vertices, std::span<const TPoint3DS> positions,
                                   std::span<const TFace3DS> faces, TSmoothingPlan plan, double scale,
                                   double* squares) {
  auto position = [positions, scale](uint32_t i) {
    const TPoint3DS& p = positions[i];
    return TVecD{p.X * scale, p.Y * scale, p.Z * scale};
  };
  // The plan checked the corners.
  if (plan.Indices.empty() && !faces.empty())
    return FlatNormals(vertices, positions.size(), position, faces, plan.VertexCount, squares);
  return SmoothNormals(vertices, position, faces, std::move(plan), squares);
}

TdxIndexList SmoothingGroupNormals(TdxVertexList& vertices,
                                            std::span<const TFace3DS> faces,
                                            std::span<const uint32_t> smoothGroups) {
  // Positions below the file's vertex count never change while the normals are written.
  auto position = [&vertices](uint32_t i) {
    const TdxTexVertexNormal& v = vertices[i];
    return TVecD{v.x, v.y, v.z};
  };
  return Normals(vertices, position, faces, smoothGroups);
}

TdxIndexList SmoothingGroupNormals(TdxVertexList& vertices,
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
  if (!smoothGroups.empty()) {
    CheckCorners(vertexCount, faces);
    return vertexCount;
  }
  // Checks the corners and counts the vertices some face reaches, in one pass.
  TScratch<TMark, 1024> reached(vertexCount, TMark::No);
  size_t distinct = 0;
  for (const TFace3DS& f : faces) {
    const uint32_t a = f.V1, b = f.V2, c = f.V3;
    if (std::max({a, b, c}) >= vertexCount) [[unlikely]]
      Raise3DS(error3ds_invalid_chunk);
    distinct += reached[a] == TMark::No;
    reached[a] = TMark::Yes;
    distinct += reached[b] == TMark::No;
    reached[b] = TMark::Yes;
    distinct += reached[c] == TMark::No;
    reached[c] = TMark::Yes;
  }
  return vertexCount + faces.size() * 3 - distinct;
}

}  // namespace pictorra
