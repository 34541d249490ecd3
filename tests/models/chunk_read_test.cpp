/*
 * Reads a small 3DS file into a chunk tree, checks tags, sizes and positions, then loads the data
 * of one nested chunk from the same stream.
 */
#include "models/chunk_read.h"

#include <gtest/gtest.h>

#include "models/chunk_data.h"
#include "models/errors3ds.h"
#include "tests/models/fixture3ds.h"

namespace pictorra {
namespace {

TEST(ChunkRead, SmallFileTree) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(M3D_VERSION, [&] { f.Integer(3); });
    f.Chunk(MDATA, [&] { f.NamedObject("box", [&] { f.Chunk(N_TRI_OBJECT, [&] { f.PointArray({{1, 2, 3}}); }); }); });
  });
  TDatabase3DS db;
  ReadDatabase(f.Stream(), db);
  TChunk3DS* top = db.TopChunk.get();
  ASSERT_EQ(top->Tag, M3DMAGIC);
  EXPECT_EQ(top->Size, f.Size());
  TChunk3DS* obj = FindChunk(top, NAMED_OBJECT);
  ASSERT_TRUE(obj);
  // The object's name comes before its children: 6 bytes of header and 4 for "box" with its
  // closing zero put the first child at +10.
  EXPECT_EQ(obj->Children->Position, obj->Position + 10);
  TChunk3DS* pts = FindChunk(top, POINT_ARRAY);
  LoadChunkData(f.Stream(), pts);
  auto* a = ChunkDataAs<TPointArray>(pts);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Count, 1);
  EXPECT_EQ(a->Points[0], (TPoint3DS{1, 2, 3}));
}

}  // namespace
}  // namespace pictorra
