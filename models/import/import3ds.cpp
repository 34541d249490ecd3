#include "models/import/import3ds.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "models/chunks/errors3ds.h"
#include "models/file3ds/file3ds.h"
#include "models/import/normals3ds.h"
#include "models/import/scene_mesh.h"
#include "models/import/textures3ds.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/mesh.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

bool Selected(const TMesh3DS* mesh) { return mesh && !mesh->Hidden && mesh->VertexCount >= 3; }

uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// What the import takes of a selected mesh: its arrays, moved out of the file object so
// that the file and its chunk tree can go before any mesh is built, the box of its
// vertices (which its copies share), its vertex count once known (copies included) and
// what its first material gives it.
struct TMeshSource {
  std::string Name;
  std::vector<TPoint3DS> Points;
  std::vector<TTexVert3DS> TexVerts;
  std::vector<TFace3DS> Faces;
  std::vector<uint32_t> SmoothGroups;
  TImportBox Box;
  size_t Vertices = 0;
  bool Coloured = false;
  uint32_t Colour = 0;
  std::string Texture;
  TdxMesh* Built = nullptr;

  size_t ArrayBytes() const {
    return Points.capacity() * sizeof(TPoint3DS) + TexVerts.capacity() * sizeof(TTexVert3DS) +
           Faces.capacity() * sizeof(TFace3DS) + SmoothGroups.capacity() * sizeof(uint32_t);
  }
  void FreeArrays() {
    std::vector<TPoint3DS>().swap(Points);
    std::vector<TTexVert3DS>().swap(TexVerts);
    std::vector<TFace3DS>().swap(Faces);
    std::vector<uint32_t>().swap(SmoothGroups);
  }
};

TMeshSource TakeMesh(TFile3DS& file, TMesh3DS& mesh) {
  TMeshSource source;
  source.Name = mesh.Name;
  source.Box.Add(std::span<const TPoint3DS>(mesh.Vertices));
  source.Points = std::move(mesh.Vertices);
  source.TexVerts = std::move(mesh.TexVertices);
  source.Faces = std::move(mesh.Faces);
  source.SmoothGroups = std::move(mesh.SmoothGroups);
  if (mesh.MaterialGroupCount == 0 || mesh.MaterialGroups.empty()) return source;
  const TMaterial3DS* material = file.Materials.MaterialByName(mesh.MaterialGroups[0].Name);
  if (!material) return source;
  source.Coloured = true;
  source.Colour = MakeColor(ColorComponentByte(material->Diffuse.Red), ColorComponentByte(material->Diffuse.Green),
                            ColorComponentByte(material->Diffuse.Blue), 255);
  source.Texture = material->Texture.Map.Name;
  return source;
}

// The summed area of a built mesh's triangles at the model's scale: its unit-box positions
// times its size, worked out in double.
double MeshArea(const TdxMesh& mesh) {
  const double w = mesh.Width, h = mesh.Height, d = mesh.Depth;
  const TdxVertexList& v = mesh.Data.Vertices;
  const TdxIndexList& index = mesh.Data.Indices;
  double twice = 0;
  for (size_t k = 0; k + 2 < index.size(); k += 3) {
    const TdxTexVertexNormal &a = v[index[k]], &b = v[index[k + 1]], &c = v[index[k + 2]];
    const double ux = (double(a.x) - b.x) * w, uy = (double(a.y) - b.y) * h, uz = (double(a.z) - b.z) * d;
    const double vx = (double(c.x) - b.x) * w, vy = (double(c.y) - b.y) * h, vz = (double(c.z) - b.z) * d;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    twice += std::sqrt(nx * nx + ny * ny + nz * nz);
  }
  return twice / 2;
}

// Arrays freed once their meshes are built go back to the system after this many bytes:
// the C library keeps freed blocks of their size for itself, and the meshes are not made
// from them, so that without it a model's arrays and its meshes would be held at once.
constexpr size_t kGiveBackBytes = size_t(32) << 20;

}  // namespace

uint8_t ColorComponentByte(float value) {
  if (!std::isfinite(value)) return 0;
  const float v = 255 * value;
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(v);
}

void Import3DSModel(const std::string& fileName, TdxBitmapList* bitmapList, TStream& stream,
                    TdxVisualObject& target, TStream* sceneText, const std::function<void()>& streamRead) {
  TImportGuard guard(target, bitmapList);
  // The model's box, and what the import takes of each selected mesh. The file object and
  // its chunk tree go once they are read, the stream's bytes with them when the caller
  // lets them go.
  TImportBox model;
  std::vector<TMeshSource> meshes;
  {
    TFile3DS file;
    file.LoadFromStream(stream);
    if (file.DatabaseType() == TDBType3DS::dbUnknown) Raise3DS(error3ds_not_3ds_file);
    const int32_t count = file.Objects.MeshCount();
    CheckSceneMeshCount(size_t(std::max(count, 0)), "meshes");
    for (int32_t i = 0; i < count; ++i)
      if (TMesh3DS* mesh = file.Objects.Mesh(i); Selected(mesh)) {
        meshes.push_back(TakeMesh(file, *mesh));
        model.Add(meshes.back().Box);
      }
  }
  if (streamRead) streamRead();

  // What the meshes will hold, counted before any is built: their triangles, then their
  // vertices with the copies their flat faces need. A mesh with smoothing groups counts its
  // own vertices here and the copies where its groups meet once its plan is made, before
  // its vertex list is.
  TSceneSize size;
  for (const TMeshSource& m : meshes) size.Triangles += m.Faces.size();
  CheckSceneSize(size);
  for (TMeshSource& m : meshes) {
    m.Vertices = m.SmoothGroups.empty() ? SmoothingGroupVertexCount(m.Points.size(), m.Faces, {}) : m.Points.size();
    size.Vertices += m.Vertices;
  }
  // A model beyond a limit leaves nothing behind, even when some of its meshes are built.
  // Its message gives the whole count: the copies of meshes with groups from Planned on,
  // not known yet, are counted first.
  auto refuse = [&](size_t planned) {
    target.DeleteChildren();
    if (bitmapList) bitmapList->Bitmaps.Clear();
    for (size_t k = planned; k < meshes.size(); ++k)
      if (const TMeshSource& m = meshes[k]; !m.SmoothGroups.empty())
        size.Vertices += PlanSmoothingGroups(m.Points.size(), m.Faces, m.SmoothGroups).VertexCount - m.Points.size();
    CheckSceneSize(size);
  };
  if (size.Vertices > SceneLimits().Vertices) refuse(0);

  double squares = 0;  // of the faces' normals, at the model's scale
  size_t freed = 0;
  for (size_t k = 0; k < meshes.size(); ++k) {
    TMeshSource& source = meshes[k];
    const size_t n = source.Points.size();
    const bool flat = source.SmoothGroups.empty();
    TSmoothingPlan plan = flat ? TSmoothingPlan{source.Vertices, {}, {}}
                               : PlanSmoothingGroups(n, source.Faces, source.SmoothGroups);
    if (!flat) {
      size.Vertices += plan.VertexCount - n;
      if (size.Vertices > SceneLimits().Vertices) refuse(k + 1);
    }
    // The vertices are written once, already in the mesh's unit box; the normals come from
    // the file's positions. The vertex list is made as long as it ends, copies included,
    // before it is written.
    TdxVertexList vertices = PlacedVertices(TUnitBox(source.Box), source.Points, source.TexVerts, plan.VertexCount);
    TdxIndexList indices =
        SmoothingGroupNormals(vertices, source.Points, source.Faces, std::move(plan), model.Scale(), &squares);
    source.Built =
        &AddPlacedSceneMesh(target, model, source.Box, std::move(vertices), std::move(indices), source.Name);
    if (source.Coloured) source.Built->Material.SetDiffuseColor(source.Colour);
    freed += source.ArrayBytes();
    source.FreeArrays();
    if (freed >= kGiveBackBytes) {
      ::malloc_trim(0);
      freed = 0;
    }
  }

  // The area bounds what drawing the model takes, and nothing has drawn it yet. A normal's
  // length is twice its face's area, so half the root of triangles times squares bounds the
  // area from above; only a model that this bound does not keep within the limit has its
  // area summed triangle by triangle, from its built meshes.
  if (std::sqrt(double(size.Triangles) * squares) / 2 > SceneLimits().Area) {
    for (const TMeshSource& m : meshes) size.Area += MeshArea(*m.Built);
    if (size.Area > SceneLimits().Area) refuse(meshes.size());
  }

  // The textures, once the meshes are known: they keep what memory the meshes leave them.
  if (bitmapList) {
    TTextures textures(fileName, *bitmapList, TexturePixelShare(size));
    for (const TMeshSource& m : meshes)
      if (!m.Texture.empty() && textures.Add(m.Texture)) m.Built->Material.Bitmap = m.Texture;
  }

  // The scene text shows Target as the import leaves it before its own size is set: still
  // hidden, with its new meshes.
  if (sceneText) target.SaveToTextStream(*sceneText);

  const float largest = std::max({target.Width, target.Height, target.Depth});
  if (largest > 0 && std::isfinite(largest)) {
    const float s = 1 / largest;
    target.Width *= s;
    target.Height *= s;
    target.Depth *= s;
  }
}

}  // namespace pictorra
