/*
 * Turns a model's raw positions into scene meshes and keeps the model within fixed limits. A
 * caller grows one TImportBox over the whole model first, because each mesh's size and place are
 * worked out from that finished box. AddSceneMesh boxes a mesh's vertices, rewrites them into that
 * box's unit space and passes them to AddPlacedSceneMesh, which makes the scene child. Vertices
 * from PlacedVertices are in unit space already and can go to AddPlacedSceneMesh directly.
 * CheckSceneSize and TexturePixelShare read the same limits object, so replacing it changes both.
 */
#include "models/import/scene_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "models/chunks/io.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/mesh.h"
#include "platform/dx/scene.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

TImportGuard::TImportGuard(TdxVisualObject& target, TdxBitmapList* bitmapList)
    : target_(target), scene_(target.Scene()) {
  if (scene_) scene_->LockRender();
  // A destructor does not run for an object whose constructor threw, so the handler has to show
  // the target and release the lock itself.
  try {
    target_.DeleteChildren();
    target_.Visible = false;
    if (bitmapList) bitmapList->Bitmaps.Clear();
  } catch (...) {
    target_.Visible = true;
    if (scene_) scene_->UnlockRender();
    throw;
  }
}

TImportGuard::~TImportGuard() {
  target_.Visible = true;
  if (scene_) scene_->UnlockRender();
}

void CheckSceneMeshCount(size_t count, const char* what) {
  // Exactly kMaxSceneMeshes still passes; the first count refused is 65536.
  if (count > kMaxSceneMeshes)
    throw EModelError("Too many meshes: the model has " + std::to_string(count) + " " + what + ", at most " +
                      std::to_string(kMaxSceneMeshes) + " can be loaded");
}

namespace {

TSceneLimits& Limits() {
  static TSceneLimits limits = kSceneLimits;
  return limits;
}

[[noreturn]] void RaiseTooMany(const char* what, uint64_t count, uint64_t most) {
  throw EModelError(std::string("Too many ") + what + ": the model has " + std::to_string(count) + " " + what +
                    ", at most " + std::to_string(most) + " can be loaded");
}

}  // namespace

const TSceneLimits& SceneLimits() { return Limits(); }

void SetSceneLimits(const TSceneLimits& limits) { Limits() = limits; }

void CheckSceneSize(const TSceneSize& size) {
  const TSceneLimits& most = SceneLimits();
  if (size.Triangles > most.Triangles) RaiseTooMany("triangles", size.Triangles, most.Triangles);
  if (size.Vertices > most.Vertices) RaiseTooMany("vertices", size.Vertices, most.Vertices);
  // Not finite only when the positions are not, which the boxes refuse first.
  if (!(size.Area <= most.Area))
    throw EModelError("Too much surface: the model's triangles cover " + Format("%.0f", std::ceil(size.Area)) +
                      " times the square of its largest side, at most " + Format("%.0f", most.Area) +
                      " can be loaded");
}

// Worked in double, so the subtraction may go below zero instead of wrapping. With the default
// budget of 805,306,368 bytes, a million vertices and a million triangles take 128,000,000 and
// leave 67,730,636 pixels; at both count limits the meshes need 952,000,000, so the result is 0.
int64_t TexturePixelShare(const TSceneSize& size) {
  const double meshes = double(size.Vertices) * kVertexMemoryBytes + double(size.Triangles) * kTriangleMemoryBytes;
  const double left = double(SceneLimits().MemoryBytes) - meshes;
  return left > 0 ? int64_t(left / kTexturePixelMemoryBytes) : 0;
}

void TImportBox::RaiseNotFinite() {
  throw EModelError("Invalid model: a vertex position is not a finite number");
}

namespace {

// Grows Min and Max over the points as one Add at a time would, in locals the compiler keeps
// in registers; false when a coordinate is not finite (what the box then holds is no use).
template <class Point, class Get>
bool GrowBox(std::span<const Point> points, Get get, float (&min)[3], float (&max)[3]) {
  // Starts from the box's present bounds, so successive calls accumulate.
  float x0 = min[0], y0 = min[1], z0 = min[2], x1 = max[0], y1 = max[1], z1 = max[2];
  bool finite = true;
  for (const Point& point : points) {
    const auto [x, y, z] = get(point);
    // Non-short-circuit & keeps the loop free of branches; a bad coordinate is remembered and
    // reported after the last point.
    finite &= std::isfinite(x) & std::isfinite(y) & std::isfinite(z);
    x0 = x < x0 ? x : x0;
    y0 = y < y0 ? y : y0;
    z0 = z < z0 ? z : z0;
    x1 = x > x1 ? x : x1;
    y1 = y > y1 ? y : y1;
    z1 = z > z1 ? z : z1;
  }
  min[0] = x0, min[1] = y0, min[2] = z0;
  max[0] = x1, max[1] = y1, max[2] = z1;
  return finite;
}

}  // namespace

void TImportBox::Add(std::span<const TdxTexVertexNormal> vertices) {
  auto get = [](const TdxTexVertexNormal& v) { return std::array<float, 3>{v.x, v.y, v.z}; };
  // The bounds have been written by the time this raises, so a box whose Add threw must not be
  // used further.
  if (!GrowBox(vertices, get, min_, max_)) RaiseNotFinite();
}

void TImportBox::Add(std::span<const TPoint3DS> points) {
  auto get = [](const TPoint3DS& p) { return std::array<float, 3>{p.X, p.Y, p.Z}; };
  if (!GrowBox(points, get, min_, max_)) RaiseNotFinite();
}

double TImportBox::Min(int axis) const { return Empty() ? 0.0 : double(min_[axis]); }

double TImportBox::Extent(int axis) const {
  // Widened before subtracting: two finite floats near opposite ends of the range would overflow a
  // float difference.
  double extent = Empty() ? 0.0 : double(max_[axis]) - double(min_[axis]);
  // For points all at y = 5 the extent is 0.01 and the centre 5.005, so their unit coordinate is
  // -0.5, and scaling back by 0.01 lands on 5 again.
  return extent < kMinExtent ? kFlatExtent : extent;
}

// Extent never returns 0, so the division is always defined; an empty box gives 100.
double TImportBox::Scale() const { return 1.0 / std::max({Extent(0), Extent(1), Extent(2)}); }

TdxMesh& AddSceneMesh(TdxVisualObject& target, const TImportBox& model,
                      TdxVertexList vertices, TdxIndexList indices,
                      const std::string& displayName) {
  TImportBox box;
  // The box must be taken before the loop below overwrites the file's positions, as it also sets
  // the mesh's size and place.
  box.Add(vertices);
  const TUnitBox unit(box);
  for (TdxTexVertexNormal& v : vertices) {
    v.x = unit.X(v.x);
    v.y = unit.Y(v.y);
    v.z = unit.Z(v.z);
  }
  return AddPlacedSceneMesh(target, model, box, std::move(vertices), std::move(indices), displayName);
}

TdxVertexList PlacedVertices(const TUnitBox& unit, std::span<const TPoint3DS> points,
                             std::span<const TTexVert3DS> texVerts, size_t length) {
  TdxVertexList vertices = UnsetList<TdxTexVertexNormal>(std::max(length, points.size()));
  // The file may hold fewer or more texture coordinates than points; surplus ones are ignored.
  const size_t mapped = std::min(texVerts.size(), points.size());
  for (size_t j = 0; j < points.size(); ++j) {
    const TPoint3DS& p = points[j];
    // V is flipped, so 0.25 becomes 0.75, but an unmapped point gets a plain 0 and not 1 - 0.
    const float u = j < mapped ? texVerts[j].U : 0, v = j < mapped ? 1 - texVerts[j].V : 0;
    vertices[j] = {unit.X(p.X), unit.Y(p.Y), unit.Z(p.Z), 0, 0, 0, u, v};
  }
  return vertices;
}

TdxMesh& AddPlacedSceneMesh(TdxVisualObject& target, const TImportBox& model, const TImportBox& box,
                            TdxVertexList vertices, TdxIndexList indices,
                            const std::string& displayName) {
  const double centre[3] = {box.Centre(0), box.Centre(1), box.Centre(2)};
  const double extent[3] = {box.Extent(0), box.Extent(1), box.Extent(2)};
  const double scale = model.Scale();
  auto* mesh = target.AddChild<TdxMesh>();
  mesh->Data.Vertices = std::move(vertices);
  mesh->Data.Indices = std::move(indices);
  // A mesh spanning x 10 to 14 in a model whose largest side is x 0 to 20 has scale 0.05, Width
  // 0.2 and Position.X (12 - 10) * 0.05 = 0.1.
  mesh->Width = float(extent[0] * scale);
  mesh->Height = float(extent[1] * scale);
  mesh->Depth = float(extent[2] * scale);
  // The centres are subtracted in double and narrowed last, so a small offset survives in a model
  // far from its origin.
  mesh->Position.X = float((centre[0] - model.Centre(0)) * scale);
  mesh->Position.Y = float((centre[1] - model.Centre(1)) * scale);
  mesh->Position.Z = float((centre[2] - model.Centre(2)) * scale);
  mesh->Align = dxScale;
  mesh->DisplayName = displayName;
  mesh->Locked = true;
  mesh->HitTest = false;
  return *mesh;
}

}  // namespace pictorra
