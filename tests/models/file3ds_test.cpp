#include "models/file3ds/file3ds.h"

#include <gtest/gtest.h>

#include "models/chunks/errors3ds.h"
#include "tests/models/fixture3ds.h"

namespace pictorra {
namespace {

// Three points without any faces are enough for the object to count as a mesh.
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
  // Mesh 1 is requested first this time, so reading it cannot depend on mesh 0 having been read.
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
  // Without any meshes an index out of range gives null, whereas index 2 in a file of two meshes
  // raises EListError.
  EXPECT_EQ(file.Objects.Mesh(5), nullptr);

  TFixture3DS other;
  other.Chunk(MATMAGIC, [&] { other.MatEntry("x"); });
  // A top chunk of another kind loads without an error, but its MAT_ENTRY is not counted.
  file.LoadFromStream(other.Stream());
  EXPECT_EQ(file.DatabaseType(), TDBType3DS::dbUnknown);
  EXPECT_EQ(file.Materials.Count(), 0);
  EXPECT_EQ(file.Objects.MeshCount(), 0);
  EXPECT_EQ(file.Materials.Material(0), nullptr);

  // A file object that has loaded nothing answers like one of unknown type.
  TFile3DS never;
  EXPECT_EQ(never.DatabaseType(), TDBType3DS::dbUnknown);
  EXPECT_EQ(never.Materials.Count(), 0);
  EXPECT_EQ(never.Objects.MeshCount(), 0);
}

}  // namespace
}  // namespace pictorra
