#include "models/file3ds/file3ds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <tuple>

#include "models/chunks/dump.h"
#include "models/chunks/dump_format.h"
#include "models/chunks/errors3ds.h"
#include "tests/fixtures/fixture3ds.h"

namespace pictorra {
namespace {

void Triangle(TFixture3DS& f, const std::string& name) {
  f.NamedObject(name, [&] { f.Chunk(N_TRI_OBJECT, [&] { f.PointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}); }); });
}

TEST(File3DS, MeshesAreReadOnceAndAgainAfterALoad) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      Triangle(f, "a");
      Triangle(f, "b");
    });
  });
  TMemoryStream& s = f.Stream();
  s.SetPosition(7);  // read from the start whatever the position
  TFile3DS file;
  file.LoadFromStream(s);
  EXPECT_EQ(file.DatabaseType(), TDBType3DS::dbMeshFile);
  ASSERT_EQ(file.Objects.MeshCount(), 2);
  TMesh3DS* first = file.Objects.Mesh(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name, "a");
  EXPECT_EQ(file.Objects.Mesh(0), first);
  try {
    file.Objects.Mesh(2);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message, "List index (2) out of bounds");
  }

  file.LoadFromStream(s);
  EXPECT_EQ(file.FileName, "");
  TMesh3DS* again = file.Objects.Mesh(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Name, "b");
}

TEST(File3DS, MeshListCountsMaterialGroupsBeforeReadingAny) {
  // Meshes of 65,535 groups each, a face index apiece: 16 of them stay within the bound, 17 do not.
  for (const int meshes : {16, 17}) {
    SCOPED_TRACE(meshes);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      f.Chunk(MDATA, [&] {
        for (int m = 0; m < meshes; ++m)
          f.NamedObject("m", [&] {
            f.Chunk(N_TRI_OBJECT, [&] {
              f.PointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
              f.FaceArray({{0, 1, 2, 0}}, [&] {
                for (int g = 0; g < 65535; ++g) f.MatGroup("", {0});
              });
            });
          });
      });
    });
    TFile3DS file(f.Stream());
    if (meshes == 16) {
      EXPECT_EQ(file.Objects.MeshCount(), 16);
      EXPECT_EQ(file.Objects.Mesh(15)->MaterialGroupCount, 65535);
      continue;
    }
    for (int ask = 0; ask < 2; ++ask) {  // the list stays empty and refuses again
      try {
        file.Objects.MeshCount();
        ADD_FAILURE() << "counted";
      } catch (const E3DSError& e) {
        EXPECT_EQ(e.Message, "Too many material groups: the model has 1114095 material groups, at most 1048576 can be loaded");
      }
    }
    EXPECT_THROW(file.Objects.Mesh(0), E3DSError);
  }
}

TEST(File3DS, MaterialByNameReadsOnlyTheMaterialItFinds) {
  // A few materials are looked through in order, more through their sorted names: both ways
  // with the same answers.
  for (int more : {0, 40}) {
    SCOPED_TRACE(more);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      f.Chunk(MDATA, [&] {
        f.MatEntry("Brick");
        f.MatEntry("broken", [&] { f.Chunk(COLOR_24, [&] { f.Bytes({1, 2, 3}); }); });
        f.MatEntry("glass").MatEntry("GLASS", [&] { f.Chunk(MAT_TWO_SIDE); });
        // A read keeps the last name; a name inside a map is no name of the material.
        f.MatEntry("old", [&] {
          f.TextChunk(MAT_NAME, "new");
          f.Chunk(MAT_TEXMAP, [&] { f.TextChunk(MAT_NAME, "inner"); });
        });
        for (int i = 0; i < more; ++i) f.MatEntry(i % 2 ? "Glass" : "m" + std::to_string(i));
      });
    });
    TFile3DS file(f.Stream());
    // The broken material before the match is never read.
    TMaterial3DS* glass = file.Materials.MaterialByName("Glass");
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->Name, "glass");  // the first of the two
    EXPECT_FALSE(glass->TwoSided);
    EXPECT_EQ(file.Materials.MaterialByName("GLASS"), glass);
    EXPECT_EQ(file.Materials.MaterialByName("bRICK")->Name, "Brick");
    EXPECT_EQ(file.Materials.MaterialByName("gla"), nullptr);
    EXPECT_EQ(file.Materials.MaterialByName("glassy"), nullptr);
    EXPECT_EQ(file.Materials.MaterialByName(""), nullptr);
    EXPECT_EQ(file.Materials.MaterialByName("new"), file.Materials.Material(4));
    EXPECT_EQ(file.Materials.MaterialByName("old"), nullptr);
    EXPECT_EQ(file.Materials.MaterialByName("inner"), nullptr);
    // The one it finds raises as its read does, each time it is asked for.
    for (int i = 0; i < 2; ++i) {
      try {
        file.Materials.MaterialByName("BROKEN");
        ADD_FAILURE() << "no error";
      } catch (const E3DSError& e) {
        EXPECT_EQ(e.Message, error3ds_invalid_chunk);
      }
    }
    EXPECT_EQ(file.Materials.Count(), 5 + more);
    if (more) {
      EXPECT_EQ(file.Materials.MaterialByName("m38"), file.Materials.Material(5 + 38));
      EXPECT_EQ(file.Materials.MaterialByName("M0"), file.Materials.Material(5));
    }

    // A new load forgets the names of the last file.
    TFixture3DS next;
    next.Chunk(M3DMAGIC, [&] { next.Chunk(MDATA, [&] { next.MatEntry("stone").MatEntry("brick").MatEntry(""); }); });
    file.LoadFromStream(next.Stream());
    EXPECT_EQ(file.Materials.MaterialByName("glass"), nullptr);
    EXPECT_EQ(file.Materials.MaterialByName("BRICK"), file.Materials.Material(1));
    EXPECT_EQ(file.Materials.MaterialByName(""), file.Materials.Material(2));
  }

  // A file without materials answers null, and so does one never loaded.
  TFixture3DS bare;
  bare.Chunk(M3DMAGIC, [&] { bare.Chunk(MDATA); });
  TFile3DS empty(bare.Stream());
  EXPECT_EQ(empty.Materials.MaterialByName("stone"), nullptr);
  TFile3DS never;
  EXPECT_EQ(never.Materials.MaterialByName("stone"), nullptr);
}

TEST(File3DS, MaterialLibrariesAndForeignStreams) {
  TFixture3DS lib;
  lib.Chunk(MLIBMAGIC, [&] { lib.MatEntry("wood"); });
  TFile3DS file(lib.Stream());
  EXPECT_EQ(file.DatabaseType(), TDBType3DS::dbMaterialFile);
  EXPECT_EQ(file.Materials.Count(), 1);
  EXPECT_EQ(file.Objects.MeshCount(), 0);
  EXPECT_EQ(file.Objects.Mesh(5), nullptr);

  TFixture3DS other;
  other.Chunk(MATMAGIC, [&] { other.MatEntry("x"); });
  file.LoadFromStream(other.Stream());
  EXPECT_EQ(file.DatabaseType(), TDBType3DS::dbUnknown);
  EXPECT_EQ(file.Materials.Count(), 0);
  EXPECT_EQ(file.Objects.MeshCount(), 0);
  EXPECT_EQ(file.Materials.Material(0), nullptr);

  TFile3DS never;
  EXPECT_EQ(never.DatabaseType(), TDBType3DS::dbUnknown);
  EXPECT_EQ(never.Materials.Count(), 0);
  EXPECT_EQ(never.Objects.MeshCount(), 0);
}

// The dump of a whole file object.
TEST(ChunkDump, FileObjectDump) {
  using dump::DecimalSeparator;
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MASTER_SCALE, [&] { f.Single(1.5f); });
    // A point array that claims more points than the file holds: its read fails.
    f.Chunk(POINT_ARRAY, [&] { f.Word(500); });
    f.Chunk(MASTER_SCALE, [&] { f.Single(2); });
  });
  TFile3DS file;
  TStringList lines;
  file.DumpDataBase(lines, TDumpLevel::dlMaximumDump);
  EXPECT_EQ(lines.Count(), 0);  // nothing loaded

  file.LoadFromStream(f.Stream());
  DecimalSeparator = ',';
  EXPECT_ANY_THROW(file.DumpDataBase(lines, TDumpLevel::dlMaximumDump));
  EXPECT_EQ(DecimalSeparator, ',');
  DecimalSeparator = '.';
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[2], "\t\tMaster Scale  1.50");  // '.' during the dump
  EXPECT_EQ(lines[3], "\tChunk POINT_ARRAY ($4110), Length is 8 ($8)");
}

// camera-roll-anim.3ds against the structure that 3dsdump -s prints for it.
TEST(ChunkDump, SharedModelMatchesAnIndependentReader) {
  const std::string path = std::string(PICTORRA_SHARED_MODELS) + "/3ds/camera-roll-anim.3ds";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared models";
  if (!std::filesystem::exists("/usr/bin/3dsdump")) GTEST_SKIP() << "no 3dsdump";
  using THeader = std::tuple<size_t, std::string, long>;  // depth, tag, size
  std::vector<THeader> theirs, ours;
  {
    FILE* p = popen(("/usr/bin/3dsdump -s '" + path + "'").c_str(), "r");
    ASSERT_TRUE(p);
    std::regex line(R"(^( *)LIB3DS_\w+ \(0x([0-9A-F]+)\) size=(\d+))");
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
      std::cmatch m;
      if (std::regex_search(buf, m, line)) theirs.emplace_back(m[1].length() / 2, m[2].str(), std::stol(m[3].str()));
    }
    pclose(p);
  }
  TMemoryStream s;
  s.LoadFromFile(path);
  TFile3DS file;
  file.LoadFromStream(s);
  TStringList lines;
  file.DumpDataBase(lines, TDumpLevel::dlMaximumDump);
  std::regex header(R"(^(\t*)Chunk .+ \(\$([0-9A-F]+)\), Length is (-?\d+) )");
  for (int i = 0; i < lines.Count(); ++i) {
    std::smatch m;
    if (!std::regex_search(lines[i], m, header)) continue;
    if (m[1].length() == 0 || m[2].str() == "80F0") continue;  // 3dsdump omits the top chunk
    ours.emplace_back(m[1].length(), m[2].str(), std::stol(m[3].str()));
  }
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace pictorra
