/*
 * Feeds 3D Studio bytes made in memory to the importer and checks the meshes, materials, bitmaps
 * and scene text that come out, or the error raised. Most tests describe a model with TMeshDesc
 * and TMaterialDesc, turn it into bytes with Build, run Import on a target, and read the result
 * through MeshAt and Drawn. Files the descriptions cannot express, such as foreign ones or ones
 * with false sizes, are written with the fixture directly. Expected sizes and positions rest on
 * one rule: the whole model is centred and divided by its largest side. The last test reads real
 * models instead and compares them with TFile3DS and, where installed, 3dsdump.
 */
#include "models/import/import3ds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>

#include "models/chunks/errors3ds.h"
#include "models/file3ds/file3ds.h"
#include "models/import/scene_mesh.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/mesh.h"
#include "platform/dx/scene.h"
#include "platform/vx/bitmap.h"
#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/scene_limits.h"

namespace pictorra {
namespace {

namespace fs = std::filesystem;

// What Build writes for one named object. Points and faces are written even when empty; an empty
// uv, masks or material leaves its chunk out, which is how a test asks for a mesh without
// smoothing or material.
struct TMeshDesc {
  std::string name = {};
  std::vector<TPoint3DS> points = {};
  std::vector<TFace3DS> faces = {};
  std::string material = {};  // first material group, none when empty
  bool hidden = false;
  std::vector<TTexVert3DS> uv = {};
  std::vector<uint32_t> masks = {};
  // Written only when material is set too, so it cannot stand as the sole group.
  std::string laterMaterial = {};  // a second material group over the same faces
};

// The name is matched against the material names of the meshes. An empty texture writes no
// MAT_TEXMAP.
struct TMaterialDesc {
  std::string name = {};
  TColorF diffuse = {};
  std::string texture = {};
};

// Nests the chunks in file order: materials first, then whatever Extra adds, then the objects.
// Nothing is checked here, so a face may name a vertex that does not exist and a mesh may name a
// material that is not in the file; the fault tests count on that.
std::vector<uint8_t> Build(const std::vector<TMeshDesc>& meshes, const std::vector<TMaterialDesc>& materials = {},
                           const std::function<void(TFixture3DS&)>& extra = {}) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      for (const auto& m : materials)
        f.MatEntry(m.name, [&] {
          f.Chunk(MAT_DIFFUSE, [&] { f.ColorF(m.diffuse.Red, m.diffuse.Green, m.diffuse.Blue); });
          if (!m.texture.empty()) f.Chunk(MAT_TEXMAP, [&] { f.TextChunk(MAT_MAPNAME, m.texture); });
        });
      // Runs inside MDATA ahead of the objects, so a material added here is already in the file
      // when a mesh names it.
      if (extra) extra(f);
      for (const auto& m : meshes)
        f.NamedObject(m.name, [&] {
          // The hidden mark belongs to the named object and stands beside the mesh chunk, not
          // inside it.
          if (m.hidden) f.Chunk(OBJ_HIDDEN);
          f.Chunk(N_TRI_OBJECT, [&] {
            f.PointArray(m.points);
            if (!m.uv.empty()) f.TexVerts(m.uv);
            f.FaceArray(m.faces, [&] {
              if (!m.material.empty()) {
                std::vector<uint16_t> all;
                // The group lists every face, so the material covers the whole mesh: 12 faces give
                // 0 to 11.
                for (size_t i = 0; i < m.faces.size(); ++i) all.push_back(uint16_t(i));
                f.MatGroup(m.material, all);
                if (!m.laterMaterial.empty()) f.MatGroup(m.laterMaterial, all);
              }
              // Smoothing masks are a sub-chunk of FACE_ARRAY, one per face in face order, so a
              // test must give as many masks as faces.
              if (!m.masks.empty()) f.SmoothGroup(m.masks);
            });
          });
        });
    });
  });
  return f.Bytes();
}

// Copies the bytes into a stream, rewinds it and imports without asking for scene text. FileName
// matters only to tests with textures, whose names are looked up from its folder; no file by that
// name needs to exist.
void Import(const std::vector<uint8_t>& bytes, TdxVisualObject& target, TdxBitmapList* bitmaps = nullptr,
            const std::string& fileName = "model.3ds") {
  TMemoryStream s;
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  Import3DSModel(fileName, bitmaps, s, target, nullptr);
}

// The cast is to a reference, so a child of another class throws std::bad_cast rather than giving
// null.
TdxMesh& MeshAt(const TdxVisualObject& target, int i) { return dynamic_cast<TdxMesh&>(target.Child(i)); }

// Where the scene draws vertex J of a mesh, in Target's frame.
std::array<float, 3> Drawn(const TdxMesh& m, size_t j) {
  // Vertices are stored relative to the mesh's own box, from -0.5 to 0.5, so the size scales them
  // and the position moves them. With width 1/3, position 1/3 and x 0.5 the result is 1/6 + 1/3 =
  // 0.5.
  const TdxTexVertexNormal& v = m.Data.Vertices.at(j);
  return {m.Width * v.x + m.Position.X, m.Height * v.y + m.Position.Y, m.Depth * v.z + m.Position.Z};
}

// A box from Lo to Hi as 8 points and 12 faces.
TMeshDesc Box(const std::string& name, TPoint3DS lo, TPoint3DS hi) {
  // The bits of the index choose the corner: 1 for X, 2 for Y, 4 for Z. Corner 5 is thus high X,
  // low Y, high Z, and corner 7 is Hi itself.
  TMeshDesc m{name};
  for (int i = 0; i < 8; ++i)
    m.points.push_back({i & 1 ? hi.X : lo.X, i & 2 ? hi.Y : lo.Y, i & 4 ? hi.Z : lo.Z});
  // Two triangles a side, wound counter-clockwise seen from outside as long as Lo is below Hi.
  // Changing the corner numbering above would turn some of them inside out.
  m.faces = {{0, 2, 1, 0}, {1, 2, 3, 0}, {4, 5, 6, 0}, {5, 7, 6, 0}, {0, 1, 4, 0}, {1, 5, 4, 0},
             {2, 6, 3, 0}, {3, 6, 7, 0}, {0, 4, 2, 0}, {2, 4, 6, 0}, {1, 3, 5, 0}, {3, 7, 5, 0}};
  return m;
}

// Sides of 4, 2 and 1, so dividing by the largest gives 1, 0.5 and 0.25, all exact in a float.
const std::vector<TPoint3DS> kTriangle = {{0, 0, 0}, {4, 0, 0}, {0, 2, 1}};

TEST(Import3DSModel, OneMeshWithItsMaterial) {
  // The mesh asks for "RED" while the material is "red": the lookup ignores case.
  TMeshDesc m{"tri", kTriangle, {{0, 1, 2, 0}}, "RED"};
  m.uv = {{0.25f, 0.75f}, {1, 0}};  // fewer than the vertices: the third gets 0, 0
  TdxScene scene;
  auto* target = scene.Root().AddChild<TdxDummy>();
  target->AddChild<TdxMesh>();  // the previous model goes
  Import(Build({m}, {{"red", {1.0f, 0.5f, 0.0f}}}), *target);

  EXPECT_TRUE(target->Visible);
  EXPECT_FALSE(scene.RenderLocked());
  ASSERT_EQ(target->ChildCount(), 1);
  TdxMesh& mesh = MeshAt(*target, 0);
  EXPECT_EQ(mesh.DisplayName, "tri");
  // Components are cut, not rounded: 0.5 * 255 = 127.5 becomes 0x7F.
  EXPECT_EQ(mesh.Material.DiffuseColor(), 0xFFFF7F00u);
  EXPECT_EQ(mesh.Material.Bitmap, "");
  // The last two corners of each face change places, which reverses its winding; the file has 0,
  // 1, 2.
  EXPECT_EQ(mesh.Data.Indices, (TdxIndexList{0, 2, 1}));
  ASSERT_EQ(mesh.Data.Vertices.size(), 3u);
  EXPECT_EQ(mesh.Data.Vertices[0].u, 0.25f);
  // V is turned over on the way in: 1 - 0.75 = 0.25.
  EXPECT_EQ(mesh.Data.Vertices[0].v, 0.25f);
  EXPECT_EQ(mesh.Data.Vertices[1].v, 1.0f);
  EXPECT_EQ(mesh.Data.Vertices[2].u, 0.0f);
  // A vertex without coordinates in the file gets plain zeros; the turning over is not applied, or
  // v would be 1.
  EXPECT_EQ(mesh.Data.Vertices[2].v, 0.0f);
  // The right-handed normal of the file's triangle, taken at the model's scale (1/4).
  EXPECT_EQ(mesh.Data.Vertices[0].nz, 8.0f / 16);
  EXPECT_EQ(mesh.Data.Vertices[0].ny, -4.0f / 16);
  EXPECT_FLOAT_EQ(mesh.Position.X, 0);
  EXPECT_FLOAT_EQ(mesh.Position.Y, 0);
  EXPECT_FLOAT_EQ(mesh.Width, 1);
  EXPECT_FLOAT_EQ(mesh.Height, 0.5f);
  EXPECT_FLOAT_EQ(mesh.Depth, 0.25f);
  EXPECT_EQ(mesh.Align, dxScale);
  EXPECT_TRUE(mesh.Locked);
  EXPECT_FALSE(mesh.HitTest);
}

// A quad whose second triangle copies two corners, flat or in another smoothing group: the
// copies carry their source's place and texture coordinates, the vertex past the file's
// coordinates gets 0, 0, and the whole list is exactly the one expected.
TEST(Import3DSModel, CopiedCornersKeepTheirSourcesPlaceAndCoordinates) {
  // The quad has no depth, so its vertices lie on the low face of their box, at -0.5.
  const float top = -0.5f, u0 = 0.1f, v0 = 0.2f, u1 = 0.3f, v1 = 0.4f, u2 = 0.5f, v2 = 0.6f;
  const TdxTexVertexNormal a{-0.5f, -0.5f, top, 0, 0, 1, u0, 1 - v0}, b{0.5f, -0.5f, top, 0, 0, 1, u1, 1 - v1},
      c{-0.5f, 0.5f, top, 0, 0, 1, u2, 1 - v2}, d{0.5f, 0.5f, top, 0, 0, 1, 0, 0};
  // The four vertices of the file keep their places and copies go to the end. The second face
  // finds corners 1 and 2 taken by the first, so b and c are copied as 4 and 5, while corner 3 is
  // new and stays itself.
  const std::vector<TdxTexVertexNormal> expected = {a, b, c, d, b, c};
  // No masks means flat shading; masks 1 and 2 have no bit in common, so the faces do not smooth
  // together. Both ways must split the same corners, and as the quad is planar the normals agree
  // as well.
  for (const std::vector<uint32_t>& masks : {std::vector<uint32_t>{}, std::vector<uint32_t>{1, 2}}) {
    SCOPED_TRACE(masks.size());
    TMeshDesc quad{"quad", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 0}, {1, 3, 2, 0}}};
    quad.uv = {{u0, v0}, {u1, v1}, {u2, v2}};
    quad.masks = masks;
    TdxDummy target;
    Import(Build({quad}), target);
    const TdxMesh& m = MeshAt(target, 0);
    EXPECT_EQ(m.Data.Indices, (TdxIndexList{0, 2, 1, 4, 5, 3}));
    ASSERT_EQ(m.Data.Vertices.size(), expected.size());
    for (size_t j = 0; j < expected.size(); ++j) {
      const TdxTexVertexNormal &got = m.Data.Vertices[j], &want = expected[j];
      // Compared as whole float vectors without tolerance, so a copy must equal its source
      // exactly.
      EXPECT_EQ(std::vector<float>({got.x, got.y, got.z, got.nx, got.ny, got.nz, got.u, got.v}),
                std::vector<float>({want.x, want.y, want.z, want.nx, want.ny, want.nz, want.u, want.v}))
          << "vertex " << j;
    }
  }
}

TEST(Import3DSModel, TwoCubesShareOneScale) {
  TdxDummy target;
  Import(Build({Box("a", {0, 0, 0}, {2, 2, 2}), Box("b", {4, 0, 0}, {6, 2, 2})}), target);
  ASSERT_EQ(target.ChildCount(), 2);
  // Together the cubes span 0 to 6 in x, so the scale is 1/6 and the middle is 3. Their centres, 1
  // and 5, land at (1 - 3) / 6 = -1/3 and (5 - 3) / 6 = 1/3.
  const float x[2] = {-1.0f / 3, 1.0f / 3};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TdxMesh& m = MeshAt(target, i);
    EXPECT_FLOAT_EQ(m.Width, 1.0f / 3);
    EXPECT_FLOAT_EQ(m.Height, 1.0f / 3);
    EXPECT_FLOAT_EQ(m.Depth, 1.0f / 3);
    EXPECT_FLOAT_EQ(m.Position.X, x[i]);
    EXPECT_NEAR(m.Position.Y, 0, 1e-7);
    EXPECT_EQ(m.Data.Vertices.size(), 36u);  // no masks: flat
  }
  // Corner 7 is the high corner of the right-hand cube and must touch the model's edge at 0.5.
  EXPECT_FLOAT_EQ(Drawn(MeshAt(target, 1), 7)[0], 0.5f);
}

TEST(Import3DSModel, WritesTheGroupAndItsNewMeshesAsSceneTextBeforeSizingTheGroup) {
  TMemoryStream s, text;
  const std::vector<uint8_t> bytes = Build({Box("Box01", {0, 0, 0}, {2, 2, 2}), Box("Box02", {4, 0, 0}, {6, 2, 2})});
  // The stream is not rewound here, unlike in Import: the importer has to find the start by
  // itself.
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  TdxDummy target;
  target.Name = "MeshOwner";
  target.Width = 4;  // resized to 1 x 0.25 x 0.25 after the text is written
  Import3DSModel("model.3ds", nullptr, s, target, &text);
  // The text shows the group in mid-import: still hidden and still with its old width of 4. The
  // meshes are given no Name, so their object lines carry the class alone and the file's name
  // appears as DisplayName.
  EXPECT_EQ(std::string(text.Bytes().begin(), text.Bytes().end()),
            "object MeshOwner: TdxDummy\n"
            "  DisplayName = ''\n"
            "  Position.X = 0\n"
            "  Position.Y = 0\n"
            "  Position.Z = 0\n"
            "  Width = 4\n"
            "  Height = 1\n"
            "  Depth = 1\n"
            "  Visible = False\n"
            "  object TdxMesh\n"
            "    DisplayName = 'Box01'\n"
            "    Position.X = -0.33333334\n"
            "    Position.Y = 0\n"
            "    Position.Z = 0\n"
            "    Width = 0.33333334\n"
            "    Height = 0.33333334\n"
            "    Depth = 0.33333334\n"
            "    Visible = True\n"
            "    VertexCount = 36\n"
            "    IndexCount = 36\n"
            "  end\n"
            "  object TdxMesh\n"
            "    DisplayName = 'Box02'\n"
            "    Position.X = 0.33333334\n"
            "    Position.Y = 0\n"
            "    Position.Z = 0\n"
            "    Width = 0.33333334\n"
            "    Height = 0.33333334\n"
            "    Depth = 0.33333334\n"
            "    Visible = True\n"
            "    VertexCount = 36\n"
            "    IndexCount = 36\n"
            "  end\n"
            "end\n");
  EXPECT_FLOAT_EQ(target.Width, 1);
  EXPECT_FLOAT_EQ(target.Height, 0.25f);
}

TEST(Import3DSModel, SkipsHiddenAndTwoVertexMeshes) {
  // If the skipped meshes counted towards the bounds, the unit box below would come out 1/200 wide
  // because of this one, or 1/100 because of the pair.
  TMeshDesc hidden = Box("hidden", {-100, -100, -100}, {100, 100, 100});
  hidden.hidden = true;
  TMeshDesc pair{"pair", {{50, 50, 50}, {-50, -50, -50}}, {}};
  TMeshDesc loose{"loose", {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}}, {}};  // vertices, no faces: kept
  TdxDummy target;
  Import(Build({hidden, pair, Box("box", {0, 0, 0}, {1, 1, 1}), loose}), target);
  ASSERT_EQ(target.ChildCount(), 2);
  EXPECT_EQ(MeshAt(target, 0).DisplayName, "box");
  EXPECT_FLOAT_EQ(MeshAt(target, 0).Width, 1);  // the skipped meshes do not widen the box
  EXPECT_EQ(MeshAt(target, 1).DisplayName, "loose");
  EXPECT_TRUE(MeshAt(target, 1).Data.Indices.empty());
}

TEST(Import3DSModel, FlatCoincidentAndDistantModelsStayFinite) {
  // A side without any extent counts as 0.01 of the file's units. The floor's depth is 0.01 / 2 =
  // 0.005, the wall's width 0.01 / 4 = 0.0025, and a single point has three equal sides of 0.01,
  // hence 1, 1, 1.
  const struct {
    std::string name;
    std::vector<TPoint3DS> points;
    std::array<float, 3> size;
  } cases[] = {
      {"floor, flat in z", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {1, 0.5f, 0.005f}},
      {"wall, flat in x", {{3, 0, 0}, {3, 4, 0}, {3, 0, 2}}, {0.0025f, 1, 0.5f}},
      {"one point", {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, {1, 1, 1}},
      {"millimetres", {{100000, 200000, 0}, {102000, 200000, 0}, {100000, 201000, 500}}, {1, 0.5f, 0.25f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TdxDummy target;
    Import(Build({{"m", c.points, {{0, 1, 2, 0}}}}), target);
    ASSERT_EQ(target.ChildCount(), 1);
    TdxMesh& m = MeshAt(target, 0);
    EXPECT_FLOAT_EQ(m.Width, c.size[0]);
    EXPECT_FLOAT_EQ(m.Height, c.size[1]);
    EXPECT_FLOAT_EQ(m.Depth, c.size[2]);
    EXPECT_NEAR(m.Position.X, 0, 1e-6);
    EXPECT_NEAR(m.Position.Y, 0, 1e-6);
    for (const TdxTexVertexNormal& v : m.Data.Vertices) {
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
      EXPECT_LE(std::abs(v.x), 0.5f);
      EXPECT_LE(std::abs(v.y), 0.5f);
    }
  }
}

TEST(Import3DSModel, ForeignStreamsRaiseAndMaterialLibrariesImportEmpty) {
  TFixture3DS other;
  // Properly formed chunks of the same format, but with a root tag that the importer does not take
  // as a model.
  other.Chunk(MATMAGIC, [&] { other.MatEntry("x"); });
  const std::string text = "Not a model, a line of text.\n";
  const std::vector<uint8_t> foreign[] = {
      other.Bytes(), {text.begin(), text.end()}, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}};
  for (const auto& bytes : foreign) {
    SCOPED_TRACE(bytes.size());
    TdxDummy target;
    try {
      Import(bytes, target);
      ADD_FAILURE() << "no error";
    } catch (const E3DSError& e) {
      EXPECT_EQ(e.Message, "Not a 3D Studio file.");
    }
    // The target is hidden while an import runs, so every way out, errors included, must show it
    // again.
    EXPECT_TRUE(target.Visible);
  }

  // A material library is a 3D Studio file that holds no meshes.
  TFixture3DS library;
  library.Chunk(MLIBMAGIC, [&] { library.MatEntry("wood"); });
  TdxDummy target;
  // An old mesh and an old bitmap, to show that a file without meshes still replaces what was
  // loaded before.
  target.AddChild<TdxMesh>();
  TdxBitmapList bitmaps;
  bitmaps.Bitmaps.Add().Name = "old";
  Import(library.Bytes(), target, &bitmaps);
  EXPECT_EQ(target.ChildCount(), 0);
  EXPECT_EQ(bitmaps.Bitmaps.Count(), 0);
  EXPECT_TRUE(target.Visible);
}

TEST(Import3DSModel, AsManyMeshesAsTheSceneTakesLoadAndOneMoreIsRefusedBeforeAnyIsBuilt) {
  // The limit is 65535, so the second round has 65536. Each mesh has three points and no faces,
  // the least that is not skipped, and all share one name, which is allowed.
  for (size_t count : {kMaxSceneMeshes, kMaxSceneMeshes + 1}) {
    SCOPED_TRACE(count);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      f.Chunk(MDATA, [&] {
        for (size_t i = 0; i < count; ++i)
          f.NamedObject("m", [&] { f.Chunk(N_TRI_OBJECT, [&] { f.PointArray(kTriangle); }); });
      });
    });
    TdxDummy target;
    if (count == kMaxSceneMeshes) {
      Import(f.Bytes(), target);
      EXPECT_EQ(target.ChildCount(), int(kMaxSceneMeshes));
      continue;
    }
    try {
      Import(f.Bytes(), target);
      ADD_FAILURE() << "no error";
    } catch (const EModelError& e) {
      EXPECT_EQ(e.Message, "Too many meshes: the model has 65536 meshes, at most 65535 can be loaded");
    }
    EXPECT_EQ(target.ChildCount(), 0);
  }
}

// The counts are those of the meshes then built: with each limit at what the model holds it
// loads; below it refuses it with the model's count, and nothing of it stays, whether it is
// found beyond the limit before any mesh is built (39: the box's 36 vertices and the quad's
// own 4) or once the quad's groups are planned (41). A flat box (a copy for every corner
// but each vertex's first), a quad whose two groups meet (a copy of each shared vertex); a
// hidden mesh and one of two points count for nothing.
TEST(Import3DSModel, TheMeshesAreCountedAsBuiltAndRefusedBeyondALimit) {
  // Masks 1 and 2 keep the two faces apart, so shared corners 1 and 2 are copied: 4 + 2 = 6
  // vertices.
  TMeshDesc quad{"quad", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 0}, {1, 3, 2, 0}}};
  quad.masks = {1, 2};
  TMeshDesc hidden = Box("hidden", {10, 10, 10}, {12, 12, 12});
  hidden.hidden = true;
  const auto bytes = Build({Box("flat", {0, 0, 0}, {2, 2, 2}), quad, hidden, {"two", {{0, 0, 0}, {9, 9, 9}}}});
  // 36 + 6 vertices, 12 + 2 triangles, areas 24 + 1 in a model of largest side 2.
  const TSceneLimits exact = {42, 14, 6.25};
  {
    // Limits exactly equal to the model's counts must let it through; they are upper bounds that
    // may be reached.
    TLimitsForTest limits(exact);
    TdxDummy target;
    Import(bytes, target);
    ASSERT_EQ(target.ChildCount(), 2);
    EXPECT_EQ(MeshAt(target, 0).Data.Vertices.size() + MeshAt(target, 1).Data.Vertices.size(), exact.Vertices);
    EXPECT_EQ(MeshAt(target, 0).Data.Indices.size() + MeshAt(target, 1).Data.Indices.size(), 3 * exact.Triangles);
  }
  // Each case lowers one limit just below the model. The surface is 25 / 2² = 6.25; the message
  // rounds the model's figure up to 7 and the limit of 6.2 down to 6, so the two never read the
  // same.
  const struct {
    TSceneLimits limits;
    std::string message;
  } cases[] = {
      {{41, 14, 6.25}, "Too many vertices: the model has 42 vertices, at most 41 can be loaded"},
      {{39, 14, 6.25}, "Too many vertices: the model has 42 vertices, at most 39 can be loaded"},
      {{42, 13, 6.25}, "Too many triangles: the model has 14 triangles, at most 13 can be loaded"},
      {{42, 14, 6.2},
       "Too much surface: the model's triangles cover 7 times the square of its largest side, at most 6 can be "
       "loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TLimitsForTest limits(c.limits);
    TdxDummy target;
    // A mesh from an earlier model: a refused import must remove it and add nothing.
    target.AddChild<TdxMesh>();
    try {
      Import(bytes, target);
      ADD_FAILURE() << "no error";
    } catch (const EModelError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
    EXPECT_EQ(target.ChildCount(), 0);
    EXPECT_TRUE(target.Visible);
  }
}

// Coordinates near either end of the float range: extents that overflow a float, and edges
// whose cross product would vanish in one. The model is laid out and lit all the same.
TEST(Import3DSModel, ExtremeCoordinatesAreLaidOutWithNormals) {
  // With 3e38 a side is 6e38, beyond the largest float of about 3.4e38. With 1e-30 the product of
  // two edges is about 4e-60, below the smallest float, so the normals would become zero.
  for (float r : {3e38f, 1e-30f}) {
    SCOPED_TRACE(r);
    TMeshDesc m{"tip", {{-r, -r, -r}, {r, -r, -r}, {-r, r, -r}, {0, 0, r}},
                {{0, 2, 1, 0}, {0, 1, 3, 0}, {1, 2, 3, 0}, {2, 0, 3, 0}}};
    // All faces share a group, so each vertex gets a normal built from several faces.
    m.masks = {1, 1, 1, 1};
    TdxDummy target;
    Import(Build({m}), target);
    ASSERT_EQ(target.ChildCount(), 1);
    const TdxMesh& mesh = MeshAt(target, 0);
    EXPECT_FLOAT_EQ(mesh.Width, 1);
    EXPECT_FLOAT_EQ(mesh.Depth, 1);
    for (size_t j = 0; j < mesh.Data.Vertices.size(); ++j) {
      const TdxTexVertexNormal& v = mesh.Data.Vertices[j];
      // Squared and summed in double, so that the check itself cannot lose a small normal.
      const double length = std::sqrt(double(v.nx) * v.nx + double(v.ny) * v.ny + double(v.nz) * v.nz);
      EXPECT_TRUE(std::isfinite(length) && length > 1e-6) << j;
      for (float c : Drawn(mesh, j)) EXPECT_LE(std::abs(c), 0.5f + 1e-6f);
    }
  }
}

TEST(Import3DSModel, FaultsRaiseAndLeaveTheSceneUsable) {
  // Three points are numbered 0 to 2, so corner 3 is the first one out of range. A good box goes
  // before this mesh in its case.
  TMeshDesc bad{"bad", kTriangle, {{0, 1, 3, 0}}};
  TMeshDesc nan{"nan", {{0, 0, 0}, {1, std::numeric_limits<float>::quiet_NaN(), 0}, {0, 1, 0}}, {{0, 1, 2, 0}}};
  TMeshDesc inf{"inf", {{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, {0, 1, 0}}, {{0, 1, 2, 0}}};
  TMeshDesc strict{"strict", kTriangle, {{0, 1, 2, 0}}, "odd"};
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"corner beyond the vertices", Build({Box("ok", {0, 0, 0}, {1, 1, 1}), bad}), error3ds_invalid_chunk},
      {"NaN position", Build({nan}), "Invalid model: a vertex position is not a finite number"},
      {"infinite position", Build({inf}), "Invalid model: a vertex position is not a finite number"},
      {"colour straight under a material",
       Build({strict}, {{"fine", {1, 1, 1}}},
             [](TFixture3DS& f) { f.MatEntry("odd", [&] { f.Chunk(COLOR_24, [&] { f.Bytes({1, 2, 3}); }); }); }),
       error3ds_invalid_chunk},
      {"chunk below six bytes", [] {
         // The header alone takes six bytes, two for the tag and four for the size, so a size of 5
         // cannot even cover it.
         TFixture3DS f;
         f.Chunk(M3DMAGIC, [&] { f.Header(MDATA, 5); });
         return f.Bytes();
       }(),
       error3ds_invalid_chunk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A real scene rather than a lone dummy, so the render lock can be checked after the error.
    TdxScene scene;
    auto* target = scene.Root().AddChild<TdxDummy>();
    try {
      Import(c.bytes, *target);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, c.message);
    }
    EXPECT_TRUE(target->Visible);
    EXPECT_FALSE(scene.RenderLocked());
  }
}

TEST(Import3DSModel, ColourComponents) {
  // Values beyond the range are clamped, 1.5 to 255 and -0.5 to 0, but an infinity of either sign
  // gives 0, as NaN does.
  const struct {
    float in;
    int out;
  } cases[] = {{1.0f, 255}, {0.5f, 127}, {0, 0}, {1.5f, 255}, {-0.5f, 0}, {100.0f / 255, 100},
               {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0},
               {-std::numeric_limits<float>::infinity(), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ColorComponentByte(c.in), c.out);
  }
  // Every byte must survive the trip through b / 255. A quotient a hair too low would lose one if
  // the product were simply cut.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(ColorComponentByte(b / 255.0f), b);
}

// A scratch folder with a model name in it; removed at the end.
struct TScratch {
  // The process id keeps test processes running side by side apart; the folder is emptied first in
  // case an earlier run with the same id left one behind.
  TScratch() : dir(fs::temp_directory_path() / ("import3ds_" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
  }
  ~TScratch() { fs::remove_all(dir); }
  std::string Model() const { return (dir / "model.3ds").string(); }
  fs::path dir;
};

// Filled with one opaque colour, which the texture test looks for in the loaded bitmap.
void WritePng(const fs::path& path, int w, int h) {
  TvxBitmap b;
  b.SetSize(w, h);
  b.Clear(0xFF336699);
  b.SaveToFile(path.string());
}

TEST(Import3DSModel, TexturesResolveInsideTheModelFolder) {
  TScratch t;
  WritePng(t.dir / "wood.png", 4, 2);
  WritePng(t.dir / "sub" / "stone.png", 2, 2);
  // A readable image one level above the model, so "../outside.png" can fail only because of where
  // it points.
  WritePng(t.dir.parent_path() / "outside.png", 2, 2);
  std::ofstream(t.dir / "bad.png") << "not an image";
  fs::create_directories(t.dir / "folder.png");
  {
    // Beyond 64 MiB: refused before it is read (a sparse file, so the test stays quick).
    WritePng(t.dir / "huge.png", 2, 2);
    // One byte over the limit. The file still starts with a valid image, so its size is the only
    // ground for refusing it.
    fs::resize_file(t.dir / "huge.png", (int64_t(64) << 20) + 1);
  }
  const struct {
    std::string texture;
    bool found;
  } cases[] = {
      {"wood.png", true},
      {"sub/stone.png", true},
      {"WOOD.PNG", false},  // names are taken as stored
      {"../outside.png", false},
      {"sub/../wood.png", false},
      {(t.dir / "wood.png").string(), false},  // absolute
      {"bad.png", false},
      {"folder.png", false},
      {"missing.png", false},
      {"huge.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    TdxDummy target;
    TdxBitmapList bitmaps;
    TMeshDesc a{"a", kTriangle, {{0, 1, 2, 0}}, "tex"};
    // Two meshes with the same material, to show what happens when a texture is used twice.
    TMeshDesc b = a;
    b.name = "b";
    Import(Build({a, b}, {{"tex", {0, 0, 1}, c.texture}}), target, &bitmaps, t.Model());
    ASSERT_EQ(target.ChildCount(), 2);  // the import goes on either way
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(MeshAt(target, i).Material.Bitmap, c.found ? c.texture : "");
      // The diffuse colour is set whether or not the texture was found.
      EXPECT_EQ(MeshAt(target, i).Material.DiffuseColor(), 0xFF0000FFu);
    }
    ASSERT_EQ(bitmaps.Bitmaps.Count(), c.found ? 2 : 0);  // one item per textured mesh
    if (c.found) {
      EXPECT_EQ(bitmaps.Bitmaps[1].Name, c.texture);
      EXPECT_FALSE(bitmaps.Bitmaps[1].Bitmap.IsEmpty());
      EXPECT_EQ(bitmaps.Bitmaps[1].Bitmap.Bits()[0], 0xFF336699u);
    }
  }

  // Without a bitmap list no texture is registered or named.
  TdxDummy target;
  Import(Build({{"a", kTriangle, {{0, 1, 2, 0}}, "tex"}}, {{"tex", {0, 0, 1}, "wood.png"}}), target, nullptr,
         t.Model());
  EXPECT_EQ(MeshAt(target, 0).Material.Bitmap, "");
}

TEST(Import3DSModel, MaterialLookupAndSmoothing) {
  TMeshDesc smooth = Box("smooth", {0, 0, 0}, {1, 1, 1});
  // One group for all 12 faces, so no corner is copied and the 8 vertices stay 8, against 36 for a
  // flat box.
  smooth.masks.assign(12, 1);
  smooth.material = "Shiny";
  TMeshDesc unnamed = Box("unnamed", {0, 0, 0}, {1, 1, 1});
  unnamed.material = "nothing by this name";
  // A mesh of two material groups takes the first.
  TMeshDesc twoGroups{"two groups", kTriangle, {{0, 1, 2, 0}}, "shiny"};
  twoGroups.laterMaterial = "dull";
  TdxDummy target;
  Import(Build({smooth, unnamed, twoGroups}, {{"shiny", {0, 1, 0}}, {"dull", {1, 0, 0}}}), target);
  ASSERT_EQ(target.ChildCount(), 3);
  EXPECT_EQ(MeshAt(target, 0).Material.DiffuseColor(), 0xFF00FF00u);
  EXPECT_EQ(MeshAt(target, 0).Data.Vertices.size(), 8u);
  EXPECT_NE(MeshAt(target, 1).Material.DiffuseColor(), 0xFF00FF00u);  // the new mesh's colour stays
  EXPECT_EQ(MeshAt(target, 2).Material.DiffuseColor(), 0xFF00FF00u);
}

// What 3dsdump reports of each mesh: name -> (vertices, faces).
std::map<std::string, std::pair<int, int>> DumpedMeshes(const std::string& file) {
  // Stays empty when the tool cannot be started. Meshes with the same name share one entry and the
  // last one wins, as in the map it is compared with.
  std::map<std::string, std::pair<int, int>> meshes;
  std::string command = "3dsdump -t '" + file + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return meshes;
  char line[4096];
  // The name is matched greedily up to the last " vertices=", so names with spaces come through
  // whole.
  const std::regex re(R"(^  (.*) vertices=(\d+) faces=(\d+)\s*$)");
  while (fgets(line, sizeof line, p)) {
    std::cmatch m;
    if (std::regex_match(line, m, re)) meshes[m[1]] = {std::stoi(m[2]), std::stoi(m[3])};
  }
  pclose(p);
  return meshes;
}

TEST(Import3DSModel, SharedModelsMatchAnIndependentReader) {
  const fs::path root = fs::path(PICTORRA_SHARED_MODELS) / "3ds";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no shared models";
  // The tool is optional: without it the models are still checked against TFile3DS.
  const bool haveDump = system("command -v 3dsdump >/dev/null 2>&1") == 0;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".3ds") continue;
    SCOPED_TRACE(entry.path().string());
    ++files;
    TMemoryStream s;
    s.LoadFromFile(entry.path().string());
    TdxDummy target;
    TdxBitmapList bitmaps;
    Import3DSModel(entry.path().string(), &bitmaps, s, target, nullptr);

    // The same stream is parsed a second time, giving the file's own counts to hold against the
    // meshes built.
    TFile3DS file(s);
    int visible = 0;
    std::map<std::string, std::pair<int, int>> ours;
    for (int i = 0; i < file.Objects.MeshCount(); ++i) {
      const TMesh3DS* m = file.Objects.Mesh(i);
      // Hidden and tiny meshes are entered as well, since this map is compared with the tool's
      // list and not with the children.
      ours[m->Name] = {m->VertexCount, m->FaceCount};
      // The importer's own rule for what it builds: not hidden and at least three vertices.
      if (!m->Hidden && m->VertexCount >= 3) ++visible;
    }
    EXPECT_EQ(target.ChildCount(), visible);
    for (int i = 0; i < target.ChildCount(); ++i) {
      const TdxMesh& m = MeshAt(target, i);
      // Faces give three indices each whatever the smoothing. The number of vertices is not
      // compared, because copied corners raise it above the file's.
      EXPECT_EQ(m.Data.Indices.size(), size_t(ours[m.DisplayName].second) * 3);
      // One sum tests all three: a NaN or an infinity in any term leaves it not finite.
      for (const TdxTexVertexNormal& v : m.Data.Vertices) ASSERT_TRUE(std::isfinite(v.x + v.y + v.z));
    }
    if (haveDump) {
      EXPECT_EQ(ours, DumpedMeshes(entry.path().string()));
    }
  }
  // Keeps the test from passing when the folder exists but holds no model.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace pictorra
