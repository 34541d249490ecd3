#include "models/chunks/read.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/tags.h"
#include "platform/rtl/exceptions.h"
#include "tests/fixtures/fixture3ds.h"

namespace pictorra {
namespace {

using Row = std::tuple<int, uint16_t, uint32_t, uint32_t>;  // depth, tag, size, position

// The tree in pre-order as (depth, tag, size, position) rows.
std::vector<Row> Rows(const TChunk3DS* top) {
  std::vector<Row> rows;
  std::vector<std::pair<const TChunk3DS*, int>> work{{top, 0}};
  while (!work.empty()) {
    auto [c, depth] = work.back();
    work.pop_back();
    rows.emplace_back(depth, c->Tag, c->Size, c->Position);
    std::vector<const TChunk3DS*> kids;
    for (const TChunk3DS* k = c->Children.get(); k; k = k->Sibling.get()) kids.push_back(k);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.emplace_back(*it, depth + 1);
  }
  return rows;
}

std::vector<uint16_t> ChildTags(const TChunk3DS* parent) {
  std::vector<uint16_t> tags;
  for (const TChunk3DS* c = parent->Children.get(); c; c = c->Sibling.get()) tags.push_back(c->Tag);
  return tags;
}

struct Read {
  TDatabase3DS db;
  TFixture3DS& file;
  explicit Read(TFixture3DS& f, const TLoadProgress& progress = {}) : file(f) { ReadDatabase(f.Stream(), db, progress); }
  TChunk3DS* Top() { return db.TopChunk.get(); }
};

TEST(ChunkRead, SmallFileTreeWithLazyData) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(M3D_VERSION, [&] { f.Integer(3); });
    f.Chunk(MDATA, [&] {
      f.NamedObject("cube", [&] {
        f.Chunk(N_TRI_OBJECT, [&] {
          f.PointArray({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
          f.FaceArray({{0, 1, 2, 0}}, [&] { f.MatGroup("red", {0}); });
        });
      });
    });
  });
  Read r(f);
  EXPECT_EQ(Rows(r.Top()), (std::vector<Row>{
                               {0, M3DMAGIC, 113, 0},
                               {1, M3D_VERSION, 10, 6},
                               {1, MDATA, 97, 16},
                               {2, NAMED_OBJECT, 91, 22},
                               {3, N_TRI_OBJECT, 80, 33},  // after 6 + "cube" + zero
                               {4, POINT_ARRAY, 44, 39},
                               {4, FACE_ARRAY, 30, 83},
                               {5, MSH_MAT_GROUP, 14, 99},  // 8 + 8 * 1 bytes into the face array
                           }));
  // Nothing is read until asked for.
  for (TChunk3DS* c : {r.Top(), FindChunk(r.Top(), NAMED_OBJECT), FindChunk(r.Top(), POINT_ARRAY)})
    EXPECT_EQ(c->Data, nullptr);
  TChunk3DS* group = FindChunk(r.Top(), MSH_MAT_GROUP);
  LoadChunkData(f.Stream(), group);
  EXPECT_EQ(ChunkDataAs<TMshMatGroup>(group)->MatName, "red");
}

// Chunks taken out of a tree keep their memory after their database reads another file;
// the files read after they go get sound trees of their own.
TEST(ChunkRead, TakenChunksOutliveLaterReads) {
  TFixture3DS a, b;
  a.Chunk(M3DMAGIC, [&] { a.Chunk(MDATA, [&] { a.TextChunk(MAT_NAME, "kept"); }); });
  b.Chunk(M3DMAGIC, [&] { b.Chunk(KFDATA, [&] { b.Chunk(KFCURTIME, [&] { b.Integer(7); }); }); });
  const std::vector<Row> rowsA = Rows(Read(a).Top()), rowsB = Rows(Read(b).Top());
  TDatabase3DS db;
  ReadDatabase(a.Stream(), db);
  std::unique_ptr<TChunk3DS> kept = std::move(db.TopChunk->Children);
  for (TFixture3DS* f : {&b, &a, &b}) {
    ReadDatabase(f->Stream(), db);
    EXPECT_EQ(Rows(db.TopChunk.get()), f == &a ? rowsA : rowsB);
  }
  LoadChunkData(a.Stream(), kept->Children.get());
  EXPECT_EQ(*ChunkDataAs<std::string>(kept->Children.get()), "kept");
  kept.reset();
  for (TFixture3DS* f : {&a, &b}) {
    TDatabase3DS again;
    ReadDatabase(f->Stream(), again);
    EXPECT_EQ(Rows(again.TopChunk.get()), f == &a ? rowsA : rowsB);
  }
}

TEST(ChunkRead, TopChunks) {
  for (uint16_t tag : {MATMAGIC, uint16_t{0x1234}}) {
    TFixture3DS f;
    f.Chunk(tag, [&] { f.Chunk(MDATA); });
    int events = 0;
    Read r(f, [&](int32_t, int32_t) { ++events; });
    EXPECT_EQ(r.Top()->Tag, tag);
    EXPECT_EQ(r.Top()->Children, nullptr);
    EXPECT_EQ(events, 0);
  }
  TFixture3DS tiny;
  tiny.Header(M3DMAGIC, 3).Header(MDATA, 6);
  Read r(tiny);
  EXPECT_EQ(r.Top()->Children, nullptr);
  // The file is read from the stream's start, wherever the stream stands.
  TFixture3DS f;
  f.Chunk(CMAGIC, [&] { f.Chunk(MDATA); });
  TDatabase3DS db;
  TMemoryStream& s = f.Stream();
  s.SetPosition(7);
  ReadDatabase(s, db);
  EXPECT_EQ(ChildTags(db.TopChunk.get()), (std::vector<uint16_t>{MDATA}));
}

TEST(ChunkRead, OwnDataDecidesWhereSubChunksBegin) {
  TFixture3DS f;
  f.Chunk(MLIBMAGIC, [&] {
    // Tags outside the own-data table hold no sub-chunks even when their content looks so.
    f.Chunk(MAT_SHADING, [&] { f.Chunk(MAT_NAME, [&] { f.String("x"); }); });
    f.Chunk(0x7777, [&] { f.Chunk(MAT_NAME, [&] { f.String("x"); }); });
    f.Chunk(KFHDR, [&] { f.SmallInt(1).String("file").Integer(9).Chunk(0x0001); });
    f.NodeHdr("n");
  });
  Read r(f);
  EXPECT_EQ(ChildTags(r.Top()), (std::vector<uint16_t>{MAT_SHADING, 0x7777, KFHDR, NODE_HDR}));
  EXPECT_EQ(r.Top()->Children->Children, nullptr);
  EXPECT_EQ(ChildTags(FindChunk(r.Top(), KFHDR)), (std::vector<uint16_t>{0x0001}));
}

TEST(ChunkRead, ShortFixedOwnDataSkipsPastItsChunk) {
  // A COLOR_F of size 6: its 12 bytes of own data are skipped all the same, so the next
  // header is read 12 bytes after it, inside what would have been the following chunk.
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Header(COLOR_F, 6);
    f.Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    f.Chunk(MDATA);
  });
  Read r(f);
  EXPECT_EQ(ChildTags(r.Top()), (std::vector<uint16_t>{COLOR_F, MDATA}));
  EXPECT_EQ(r.Top()->Children->Sibling->Position, 24u);
}

TEST(ChunkRead, BadSubChunkSizesRaise) {
  for (uint32_t size : {0u, 5u}) {
    SCOPED_TRACE(size);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      f.Chunk(MDATA);
      f.Header(MAT_ENTRY, size);
      f.Bytes({0, 0, 0, 0, 0, 0});
    });
    TDatabase3DS db;
    try {
      ReadDatabase(f.Stream(), db);
      FAIL();
    } catch (const E3DSError& e) {
      EXPECT_EQ(e.Message, error3ds_invalid_chunk);
    }
    // What was read before stays; the bad chunk is not linked.
    EXPECT_EQ(ChildTags(db.TopChunk.get()), (std::vector<uint16_t>{MDATA}));
  }
}

TEST(ChunkRead, ExtendedDataEntries) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(XDATA_SECTION, [&] {
      f.Chunk(XDATA_ENTRY, [&] {
        f.TextChunk(XDATA_STRING, "v");
        f.Chunk(0x8010, [&] { f.Word(1); });
        f.TextChunk(XDATA_STRING, "skipped");
      });
      f.Chunk(XDATA_ENTRY, [&] {
        f.Header(XDATA_APPNAME, 100);  // reaches past the entry: dropped
        f.TextChunk(XDATA_STRING, "w");
      });
    });
    f.Chunk(MDATA);
  });
  int events = 0;
  Read r(f, [&](int32_t, int32_t) { ++events; });
  TChunk3DS* section = FindChunk(r.Top(), XDATA_SECTION);
  EXPECT_EQ(ChildTags(section), (std::vector<uint16_t>{XDATA_ENTRY, XDATA_ENTRY}));
  EXPECT_EQ(ChildTags(section->Children.get()), (std::vector<uint16_t>{XDATA_STRING}));
  TChunk3DS* second = section->Children->Sibling.get();
  EXPECT_EQ(ChildTags(second), (std::vector<uint16_t>{XDATA_STRING}));
  EXPECT_EQ(second->Children->Position, second->Position + 12);
  EXPECT_EQ(ChildTags(r.Top()), (std::vector<uint16_t>{XDATA_SECTION, MDATA}));
  EXPECT_EQ(events, 1 + 4);  // no events inside the entries
}

TEST(ChunkRead, ProgressEvents) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] { f.MatEntry("m"); });
    f.Chunk(KFDATA);
  });
  std::vector<std::pair<int32_t, int32_t>> events;
  Read r(f, [&](int32_t pos, int32_t max) { events.emplace_back(pos, max); });
  EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{
                        {0, static_cast<int32_t>(f.Size())}, {6, 0}, {12, 0}, {18, 0}, {26, 0}}));
}

// A keyframer with object node A (ID 0, instance "i") and B (ID 1, parent A).
void WriteNodes(TFixture3DS& f, const std::function<void()>& more = {}) {
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(KFDATA, [&] {
      f.Chunk(OBJECT_NODE_TAG, [&] {
        f.NodeId(0).NodeHdr("A", -1).TextChunk(INSTANCE_NAME, "i");
      });
      f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(1).NodeHdr("B", 0); });
      if (more) more();
    });
  });
}

std::string ParentNameOf(TChunk3DS* node) {
  TChunk3DS* p = FindChunk(node, PARENT_NAME);
  if (!p) return "<none>";
  const auto* text = ChunkDataAs<std::string>(p);
  return text ? *text : "<no data>";
}

TEST(ChunkRead, ParentNames) {
  TFixture3DS f;
  WriteNodes(f, [&] {
    f.Chunk(CAMERA_NODE_TAG, [&] { f.NodeId(2).NodeHdr("C", 7); });       // no node 7
    f.Chunk(TARGET_NODE_TAG, [&] { f.NodeId(3).NodeHdr("", -1); });
    f.Chunk(TARGET_NODE_TAG, [&] { f.NodeId(4).NodeHdr("D", 3); });       // parent has no name
    f.Chunk(AMBIENT_NODE_TAG, [&] { f.NodeId(5).NodeHdr("E", 0); });      // never a node
    f.Chunk(LIGHT_NODE_TAG, [&] {                                          // already has one
      f.NodeId(6);
      f.Chunk(NODE_HDR, [&] { f.String("F").Word(0).Word(0).SmallInt(1).Chunk(PARENT_NAME); });
    });
  });
  Read r(f);
  std::vector<std::string> names;
  for (TChunk3DS* c = FindChunk(r.Top(), KFDATA)->Children.get(); c; c = c->Sibling.get()) names.push_back(ParentNameOf(c));
  EXPECT_EQ(names, (std::vector<std::string>{"<none>", "A.i", "<none>", "<none>", "<none>", "<none>", "<no data>"}));
  // The PARENT_NAME made goes under B's NODE_HDR, with size and position 0.
  TChunk3DS* made = FindChunk(FindChunk(r.Top(), KFDATA)->Children->Sibling.get(), PARENT_NAME);
  EXPECT_EQ(made->Size, 0u);
  EXPECT_EQ(made->Position, 0u);
  TChunk3DS* lightHdr = FindChunk(FindChunk(r.Top(), LIGHT_NODE_TAG), NODE_HDR);
  EXPECT_EQ(ChildTags(lightHdr), (std::vector<uint16_t>{PARENT_NAME}));
  // What the node pass loaded is given back, but for the NODE_ID data.
  EXPECT_EQ(FindChunk(FindChunk(r.Top(), OBJECT_NODE_TAG), NODE_HDR)->Data, nullptr);
  EXPECT_NE(FindChunk(FindChunk(r.Top(), OBJECT_NODE_TAG), NODE_ID)->Data, nullptr);
}

TEST(ChunkRead, NodesWithoutIdsAreRenumbered) {
  // C has no NODE_ID, so every node is numbered by its place: A 0, B 1, C 2. B's file ID 5
  // no longer names a node, and C's parent index 1 names B.
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(KFDATA, [&] {
      f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(0).NodeHdr("A", -1); });
      f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(5).NodeHdr("B", 0); });
      f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeHdr("C", 1); });
      f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(2).NodeHdr("D", 1); });
    });
  });
  Read r(f);
  std::vector<std::string> names;
  for (TChunk3DS* c = FindChunk(r.Top(), KFDATA)->Children.get(); c; c = c->Sibling.get()) names.push_back(ParentNameOf(c));
  // B (file ID 5) is not found; C has no NODE_ID; D (ID 2, i.e. C) has parent 1: B.
  EXPECT_EQ(names, (std::vector<std::string>{"<none>", "<none>", "<none>", "B"}));
}

TEST(ChunkRead, DepthIsBounded) {
  for (int depth : {kMaxChunkDepth, kMaxChunkDepth + 1}) {
    SCOPED_TRACE(depth);
    TFixture3DS f;
    for (int i = 0; i <= depth; ++i) f.Begin(i == 0 ? M3DMAGIC : MDATA);
    for (int i = 0; i <= depth; ++i) f.End();
    TDatabase3DS db;
    if (depth <= kMaxChunkDepth) {
      ReadDatabase(f.Stream(), db);
      EXPECT_EQ(Rows(db.TopChunk.get()).size(), static_cast<size_t>(depth + 1));
    } else {
      EXPECT_THROW(ReadDatabase(f.Stream(), db), E3DSError);
    }
  }
}

}  // namespace
}  // namespace pictorra
