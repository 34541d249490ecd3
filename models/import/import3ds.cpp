#include "models/import/import3ds.h"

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

// What the import learns of a mesh before building any: the box of its vertices, and its
// vertex count, copies included for a mesh without smoothing groups.
struct TMeshPlace {
  TImportBox Box;
  size_t Vertices = 0;
};

uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

void ApplyMaterial(TFile3DS& file, const TMesh3DS& source, TdxMesh& mesh, TTextures* textures) {
  if (source.MaterialGroupCount == 0 || source.MaterialGroups.empty()) return;
  const TMaterial3DS* material = file.Materials.MaterialByName(source.MaterialGroups[0].Name);
  if (!material) return;
  mesh.Material.SetDiffuseColor(MakeColor(ColorComponentByte(material->Diffuse.Red),
                                          ColorComponentByte(material->Diffuse.Green),
                                          ColorComponentByte(material->Diffuse.Blue), 255));
  const std::string& texture = material->Texture.Map.Name;
  if (!texture.empty() && textures && textures->Add(texture)) mesh.Material.Bitmap = texture;
}

// The summed area of the faces, in the file's units, worked out in double; the corners are
// known to be sound.
double FacesArea(std::span<const TPoint3DS> p, std::span<const TFace3DS> faces) {
  double twice = 0;
  for (const TFace3DS& f : faces) {
    const TPoint3DS &a = p[f.V1], &b = p[f.V2], &c = p[f.V3];
    const double ux = double(a.X) - b.X, uy = double(a.Y) - b.Y, uz = double(a.Z) - b.Z;
    const double vx = double(c.X) - b.X, vy = double(c.Y) - b.Y, vz = double(c.Z) - b.Z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    twice += std::sqrt(nx * nx + ny * ny + nz * nz);
  }
  return twice / 2;
}

}  // namespace

uint8_t ColorComponentByte(float value) {
  if (!std::isfinite(value)) return 0;
  const float v = 255 * value;
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(v);
}

void Import3DSModel(const std::string& fileName, TdxBitmapList* bitmapList, TStream& stream,
                    TdxVisualObject& target, TStream* sceneText) {
  TImportGuard guard(target, bitmapList);
  TFile3DS file;
  file.LoadFromStream(stream);
  if (file.DatabaseType() == TDBType3DS::dbUnknown) Raise3DS(error3ds_not_3ds_file);
  const int32_t count = file.Objects.MeshCount();
  CheckSceneMeshCount(size_t(std::max(count, 0)), "meshes");

  // The model's box, and each mesh's: the box of its vertices, which its copies share.
  TImportBox model;
  std::vector<TMeshPlace> meshes(size_t(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    const TMesh3DS* mesh = file.Objects.Mesh(i);
    if (!Selected(mesh)) continue;
    meshes[size_t(i)].Box.Add(std::span<const TPoint3DS>(mesh->Vertices));
    model.Add(meshes[size_t(i)].Box);
  }

  // What the meshes will hold, counted before any is built: their triangles, then their
  // vertices with the copies their flat faces need. A mesh with smoothing groups counts its
  // own vertices here and the copies where its groups meet once its plan is made, before
  // its vertex list is.
  TSceneSize size;
  for (int32_t i = 0; i < count; ++i)
    if (const TMesh3DS* mesh = file.Objects.Mesh(i); Selected(mesh)) size.Triangles += mesh->Faces.size();
  CheckSceneSize(size);
  for (int32_t i = 0; i < count; ++i) {
    const TMesh3DS* mesh = file.Objects.Mesh(i);
    if (!Selected(mesh)) continue;
    size_t& n = meshes[size_t(i)].Vertices;
    n = mesh->SmoothGroups.empty() ? SmoothingGroupVertexCount(mesh->Vertices.size(), mesh->Faces, {})
                                   : mesh->Vertices.size();
    size.Vertices += n;
  }
  // A model beyond a limit leaves nothing behind, even when some of its meshes are built.
  // Its message gives the whole count: the copies of meshes with groups from Planned on,
  // not known yet, are counted first.
  auto refuse = [&](int32_t planned) {
    target.DeleteChildren();
    if (bitmapList) bitmapList->Bitmaps.Clear();
    for (int32_t i = planned; i < count; ++i)
      if (const TMesh3DS* mesh = file.Objects.Mesh(i); Selected(mesh) && !mesh->SmoothGroups.empty())
        size.Vertices += PlanSmoothingGroups(mesh->Vertices.size(), mesh->Faces, mesh->SmoothGroups).VertexCount -
                         mesh->Vertices.size();
    CheckSceneSize(size);
  };
  if (size.Vertices > SceneLimits().Vertices) refuse(0);

  std::unique_ptr<TTextures> textures;
  if (bitmapList) textures = std::make_unique<TTextures>(fileName, *bitmapList);
  double squares = 0;  // of the faces' normals, at the model's scale
  for (int32_t i = 0; i < count; ++i) {
    const TMesh3DS* source = file.Objects.Mesh(i);
    if (!Selected(source)) continue;
    const size_t n = source->Vertices.size();
    const TMeshPlace& place = meshes[size_t(i)];
    const bool flat = source->SmoothGroups.empty();
    TSmoothingPlan plan = flat ? TSmoothingPlan{place.Vertices, {}, {}}
                               : PlanSmoothingGroups(n, source->Faces, source->SmoothGroups);
    if (!flat) {
      size.Vertices += plan.VertexCount - n;
      if (size.Vertices > SceneLimits().Vertices) refuse(i + 1);
    }
    // The vertices are written once, already in the mesh's unit box; the normals come from
    // the file's positions. The vertex list is made as long as it ends, copies included,
    // before it is written.
    TdxVertexList vertices =
        PlacedVertices(TUnitBox(place.Box), source->Vertices, source->TexVertices, plan.VertexCount);
    TdxIndexList indices =
        SmoothingGroupNormals(vertices, source->Vertices, source->Faces, std::move(plan), model.Scale(), &squares);
    TdxMesh& mesh = AddPlacedSceneMesh(target, model, place.Box, std::move(vertices), std::move(indices),
                                       source->Name);
    ApplyMaterial(file, *source, mesh, textures.get());
  }

  // The area bounds what drawing the model takes, and nothing has drawn it yet. A normal's
  // length is twice its face's area, so half the root of triangles times squares bounds the
  // area from above; only a model that this bound does not keep within the limit has its
  // area summed face by face.
  if (std::sqrt(double(size.Triangles) * squares) / 2 > SceneLimits().Area) {
    for (int32_t i = 0; i < count; ++i)
      if (const TMesh3DS* mesh = file.Objects.Mesh(i); Selected(mesh)) size.Area += FacesArea(mesh->Vertices, mesh->Faces);
    size.Area *= model.Scale() * model.Scale();
    if (size.Area > SceneLimits().Area) refuse(count);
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
