// Off-screen rendering with no display: EGL device or surfaceless platform on Mesa.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/dx/bitmap.h"
#include "platform/dx/camera.h"
#include "platform/dx/light.h"
#include "platform/dx/mesh.h"
#include "platform/dx/round_cube.h"
#include "platform/dx/scene.h"
#include "platform/gl/gl_canvas.h"

namespace pictorra {
namespace {

uint8_t A(uint32_t c) { return uint8_t(c >> 24); }
uint8_t R(uint32_t c) { return uint8_t(c >> 16); }
uint8_t G(uint32_t c) { return uint8_t(c >> 8); }

// A camera 4 units in front of the origin looking along +Y, a light shining the same way,
// and a group at the origin; everything drawn into a small bitmap.
struct TOffscreenFixture : testing::Test {
  TdxScene scene;
  TdxCamera* camera = scene.Root().AddChild<TdxCamera>();
  TdxLight* light = scene.Root().AddChild<TdxLight>();
  TdxDummy* group = scene.Root().AddChild<TdxDummy>();
  TdxBitmap bitmap{64, 64};
  std::vector<TdxLight*> moreLights;  // added after Light

  void SetUp() override {
    camera->Position = {0, -4, 0};
    SetOffscreenContextsDisabled(false);
    ReleaseGpuCopies();  // the counts a test reads are its own, whatever ran before it
  }
  void TearDown() override { SetOffscreenContextsDisabled(false); }

  bool Render() {
    TdxCanvas& c = bitmap.Canvas();
    c.ResetState();
    c.Lighting = true;
    c.SetCamera(*camera);
    c.AddLight(*light);
    for (const TdxLight* l : moreLights) c.AddLight(*l);
    if (!c.BeginScene()) return false;
    c.Clear(0);
    for (TdxRenderState s : {rsGouraud, rs3DScene, rsZWriteOn, rsLightOn}) c.SetRenderState(s);
    c.SetMatrix(group->GetAbsoluteMatrix());
    group->SetSubtreeCanvas(&c);
    group->RenderChildren();
    group->SetSubtreeCanvas(nullptr);
    c.EndScene();
    return true;
  }
  // Pixel at (x, y) of the picture, y from the top (the read-back is lowest row first).
  uint32_t At(int x, int y) const { return bitmap.Scanline(bitmap.Height() - 1 - y)[x]; }
  int Covered() const {
    int n = 0;
    for (int i = 0; i < bitmap.Width() * bitmap.Height(); ++i) n += A(bitmap.Bits()[i]) > 0;
    return n;
  }
  TdxMesh* AddQuad(float x0, float x1) {  // facing the camera (-Y), in the unit box
    auto* m = group->AddChild<TdxMesh>();
    m->Material.SetDiffuseColor(0xFFFFFFFF);
    m->Material.Specular = 0xFF000000;
    SetQuad(m->Data, x0, x1);
    return m;
  }
  // A white square facing the camera in N x N cells, so that its lighting, taken at the
  // vertices, can vary across it.
  TdxMesh* AddGrid(int n) {
    auto* m = group->AddChild<TdxMesh>();
    m->Material.SetDiffuseColor(0xFFFFFFFF);
    m->Material.Specular = 0xFF000000;
    TdxVertexList v;
    TdxIndexList idx;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) v.push_back({float(i) / float(n) - 0.5f, 0, float(j) / float(n) - 0.5f, 0, -1, 0});
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const uint32_t a = uint32_t(j * (n + 1) + i), b = a + 1, c = b + uint32_t(n) + 1, d = a + uint32_t(n) + 1;
        idx.insert(idx.end(), {a, c, b, a, d, c});  // clockwise seen from the camera
      }
    m->Data.Vertices = std::move(v);
    m->Data.Indices = std::move(idx);
    return m;
  }
  // Ambient light alone, white: each mesh shows its material's ambient colour.
  void AmbientOnly() {
    light->Enabled = false;
    bitmap.Canvas().AmbientColor = 0xFFFFFFFF;
  }
  // Moves new arrays in, as the imports do.
  static void SetQuad(TdxMeshData& d, float x0, float x1) {
    TdxVertexList v = {
        {x0, 0, -0.5f, 0, -1, 0}, {x1, 0, -0.5f, 0, -1, 0}, {x1, 0, 0.5f, 0, -1, 0}, {x0, 0, 0.5f, 0, -1, 0}};
    d.Vertices = std::move(v);
    d.Indices = TdxIndexList{0, 2, 1, 0, 3, 2};  // clockwise seen from the camera
  }
};

// A new item of List, Width x Height in one colour.
TdxBitmapStream& AddBitmap(TdxBitmapList& list, const std::string& name, int width, int height, uint32_t colour) {
  TdxBitmapStream& item = list.Bitmaps.Add();
  item.Name = name;
  item.Bitmap.SetSize(width, height);
  item.Bitmap.Clear(colour);
  return item;
}

TEST_F(TOffscreenFixture, PictureIsReadBackLowestRowFirstOnTransparentBlack) {
  auto* cube = group->AddChild<TdxRoundCube>();
  cube->Position = {0, 0, 0.8f};  // above the view's centre
  cube->Scale = {0.5f, 0.5f, 0.5f};
  ASSERT_TRUE(Render());
  EXPECT_EQ(bitmap.Bits()[0], 0u);  // a corner: nothing drawn
  int top = 0, bottom = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) (y < 32 ? top : bottom) += A(At(x, y)) == 255;
  EXPECT_GT(top, 50);
  EXPECT_EQ(bottom, 0);
  EXPECT_EQ(A(At(32, 12)), 255);
  // Raw rows: the cube lies in the upper half of the buffer.
  EXPECT_EQ(A(bitmap.Scanline(63 - 12)[32]), 255);
}

TEST_F(TOffscreenFixture, LightingFollowsTheLightsSideAndTheMaterial) {
  auto* cube = group->AddChild<TdxRoundCube>();
  cube->RotateAngle = {0, 0, 45};  // two faces towards the camera
  cube->Material.SetDiffuseColor(0xFFFF0000);
  light->RotateAngle = {0, 0, 70};  // shining right and ahead: lights the left face
  ASSERT_TRUE(Render());
  const uint32_t left = At(22, 32), right = At(42, 32);
  EXPECT_EQ(A(left), 255);
  EXPECT_EQ(A(right), 255);
  EXPECT_GT(R(left), R(right) + 60);
  EXPECT_LT(G(left), 80);  // red material: little green, only ambient and highlight

  light->Enabled = false;  // only ambient light remains
  ASSERT_TRUE(Render());
  EXPECT_LT(R(At(22, 32)), 40);
}

// Every kind of light, alone and together: each draws with shaders made for its lights.
TEST_F(TOffscreenFixture, SpotAndPointLightsLightWhatTheyReach) {
  AddGrid(32);
  light->Enabled = false;
  ASSERT_TRUE(Render());
  const int dark = R(At(32, 32));  // ambient only

  // A narrow spot from the camera onto the middle: the middle lit, the edges as dark.
  auto* spot = scene.Root().AddChild<TdxLight>();
  spot->LightType = dxLightSpot;
  spot->Position = {0, -4, 0};
  spot->SpotCutOff = 3;
  spot->Diffuse = 0xFF808080;
  moreLights = {spot};
  ASSERT_TRUE(Render());
  const int spotMiddle = R(At(32, 32));  // the square spans pixels 17 to 47
  EXPECT_GT(spotMiddle, dark + 80);
  EXPECT_EQ(R(At(20, 32)), dark);
  EXPECT_EQ(R(At(44, 32)), dark);

  // A point light close in front of the left half: the left brighter than the right.
  auto* point = scene.Root().AddChild<TdxLight>();
  point->LightType = dxLightPoint;
  point->Position = {-0.45f, -0.3f, 0};
  moreLights = {point};
  ASSERT_TRUE(Render());
  EXPECT_GT(R(At(20, 32)), R(At(44, 32)) + 60);

  // Together with the directional light from behind the camera, each adds its share.
  light->Enabled = true;
  light->Diffuse = 0xFF404040;
  moreLights = {spot, point};
  ASSERT_TRUE(Render());
  EXPECT_GT(R(At(44, 32)), dark + 30);
  EXPECT_GT(R(At(32, 32)), spotMiddle);
}

TEST_F(TOffscreenFixture, OnlyTheClockwiseSideOfATriangleIsDrawn) {
  AddQuad(-0.5f, 0);
  TdxMesh* away = AddQuad(0, 0.5f);
  std::reverse(away->Data.Indices.begin(), away->Data.Indices.end());  // its back to the camera
  away->Data.Changed();
  ASSERT_TRUE(Render());
  EXPECT_EQ(A(At(24, 32)), 255);
  EXPECT_EQ(A(At(40, 32)), 0);
  // A rounded cube shows its near side, lit by the light behind the camera; wound the other
  // way it would show the inside of its far side, unlit.
  group->DeleteChildren();
  auto* cube = group->AddChild<TdxRoundCube>();
  cube->Material.SetDiffuseColor(0xFFFFFFFF);
  ASSERT_TRUE(Render());
  EXPECT_GT(R(At(32, 32)), 200);
}

TEST_F(TOffscreenFixture, ChangedMeshDataReachesTheGpu) {
  TdxMesh* quad = AddQuad(-0.5f, 0.5f);
  quad->Width = 0.5f;  // the left or right half of a 1-unit square
  quad->Position = {-0.25f, 0, 0};
  ASSERT_TRUE(Render());
  EXPECT_GT(A(At(28, 32)), 0);
  EXPECT_EQ(A(At(36, 32)), 0);
  // New arrays are noticed by themselves...
  quad->Position = {0, 0, 0};
  SetQuad(quad->Data, 0, 1);
  ASSERT_TRUE(Render());
  EXPECT_EQ(A(At(28, 32)), 0);
  EXPECT_GT(A(At(36, 32)), 0);
  // ...an edit in place after Changed().
  for (auto& v : quad->Data.Vertices) v.x -= 1;
  quad->Data.Changed();
  ASSERT_TRUE(Render());
  EXPECT_GT(A(At(28, 32)), 0);
  EXPECT_EQ(A(At(36, 32)), 0);
}

// What a mesh's record holds besides its place and colours: the opacity, and the highlight's
// colour and shininess, each from its own field.
TEST_F(TOffscreenFixture, OpacityAndHighlightReachTheShader) {
  TdxMesh* grid = AddGrid(16);
  AmbientOnly();
  grid->Material.SetDiffuseColor(0x80000000);  // half opaque
  grid->Material.SetAmbientColor(0xFF00FF00);
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(32, 32), 0x80008000u);  // premultiplied

  // Lit from behind the camera with nothing but the highlight: with shininess 0 it covers the
  // square evenly; with 128 it fades from the middle.
  light->Enabled = true;
  bitmap.Canvas().AmbientColor = 0xFF000000;
  grid->Material.SetDiffuseColor(0xFF000000);
  grid->Material.Specular = 0xFF0000FF;
  grid->Material.Shininess = 0;
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(32, 32), 0xFF0000FFu);
  EXPECT_EQ(At(19, 19), 0xFF0000FFu);
  grid->Material.Shininess = 128;
  ASSERT_TRUE(Render());
  EXPECT_GT(int(uint8_t(At(32, 32))), 240);
  EXPECT_LT(int(uint8_t(At(19, 19))), 200);
  EXPECT_EQ(R(At(32, 32)) + G(At(32, 32)), 0);
}

TEST_F(TOffscreenFixture, WireframeDrawsLinesOnly) {
  TdxMesh* quad = AddQuad(-0.5f, 0.5f);
  ASSERT_TRUE(Render());
  const int solid = Covered();
  quad->Material.FillMode = dxWireframe;
  ASSERT_TRUE(Render());
  const int lines = Covered();
  EXPECT_GT(lines, 20);
  EXPECT_LT(lines * 3, solid);
}

TEST_F(TOffscreenFixture, TexturesModulateAndFollowTheirBitmap) {
  TdxBitmapList list;
  TdxBitmapStream& item = AddBitmap(list, "tex", 2, 2, 0xFF00FF00);
  TdxMesh* quad = AddQuad(-0.5f, 0.5f);
  quad->Material.Bitmap = "tex";
  light->Enabled = false;
  quad->Material.SetAmbientColor(0xFFFFFFFF);
  scene.AmbientColor = 0xFFFFFFFF;
  bitmap.Canvas().AmbientColor = 0xFFFFFFFF;  // full ambient: the lit colour is white
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(32, 32), 0xFF00FF00u);
  item.Bitmap.Clear(0xFF0000FF);
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(32, 32), 0xFF0000FFu);
  // Row 0 of a texture is its top, at v = 0: the top half red, the bottom half blue.
  item.Bitmap.SetSize(1, 4);
  for (int y = 0; y < 4; ++y) item.Bitmap.Scanline(y)[0] = y < 2 ? 0xFFFF0000 : 0xFF0000FF;
  item.Bitmap.Changed();
  for (auto& v : quad->Data.Vertices) v.v = v.z > 0 ? 0 : 1;
  quad->Data.Changed();
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(32, 25), 0xFFFF0000u);
  EXPECT_EQ(At(32, 39), 0xFF0000FFu);
  quad->Material.Bitmap = "missing";  // an unknown name draws untextured
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(32, 32), 0xFFFFFFFFu);
}

TEST_F(TOffscreenFixture, BitmapsSharingPixelsShowThemUntilOneIsWritten) {
  TdxBitmapList list;
  TdxBitmapStream& left = AddBitmap(list, "left", 2, 2, 0xFF00FF00);
  TdxBitmapStream& right = AddBitmap(list, "right", 0, 0, 0);
  right.Bitmap.Assign(left.Bitmap);
  AmbientOnly();
  for (auto [x0, name] : {std::pair{-0.5f, "left"}, std::pair{0.0f, "right"}}) {
    TdxMesh* quad = AddQuad(x0, x0 + 0.5f);
    quad->Material.Bitmap = name;
    quad->Material.SetAmbientColor(0xFFFFFFFF);
  }
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(24, 32), 0xFF00FF00u);
  EXPECT_EQ(At(40, 32), 0xFF00FF00u);
  right.Bitmap.Clear(0xFF0000FF);
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(24, 32), 0xFF00FF00u);
  EXPECT_EQ(At(40, 32), 0xFF0000FFu);
}

TEST_F(TOffscreenFixture, ManyMeshesAreDrawnInFewCallsAndInTheirOrder) {
  AmbientOnly();
  // More meshes than one shared buffer holds, all but the last stacked at one depth on the
  // left: the one drawn last of them must win there, whichever buffer it lies in.
  constexpr int kCount = 5000;
  for (int i = 0; i < kCount; ++i) {
    TdxMesh* quad = i + 1 < kCount ? AddQuad(-0.5f, 0) : AddQuad(0, 0.5f);
    quad->Material.SetAmbientColor(i + 2 == kCount ? 0xFF00FF00 : 0xFF000000 | uint32_t(i));
  }
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(24, 32), 0xFF00FF00u);
  EXPECT_EQ(At(40, 32), 0xFF000000u | (kCount - 1));
  const TGLRenderer::TStats stats = OffscreenRendererStats();
  EXPECT_LE(stats.DrawCalls, 4);
  EXPECT_GE(stats.Arenas, 2);
}

TEST_F(TOffscreenFixture, CopiesOfMeshesNoLongerDrawnAreFreed) {
  AmbientOnly();
  for (int i = 0; i < 5000; ++i) AddQuad(-0.5f, 0.5f);
  ASSERT_TRUE(Render());
  // Small ones once they have not been drawn for a while.
  group->DeleteChildren();
  AddQuad(-0.5f, 0.5f)->Material.SetAmbientColor(0xFF0000FF);
  for (int frame = 0; frame < 70; ++frame) ASSERT_TRUE(Render());
  EXPECT_EQ(At(32, 32), 0xFF0000FFu);
  EXPECT_EQ(OffscreenRendererStats().Meshes, 1);
  EXPECT_EQ(OffscreenRendererStats().Arenas, 1);
  // A large one at the first frame without it: its quad and 1.5 million vertices more, each
  // its own (copies of one would be sent once), in triangles of no area.
  TdxMesh* large = AddQuad(-0.5f, 0.5f);
  const TdxTexVertexNormal corner = large->Data.Vertices[0];
  for (uint32_t k = 0; k < (3u << 19); ++k) {
    TdxTexVertexNormal v = corner;
    v.u = float(k);
    large->Data.Indices.push_back(uint32_t(large->Data.Vertices.size()));
    large->Data.Vertices.push_back(v);
  }
  large->Data.Changed();
  large->Material.SetAmbientColor(0xFF00FF00);
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(32, 32), 0xFF00FF00u);  // drawn with its own record, alone in its buffers
  EXPECT_GT(OffscreenRendererStats().Bytes, int64_t(32) << 20);
  group->DeleteChildren();
  AddQuad(-0.5f, 0.5f);
  ASSERT_TRUE(Render());
  EXPECT_EQ(OffscreenRendererStats().Meshes, 1);
  EXPECT_LT(OffscreenRendererStats().Bytes, int64_t(8) << 20);
}

// Freed copies are made again at the next draw: the picture stays the same.
TEST_F(TOffscreenFixture, ReleasedCopiesAreMadeAgainWhenDrawn) {
  TdxBitmapList list;
  AddBitmap(list, "green", 8, 8, 0xFF00FF00);
  AddQuad(-0.5f, 0)->Material.Bitmap = "green";
  AddQuad(0, 0.5f);
  ASSERT_TRUE(Render());
  const std::vector<uint32_t> before(bitmap.Bits(), bitmap.Bits() + 64 * 64);
  ReleaseGpuCopies();
  const TGLRenderer::TStats released = OffscreenRendererStats();
  EXPECT_EQ(released.Meshes + released.Arenas + released.Textures, 0);
  ASSERT_TRUE(Render());
  EXPECT_EQ(std::vector<uint32_t>(bitmap.Bits(), bitmap.Bits() + 64 * 64), before);
  EXPECT_EQ(OffscreenRendererStats().Meshes, 2);
}

TEST_F(TOffscreenFixture, MeshesOfManyVerticesDrawTheirOwnVertices) {
  // Each mesh is a quad drawn by its last vertices, after Extra vertices of its own in
  // triangles of no area; three side by side, each with its colour.
  const struct { int meshes, extra; } cases[] = {
      {3, 30000},  // 16-bit indices: two share buffers, the third is past what 16 bits reach
      {1, 40000},  // 16-bit indices, alone in its buffers
      {1, 70000},  // 32-bit indices
  };
  AmbientOnly();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    group->DeleteChildren();
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int i = 0; i < 3; ++i) {
      const float x0 = -0.5f + float(i) / 3;
      TdxMesh* m = AddQuad(x0, x0 + 1.0f / 3);
      m->Material.SetAmbientColor(colours[i]);
      if (i >= c.meshes) continue;
      TdxVertexList v;
      TdxIndexList idx;
      for (int k = 0; k < c.extra; ++k) {
        TdxTexVertexNormal corner = m->Data.Vertices[0];
        corner.u = float(k);
        v.push_back(corner);
        idx.push_back(uint32_t(k / 3 * 3 + k % 3));
      }
      idx.resize(size_t(c.extra) / 3 * 3);
      for (uint32_t q : m->Data.Indices) idx.push_back(q + uint32_t(v.size()));
      v.insert(v.end(), m->Data.Vertices.begin(), m->Data.Vertices.end());
      m->Data.Vertices = std::move(v);
      m->Data.Indices = std::move(idx);
    }
    ASSERT_TRUE(Render());
    EXPECT_EQ(At(21, 32), colours[0]);
    EXPECT_EQ(At(32, 32), colours[1]);
    EXPECT_EQ(At(43, 32), colours[2]);
  }
}

// The draws of a frame are cut into runs of a bounded number of triangles, within a mesh
// and within the meshes that share buffers: each mesh's quad, drawn after many triangles of
// no area, shows in its colour whatever run it falls in.
TEST_F(TOffscreenFixture, LargeDrawsCutIntoRunsDrawEveryTriangle) {
  const struct { int meshes, extra; } cases[] = {
      {3, 60000},   // one shared buffer: the runs are cut within its third mesh
      {1, 300000},  // alone in its buffers: cut twice within the mesh
  };
  AmbientOnly();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    group->DeleteChildren();
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int i = 0; i < c.meshes; ++i) {
      const float x0 = c.meshes == 1 ? -0.5f : -0.5f + float(i) / 3;
      TdxMesh* m = AddQuad(x0, c.meshes == 1 ? 0.5f : x0 + 1.0f / 3);
      m->Material.SetAmbientColor(colours[i]);
      TdxIndexList idx(size_t(3) * size_t(c.extra), 0);
      idx.insert(idx.end(), m->Data.Indices.begin(), m->Data.Indices.end());
      m->Data.Indices = std::move(idx);
    }
    ASSERT_TRUE(Render());
    EXPECT_GT(OffscreenRendererStats().DrawCalls, 1);
    if (c.meshes == 1) {
      EXPECT_EQ(At(32, 32), colours[0]);
    } else {
      EXPECT_EQ(At(21, 32), colours[0]);
      EXPECT_EQ(At(32, 32), colours[1]);
      EXPECT_EQ(At(43, 32), colours[2]);
    }
  }
}

TEST_F(TOffscreenFixture, VerticesAtOnePlaceWithOtherNormalsStayApart) {
  // The quad's halves have vertices of their own at the diagonal's ends: the lower right
  // faces the light, the upper left faces away.
  TdxMesh* m = AddQuad(-0.5f, 0.5f);
  const TdxVertexList corners = m->Data.Vertices;
  TdxVertexList v = {corners[0], corners[2], corners[1], corners[0], corners[3], corners[2]};
  for (int k = 3; k < 6; ++k) v[size_t(k)].ny = 1;
  m->Data.Vertices = std::move(v);
  m->Data.Indices = {0, 1, 2, 3, 4, 5};
  ASSERT_TRUE(Render());
  EXPECT_GT(R(At(40, 40)), 200);
  EXPECT_LT(R(At(24, 24)), 100);
  EXPECT_EQ(A(At(24, 24)), 255);
}

TEST_F(TOffscreenFixture, OneMeshDataDrawnTwiceKeepsEachPlaceAndColour) {
  AmbientOnly();
  for (auto [x, colour] : {std::pair{-0.6f, 0xFFFF0000u}, std::pair{0.6f, 0xFF0000FFu}}) {
    auto* cube = group->AddChild<TdxRoundCube>();  // every rounded cube shares one mesh data
    cube->Position = {x, 0, 0};
    cube->Scale = {0.5f, 0.5f, 0.5f};
    cube->Material.SetAmbientColor(colour);
    cube->Material.Specular = 0xFF000000;
  }
  ASSERT_TRUE(Render());
  EXPECT_EQ(At(14, 32), 0xFFFF0000u);
  EXPECT_EQ(At(50, 32), 0xFF0000FFu);
}

TEST_F(TOffscreenFixture, MeshesSharingATexturesPixelsUploadItOnce) {
  TdxBitmapList list;
  const TdxBitmapStream& first = AddBitmap(list, "shared", 64, 64, 0xFF00FF00);
  for (int i = 0; i < 500; ++i) {
    TdxBitmapStream& item = AddBitmap(list, "item" + std::to_string(i), 0, 0, 0);
    item.Bitmap.Assign(first.Bitmap);
    AddQuad(-0.5f, 0.5f)->Material.Bitmap = item.Name;
  }
  ASSERT_TRUE(Render());
  EXPECT_EQ(OffscreenRendererStats().Textures, 1);
}

TEST_F(TOffscreenFixture, BadIndicesAndEmptyMeshesDrawOnlyWhatIsValid) {
  TdxMesh* quad = AddQuad(-0.5f, 0.5f);
  quad->Data.Indices = {0, 2, 1, 0, 4000000000u, 2, 0, 2};  // one good triangle, one bad, a stray pair
  group->AddChild<TdxMesh>();                                 // nothing at all
  group->AddChild<TdxMesh>()->Data.Vertices.resize(3);        // vertices, no triangles
  ASSERT_TRUE(Render());
  EXPECT_GT(A(At(40, 28)), 0);   // below-right of the diagonal: the good triangle
  EXPECT_EQ(A(At(20, 30)), 0);   // the other half is not drawn
}

TEST_F(TOffscreenFixture, WithoutAContextBeginSceneFailsAndThePictureStays) {
  AddQuad(-0.5f, 0.5f);
  ASSERT_TRUE(Render());
  const uint32_t before = At(32, 32);
  SetOffscreenContextsDisabled(true);
  group->DeleteChildren();
  EXPECT_FALSE(Render());
  EXPECT_EQ(At(32, 32), before);
  SetOffscreenContextsDisabled(false);

  TdxBitmap empty;
  EXPECT_FALSE(empty.Canvas().BeginScene());
  TdxContextCanvas onScreen([] { return false; });
  EXPECT_FALSE(onScreen.BeginScene());
  TdxContextCanvas none(nullptr);
  EXPECT_FALSE(none.BeginScene());
}

TEST_F(TOffscreenFixture, ResizedBitmapRendersAtItsNewSize) {
  AddQuad(-0.5f, 0.5f);
  ASSERT_TRUE(Render());
  bitmap.SetSize(32, 16);
  ASSERT_TRUE(Render());
  EXPECT_EQ(bitmap.Width(), 32);
  EXPECT_EQ(A(bitmap.Scanline(8)[16]), 255);
  EXPECT_EQ(A(bitmap.Scanline(8)[1]), 0);  // the wide view shows the square in the middle
}

}  // namespace
}  // namespace pictorra
