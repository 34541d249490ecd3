/*
 * Checks how lights are counted, found and read from 3DS files that are built in memory. Most
 * tests load the shared Scene through TLoaded and call the reader functions on its source and
 * database; the last one goes through TFile3DS. A light is a named object holding an
 * N_DIRECT_LIGHT chunk, and a DL_SPOTLIGHT chunk inside that makes it a spot instead of an omni
 * light. Indices count the lights of one kind in file order, so the order of the objects in Scene
 * matters to the tests.
 */
#include "models/file3ds/light_reader.h"

#include <gtest/gtest.h>

#include "models/chunks/errors3ds.h"
#include "models/chunks/read.h"
#include "models/file3ds/file3ds.h"
#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/loaded3ds.h"

namespace pictorra {
namespace {

// Four lights: one omni and three spots. The spots are one with hardly any chunks, to show the
// defaults, one with many settings, and one with only a shadow chunk.
void Scene(TFixture3DS& f, uint16_t top = M3DMAGIC) {
  f.Chunk(top, [&] {
    f.Chunk(MDATA, [&] {
      f.NamedObject("Omni", [&] {
        f.Chunk(OBJ_HIDDEN);  // the light chunk need not come first
        f.Chunk(N_DIRECT_LIGHT, [&] {
          f.Point({1, 2, 3});
          f.Color24(255, 128, 0);
          // These chunks carry no data; being there is what switches the setting on.
          f.Chunk(DL_OFF).Chunk(DL_ATTENUATE);
          f.TextChunk(DL_EXCLUDE, "Box 01").TextChunk(DL_EXCLUDE, "Sphere");
          f.Chunk(DL_INNER_RANGE, [&] { f.Single(5); });
          f.Chunk(DL_OUTER_RANGE, [&] { f.Single(50); });
          f.Chunk(DL_MULTIPLIER, [&] { f.Single(2); });
          // The test expects 5 and 50 for the attenuation, so this 99 must replace neither of the
          // two ranges.
          f.Chunk(DL_RANGE, [&] { f.Single(99); });
        });
      });
      f.NamedObject("Bare spot", [&] {
        f.Chunk(N_DIRECT_LIGHT, [&] {
          f.Point({0, 0, 9});
          // The spot data is the target point, then the hotspot, then the falloff.
          f.Chunk(DL_SPOTLIGHT, [&] { f.Point({4, 5, 6}).Single(30).Single(40); });
        });
      });
      f.NamedObject("Full spot", [&] {
        f.Chunk(N_DIRECT_LIGHT, [&] {
          f.Point({0, 0, 0});
          f.ColorF(0.5f, 0.25f, 1);
          f.Color24(0, 0, 255);  // the later colour wins
          f.Chunk(DL_SPOTLIGHT, [&] {
            f.Point({1, 1, 0}).Single(10).Single(20);
            // Shadow bias, filter and map size, in this order, each unlike its default of 1, 3 and
            // 512.
            f.Chunk(DL_LOCAL_SHADOW2, [&] { f.Single(0.5f).Single(7).SmallInt(1024); });
            f.Chunk(DL_RAYSHAD).Chunk(DL_SEE_CONE).Chunk(DL_SPOT_RECTANGULAR).Chunk(DL_SPOT_OVERSHOOT);
            f.TextChunk(DL_SPOT_PROJECTOR, "slide.tga");
            f.Chunk(DL_SPOT_ROLL, [&] { f.Single(15); });
            f.Chunk(DL_SPOT_ASPECT, [&] { f.Single(1.5f); });
            f.Chunk(DL_RAY_BIAS, [&] { f.Single(0.25f); });
          });
        });
      });
      f.NamedObject("Shadowed", [&] {
        f.Chunk(N_DIRECT_LIGHT, [&] {
          f.Point({0, 0, 0});
          // DL_LOCAL_SHADOW has no data and makes the light cast shadows. DL_LOCAL_SHADOW2 in the
          // spot above brings its own values and sets Local instead.
          f.Chunk(DL_SPOTLIGHT, [&] { f.Point({0, 0, 0}).Single(1).Single(2).Chunk(DL_LOCAL_SHADOW); });
        });
      });
    });
  });
}

TEST(Lights, OmniLight) {
  TFixture3DS f;
  Scene(f);
  TLoaded l(f);
  // The three spots hold an N_DIRECT_LIGHT chunk too, but their spot chunk keeps them out of this
  // count.
  ASSERT_EQ(OmniLightCount(l.source, l.db), 1);
  TLight3DS light;
  OmniLightAt(l.source, l.db, 0, light);
  EXPECT_EQ(light.Name, "Omni");
  EXPECT_EQ(light.Position, (TPoint3DS{1, 2, 3}));
  EXPECT_FLOAT_EQ(light.Color.Red, 1.0f);
  // Colour bytes are scaled to the range 0 to 1: 128 becomes 128 / 255, about 0.502.
  EXPECT_FLOAT_EQ(light.Color.Green, 128 / 255.0f);
  EXPECT_FLOAT_EQ(light.Color.Blue, 0);
  EXPECT_TRUE(light.Off);
  EXPECT_TRUE(light.Attenuation.On);
  EXPECT_EQ(light.Attenuation.Inner, 5);
  EXPECT_EQ(light.Attenuation.Outer, 50);
  EXPECT_EQ(light.Multiplier, 2);
  ASSERT_TRUE(light.Exclude);
  ASSERT_EQ(light.Exclude->Count(), 2);
  EXPECT_EQ((*light.Exclude)[0], "Box 01");
  EXPECT_EQ((*light.Exclude)[1], "Sphere");
  // An omni light has no spot record, so code using Spot has to test it first.
  EXPECT_FALSE(light.Spot);
}

TEST(Lights, SpotLights) {
  TFixture3DS f;
  Scene(f);
  TLoaded l(f);
  ASSERT_EQ(SpotLightCount(l.source, l.db), 3);

  TLight3DS bare;
  SpotLightAt(l.source, l.db, 0, bare);
  EXPECT_EQ(bare.Name, "Bare spot");
  // Defaults everywhere but the light's own values and the spot chunk's data.
  EXPECT_FLOAT_EQ(bare.Color.Red, 0.708852f);
  EXPECT_EQ(bare.Multiplier, 1);
  EXPECT_EQ(bare.Attenuation.Inner, 10);
  EXPECT_EQ(bare.Attenuation.Outer, 100);
  // A light that excludes nothing still gets a list, an empty one. Only the zero record for a bad
  // index has none.
  ASSERT_TRUE(bare.Exclude);
  EXPECT_EQ(bare.Exclude->Count(), 0);
  ASSERT_TRUE(bare.Spot);
  const TSpotLight3DS& s0 = *bare.Spot;
  EXPECT_EQ(s0.Target, (TPoint3DS{4, 5, 6}));
  EXPECT_EQ(s0.Hotspot, 30);
  EXPECT_EQ(s0.Falloff, 40);
  EXPECT_EQ(s0.Roll, 0);
  EXPECT_EQ(s0.Aspect, 1);
  EXPECT_FALSE(s0.Shadow.Cast);
  EXPECT_EQ(s0.Shadow.Kind, TShadowStyle3DS::ssUseShadowMap);
  EXPECT_FALSE(s0.Shadow.Local);
  EXPECT_EQ(s0.Shadow.Bias, 1);
  EXPECT_EQ(s0.Shadow.Filter, 3);
  EXPECT_EQ(s0.Shadow.MapSize, 512);
  EXPECT_EQ(s0.Shadow.RayBias, 1);
  EXPECT_EQ(s0.Cone.Kind, TConeStyle3DS::csCircular);
  EXPECT_FALSE(s0.Cone.Show);
  EXPECT_FALSE(s0.Projector.Use);

  TLight3DS full;
  SpotLightAt(l.source, l.db, 1, full);
  EXPECT_EQ(full.Color.Blue, 1);
  // Blue is 1 in both colour chunks, so it is red that tells them apart: 0.5 in the first, 0 in
  // the later one.
  EXPECT_EQ(full.Color.Red, 0);
  const TSpotLight3DS& s1 = *full.Spot;
  EXPECT_EQ(s1.Target, (TPoint3DS{1, 1, 0}));
  EXPECT_TRUE(s1.Shadow.Local);
  EXPECT_FALSE(s1.Shadow.Cast);  // the second local-shadow chunk does not cast
  EXPECT_EQ(s1.Shadow.Bias, 0.5f);
  EXPECT_EQ(s1.Shadow.Filter, 7);
  EXPECT_EQ(s1.Shadow.MapSize, 1024);
  // DL_RAYSHAD changes the shadow kind; without it the bare spot above stays with the shadow map.
  EXPECT_EQ(s1.Shadow.Kind, TShadowStyle3DS::ssUseRayTraceShadow);
  EXPECT_EQ(s1.Shadow.RayBias, 0.25f);
  EXPECT_TRUE(s1.Cone.Show);
  EXPECT_TRUE(s1.Cone.Overshoot);
  EXPECT_EQ(s1.Cone.Kind, TConeStyle3DS::csRectangular);
  EXPECT_TRUE(s1.Projector.Use);
  EXPECT_EQ(s1.Projector.BitmapName, "slide.tga");
  EXPECT_EQ(s1.Roll, 15);
  EXPECT_EQ(s1.Aspect, 1.5f);

  TLight3DS shadowed;
  SpotLightAt(l.source, l.db, 2, shadowed);
  EXPECT_TRUE(shadowed.Spot->Shadow.Cast);
  EXPECT_FALSE(shadowed.Spot->Shadow.Local);
}

TEST(Lights, IndexOutOfRangeGivesTheZeroRecord) {
  TFixture3DS f;
  Scene(f);
  TLoaded l(f);
  // The scene has one omni light, so 1 is the first index past the end.
  for (int32_t index : {-1, 1, 1000}) {
    SCOPED_TRACE(index);
    TLight3DS light;
    light.Name = "stale";
    OmniLightAt(l.source, l.db, index, light);
    EXPECT_EQ(light.Name, "");
    // Zero and not the default multiplier of 1: a bad index gives a zeroed record, not a light
    // with default settings.
    EXPECT_EQ(light.Multiplier, 0);
    EXPECT_FALSE(light.Exclude);
    EXPECT_FALSE(light.Spot);
  }
  TLight3DS spot;
  SpotLightAt(l.source, l.db, 3, spot);
  EXPECT_FALSE(spot.Spot);
}

TEST(Lights, DatabaseKindIsChecked) {
  TFixture3DS f;
  f.Chunk(MLIBMAGIC, [&] { f.MatEntry("brick"); });
  TLoaded l(f);
  TLight3DS light;
  EXPECT_THROW(OmniLightAt(l.source, l.db, 0, light), E3DSError);
  // A database that was never loaded is refused as well, not treated as one without lights.
  TDatabase3DS empty;
  try {
    SpotLightAt(l.source, empty, 0, light);
    FAIL();
  } catch (const E3DSError& e) {
    EXPECT_EQ(e.Message, error3ds_invalid_database);
  }
}

TEST(Lights, KindsFollowTheLightChunk) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      // A spot chunk outside any light chunk makes no spot light.
      f.NamedObject("Stray", [&] { f.Chunk(N_TRI_OBJECT, [&] { f.Chunk(DL_SPOTLIGHT, [&] { f.Point({}).Single(1).Single(2); }); }); });
    });
  });
  TLoaded l(f);
  EXPECT_EQ(SpotLightCount(l.source, l.db), 0);
  EXPECT_EQ(OmniLightCount(l.source, l.db), 0);
  // The search for a spot chunk follows the same rule as the counts, so the stray one is not found
  // either.
  EXPECT_EQ(ObjectChunkAt(l.source, l.db, DL_SPOTLIGHT, 0), nullptr);
}

TEST(Lights, LightChunkMustBeADirectSubChunk) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] { f.NamedObject("Deep", [&] { f.Chunk(N_TRI_OBJECT, [&] { f.Chunk(N_DIRECT_LIGHT, [&] { f.Point({}); }); }); }); });
  });
  TLoaded l(f);
  // Counting finds the light chunk at any depth shown here, but reading wants it directly below
  // the named object. An index within the count can therefore still throw.
  ASSERT_EQ(OmniLightCount(l.source, l.db), 1);
  TLight3DS light;
  light.Name = "stale";
  try {
    OmniLightAt(l.source, l.db, 0, light);
    FAIL();
  } catch (const E3DSError& e) {
    EXPECT_EQ(e.Message, error3ds_wrong_object);
  }
  // The old name is gone even though the read failed.
  EXPECT_EQ(light.Name, "");
}

TEST(Lights, ObjectChunkAtAndClearChunk) {
  TFixture3DS f;
  Scene(f);
  TLoaded l(f);
  // The index counts the objects that contain the tag, and the result is the named object, not the
  // tagged chunk: spot 0 is "Bare spot", so 1 is "Full spot".
  TChunk3DS* spot = ObjectChunkAt(l.source, l.db, DL_SPOTLIGHT, 1);
  ASSERT_TRUE(spot);
  LoadChunkData(l.source, spot);
  EXPECT_EQ(*ChunkDataAs<std::string>(spot), "Full spot");
  EXPECT_EQ(ObjectChunkAt(l.source, l.db, N_DIRECT_LIGHT, 4), nullptr);
  // Both excludes sit in the Omni object, which is also the first object with a light chunk, so
  // the two searches meet at the same place.
  EXPECT_EQ(ObjectChunkAt(l.source, l.db, DL_EXCLUDE, 0), ObjectChunkAt(l.source, l.db, N_DIRECT_LIGHT, 0));

  TChunk3DS* sibling = spot->Sibling.get();
  ClearChunk(spot);
  EXPECT_EQ(spot->Tag, 0);
  EXPECT_EQ(spot->Size, 0u);
  EXPECT_EQ(spot->Position, 0u);
  EXPECT_FALSE(spot->Children);
  EXPECT_FALSE(spot->Data);
  // The sibling link has to survive, since the objects after this one hang on it and would be lost
  // from the tree.
  EXPECT_EQ(spot->Sibling.get(), sibling);
  ClearChunk(nullptr);
}

TEST(Lights, FileObjectLists) {
  TFixture3DS f;
  Scene(f);
  TFile3DS file;
  file.LoadFromStream(f.Stream());
  EXPECT_EQ(file.Objects.OmniLightCount(), 1);
  file.Objects.ClearLists();  // entries still unread: nothing to release
  // Clearing the lists does not lose the file: they are filled again from the loaded stream when
  // next asked for.
  ASSERT_EQ(file.Objects.SpotLightCount(), 3);
  TLight3DS* spot = file.Objects.SpotLight(2);
  ASSERT_TRUE(spot && spot->Spot);
  EXPECT_EQ(spot->Name, "Shadowed");
  // The second request returns the record that was already read.
  EXPECT_EQ(file.Objects.SpotLight(2), spot);
  EXPECT_EQ(file.Objects.OmniLight(0)->Exclude->Count(), 2);
  // The list object throws for an index past the end, where OmniLightAt gives a zero record.
  EXPECT_THROW(file.Objects.OmniLight(1), EListError);
}

}  // namespace
}  // namespace pictorra
