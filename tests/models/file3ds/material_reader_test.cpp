/*
 * Writes small chunk streams in memory, loads them into a chunk database and compares the material
 * records read back with what was written. ReadOne does this for a single material, so most tests
 * supply just the sub-chunks under test and check the record it returns. The last test builds its
 * database by hand, because it needs two materials, an index of its own choice and a database that
 * was never read. The order of chunks in a body matters, since several expectations depend on
 * which of two settings comes later.
 */
#include "models/file3ds/material_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "models/chunks/errors3ds.h"
#include "models/chunks/read.h"
#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/loaded3ds.h"

namespace pictorra {
namespace {

// Reads one material whose sub-chunks (after MAT_NAME "m") Body writes.
TMaterial3DS ReadOne(const std::function<void(TFixture3DS&)>& body) {
  // The entry sits two levels down, under M3DMAGIC and MDATA, and is the sole material, hence
  // index 0. An E3DSError raised on the way is not caught here. The test of rejected tags relies
  // on it reaching the caller.
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] { f.Chunk(MDATA, [&] { f.MatEntry("m", [&] { body(f); }); }); });
  TLoaded l(f);
  TMaterial3DS m;
  MaterialAt(l.source, l.db, 0, m);
  return m;
}

// The comparison allows a few units in the last place, which byte colours need: 51 / 255 has no
// exact float for 0.2. A failed channel does not stop the others from being checked.
void ExpectColour(const TFColor3DS& c, float r, float g, float b) {
  EXPECT_FLOAT_EQ(c.Red, r);
  EXPECT_FLOAT_EQ(c.Green, g);
  EXPECT_FLOAT_EQ(c.Blue, b);
}

TEST(MaterialReader, DefaultsOfANameOnlyMaterial) {
  // An empty body leaves a material with nothing but its name, so the values below are the
  // reader's own defaults.
  TMaterial3DS m = ReadOne([](TFixture3DS&) {});
  EXPECT_EQ(m.Name, "m");
  ExpectColour(m.Diffuse, 0, 0, 0);
  EXPECT_EQ(m.Shading, TShadeType3DS::stPhong);
  EXPECT_EQ(m.WireSize, 1.0f);
  EXPECT_EQ(m.Reflection.AutoCubic.MapSize, 100);
  EXPECT_EQ(m.Reflection.AutoCubic.FrameStep, 1);
  // Maps and masks are sampled from four different slots, since a default could be set for one
  // slot and forgotten for another. The scales and tints must not be zero, while Percent must.
  for (const TBitmap3DS* b : {&m.Texture.Map, &m.Bump.Mask, &m.Reflection.Map, &m.SelfIllumMap.Mask}) {
    EXPECT_EQ(b->UScale, 1.0f);
    EXPECT_EQ(b->VScale, 1.0f);
    EXPECT_EQ(b->Percent, 0.0f);
    ExpectColour(b->Tint2, 1, 1, 1);
    ExpectColour(b->GreenTint, 0, 1, 0);
  }
}

TEST(MaterialReader, ColourPrecedenceAndPercentages) {
  TMaterial3DS m = ReadOne([](TFixture3DS& f) {
    f.Chunk(MAT_DIFFUSE, [&] { f.ColorF(0, 0, 1).Color24(255, 0, 0); });  // COLOR_F wins over COLOR_24
    f.Chunk(MAT_AMBIENT, [&] {
      f.Color24(255, 0, 0).ColorF(0, 0, 1);
      f.Chunk(LIN_COLOR_24, [&] { f.Byte(0).Byte(255).Byte(0); });  // and LIN_COLOR_24 over both
    });
    f.Chunk(MAT_SPECULAR, [&] { f.Chunk(LIN_COLOR_F, [&] { f.Singles({1, 1, 1}); }); });  // not read
    // An integer percentage is divided by 100: 50 becomes 0.5.
    f.Chunk(MAT_SHININESS, [&] { f.IntPercentage(50); });
    // Negative percentages are neither clamped nor dropped: -20 gives -0.2.
    f.Chunk(MAT_SHIN2PCT, [&] { f.IntPercentage(-20); });
    // Both forms are present and the integer one is taken, although the material has a float of
    // 0.5 too. 30 gives 0.3, and the MAT_XPFALLIN chunk below turns it into -0.3.
    f.Chunk(MAT_TRANSPARENCY, [&] { f.Chunk(FLOAT_PERCENTAGE, [&] { f.Single(0.5f); }).IntPercentage(30); });
    f.Chunk(MAT_XPFALLIN);
    // With no integer form beside it, the float percentage is used as it stands, without a
    // division by 100.
    f.Chunk(MAT_SELF_ILPCT, [&] { f.Chunk(FLOAT_PERCENTAGE, [&] { f.Single(0.5f); }); });
  });
  ExpectColour(m.Diffuse, 0, 0, 1);
  ExpectColour(m.Ambient, 0, 1, 0);
  // A linear float colour by itself leaves the field at its default black.
  ExpectColour(m.Specular, 0, 0, 0);
  EXPECT_FLOAT_EQ(m.Shininess, 0.5f);
  EXPECT_FLOAT_EQ(m.ShininessStrength, -0.2f);
  EXPECT_FLOAT_EQ(m.Transparency, -0.3f);  // the integer percentage, then negated
  EXPECT_FLOAT_EQ(m.SelfIllumination, 0.5f);
}

TEST(MaterialReader, SwitchesShadingAndAutoCubic) {
  TMaterial3DS m = ReadOne([](TFixture3DS& f) {
    f.Chunk(MAT_SHADING, [&] { f.SmallInt(7); });
    f.Chunk(MAT_WIRE);  // later: wins
    // These chunks have no body; their presence is the setting.
    f.Chunk(MAT_TWO_SIDE).Chunk(MAT_ADDITIVE).Chunk(MAT_USE_REFBLUR).Chunk(MAT_DECAL).Chunk(MAT_SHIN3PCT);
    f.Chunk(MAT_WIRESIZE, [&] { f.Single(2.5f); });
    // The body is two bytes, a 16-bit flag word, the map size and the frame step. Flag 0x0008 sets
    // CubicFlagA and leaves CubicFlagB off, 64 becomes MapSize and 3 becomes FrameStep, in place
    // of the defaults 100 and 1.
    f.Chunk(MAT_ACUBIC, [&] { f.Byte(1).Byte(2).SmallInt(0x0008).Cardinal(64).Cardinal(3); });
    f.Chunk(XDATA_SECTION, [&] { f.Chunk(0x8001); });  // extended data is passed over
  });
  EXPECT_EQ(m.Shading, TShadeType3DS::stWire);
  EXPECT_TRUE(m.TwoSided);
  EXPECT_TRUE(m.Additive);
  EXPECT_TRUE(m.UseReflectionBlur);
  // No chunk for this flag was written, so it has to stay off while its neighbours are switched
  // on.
  EXPECT_FALSE(m.SelfIlluminated);
  EXPECT_EQ(m.WireSize, 2.5f);
  EXPECT_TRUE(m.Reflection.UseAutoCubic);
  EXPECT_TRUE(m.Reflection.AutoCubic.CubicFlagA);
  EXPECT_FALSE(m.Reflection.AutoCubic.CubicFlagB);
  EXPECT_EQ(m.Reflection.AutoCubic.MapSize, 64);
  EXPECT_EQ(m.Reflection.AutoCubic.FrameStep, 3);

  // The opposite order to the read above: here the number follows MAT_WIRE and wins, which shows
  // that position decides and not the kind of chunk.
  TMaterial3DS s = ReadOne([](TFixture3DS& f) {
    f.Chunk(MAT_WIRE);
    f.Chunk(MAT_SHADING, [&] { f.SmallInt(-3); });  // kept as stored
  });
  EXPECT_EQ(int(s.Shading), -3);
}

TEST(MaterialReader, MapsTilingAndProceduralData) {
  // One flag word carries two independent settings. Bit 0x0001 alone gives ttBoth, and together
  // with 0x0010 gives ttDecal. Bit 0x0040 alone gives ttAlpha, with 0x0080 added ttAlphaTint, and
  // with 0x0200 added ttRGBTint. Rows that set bits of one group expect the other setting at its
  // zero value.
  const struct {
    uint16_t flags;
    TTileType3DS tiling;
    TTintType3DS source;
  } cases[] = {
      {0x0000, TTileType3DS::ttTile, TTintType3DS::ttRGB},
      {0x0011, TTileType3DS::ttDecal, TTintType3DS::ttRGB},
      {0x0001, TTileType3DS::ttBoth, TTintType3DS::ttRGB},
      {0x00C0, TTileType3DS::ttTile, TTintType3DS::ttAlphaTint},
      {0x0080, TTileType3DS::ttTile, TTintType3DS::ttRGBLumaTint},
      {0x0240, TTileType3DS::ttTile, TTintType3DS::ttRGBTint},
      {0x0040, TTileType3DS::ttTile, TTintType3DS::ttAlpha},
  };
  for (const auto& c : cases) {
    // The trace prints the flags in decimal, so a failure in the row 0x0240 is reported under 576.
    SCOPED_TRACE(c.flags);
    TMaterial3DS m = ReadOne([&](TFixture3DS& f) {
      f.Chunk(MAT_TEXMAP, [&] { f.Chunk(MAT_MAP_TILING, [&] { f.Word(c.flags); }); });
    });
    EXPECT_EQ(m.Texture.Map.Tiling, c.tiling);
    EXPECT_EQ(m.Texture.Map.Source, c.source);
  }

  TMaterial3DS m = ReadOne([](TFixture3DS& f) {
    f.Chunk(MAT_TEXMAP, [&] {
      f.IntPercentage(40);
      f.TextChunk(MAT_MAPNAME, "wood.jpg");
      // 0x0122 is 0x0100 + 0x0020 + 0x0002: three bits that together yield IgnoreAlpha, the
      // summed-area filter and Mirror.
      f.Chunk(MAT_MAP_TILING, [&] { f.Word(0x0122); });
      f.Chunk(MAT_MAP_USCALE, [&] { f.Single(2); });
      f.Chunk(MAT_MAP_ANG, [&] { f.Single(45); });
      f.Chunk(MAT_MAP_COL1, [&] { f.Byte(255).Byte(0).Byte(51); });
    });
    // This chunk stands beside MAT_TEXMAP, not inside it, yet its bytes end up in the texture
    // map's SxpData.
    f.Chunk(MAT_SXP_TEXT_DATA, [&] { f.Bytes({9, 8, 7}); });
    f.Chunk(MAT_BUMPMAP, [&] {
      f.IntPercentage(30);
      // The bump percentage replaces the general one of the same map: 75 gives 0.75, not the 0.3
      // from the line above.
      f.Chunk(MAT_BUMP_PERCENT, [&] { f.SmallInt(75); });
    });
    f.Chunk(MAT_REFLMASK, [&] { f.TextChunk(MAT_MAPNAME, "mask.png"); });
  });
  const TBitmap3DS& t = m.Texture.Map;
  EXPECT_EQ(t.Name, "wood.jpg");
  EXPECT_FLOAT_EQ(t.Percent, 0.4f);
  EXPECT_TRUE(t.Mirror);
  EXPECT_TRUE(t.IgnoreAlpha);
  EXPECT_EQ(t.Filter, TFilterType3DS::ftSummedArea);
  EXPECT_EQ(t.UScale, 2.0f);
  EXPECT_EQ(t.VScale, 1.0f);
  EXPECT_EQ(t.Rotation, 45.0f);
  ExpectColour(t.Tint1, 1, 0, 0.2f);
  EXPECT_EQ(t.SxpSize, 3);
  EXPECT_EQ(t.SxpData, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_FLOAT_EQ(m.Bump.Map.Percent, 0.75f);
  EXPECT_EQ(m.Reflection.Mask.Name, "mask.png");
}

TEST(MaterialReader, MaterialTagsWithoutAFieldArePassedOverAndOtherTagsFailTheRead) {
  // What an editor writes with supersampling on, and material tags that belong elsewhere in
  // a material: the read goes on and the settings around them are kept.
  const TMaterial3DS m = ReadOne([](TFixture3DS& f) {
    f.Chunk(MAT_SUPERSMP);
    f.Chunk(MAT_DIFFUSE, [&] { f.Color24(255, 0, 51); });
    // Inside MAT_BUMPMAP this tag sets the percentage. Straight under the entry it must not reach
    // the bump map, whose Percent stays 0.
    f.Chunk(MAT_BUMP_PERCENT, [&] { f.SmallInt(40); });
    f.TextChunk(MAT_MAPNAME, "stray.png");
    f.Chunk(MAT_MAP_USCALE, [&] { f.Single(3); });
    f.Chunk(MAT_TWO_SIDE);
  });
  EXPECT_EQ(m.Name, "m");
  ExpectColour(m.Diffuse, 1, 0, 0.2f);
  EXPECT_TRUE(m.TwoSided);
  EXPECT_EQ(m.Texture.Map.Name, "");
  EXPECT_EQ(m.Bump.Map.Percent, 0);

  // Colours and percentages straight under the entry, tags of other sections, and values of
  // the material range that the tag table does not know.
  const struct {
    uint16_t tag;
    std::vector<uint8_t> body;
  } cases[] = {{COLOR_24, {1, 2, 3}}, {COLOR_F, std::vector<uint8_t>(12)}, {INT_PERCENTAGE, {5, 0}},
               {FLOAT_PERCENTAGE, {0, 0, 0, 0}}, {POINT_ARRAY, {0, 0}}, {0x1234, {1}}, {0xA001, {}}, {0xAFFE, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    try {
      // The bodies of the known tags have a fitting length, such as twelve bytes for the three
      // floats of COLOR_F, so it is the tag in this place that is refused. The returned record is
      // of no interest.
      ReadOne([&](TFixture3DS& f) { f.Chunk(c.tag, [&] { f.Bytes(c.body); }); });
      // FAIL returns from the test, so the tags after the first accepted one are not tried.
      FAIL() << "no error";
    } catch (const E3DSError& e) {
      EXPECT_EQ(e.Message, error3ds_invalid_chunk);
    }
  }
}

TEST(MaterialReader, IndexAndDatabaseChecks) {
  TFixture3DS f;
  f.Chunk(MLIBMAGIC, [&] { f.MatEntry("one").MatEntry("two"); });
  TMemoryStream& s = f.Stream();
  TDatabase3DS db;
  ReadDatabase(s, db);
  // Marks the cached lists as out of date after the read; the count must still come out as 2.
  db.MatListDirty = db.ObjListDirty = db.NodeListDirty = true;
  ASSERT_EQ(MaterialCount(s, db), 2);
  TMaterial3DS m;
  MaterialAt(s, db, 1, m);  // a material library is accepted
  EXPECT_EQ(m.Name, "two");
  // With two materials, 2 is the first index past the end; 5 lies further out and -1 below the
  // start.
  for (int index : {2, 5, -1}) {
    SCOPED_TRACE(index);
    try {
      MaterialAt(s, db, index, m);
      FAIL();
    } catch (const E3DSError& e) {
      EXPECT_EQ(e.Message, "Invalid index " + std::to_string(index) + ".");
    }
    // In the first round m still held "two", so an empty name proves that a failed read does not
    // leave the previous material behind.
    EXPECT_EQ(m.Name, "");  // cleared
  }
  TChunk3DS* entry = FindChunk(db.TopChunk.get(), MAT_NAME);
  EXPECT_THROW(LoadMaterial(s, entry, m), E3DSError);  // not a MAT_ENTRY

  // Index 0 on a database that was never read is reported as an invalid database, not as an
  // invalid index.
  TDatabase3DS none;
  try {
    MaterialAt(s, none, 0, m);
    FAIL();
  } catch (const E3DSError& e) {
    EXPECT_EQ(e.Message, error3ds_invalid_database);
  }
}

}  // namespace
}  // namespace pictorra
