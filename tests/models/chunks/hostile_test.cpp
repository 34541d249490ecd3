// Malformed files: each raises the reader's error or reads what is there, quickly, without
// allocating for bytes that are not in the stream.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/name_lists.h"
#include "models/chunks/read.h"
#include "models/chunks/tags.h"
#include "platform/rtl/exceptions.h"
#include "tests/fixtures/fixture3ds.h"

namespace pictorra {
namespace {

enum class Outcome { kReads, kE3DSError, kReadError };

// How Run ended.
template <class Run>
Outcome OutcomeOf(Run run) {
  try {
    run();
    return Outcome::kReads;
  } catch (const E3DSError&) {
    return Outcome::kE3DSError;
  } catch (const EReadError&) {
    return Outcome::kReadError;
  }
}

// Reads the file; returns how it ended.
Outcome ReadAll(TStream& s, TDatabase3DS& db) {
  return OutcomeOf([&] { ReadDatabase(s, db); });
}

// Loads the data of one chunk; returns how it ended.
Outcome Load(TStream& s, TChunk3DS* c) {
  return OutcomeOf([&] { LoadChunkData(s, c); });
}

std::string Name(Outcome o) {
  return o == Outcome::kReads ? "reads" : o == Outcome::kE3DSError ? "E3DSError" : "EReadError";
}

// A file whose top chunk holds one chunk written by Body, for the data cases.
void InTop(TFixture3DS& f, const std::function<void()>& body) { f.Chunk(M3DMAGIC, body); }

TEST(ChunkHostile, TreeReading) {
  const struct {
    const char* what;
    std::function<void(TFixture3DS&)> build;
    Outcome outcome;
  } cases[] = {
      {"sub-chunk of size 0", [](TFixture3DS& f) { InTop(f, [&] { f.Header(MDATA, 0).Bytes({0, 0, 0, 0}); }); },
       Outcome::kE3DSError},
      // A cut file: the top chunk, or the editor chunk, claims more than there is.
      {"top chunk ends past the stream", [](TFixture3DS& f) { f.Header(M3DMAGIC, 1000).Chunk(MDATA); },
       Outcome::kReadError},
      {"editor chunk ends past the stream", [](TFixture3DS& f) { InTop(f, [&] { f.Header(MDATA, 1000); }); },
       Outcome::kReadError},
      {"stream ends inside a header", [](TFixture3DS& f) { InTop(f, [&] { f.Header(KFDATA, 100).Word(0x4000); }); },
       Outcome::kReadError},
      {"face count past the stream: skipped, nothing more to read",
       [](TFixture3DS& f) { InTop(f, [&] { f.Header(FACE_ARRAY, 100).Word(0xFFFF); }); }, Outcome::kReads},
      {"name without its zero", [](TFixture3DS& f) { InTop(f, [&] { f.Header(NAMED_OBJECT, 94).Bytes({'a', 'b'}); }); },
       Outcome::kReadError},
      {"key frame header with an endless name",
       [](TFixture3DS& f) { InTop(f, [&] { f.Header(KFHDR, 9).Word(1).Bytes({'x', 'y'}); }); }, Outcome::kReadError},
      {"nesting 65 deep",
       [](TFixture3DS& f) {
         for (int i = 0; i < 66; ++i) f.Begin(i ? MDATA : M3DMAGIC);
         for (int i = 0; i < 66; ++i) f.End();
       },
       Outcome::kE3DSError},
      {"nesting 100000 deep",
       [](TFixture3DS& f) {
         f.Header(M3DMAGIC, 100000 * 6);
         for (int i = 1; i < 100000; ++i) f.Header(KFDATA, 0x10000000);
       },
       Outcome::kE3DSError},
      {"end at 2^31 or more: no sub-chunks",
       [](TFixture3DS& f) {
         InTop(f, [&] { f.Header(KFDATA, 0x80000000u); });
         f.Header(0, 0);  // would raise if it were read as the node's sub-chunk
       },
       Outcome::kReads},
      {"skips far past the stream", [](TFixture3DS& f) { InTop(f, [&] { f.Header(0x1234, 0xFFFFFFF0u); }); },
       Outcome::kReads},
      {"xdata entry running past the stream",
       [](TFixture3DS& f) { InTop(f, [&] { f.Header(XDATA_ENTRY, 190).Header(XDATA_STRING, 7).Byte(0); }); },
       Outcome::kReadError},
      {"xdata sub-chunk of size 3", [](TFixture3DS& f) { InTop(f, [&] { f.Chunk(XDATA_ENTRY, [&] { f.Header(XDATA_STRING, 3); }); }); },
       Outcome::kE3DSError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TFixture3DS f;
    c.build(f);
    TDatabase3DS db;
    EXPECT_EQ(Name(ReadAll(f.Stream(), db)), Name(c.outcome));
    EXPECT_TRUE(db.TopChunk);  // what was read stays, to be released with the database
  }
}

TEST(ChunkHostile, ChunkData) {
  // Each chunk stands alone after the top chunk's header, so its claims reach the stream's end.
  const struct {
    const char* what;
    std::function<void(TFixture3DS&)> build;
    Outcome outcome;
  } cases[] = {
      {"point count past the stream", [](TFixture3DS& f) { f.Header(POINT_ARRAY, 8).Word(0xFFFF).Singles({1, 2, 3}); },
       Outcome::kReadError},
      {"texture vertices past the stream", [](TFixture3DS& f) { f.Header(TEX_VERTS, 8).Word(3); }, Outcome::kReadError},
      {"material group count past the stream", [](TFixture3DS& f) { f.Header(MSH_MAT_GROUP, 9).String("m").Word(40000); },
       Outcome::kReadError},
      {"track key count 2^31-1", [](TFixture3DS& f) { f.Header(POS_TRACK_TAG, 20).TrackHeader({0, 0, 0, 0x7FFFFFFF}); },
       Outcome::kReadError},
      {"negative track key count", [](TFixture3DS& f) { f.Header(HIDE_TRACK_TAG, 20).TrackHeader({0, 0, 0, -5}); },
       Outcome::kE3DSError},
      {"morph keys past the stream", [](TFixture3DS& f) { f.Header(MORPH_TRACK_TAG, 20).TrackHeader({0, 0, 0, 3}).KeyHeader({0, 0}).String("a"); },
       Outcome::kReadError},
      {"key header flags ask for Singles that are missing", [](TFixture3DS& f) { f.Header(ROT_TRACK_TAG, 40).TrackHeader({0, 0, 0, 1}).Cardinal(0).Word(0x1F); },
       Outcome::kReadError},
      {"block of 4 GB", [](TFixture3DS& f) { f.Header(PROC_DATA, 0xFFFFFFFF).Bytes({1, 2, 3}); }, Outcome::kReadError},
      {"raw block of 4 GB", [](TFixture3DS& f) { f.Header(0x1234, 0xFFFFFFFF).Bytes({1, 2, 3}); }, Outcome::kReadError},
      {"xdata entry of 4 GB", [](TFixture3DS& f) { f.Header(XDATA_ENTRY, 0xFFFFFFFF); }, Outcome::kReadError},
      {"fixed record cut short", [](TFixture3DS& f) { f.Header(N_CAMERA, 38).Singles({1, 2, 3}); }, Outcome::kReadError},
      {"smoothing masks past the stream", [](TFixture3DS& f) { f.Header(SMOOTH_GROUP, 6 + 4 * 3).Cardinal(1); },
       Outcome::kReadError},
      {"name without its zero at the stream's end", [](TFixture3DS& f) { f.Header(MAT_NAME, 100).Bytes({'a', 'b'}); },
       Outcome::kReads},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TFixture3DS f;
    f.Header(M3DMAGIC, 6);
    c.build(f);
    TMemoryStream& s = f.Stream();
    s.SetPosition(6);
    auto chunk = InitChunk();
    chunk->Position = 6;
    ReadHeader(s, chunk->Tag, chunk->Size);
    EXPECT_EQ(Name(Load(s, chunk.get())), Name(c.outcome));
    // A record is attached only when complete.
    if (c.outcome != Outcome::kReads) {
      EXPECT_EQ(chunk->Data, nullptr);
    }
  }
}

TEST(ChunkHostile, SmoothGroupCountKeepsToItsSixteenBits) {
  // 65537 masks of body: the count's low 16 bits say 1, and exactly one mask is read.
  TFixture3DS f;
  f.Chunk(SMOOTH_GROUP, [&] {
    for (int i = 0; i < 65537; ++i) f.Cardinal(static_cast<uint32_t>(i + 7));
  });
  auto chunk = InitChunk();
  chunk->Tag = SMOOTH_GROUP;
  chunk->Size = static_cast<uint32_t>(f.Size());
  LoadChunkData(f.Stream(), chunk.get());
  const auto* g = ChunkDataAs<TSmoothGroup>(chunk.get());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Count, 1);
  EXPECT_EQ(g->Groups, (std::vector<uint32_t>{7}));
}

TEST(ChunkHostile, MillionSiblingsReadInLinearTime) {
  TFixture3DS f;
  f.Begin(M3DMAGIC).Begin(KFDATA);
  for (int i = 0; i < 1000000; ++i) f.Header(0x1234, 6);
  f.End().End();
  TDatabase3DS db;
  db.NodeListDirty = true;
  // Appending by walking the siblings would take minutes here, past the test's time-out.
  ReadDatabase(f.Stream(), db);
  EXPECT_EQ(NodeCountByTag(f.Stream(), db, OBJECT_NODE_TAG), 0);
  db.TopChunk.reset();
}

TEST(ChunkHostile, ManyNodesFindTheirParents) {
  // Every node names the one before as its parent: a list search per node would be quadratic.
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(KFDATA, [&] {
      for (int i = 0; i < 30000; ++i)
        f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(static_cast<int16_t>(i)).NodeHdr("n", static_cast<int16_t>(i - 1)); });
    });
  });
  TDatabase3DS db;
  ReadDatabase(f.Stream(), db);
  TChunk3DS* last = FindChunk(db.TopChunk.get(), KFDATA)->Children.get();
  while (last->Sibling) last = last->Sibling.get();
  EXPECT_EQ(*ChunkDataAs<std::string>(FindChunk(last, PARENT_NAME)), "n");
}

// Count six-byte chunks of Tag, as one block of bytes.
std::vector<uint8_t> Repeated(uint16_t tag, size_t count) {
  std::vector<uint8_t> bytes(count * 6);
  for (size_t i = 0; i < count; ++i) {
    bytes[i * 6] = uint8_t(tag);
    bytes[i * 6 + 1] = uint8_t(tag >> 8);
    bytes[i * 6 + 2] = 6;
  }
  return bytes;
}

std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const Exception& e) {
    return e.Message;
  }
  return "no error";
}

TEST(ChunkHostile, ATreeOfMoreChunksThanTheBoundRaisesWithTheirNumber) {
  const size_t filler = size_t(kMaxChunks3DS) - 2;  // with the top chunk and MDATA: the bound
  {
    TFixture3DS f;
    f.Begin(M3DMAGIC).Begin(MDATA).Bytes(Repeated(0x1234, filler)).End().End();
    TDatabase3DS db;
    ReadDatabase(f.Stream(), db);
    size_t read = 0;
    for (const TChunk3DS* c = db.TopChunk->Children->Children.get(); c; c = c->Sibling.get()) ++read;
    EXPECT_EQ(read, filler);
  }
  // Past the bound the rest is counted as it would have been read: nested chunks, and the
  // items that an extended-data entry keeps (6 more chunks here).
  TFixture3DS f;
  f.Begin(M3DMAGIC).Begin(MDATA).Bytes(Repeated(0x1234, filler));
  f.NamedObject("box", [&] { f.Chunk(N_TRI_OBJECT, [&] { f.PointArray({{0, 0, 0}}); }); });
  f.Chunk(XDATA_ENTRY, [&] {
    f.TextChunk(XDATA_STRING, "v");
    f.Chunk(XDATA_GROUP, [&] { f.TextChunk(XDATA_STRING, "w"); });
    f.Header(XDATA_APPNAME, 100);  // reaches past the entry: dropped, not counted
  });
  f.End().End();
  TDatabase3DS db;
  EXPECT_EQ(ErrorOf([&] { ReadDatabase(f.Stream(), db); }),
            "Too many chunks: the model has 8388614 chunks, at most 8388608 can be loaded");
}

TEST(ChunkHostile, ListsOfMoreEntriesThanTheBoundRaiseBeforeTheyAreBuilt) {
  auto refreshMaterials = [](TStream& s, TDatabase3DS& db) { RefreshMatList(s, db); };
  auto refreshObjects = [](TStream& s, TDatabase3DS& db) { RefreshObjList(s, db); };
  auto refreshNodes = [](TStream& s, TDatabase3DS& db) { RefreshNodeList(s, db); };
  const struct {
    const char* what;
    uint16_t section, tag;
    std::function<void(TStream&, TDatabase3DS&)> refresh;
    const std::unique_ptr<TChunkList3DS> TDatabase3DS::*list;
    std::string message;
  } cases[] = {
      {"materials", MDATA, MAT_ENTRY, refreshMaterials, &TDatabase3DS::MatList,
       "Too many materials: the model has 262145 materials, at most 262144 can be loaded"},
      {"objects", MDATA, NAMED_OBJECT, refreshObjects, &TDatabase3DS::ObjList,
       "Too many objects: the model has 262145 objects, at most 262144 can be loaded"},
      // Ambient nodes are listed by the node lookups but not by the tree reader's parent names.
      {"ambient nodes", KFDATA, AMBIENT_NODE_TAG, refreshNodes, &TDatabase3DS::NodeList,
       "Too many keyframer nodes: the model has 262145 keyframer nodes, at most 262144 can be loaded"},
      {"object nodes", KFDATA, OBJECT_NODE_TAG, refreshNodes, &TDatabase3DS::NodeList,
       "Too many keyframer nodes: the model has 262145 keyframer nodes, at most 262144 can be loaded"},
  };
  for (const auto& c : cases) {
    for (size_t count : {size_t(kMaxListEntries3DS), size_t(kMaxListEntries3DS) + 1}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(count));
      TFixture3DS f;
      f.Begin(M3DMAGIC).Begin(c.section).Bytes(Repeated(c.tag, count)).End().End();
      TDatabase3DS db;
      db.MatListDirty = db.ObjListDirty = db.NodeListDirty = true;
      const bool lateNodes = c.tag == OBJECT_NODE_TAG;  // the tree reader lists them first
      if (count > size_t(kMaxListEntries3DS) && lateNodes) {
        EXPECT_EQ(ErrorOf([&] { ReadDatabase(f.Stream(), db); }), c.message);
        continue;
      }
      ReadDatabase(f.Stream(), db);
      if (count <= size_t(kMaxListEntries3DS)) {
        c.refresh(f.Stream(), db);
        ASSERT_TRUE(db.*c.list);
        EXPECT_EQ((db.*c.list)->Count, int32_t(count));
        continue;
      }
      // Asked again, it raises again: the list stays unbuilt.
      for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(ErrorOf([&] { c.refresh(f.Stream(), db); }), c.message);
        EXPECT_FALSE(db.*c.list);
      }
    }
  }
}

}  // namespace
}  // namespace pictorra
