/*
 * Writes 3DS scenes chunk by chunk, loads them and checks the mesh records that MeshObjectAt fills
 * from the stream and its chunk tree. The scenes cover a mesh with many parts, repeated chunks,
 * counts that do not match the data, and objects or databases that hold no readable mesh. The last
 * test works without a stream and checks how the arrays of a record are sized, grown and released.
 */
#include "models/file3ds/mesh_reader.h"

#include <gtest/gtest.h>

#include "models/chunks/errors3ds.h"
#include "models/chunks/name_lists.h"
#include "models/chunks/read.h"
#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/loaded3ds.h"

namespace pictorra {
namespace {

TEST(MeshReader, ReadsEveryPart) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      // A named object without a triangle object is not counted, so the box is mesh 0 although it
      // comes second in the file.
      f.NamedObject("light", [&] { f.Chunk(N_DIRECT_LIGHT, [&] { f.Point({1, 2, 3}); }); });
      f.NamedObject("box", [&] {
        f.Chunk(OBJ_HIDDEN);
        f.Chunk(OBJ_FROZEN);
        f.Chunk(N_TRI_OBJECT, [&] {
          f.Chunk(OBJ_MATTE);  // inside N_TRI_OBJECT: not the object's flag
          f.PointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
          // The first word is the count, so this holds two flags, 7 and 9. Fewer flags than
          // vertices are kept as they are, without filling up to four.
          f.Chunk(POINT_FLAG_ARRAY, [&] { f.Word(2).Word(7).Word(9); });
          f.TexVerts({{0.25f, 0.75f}});
          // A face is three vertex indices and a flag word. The groups written in the body are
          // nested inside the face array chunk, so they belong to these faces.
          f.FaceArray({{0, 1, 2, 7}, {0, 2, 3, 0}, {1, 2, 3, 1}}, [&] {
            f.MatGroup("red", {0});
            // A group without faces keeps its place in the list with a count of 0; "green" is
            // therefore group 2, not 1.
            f.MatGroup("blue", {});
            f.SmoothGroup({1, 2});  // one short: the third face gets 0
            f.MatGroup("green", {1, 2});
            f.Chunk(MSH_BOXMAP, [&] {
              // The box map is six names in a row, so "f" has index 5.
              for (const char* n : {"a", "b", "c", "d", "e", "f"}) f.String(n);
            });
          });
          // Twelve floats, of which the last three are 5, 6 and 7; Matrix[9] is the first of
          // these.
          f.MeshMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7});
          f.Chunk(MESH_COLOR, [&] { f.Byte(3); });
          f.Chunk(0x4999, [&] { f.Cardinal(1); });  // unknown: passed over
          f.Chunk(PROC_NAME, [&] { f.String("twist"); });
          f.Chunk(PROC_DATA, [&] { f.Bytes({1, 2, 3}); });
        });
      });
    });
  });
  TLoaded l(f);
  EXPECT_EQ(MeshObjectCount(l.source, l.db), 1);
  TMesh3DS m;
  MeshObjectAt(l.source, l.db, 0, m);
  EXPECT_EQ(m.Name, "box");
  EXPECT_TRUE(m.Hidden);
  EXPECT_TRUE(m.Frozen);
  EXPECT_FALSE(m.Matte);
  // Stops the test on a wrong count, since the lines below index into the array.
  ASSERT_EQ(m.VertexCount, 4);
  ASSERT_EQ(m.Vertices.size(), 4u);
  EXPECT_EQ(m.Vertices[3], (TPoint3DS{0, 0, 1}));
  EXPECT_EQ(m.VertexFlags, (std::vector<uint16_t>{7, 9}));
  ASSERT_EQ(m.TexVertexCount, 1);
  EXPECT_EQ(m.TexVertices[0], (TTexVert3DS{0.25f, 0.75f}));
  ASSERT_EQ(m.FaceCount, 3);
  EXPECT_EQ(m.Faces[1], (TFace3DS{0, 2, 3, 0}));
  EXPECT_EQ(m.SmoothGroups, (std::vector<uint32_t>{1, 2, 0}));
  ASSERT_EQ(m.MaterialGroupCount, 3);
  EXPECT_EQ(m.MaterialGroups[0].Name, "red");
  EXPECT_EQ(m.MaterialGroups[1].FaceCount, 0);
  EXPECT_TRUE(m.MaterialGroups[1].FaceIndices.empty());
  EXPECT_EQ(m.MaterialGroups[2].Name, "green");
  EXPECT_EQ(m.MaterialGroups[2].FaceIndices, (std::vector<uint16_t>{1, 2}));
  EXPECT_TRUE(m.HasBoxMap);
  EXPECT_EQ(m.BoxMap[5], "f");
  EXPECT_EQ(m.Matrix[9], 5);
  EXPECT_EQ(m.ColorIndex, 3);
  EXPECT_EQ(m.ProcName, "twist");
  EXPECT_EQ(m.ProcDataSize, 3);
  // No mapping chunk was written. MapInfo still holds usable defaults, with a tiling of 1 and a
  // matrix that is not all zero, so HasMapInfo is what tells the two cases apart.
  EXPECT_FALSE(m.HasMapInfo);
  EXPECT_EQ(m.MapInfo.TileX, 1.0f);
  EXPECT_EQ(m.MapInfo.Matrix[4], 1.0f);
  EXPECT_EQ(m.MapInfo.Matrix[8], 0.0f);

  // The arrays left the tree: the point array's data is released.
  TChunk3DS* points = FindChunk(l.db.TopChunk.get(), POINT_ARRAY);
  EXPECT_EQ(points->Data, nullptr);
  // A second read gives an independent, equal record.
  TMesh3DS again;
  // The tree no longer holds the points, so this call has to fetch them from the stream again. The
  // stream must therefore outlive the first read.
  MeshObjectAt(l.source, l.db, 0, again);
  EXPECT_EQ(again.Vertices, m.Vertices);
}

TEST(MeshReader, LaterChunksWinAndFaceArraysResetTheirParts) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      f.NamedObject("m", [&] {
        f.Chunk(N_TRI_OBJECT, [&] {
          f.PointArray({{0, 0, 0}});
          // Replaces the array before it and does not append: three vertices result, not four.
          f.PointArray({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
          f.FaceArray({{0, 1, 2, 0}, {0, 1, 2, 0}}, [&] {
            f.MatGroup("old", {0, 1});
            f.SmoothGroup({4, 4, 4});  // one long: cut to two
          });
          // This array has no sub-chunks, so the groups and smoothing of the previous one must
          // disappear. The old group named face 1, which does not exist among the single face left
          // here.
          f.FaceArray({{2, 1, 0, 0}});
        });
      });
    });
  });
  TLoaded l(f);
  TMesh3DS m;
  MeshObjectAt(l.source, l.db, 0, m);
  EXPECT_EQ(m.VertexCount, 3);
  EXPECT_EQ(m.Vertices[0], (TPoint3DS{1, 1, 1}));
  ASSERT_EQ(m.FaceCount, 1);
  EXPECT_EQ(m.Faces[0].V1, 2);
  EXPECT_EQ(m.MaterialGroupCount, 0);
  EXPECT_TRUE(m.MaterialGroups.empty());
  EXPECT_TRUE(m.SmoothGroups.empty());
  // The object list is brought up to date before its entry is used directly below.
  RefreshObjList(l.source, l.db);
  EXPECT_EQ(MeshMaterialGroupCount(l.db.ObjList->List[0].Chunk), 0);  // the groups of the last face array
}

TEST(MeshReader, OnlyTheLastChunkOfATagIsRead) {
  // Arrays that claim more than the stream holds: reading any of them raises the read error.
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      f.NamedObject("m", [&] {
        f.Chunk(N_TRI_OBJECT, [&] {
          // Each chunk holds a count and no elements. 65535 points of 12 bytes would need 786,420
          // bytes, far more than this stream has. They stand before the good chunks, so the read
          // succeeds only if they are skipped without being loaded.
          for (uint16_t tag : {POINT_ARRAY, TEX_VERTS, POINT_FLAG_ARRAY}) f.Chunk(tag, [&] { f.Word(65535); });
          f.PointArray({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
          f.TexVerts({{0.5f, 0.5f}});
          f.Chunk(POINT_FLAG_ARRAY, [&] { f.Word(1).Word(4); });
        });
      });
    });
  });
  TLoaded l(f);
  TMesh3DS m;
  MeshObjectAt(l.source, l.db, 0, m);
  EXPECT_EQ(m.VertexCount, 3);
  EXPECT_EQ(m.TexVertexCount, 1);
  EXPECT_EQ(m.VertexFlags, (std::vector<uint16_t>{4}));
}

TEST(MeshReader, ACountOneTooHighReadsIntoTheNextChunk) {
  // A writer's point count one higher than the points it wrote: the last point is the face
  // array's first twelve bytes, and the face array still reads as it stands.
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      f.NamedObject("m", [&] {
        f.Chunk(N_TRI_OBJECT, [&] {
          // The header is written by hand to make size and count disagree: 6 bytes of header, 2 of
          // count and 36 of points, while the count of 4 asks for 48 bytes of points. As the size
          // is right, the face array is still found where it starts.
          f.Header(POINT_ARRAY, 6 + 2 + 36).Word(4).Point({0, 0, 0}).Point({1, 0, 0}).Point({0, 1, 0});
          f.FaceArray({{0, 1, 2, 7}}, [&] { f.MatGroup("clay", {0}); });
        });
      });
    });
  });
  TLoaded l(f);
  TMesh3DS m;
  MeshObjectAt(l.source, l.db, 0, m);
  // The fourth vertex is made of face array bytes, so its value is not compared; the third is the
  // last real point.
  ASSERT_EQ(m.VertexCount, 4);
  EXPECT_EQ(m.Vertices[2], (TPoint3DS{0, 1, 0}));
  EXPECT_EQ(m.Faces, (std::vector<TFace3DS>{{0, 1, 2, 7}}));
  ASSERT_EQ(m.MaterialGroupCount, 1);
  EXPECT_EQ(m.MaterialGroups[0].Name, "clay");
}

TEST(MeshReader, MissingIndicesAndWrongDatabases) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      // An object whose sub-chunk is unknown is no mesh and does not shift the indices: "a" is
      // mesh 0.
      f.NamedObject("deep", [&] { f.Chunk(0x4999, [&] {}); });
      f.NamedObject("a", [&] { f.Chunk(N_TRI_OBJECT, [&] { f.PointArray({{1, 2, 3}}); }); });
    });
  });
  TLoaded l(f);
  ASSERT_EQ(MeshObjectCount(l.source, l.db), 1);
  // An index out of range raises nothing here, unlike in MaterialAt; the caller gets a cleared
  // record.
  for (int index : {1, -1, 100}) {
    SCOPED_TRACE(index);
    TMesh3DS m;
    // Gives the record old content, so that an untouched record would be noticed.
    m.Name = "stale";
    MeshObjectAt(l.source, l.db, index, m);
    EXPECT_EQ(m.Name, "");
    EXPECT_EQ(m.VertexCount, 0);
    EXPECT_EQ(m.MapInfo.TileX, 0.0f);  // all zero, not the defaults
  }

  TFixture3DS lib;
  lib.Chunk(MLIBMAGIC, [&] { lib.MatEntry("m"); });
  TLoaded ll(lib);
  // Counting meshes in a material library gives 0 without an error, whereas asking for one raises
  // the wrong-database error.
  EXPECT_EQ(MeshObjectCount(ll.source, ll.db), 0);
  TMesh3DS m;
  try {
    MeshObjectAt(ll.source, ll.db, 0, m);
    FAIL();
  } catch (const E3DSError& e) {
    EXPECT_EQ(e.Message, error3ds_wrong_database);
  }
  TDatabase3DS empty;
  EXPECT_THROW(MeshObjectAt(ll.source, empty, 0, m), E3DSError);
}

TEST(MeshReader, TriangleObjectMustBeADirectSubChunk) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      // An N_TRI_OBJECT inside an XDATA_SECTION: counted, but not a direct sub-chunk.
      f.NamedObject("nested", [&] {
        f.Chunk(XDATA_SECTION, [&] { f.Chunk(N_TRI_OBJECT, [&] { f.PointArray({{0, 0, 0}}); }); });
      });
    });
  });
  TLoaded l(f);
  // A count of 1 does not promise a readable mesh: the count finds the triangle object at a deeper
  // level, and the read then refuses the object.
  ASSERT_EQ(MeshObjectCount(l.source, l.db), 1);
  TMesh3DS m;
  try {
    MeshObjectAt(l.source, l.db, 0, m);
    FAIL();
  } catch (const E3DSError& e) {
    EXPECT_EQ(e.Message, error3ds_wrong_object);
  }
}

TEST(MeshReader, InitAndArrays) {
  TMesh3DS m;
  // Four vertices and two faces. Vertices and Faces are sized without being named in the flags.
  // The optional texture vertices and vertex flags follow the vertex count, the smoothing groups
  // the face count.
  InitMesh(4, 2, kMeshTexVertices | kMeshSmoothGroups | kMeshVertexFlags, m);
  EXPECT_EQ(m.Vertices.size(), 4u);
  EXPECT_EQ(m.Faces.size(), 2u);
  EXPECT_EQ(m.TexVertexCount, 4);
  EXPECT_EQ(m.TexVertices.size(), 4u);
  EXPECT_EQ(m.VertexFlags.size(), 4u);
  EXPECT_EQ(m.SmoothGroups.size(), 2u);
  m.Vertices[1] = {1, 2, 3};
  // The count is set first, as AllocMeshArrays takes the new size from it. Growing from 4 to 6
  // keeps the existing points and zeroes the added ones.
  m.VertexCount = 6;
  AllocMeshArrays(m, kMeshVertices);
  EXPECT_EQ(m.Vertices.size(), 6u);
  EXPECT_EQ(m.Vertices[1], (TPoint3DS{1, 2, 3}));
  EXPECT_EQ(m.Vertices[5], (TPoint3DS{}));
  // Releases the arrays but leaves the counts: VertexCount is still 6 with no vertices, so after
  // this call it is no bound for indexing.
  FreeMeshArrays(m, kMeshAllParts);
  EXPECT_TRUE(m.Vertices.empty());
  EXPECT_TRUE(m.Faces.empty());
  EXPECT_EQ(m.VertexCount, 6);
}

}  // namespace
}  // namespace pictorra
