/*
 * Builds small 3DS files in memory, reads them into a database and compares the text lines that
 * the dump makes of the chunk tree. The helpers run the whole path from fixture to lines, with or
 * without the leading tabs, while the header and key tests call their line writers directly. Other
 * tests compare the detail levels with one another and check the nesting depth. The dump takes the
 * stream as well as the tree, because it loads chunk data while it runs.
 */
#include "models/chunks/dump.h"

#include <gtest/gtest.h>

#include "models/chunks/data.h"
#include "models/chunks/dump_format.h"
#include "models/chunks/read.h"
#include "tests/fixtures/fixture3ds.h"

namespace pictorra {
namespace {

using dump::DecimalSeparator;

// The lines of a dump of the fixture at Level.
std::vector<std::string> Dump(TFixture3DS& f, TDumpLevel level) {
  // Each call reads the file into a new database, so data loaded by a dump at one level cannot
  // affect the next dump of the same fixture.
  TDatabase3DS db;
  TStream& s = f.Stream();
  ReadDatabase(s, db);
  TStringList lines;
  // The tree must come from this same stream, since chunk data is fetched from it during the dump.
  // Depth 0 puts the top chunk's line at the margin.
  DumpChunk(s, lines, db.TopChunk.get(), 0, level);
  std::vector<std::string> r;
  for (int i = 0; i < lines.Count(); ++i) r.push_back(lines[i]);
  return r;
}

// The lines without their indentation.
std::vector<std::string> Texts(const std::vector<std::string>& lines) {
  std::vector<std::string> r;
  // Every line needs at least one character that is not a tab: for a line of tabs alone the search
  // returns npos and substr would throw.
  for (const auto& l : lines) r.push_back(l.substr(l.find_first_not_of('\t')));
  return r;
}

// Compares whole lines after stripping the tabs, so a text that is only part of a line does not
// count as found.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
  auto t = Texts(lines);
  return std::find(t.begin(), t.end(), text) != t.end();
}

// The sizes follow from the nesting: a version chunk is a 6-byte header plus a 4-byte integer, 10
// in all; MDATA is 6 + 10 = 16; the top chunk is 6 + 10 + 16 = 32.
void Versions(TFixture3DS& f) {
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(M3D_VERSION, [&] { f.Integer(3); });
    f.Chunk(MDATA, [&] { f.Chunk(MESH_VERSION, [&] { f.Integer(3); }); });
  });
}

TEST(ChunkDump, WorkedExampleAtEachLevel) {
  TFixture3DS f;
  Versions(f);
  const std::vector<std::string> medium = {
      "Chunk M3DMAGIC ($4D4D), Length is 32 ($20)",
      "\tChunk M3D_VERSION ($2), Length is 10 ($A)",
      "\t\tVersion 3",
      "\tChunk MDATA ($3D3D), Length is 16 ($10)",
      "\t\tChunk MESH_VERSION ($3D3E), Length is 10 ($A)",
      "\t\t\tVersion 3",
  };
  EXPECT_EQ(Dump(f, TDumpLevel::dlMediumDump), medium);
  // Nothing in this file has detail reserved for the maximum level, so both levels must give the
  // same lines.
  EXPECT_EQ(Dump(f, TDumpLevel::dlMaximumDump), medium);
  // Terse keeps the four chunk header lines and drops entries 2 and 5, the version lines that come
  // from chunk data.
  const std::vector<std::string> terse = {medium[0], medium[1], medium[3], medium[4]};
  EXPECT_EQ(Dump(f, TDumpLevel::dlTerseDump), terse);
}

// The chunks here are filled in by hand and have no stream behind them, so a header line depends
// only on tag, size and depth. The size is printed both signed and in hex, which is why 0xFFFFFFFF
// appears as -1 and $FFFFFFFF. Tags 1 and 0xFFFF show the names printed as UNKNOWN_CHUNK and
// DUMMY.
TEST(ChunkDump, HeaderLines) {
  const struct {
    uint16_t tag;
    uint32_t size;
    int32_t depth;
    std::string line;
  } cases[] = {
      {0x0002, 6, 0, "Chunk M3D_VERSION ($2), Length is 6 ($6)"},
      {0x0001, 6, 1, "\tChunk UNKNOWN_CHUNK ($1), Length is 6 ($6)"},
      {0xCA60, 0xFFFFFFFF, 0, "Chunk C_AUTO_WELD  ($CA60), Length is -1 ($FFFFFFFF)"},
      {0xFFFF, 100, 12, std::string(12, '\t') + "Chunk DUMMY ($FFFF), Length is 100 ($64)"},
  };
  for (const auto& c : cases) {
    TChunk3DS chunk;
    chunk.Tag = c.tag;
    chunk.Size = c.size;
    TStringList lines;
    DumpChunkHeader(lines, &chunk, c.depth);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines[0], c.line);
  }
}

// The flag bits, not the values, decide which parts appear. Flags 0x0014 are bits 0x04 and 0x10,
// so only Bias and Ease from are printed although the other fields are set too. Bit 0x20 selects
// no part, so the last key prints its frame alone despite a tension of 1.
TEST(ChunkDump, KeyLines) {
  const struct {
    TKeyHeader3DS key;
    std::string line;
  } cases[] = {
      {{10, 0}, "Frame 10"},
      {{10, 0x001F, 0.5f}, "Frame 10, Tens 0.50, Cont 0.00, Bias 0.00, Ease to 0.00, Ease from 0.00"},
      {{-3, 0x0014, 9, 9, 9, 0.125f, -1.5f}, "Frame -3, Bias 9.00, Ease from -1.50"},
      {{0, 0x0020, 1}, "Frame 0"},
  };
  for (const auto& c : cases) {
    TStringList lines;
    DumpKeyHeader(lines, c.key, 2);
    EXPECT_EQ(lines[0], "\t\t" + c.line);
  }
}

// Each body writes chunks below the top chunk, and the expected lines must occur one directly
// after another in the medium dump. Spacing is part of the expectation, including the double
// blanks before many numbers. A map flag word of 0 prints NONE, while 0x0400, which is not zero
// but yields no flag name, prints the bare title without a colon.
TEST(ChunkDump, WorkedDataLines) {
  const struct {
    const char* name;
    std::function<void(TFixture3DS&)> body;
    std::vector<std::string> lines;  // consecutive lines, without indentation
  } cases[] = {
      {"tiling 0", [](TFixture3DS& f) { f.Chunk(MAT_MAP_TILING, [&] { f.Word(0); }); }, {"Map Flags:  NONE"}},
      {"tiling 3", [](TFixture3DS& f) { f.Chunk(MAT_MAP_TILING, [&] { f.Word(3); }); },
       {"Map Flags:  TEX_DECAL,  TEX_MIRROR"}},
      {"tiling 0x0400", [](TFixture3DS& f) { f.Chunk(MAT_MAP_TILING, [&] { f.Word(0x0400); }); }, {"Map Flags"}},
      {"tiling all", [](TFixture3DS& f) { f.Chunk(MAT_MAP_TILING, [&] { f.Word(0x0300); }); },
       {"Map Flags:  TEX_DONT_USE_ALPHA,  TEX_RGB_TINT"}},
      {"no parent, then parent 0",
       [](TFixture3DS& f) {
         // Node A has parent -1 and ends with "No Parent". Node B names id 0, so the reader adds a
         // PARENT_NAME chunk holding "A" to the tree. That chunk is not in the file: its length is
         // 0, and B's own length of 28 covers just the header (6), NODE_ID (8) and NODE_HDR (14).
         f.Chunk(KFDATA, [&] {
           f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(0).NodeHdr("A", -1); });
           f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(1).NodeHdr("B", 0); });
         });
       },
       {"No Parent", "Chunk OBJECT_NODE_TAG ($B002), Length is 28 ($1C)", "Chunk NODE_ID ($B030), Length is 8 ($8)",
        "Node ID: 1", "Chunk NODE_HDR ($B010), Length is 14 ($E)", "Object Name: B", "Flags 1: $0", "Flags 2: $0",
        "Parent 0", "Chunk PARENT_NAME ($80F0), Length is 0 ($0)", "Parent Name: A"}},
      {"keyframer header", [](TFixture3DS& f) { f.Chunk(KFHDR, [&] { f.SmallInt(-1).String("x.3ds").Integer(100); }); },
       {"Revision level of $FFFFFFFF", "Filename x.3ds", "Animation length of 100"}},
      {"colour track",
       [](TFixture3DS& f) {
         f.Chunk(COL_TRACK_TAG, [&] {
           // The last track header value is the key count. Key flags 0x02 mean that only the
           // continuity, 0.25, follows the frame and flags, and the next three Singles are the
           // colour.
           f.TrackHeader({0x40, 0, 0, 1}).KeyHeader({5, 0x02, 0, 0.25f}).Singles({1, 0.5f, 0});
         });
       },
       {"1 Keys, Flags: $40", "Frame 5, Cont 0.25", "Color R:  1.00,  G:  0.50,  B:  0.00"}},
      {"rotation track",
       [](TFixture3DS& f) { f.Chunk(ROT_TRACK_TAG, [&] { f.TrackHeader({0, 0, 0, 1}).KeyHeader({}).Singles({90, 0, 0, 1}); }); },
       {"1 Keys, Flags: $0", "Frame 0", "Rotation of  90.00", "Axis of  0.00,  0.00,  1.00"}},
      {"empty track", [](TFixture3DS& f) { f.Chunk(HIDE_TRACK_TAG, [&] { f.TrackHeader({1, 0, 0, 0}); }); },
       {"0 Keys, Flags: $1", "Chunk NULL_CHUNK ($0), Length is 6 ($6)"}},
      {"local shadow", [](TFixture3DS& f) { f.Chunk(DL_LOCAL_SHADOW2, [&] { f.Single(1).Single(3).SmallInt(512); }); },
       {"Shadow bias of  1.00", "Shadow filter of  3.00", "Shadow Map Size of  512.00"}},
      {"named object", [](TFixture3DS& f) { f.NamedObject("Box01"); }, {"Name: Box01"}},
      {"master scale", [](TFixture3DS& f) { f.Chunk(MASTER_SCALE, [&] { f.Single(1); }); }, {"Master Scale  1.00"}},
      {"percentages",
       [](TFixture3DS& f) {
         // A negative percentage has to keep its sign, so the value is read as signed.
         f.IntPercentage(-5);
         f.Chunk(FLOAT_PERCENTAGE, [&] { f.Single(12.5f); });
       },
       {"Percentage of -5%", "Chunk FLOAT_PERCENTAGE ($31), Length is 10 ($A)", "Percentage of  12.50%"}},
      {"spot light",
       [](TFixture3DS& f) { f.Chunk(DL_SPOTLIGHT, [&] { f.Point({1, 2, 3}).Single(44).Single(45); }); },
       {"Target at  1.00, 2.00, 3.00", "Hotspot cone of  44.00,  Falloff cone of  45.00"}},
      {"camera",
       [](TFixture3DS& f) { f.Chunk(N_CAMERA, [&] { f.Point({1, 2, 3}).Point({0, 0, 0}).Single(0).Single(48); }); },
       {"Camera at  1.00,  2.00,  3.00", "Target at  0.00,  0.00,  0.00", "Bank angle of  0.00 and a foc of  48.00"}},
      {"byte colour", [](TFixture3DS& f) { f.Color24(255, 0, 7); }, {"Color R: 255,  G: 0,  B: 7"}},
      {"layer fog", [](TFixture3DS& f) { f.Chunk(LAYER_FOG, [&] { f.Singles({0, 100, 50}).Cardinal(0x100003); }); },
       {"Fog Z range is  0.00 to  100.00", "Fog Density is  50.00", "Fog type of $100003"}},
      {"acubic",
       [](TFixture3DS& f) { f.Chunk(MAT_ACUBIC, [&] { f.Byte(1).Byte(2).SmallInt(-3).Cardinal(4).Cardinal(5); }); },
       {"Shade level of 1", "Antialias level of 2", "Flags: -3", "Map Size of 4", "Frame skip of 5"}},
      {"boxmap",
       [](TFixture3DS& f) { f.Chunk(MSH_BOXMAP, [&] { for (const char* n : {"a", "b", "c", "d", "e", "f"}) f.String(n); }); },
       {"Boxmap consists of the following materials:", "a", "b", "c", "d", "e", "f"}},
  };
  // Every case gets its own fixture and database, and the trace names the case when a check fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      c.body(f);
      // The closing empty chunk gives every body a known next line. The empty track case relies on
      // it: with 0 keys, the NULL_CHUNK line must come straight after the count line, with no key
      // line between.
      f.Chunk(NULL_CHUNK);
    });
    auto texts = Texts(Dump(f, TDumpLevel::dlMediumDump));
    // std::search needs the expected lines as one unbroken run, so an extra or missing line inside
    // the run fails the case.
    auto at = std::search(texts.begin(), texts.end(), c.lines.begin(), c.lines.end());
    EXPECT_NE(at, texts.end()) << testing::PrintToString(texts);
  }
}

// Counts and names such as "1 Faces" belong to the medium level already; the single vertices,
// faces and flag names are added only at maximum.
TEST(ChunkDump, ArraysAndFlagNamesOnlyAtMaximum) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(N_TRI_OBJECT, [&] {
      // Two point arrays, one empty and one with a single point, so that the line after the empty
      // one's count is known.
      f.PointArray({});
      f.PointArray({{1, 2, 3}});
      f.FaceArray({{0, 1, 2, 7}}, [&] { f.MatGroup("red", {0}); });
    });
    // The four bits set in the two flag words account for the five flag names expected below, so
    // names do not pair one to one with bits.
    f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeHdr("n", -1, 0x4010, 0x0081); });
  });
  auto medium = Texts(Dump(f, TDumpLevel::dlMediumDump));
  auto maximum = Texts(Dump(f, TDumpLevel::dlMaximumDump));
  EXPECT_TRUE(Has(Dump(f, TDumpLevel::dlMediumDump), "0 Vertices"));
  EXPECT_TRUE(Has(Dump(f, TDumpLevel::dlMediumDump), "1 Faces"));
  EXPECT_TRUE(Has(Dump(f, TDumpLevel::dlMediumDump), "Material Name of red"));
  EXPECT_TRUE(Has(Dump(f, TDumpLevel::dlMediumDump), "Assigned to 1 Faces"));
  const std::vector<std::string> onlyMaximum = {
      "Vertex 0 at  1.00,  2.00,  3.00", "Face 0 Vertices 0, 1, 2 and flag $7", "ATKEY1", "ATKEYFLAGS",
      "PRIMARY_NODE", "NODE_HAS_PATH", "NODE_MORPH_OB"};
  for (const auto& line : onlyMaximum) {
    EXPECT_FALSE(std::count(medium.begin(), medium.end(), line)) << line;
    // A count of exactly 1 also catches a line that is printed twice.
    EXPECT_EQ(std::count(maximum.begin(), maximum.end(), line), 1) << line;
  }
  // The empty point array has its count line and nothing more.
  auto zero = std::find(maximum.begin(), maximum.end(), "0 Vertices");
  // This must stop the test on failure, because the next check reads the element after the one
  // found.
  ASSERT_NE(zero, maximum.end());
  // The length is a 6-byte header, a 2-byte count and one 12-byte point: 20.
  EXPECT_EQ(zero[1], "Chunk POINT_ARRAY ($4110), Length is 20 ($14)");
  // Together with the single counts above, equal totals prove that maximum adds these seven lines
  // and nothing else.
  EXPECT_EQ(maximum.size(), medium.size() + onlyMaximum.size());
}

// The starting depth is added to the nesting: from 10, the top chunk has 10 tabs, MDATA 11, the
// named object 12, and its data line one more, 13.
TEST(ChunkDump, DataIndentationAndLoadedData) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] { f.Chunk(MDATA, [&] { f.NamedObject("Box01"); }); });
  TDatabase3DS db;
  TStream& s = f.Stream();
  ReadDatabase(s, db);
  TStringList lines;
  DumpChunk(s, lines, db.TopChunk.get(), 10, TDumpLevel::dlMediumDump);
  EXPECT_EQ(lines[2], std::string(12, '\t') + "Chunk NAMED_OBJECT ($4000), Length is 12 ($C)");
  EXPECT_EQ(lines[3], std::string(13, '\t') + "Name: Box01");
  // What the dump read stays loaded, as if a reader had asked for it.
  EXPECT_TRUE(FindChunk(db.TopChunk.get(), NAMED_OBJECT)->Data);
}

}  // namespace
}  // namespace pictorra
