/*
 * Checks the scene-wide settings: mesh settings, atmosphere, background and viewport. Each is
 * written as chunks, loaded and read back through its getter, where a file without the matching
 * section gives zeros and a section with missing chunks gives defaults. Many cases write competing
 * chunks with different values, so that the result shows which one was used. The last test goes
 * through TFile3DS, which offers the same settings after LoadFromStream.
 */
#include "models/file3ds/scene_settings.h"

#include <gtest/gtest.h>

#include "models/chunks/read.h"
#include "models/file3ds/file3ds.h"
#include "models/file3ds/release_level.h"
#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/loaded3ds.h"

namespace pictorra {
namespace {

// Compares with a small tolerance, as byte colours are divided by 255 and seldom give exact
// floats.
void ExpectColor(const TFColor3DS& c, float r, float g, float b) {
  EXPECT_FLOAT_EQ(c.Red, r);
  EXPECT_FLOAT_EQ(c.Green, g);
  EXPECT_FLOAT_EQ(c.Blue, b);
}

TEST(SceneSettings, NoMeshDataGivesAllZero) {
  TFixture3DS f;
  // The file has a version but no MDATA. The results below are zeros and not the defaults: MapSize
  // is 0 here, but 512 once MDATA exists.
  f.Chunk(M3DMAGIC, [&] { f.Chunk(M3D_VERSION, [&] { f.Integer(3); }); });
  TLoaded l(f);
  TMeshSet3DS m;
  MeshSettings(l.source, l.db, m);
  EXPECT_EQ(m.MasterScale, 0);
  EXPECT_EQ(m.Shadow.MapSize, 0);
  TAtmosphere3DS a;
  AtmosphereSettings(l.source, l.db, a);
  EXPECT_EQ(a.Fog.FarPlane, 0);
  EXPECT_FALSE(a.Fog.FogBackground);
  TBackground3DS b;
  BackgroundSettings(l.source, l.db, b);
  EXPECT_EQ(b.Gradient.Midpoint, 0);
  TDatabase3DS none;
  MeshSettings(l.source, none, m);
  EXPECT_EQ(m.MasterScale, 0);
}

TEST(SceneSettings, MeshSettings) {
  const struct {
    const char* name;
    std::function<void(TFixture3DS&)> body;
    // One ambient value serves for red, green and blue. A row that leaves a setting out expects
    // its default: scale 1, bias 1, ambient 0.39216 and map size 512.
    float scale, bias, ambient;
    int16_t mapSize;
  } cases[] = {
      {"master scale only", [](TFixture3DS& f) { f.Chunk(MASTER_SCALE, [&] { f.Single(2.5f); }); }, 2.5f, 1, 0.39216f, 512},
      {"linear bytes replace bytes",
       [](TFixture3DS& f) {
         f.Chunk(AMBIENT_LIGHT, [&] {
           // 51 / 255 would give 0.2; the linear bytes below give 102 / 255 = 0.4, which is the
           // value expected.
           f.Color24(51, 51, 51);
           f.Chunk(LIN_COLOR_24, [&] { f.Byte(102).Byte(102).Byte(102); });
         });
       },
       1, 1, 0.4f, 512},
      {"floats win in each pair",
       [](TFixture3DS& f) {
         f.Chunk(AMBIENT_LIGHT, [&] {
           // The four colours stand for 0.2, 0.7, 0.4 and 0.9, so the expected 0.9 can come from
           // nothing but the linear floats.
           f.Color24(51, 51, 51).ColorF(0.7f, 0.7f, 0.7f);
           f.Chunk(LIN_COLOR_24, [&] { f.Byte(102).Byte(102).Byte(102); });
           f.Chunk(LIN_COLOR_F, [&] { f.Singles({0.9f, 0.9f, 0.9f}); });
         });
       },
       1, 1, 0.9f, 512},
      {"shadow values",
       [](TFixture3DS& f) {
         f.Chunk(LO_SHADOW_BIAS, [&] { f.Single(4); });
         // A negative size is kept as stored and not replaced by the default 512.
         f.Chunk(SHADOW_MAP_SIZE, [&] { f.SmallInt(-2); });
       },
       1, 4, 0.39216f, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] { f.Chunk(MDATA, [&] { c.body(f); }); });
    TLoaded l(f);
    TMeshSet3DS m;
    MeshSettings(l.source, l.db, m);
    EXPECT_EQ(m.MasterScale, c.scale);
    EXPECT_EQ(m.Shadow.Bias, c.bias);
    // No row writes these fields, so they keep their defaults. In the shadow row this also shows
    // that LO_SHADOW_BIAS changes Bias and not RayBias.
    EXPECT_EQ(m.Shadow.RayBias, 1);
    EXPECT_EQ(m.Shadow.Filter, 3);
    EXPECT_EQ(m.Shadow.MapSize, c.mapSize);
    ExpectColor(m.Ambient, c.ambient, c.ambient, c.ambient);
    EXPECT_EQ(m.ObjectConstants, (TPoint3DS{}));
  }
}

TEST(SceneSettings, Atmosphere) {
  {
    // Layer fog and its use chunk without FOG: the defaults, inactive.
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      f.Chunk(MDATA, [&] {
        // Without a FOG chunk these values are not taken over: ZMax stays 100 instead of 2, and
        // Density 50 instead of 3.
        f.Chunk(LAYER_FOG, [&] { f.Singles({1, 2, 3}).Cardinal(3); });
        f.Chunk(USE_LAYER_FOG);
      });
    });
    TLoaded l(f);
    TAtmosphere3DS a;
    AtmosphereSettings(l.source, l.db, a);
    EXPECT_EQ(a.Active, TAtmosphereType3DS::atNoAtmo);
    EXPECT_EQ(a.LayerFog.ZMax, 100);
    EXPECT_EQ(a.LayerFog.Density, 50);
    EXPECT_TRUE(a.LayerFog.FogBackground);
    EXPECT_EQ(a.Fog.FarPlane, 1000);
    EXPECT_EQ(a.DistanceCue.FarDim, 100);
  }
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      // The four floats are near plane, near density, far plane and far density; the colour
      // follows as a sub-chunk.
      f.Chunk(FOG, [&] { f.Singles({1, 2, 3, 4}).ColorF(1, 0, 0); });
      // After the two heights and the density, one number carries both the falloff and the
      // background flag: 0x100003 is 0x100000 + 3 and yields lfTopFall with FogBackground set.
      f.Chunk(LAYER_FOG, [&] { f.Singles({5, 6, 7}).Cardinal(0x100003).ColorF(0, 1, 0); });
      // Same pattern as for fog, with dimming in place of density. The nested DCUE_BGND has no
      // body and sets DimBackground by being there.
      f.Chunk(DISTANCE_CUE, [&] { f.Singles({8, 9, 10, 11}).Chunk(DCUE_BGND); });
      // The distance cue switch is written first and still loses, so the choice does not go to the
      // first switch found.
      f.Chunk(USE_DISTANCE_CUE).Chunk(USE_LAYER_FOG);
    });
  });
  TLoaded l(f);
  TAtmosphere3DS a;
  AtmosphereSettings(l.source, l.db, a);
  EXPECT_EQ(a.Fog.NearPlane, 1);
  EXPECT_EQ(a.Fog.FarDensity, 4);
  ExpectColor(a.Fog.Color, 1, 0, 0);
  EXPECT_FALSE(a.Fog.FogBackground);  // no FOG_BGND
  EXPECT_EQ(a.LayerFog.ZMin, 5);
  EXPECT_EQ(a.LayerFog.Density, 7);
  EXPECT_EQ(a.LayerFog.Falloff, TLayerFogFalloff3DS::lfTopFall);
  EXPECT_TRUE(a.LayerFog.FogBackground);
  ExpectColor(a.LayerFog.Color, 0, 1, 0);
  EXPECT_EQ(a.DistanceCue.NearPlane, 8);
  EXPECT_EQ(a.DistanceCue.NearDim, 9);
  EXPECT_EQ(a.DistanceCue.FarPlane, 10);
  EXPECT_EQ(a.DistanceCue.FarDim, 11);
  EXPECT_TRUE(a.DistanceCue.DimBackground);
  EXPECT_EQ(a.Active, TAtmosphereType3DS::atUseLayerFog);  // layer fog before distance cue
}

TEST(SceneSettings, Background) {
  const struct {
    // How many plain colours the gradient gets. They are assigned by position: top, middle,
    // bottom.
    int colours;
    bool linearTop;
  } cases[] = {{3, false}, {2, false}, {3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colours);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      f.Chunk(MDATA, [&] {
        f.TextChunk(BIT_MAP, "sky.tga");
        // The white byte colour comes after the yellow one and would show if the later colour were
        // used.
        f.Chunk(SOLID_BGND, [&] { f.ColorF(1, 1, 0).Color24(255, 255, 255); });
        f.Chunk(V_GRADIENT, [&] {
          f.Single(0.25f);
          f.ColorF(1, 0, 0).ColorF(0, 1, 0);
          // With two colours the bottom has none and stays black.
          if (c.colours == 3) f.ColorF(0, 0, 1);
          // A single linear colour, written after three plain ones, replaces the first of them and
          // not the last. Linear colours thus have their own position count, and the middle and
          // bottom keep their plain values.
          if (c.linearTop) f.Chunk(LIN_COLOR_F, [&] { f.Singles({0.5f, 0.5f, 0.5f}); });
        });
        // Both switches are present; the bitmap is expected as the active background.
        f.Chunk(USE_SOLID_BGND).Chunk(USE_BIT_MAP);
      });
    });
    TLoaded l(f);
    TBackground3DS b;
    BackgroundSettings(l.source, l.db, b);
    EXPECT_EQ(b.BitmapName, "sky.tga");
    ExpectColor(b.Solid, 1, 1, 0);  // byte colours are not read
    EXPECT_EQ(b.Gradient.Midpoint, 0.25f);
    if (c.linearTop)
      ExpectColor(b.Gradient.Top, 0.5f, 0.5f, 0.5f);
    else
      ExpectColor(b.Gradient.Top, 1, 0, 0);
    ExpectColor(b.Gradient.Middle, 0, 1, 0);
    ExpectColor(b.Gradient.Bottom, 0, 0, c.colours == 3 ? 1.0f : 0.0f);
    EXPECT_EQ(b.Active, TBackgroundType3DS::btUseBitmapBgnd);
  }
}

// A VIEWPORT_DATA(_3) chunk with View and a zoom telling the chunks apart.
void ViewData(TFixture3DS& f, uint16_t tag, uint16_t view, float zoom, const std::string& camera = "") {
  // The body starts with six words the tests do not look at, then come view number, zoom, centre
  // point, horizontal angle 11, vertical angle 22 and camera name. The order must match what the
  // reader takes from the stream.
  f.Chunk(tag, [&] {
    for (int k = 0; k < 6; ++k) f.Word(0);
    f.Word(view).Single(zoom).Point({1, 2, 3}).Single(11).Single(22).String(camera);
  });
}

void Layout(TFixture3DS& f, int16_t top, const std::function<void()>& body) {
  // The body starts with seven 16-bit numbers. The second, top, is the zero-based index of the
  // view data chunk to use; the others are zero here. Sub-chunks written by the callback follow.
  f.Chunk(VIEWPORT_LAYOUT, [&] {
    f.SmallInt(0).SmallInt(top);
    for (int k = 0; k < 5; ++k) f.SmallInt(0);
    body();
  });
}

TEST(SceneSettings, Viewport) {
  const struct {
    const char* name;
    std::function<void(TFixture3DS&)> file;
    TViewType3DS view;
    float zoom;
    uint16_t width;
  } cases[] = {
      {"second data 3 chosen, old data after it passed over",
       [](TFixture3DS& f) {
         f.Chunk(KFDATA, [&] {
           // A top of 1 selects the second VIEWPORT_DATA_3. The zooms 1, 2 and 3 reveal which
           // chunk was read, and 2 is expected.
           Layout(f, 1, [&] {
             // Position first, then size: the third word is the width, 640.
             f.Chunk(VIEWPORT_SIZE, [&] { f.Word(1).Word(2).Word(640).Word(480); });
             ViewData(f, VIEWPORT_DATA_3, 1, 1);
             ViewData(f, VIEWPORT_DATA_3, 18, 2, "Spot");
             ViewData(f, VIEWPORT_DATA, 3, 3);
           });
         });
       },
       TViewType3DS::vtSpotlightView3DS, 2, 640},
      {"camera view from the mesh data when there is no keyframer",
       [](TFixture3DS& f) {
         f.Chunk(M3D_VERSION, [&] { f.Integer(3); });
         // View number 0xFFFF means a camera view. No size chunk is written, so the width is the
         // default 1000.
         f.Chunk(MDATA, [&] { Layout(f, 0, [&] { ViewData(f, VIEWPORT_DATA, 0xFFFF, 4, "Cam"); }); });
       },
       TViewType3DS::vtCameraView3DS, 4, 1000},
      {"unknown view number",
       [](TFixture3DS& f) { f.Chunk(MDATA, [&] { Layout(f, 0, [&] { ViewData(f, VIEWPORT_DATA_3, 8, 5); }); }); },
       TViewType3DS::vtNoView3DS, 5, 1000},
      {"keyframer without layout gives the defaults",
       [](TFixture3DS& f) {
         // This layout must not be used: once KFDATA exists, even empty, the mesh data is not
         // consulted. The zoom is the default 0.7395, not 6.
         f.Chunk(MDATA, [&] { Layout(f, 0, [&] { ViewData(f, VIEWPORT_DATA_3, 2, 6); }); });
         f.Chunk(KFDATA);
       },
       TViewType3DS::vtTopView3DS, 0.7395f, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] { c.file(f); });
    TLoaded l(f);
    TViewport3DS v;
    ViewportSettings(l.source, l.db, v);
    // An unknown view number such as 8 gives vtNoView3DS, but the rest of the record is still
    // filled, zoom included.
    EXPECT_EQ(v.ViewType, c.view);
    // The zoom is stored for the orthographic and the user view alike, whichever view is active.
    EXPECT_EQ(v.Ortho.Zoom, c.zoom);
    EXPECT_EQ(v.User.Zoom, c.zoom);
    EXPECT_EQ(v.Size.Width, c.width);
  }
}

TEST(SceneSettings, ViewportFieldsAndDatabaseKinds) {
  TFixture3DS f;
  // A project file is accepted like a mesh file. View number 7 is the user view.
  f.Chunk(CMAGIC, [&] { f.Chunk(MDATA, [&] { Layout(f, 0, [&] { ViewData(f, VIEWPORT_DATA_3, 7, 2, "Cam"); }); }); });
  TLoaded l(f);
  TViewport3DS v;
  ViewportSettings(l.source, l.db, v);
  EXPECT_EQ(v.ViewType, TViewType3DS::vtUserView3DS);
  EXPECT_EQ(v.User.Center, (TPoint3DS{1, 2, 3}));
  EXPECT_EQ(v.Ortho.Center, (TPoint3DS{1, 2, 3}));
  EXPECT_EQ(v.User.HorizAngle, 11);
  EXPECT_EQ(v.User.VertAngle, 22);
  // The camera name is kept although the active view is not a camera.
  EXPECT_EQ(v.CameraName, "Cam");

  TFixture3DS lib;
  // A material library has no viewport, even if a layout is written into it. The record, filled by
  // the read above, is reset to zeros.
  lib.Chunk(MLIBMAGIC, [&] { lib.Chunk(MDATA, [&] { Layout(lib, 0, [&] {}); }); });
  TLoaded ll(lib);
  ViewportSettings(ll.source, ll.db, v);
  EXPECT_EQ(v.ViewType, TViewType3DS::vtNoView3DS);
  EXPECT_EQ(v.Size.Width, 0);
  TViewport3DS d;
  // The defaults differ from that zero record: here the user view has angles of 20 and 30 degrees.
  InitViewport(d);
  EXPECT_EQ(d.User.HorizAngle, 20);
  EXPECT_EQ(d.User.VertAngle, 30);
}

TEST(SceneSettings, FileObjectGetters) {
  TFile3DS file;
  // The getters can be called before a load and then return zero records instead of raising.
  EXPECT_EQ(file.MeshSetData().MasterScale, 0);  // nothing loaded
  EXPECT_EQ(file.ViewportData().ViewType, TViewType3DS::vtNoView3DS);
  EXPECT_EQ(file.DatabaseRelease(), TReleaseLevel::rlReleaseNotKnown);
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    // The file version is 2 and the mesh version below is 3, so the two release getters cannot be
    // confused. For a mesh file the database release follows this chunk.
    f.Chunk(M3D_VERSION, [&] { f.Integer(2); });
    f.Chunk(MDATA, [&] {
      f.Chunk(MESH_VERSION, [&] { f.Integer(3); });
      f.Chunk(MASTER_SCALE, [&] { f.Single(4); });
      f.TextChunk(BIT_MAP, "sky");
      f.Chunk(FOG, [&] { f.Singles({1, 2, 3, 4}); });
    });
  });
  file.LoadFromStream(f.Stream());
  // Asked twice, to show that the first call leaves the file in a state that gives the same answer
  // again.
  TMeshSet3DS a = file.MeshSetData(), b = file.MeshSetData();
  EXPECT_EQ(a.MasterScale, 4);
  EXPECT_EQ(b.MasterScale, 4);
  EXPECT_EQ(file.BackgroundData().BitmapName, "sky");
  // The far plane is the third of the four fog floats.
  EXPECT_EQ(file.AtmosphereData().Fog.FarPlane, 3);
  // The file has mesh data but no layout, so the default top view is returned, not the empty view
  // from before the load.
  EXPECT_EQ(file.ViewportData().ViewType, TViewType3DS::vtTopView3DS);
  EXPECT_EQ(file.DatabaseRelease(), TReleaseLevel::rlRelease2);
  EXPECT_EQ(file.MeshRelease(), TReleaseLevel::rlRelease3);
}

}  // namespace
}  // namespace pictorra
