#include "models/chunks/tag_table.h"

#include <gtest/gtest.h>

#include "models/chunks/data.h"
#include "models/chunks/read.h"
#include "platform/rtl/exceptions.h"
#include "tests/fixtures/fixture3ds.h"

namespace pictorra {
namespace {

// A tag whose own data is a record of fixed layout: the tree reader passes over exactly the
// bytes that the record reader reads, so the sub-chunk after them is found where it stands,
// and the record reads from those bytes alone.
TEST(TagTable, FixedOwnDataIsTheRecordsSize) {
  int checked = 0;
  for (const TTagRow& row : kTagRows) {
    const uint32_t bytes = RecordBytes(row.Record);
    if (row.Own != TOwn::Record || bytes == 0) continue;
    SCOPED_TRACE(row.Name);
    ++checked;
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      f.Chunk(row.Tag, [&] {
        f.Bytes(std::vector<uint8_t>(bytes, 0));
        f.Chunk(M3D_KFVERSION, [&] { f.Word(7); });
      });
    });
    TDatabase3DS db;
    ReadDatabase(f.Stream(), db);
    const TChunk3DS* chunk = db.TopChunk->Children.get();
    ASSERT_TRUE(chunk && chunk->Children);
    EXPECT_EQ(chunk->Children->Tag, M3D_KFVERSION);
    EXPECT_EQ(chunk->Children->Position, chunk->Position + 6 + bytes);

    for (const uint32_t have : {bytes, bytes - 1}) {
      TFixture3DS one;
      one.Header(row.Tag, 6 + bytes).Bytes(std::vector<uint8_t>(have, 0));
      TChunk3DS c;
      c.Tag = row.Tag;
      c.Size = 6 + bytes;
      if (have == bytes) {
        LoadChunkData(one.Stream(), &c);
        EXPECT_NE(c.Data, nullptr);
      } else {
        EXPECT_THROW(LoadChunkData(one.Stream(), &c), EReadError);
      }
    }
  }
  EXPECT_GT(checked, 30);
}

// A tag without a row: its body is raw data with no sub-chunks, ranked last, not dumped.
TEST(TagTable, UnknownTags) {
  const TTagRow& unknown = TagRow(0x0003);
  EXPECT_STREQ(unknown.Name, "UNKNOWN_CHUNK");
  EXPECT_EQ(unknown.Record, TRecord::Raw);
  EXPECT_EQ(unknown.Own, TOwn::WholeBody);
  EXPECT_EQ(unknown.Order, 0);
  EXPECT_EQ(unknown.Dump, TDump::None);
}

}  // namespace
}  // namespace pictorra
