#pragma once
// What the model imports share: the guard around an import, the box of a model or of one
// mesh with the model's scale, and the building of one scene mesh laid out in its unit box.
//
// An import runs:
//   TImportGuard guard(target, bitmapList);       // lock, clear, hide; undone on any exit
//   TImportBox model;  model.Add(...every used vertex of the model...);
//   for each mesh: AddSceneMesh(target, model, std::move(vertices), std::move(indices), name);
// Every mesh's vertices are then drawn at (p - model centre) * model.Scale(), so the model
// is centred on Target's origin and its largest side is 1.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/dx/mesh.h"
#include "platform/rtl/exceptions.h"

namespace pictorra {

class TdxBitmapList;
class TdxScene;
class TdxVisualObject;
struct TPoint3DS;
struct TTexVert3DS;

// A model that cannot be laid out: "Invalid model: a vertex position is not a finite number".
PICTORRA_EXCEPTION(EModelError, Exception)

// A model of more meshes than this is refused before any is built: the window lists every
// mesh, and no real model comes near it.
inline constexpr size_t kMaxSceneMeshes = 65535;

// Raises EModelError when Count (of What: "meshes", "surfaces") is beyond kMaxSceneMeshes:
// "Too many meshes: the model has 100000 surfaces, at most 65535 can be loaded".
void CheckSceneMeshCount(size_t count, const char* what);

// What a model's meshes hold once built: their vertices (a vertex that flat faces share
// counts once for each face that needs a copy of it), their triangles, and the summed area
// of the triangles with the model scaled to a largest side of 1 (the box the meshes'
// positions are laid out in). The imports count triangles and vertices before they build
// the meshes that hold them; the area bounds drawing, and may be known only once the meshes
// are built.
struct TSceneSize {
  uint64_t Vertices = 0;
  uint64_t Triangles = 0;
  double Area = 0;
};

// The largest model that is built. Vertices and triangles bound the memory of the meshes
// and of their one GPU copy: at the limits the window stays within 1 GiB. The area bounds
// the pixels the renderer fills: at the limit the icons take under a second on a software
// renderer, and a frame of the view a tenth of a second (a second with the camera closest).
// Real models stay far below all three (a unit cube's area is 6); a model of 40 meshes of
// 65,535 flat faces has 9.2 million vertices.
//
// The meshes and the textures share one budget of memory, GPU copies included (in main
// memory with a software renderer): what a model's meshes take of it, its textures cannot.
// Measured in the window, a vertex takes at most 80 bytes in all and a triangle 48 (meshes
// of some 70,000 vertices, whose GPU copies leave the most room unused), a texture pixel as
// kept 10 (the image, its GPU copy and the copy's smaller sizes). With the window's own
// 170 MiB or so the budget keeps it within 1 GiB: a model of few meshes keeps its 64
// megapixels of textures (sixteen of 2048 x 2048), one near the vertex and triangle limits
// none.
inline constexpr int64_t kSceneMemoryBytes = int64_t(768) << 20;
inline constexpr int64_t kVertexMemoryBytes = 80, kTriangleMemoryBytes = 48, kTexturePixelMemoryBytes = 10;

struct TSceneLimits {
  uint64_t Vertices, Triangles;
  double Area;
  int64_t MemoryBytes = kSceneMemoryBytes;  // of the meshes and the textures together
};
inline constexpr TSceneLimits kSceneLimits = {9'500'000, 4'000'000, 5'000};

// Raises EModelError when Size is beyond the limits the imports apply (SceneLimits()):
//   Too many triangles: the model has 5000000 triangles, at most 4000000 can be loaded
//   Too many vertices: the model has 9600000 vertices, at most 9500000 can be loaded
//   Too much surface: the model's triangles cover 20000 times the square of its largest
//   side, at most 5000 can be loaded
void CheckSceneSize(const TSceneSize& size);

// The texture pixels, as kept, that a model whose meshes hold Size may take: the memory its
// meshes leave of SceneLimits().MemoryBytes, 0 when they leave none.
int64_t TexturePixelShare(const TSceneSize& size);

// The limits CheckSceneSize applies: kSceneLimits, unless a test has set others.
const TSceneLimits& SceneLimits();
void SetSceneLimits(const TSceneLimits& limits);

// For the length of an import: locks the rendering of Target's scene (when Target is in
// one), deletes Target's children, hides Target and empties BitmapList (when given).
// The destructor, whether the import ends normally or by an exception, shows Target and
// unlocks the scene.
class TImportGuard {
 public:
  TImportGuard(TdxVisualObject& target, TdxBitmapList* bitmapList);
  ~TImportGuard();
  TImportGuard(const TImportGuard&) = delete;
  TImportGuard& operator=(const TImportGuard&) = delete;

 private:
  TdxVisualObject& target_;
  TdxScene* scene_;
};

// An axis-aligned box that grows from empty (min +infinity, max -infinity) by strict
// comparisons. Extents below 1e-40 on any axis, a flat mesh or one whose vertices all
// coincide, count as 0.01 with the box's minimum kept, so that the unit-box division stays
// finite; an empty box counts as the point at the origin. Arithmetic is in double.
class TImportBox {
 public:
  // Raises EModelError when a coordinate is not finite.
  void Add(float x, float y, float z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) [[unlikely]]
      RaiseNotFinite();
    Grow(0, x);
    Grow(1, y);
    Grow(2, z);
  }
  void Add(std::span<const TdxTexVertexNormal> vertices);
  void Add(std::span<const TPoint3DS> points);
  // Grows the box to hold Box, as adding Box's points in their order would.
  void Add(const TImportBox& box) {
    for (int i = 0; i < 3; ++i) {
      min_[i] = box.min_[i] < min_[i] ? box.min_[i] : min_[i];
      max_[i] = box.max_[i] > max_[i] ? box.max_[i] : max_[i];
    }
  }

  bool Empty() const { return !(min_[0] <= max_[0]); }
  double Min(int axis) const;     // axis 0, 1, 2: x, y, z
  double Extent(int axis) const;  // max - min, widened as above
  double Centre(int axis) const { return Min(axis) + Extent(axis) / 2; }
  // 1 / the largest extent: the factor that makes the model's largest side 1.
  double Scale() const;

  static constexpr double kMinExtent = 1e-40;
  static constexpr double kFlatExtent = 0.01;

 private:
  [[noreturn]] static void RaiseNotFinite();
  void Grow(int axis, float p) {
    min_[axis] = p < min_[axis] ? p : min_[axis];
    max_[axis] = p > max_[axis] ? p : max_[axis];
  }

  float min_[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity()};
  float max_[3] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()};
};

// Builds one scene mesh under Target from one mesh of the model: Vertices hold positions
// as the file gives them (with normals and texture coordinates), Indices three vertex
// indices per triangle (each below Vertices.size(); the caller checks). The positions are
// moved into the mesh's own unit box (its TImportBox; raises EModelError on a non-finite
// one); Width, Height and Depth become its extents times Model.Scale(), Position its
// centre less Model's centre, times Model.Scale(). The mesh is owned by Target's owner,
// appended to Target's children, aligned dxScale, named DisplayName, locked, and not hit
// tested; it keeps the material a new mesh gets. Returns it, for the caller's material.
TdxMesh& AddSceneMesh(TdxVisualObject& target, const TImportBox& model,
                      TdxVertexList vertices, TdxIndexList indices,
                      const std::string& displayName);

// Moves positions into a box's unit box, as AddSceneMesh does with the mesh's box.
class TUnitBox {
 public:
  explicit TUnitBox(const TImportBox& box)
      : centre_{box.Centre(0), box.Centre(1), box.Centre(2)}, extent_{box.Extent(0), box.Extent(1), box.Extent(2)} {}
  float X(float x) const { return float((x - centre_[0]) / extent_[0]); }
  float Y(float y) const { return float((y - centre_[1]) / extent_[1]); }
  float Z(float z) const { return float((z - centre_[2]) / extent_[2]); }

 private:
  double centre_[3], extent_[3];
};

// The vertex list of a 3D Studio mesh, Length long (at least as many as Points): first the
// mesh's points placed by Unit, with normal 0 and the texture coordinates the file gives
// (v counted from the image's top; 0, 0 past the last), then Length - Points.size()
// vertices left unset, for the normals to write.
TdxVertexList PlacedVertices(const TUnitBox& unit, std::span<const TPoint3DS> points,
                             std::span<const TTexVert3DS> texVerts, size_t length);

// AddSceneMesh for vertices already in their unit box (placed by TUnitBox(Box)), Box being
// the box of their positions as the file gives them.
TdxMesh& AddPlacedSceneMesh(TdxVisualObject& target, const TImportBox& model, const TImportBox& box,
                            TdxVertexList vertices, TdxIndexList indices,
                            const std::string& displayName);

}  // namespace pictorra
