/*
 * Covers the lists of material, object and keyframer node names built from a chunk tree, and the
 * node lookups by index and by name. Fixtures are read into a database whose lists are marked
 * dirty; a refresh then fills a list and clears its flag if the section it needs is present. The
 * lookups need the stream too, since names may have to be loaded from it. Several checks concern
 * what stays loaded afterwards, because the tree is shared with other readers of its data.
 */
#include "models/chunks/name_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/read.h"
#include "models/chunks/tags.h"
#include "tests/fixtures/fixture3ds.h"

namespace pictorra {
namespace {

// A database read from the fixture, with its lists dirty as after a reset.
struct Db {
  // Held by reference: the fixture must outlive this object, as later refreshes and lookups still
  // read from its stream.
  TFixture3DS& file;
  TDatabase3DS db;
  explicit Db(TFixture3DS& f) : file(f) {
    db.MatListDirty = db.ObjListDirty = db.NodeListDirty = true;
    ReadDatabase(f.Stream(), db);
  }
  TStream& S() { return file.Stream(); }
};

std::vector<std::string> Names(const std::unique_ptr<TChunkList3DS>& list) {
  std::vector<std::string> names;
  // A list that was never built gives no names instead of a null dereference.
  if (list)
    for (const auto& e : list->List) names.push_back(e.NameStr);
  return names;
}

// Materials and objects are interleaved in the file, yet each list keeps only its own kind, in
// file order.
TEST(ChunkNameLists, MaterialsAndObjects) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      f.MatEntry("brick");
      f.NamedObject("box");
      f.Chunk(MAT_ENTRY, [&] { f.Chunk(MAT_DIFFUSE, [&] { f.Color24(1, 2, 3); }); });  // no name
      f.MatEntry("glass");
      f.NamedObject("lamp");
    });
  });
  Db d(f);
  RefreshMatList(d.S(), d.db);
  RefreshObjList(d.S(), d.db);
  // The material without a name keeps its place as an empty string, so "glass" is at index 2 and
  // list positions still match the order of the material chunks.
  EXPECT_EQ(Names(d.db.MatList), (std::vector<std::string>{"brick", "", "glass"}));
  EXPECT_EQ(d.db.MatList->Count, 3);
  EXPECT_EQ(d.db.MatList->List[2].Chunk->Tag, MAT_ENTRY);
  EXPECT_EQ(Names(d.db.ObjList), (std::vector<std::string>{"box", "lamp"}));
  EXPECT_FALSE(d.db.MatListDirty || d.db.ObjListDirty);
  // The name chunks stay read.
  EXPECT_NE(FindChunk(d.db.MatList->List[0].Chunk, MAT_NAME)->Data, nullptr);
  EXPECT_NE(d.db.ObjList->List[1].Chunk->Data, nullptr);

  // A built list is not rebuilt: a name changed in the tree stays unseen.
  *ChunkDataAs<std::string>(FindChunk(d.db.MatList->List[0].Chunk, MAT_NAME)) = "changed";
  // The flag was cleared by the first refresh, so this call leaves the copied name "brick" in
  // place.
  RefreshMatList(d.S(), d.db);
  EXPECT_EQ(d.db.MatList->List[0].NameStr, "brick");
}

TEST(ChunkNameLists, LibraryAndMissingSections) {
  TFixture3DS lib;
  // A library holds its materials directly under the top chunk, with no MDATA between, and they
  // must be found there as well.
  lib.Chunk(MLIBMAGIC, [&] { lib.MatEntry("brick").MatEntry("glass"); });
  Db l(lib);
  RefreshMatList(l.S(), l.db);
  RefreshObjList(l.S(), l.db);
  EXPECT_EQ(Names(l.db.MatList), (std::vector<std::string>{"brick", "glass"}));
  // No MDATA: the object list stays empty and dirty.
  ASSERT_TRUE(l.db.ObjList);
  EXPECT_EQ(l.db.ObjList->Count, 0);
  EXPECT_TRUE(l.db.ObjListDirty);

  // A mesh-only file has no nodes.
  TFixture3DS mesh;
  mesh.Chunk(M3DMAGIC, [&] { mesh.Chunk(MDATA, [&] { mesh.NamedObject("box"); }); });
  Db m(mesh);
  TStringList names;
  // The leftover entry shows that the name list is emptied even when there are no nodes to put in
  // it.
  names.Add("stale");
  EXPECT_EQ(NodeCountByTag(m.S(), m.db, OBJECT_NODE_TAG), 0);
  NodeNamesByTag(m.S(), m.db, OBJECT_NODE_TAG, names);
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(NodeByIndexAndTag(m.S(), m.db, 0, OBJECT_NODE_TAG), nullptr);
  EXPECT_EQ(NodeByNameAndTag(m.S(), m.db, "box", OBJECT_NODE_TAG), nullptr);
  EXPECT_EQ(FindNodeByNameAndTag(m.S(), m.db, "box", OBJECT_NODE_TAG), nullptr);
  // With no KFDATA section the node list does not count as built, so its flag stays set after all
  // of these lookups.
  EXPECT_TRUE(m.db.NodeListDirty);

  // Without a top chunk, a refresh and a count must still return normally, the count being 0.
  TDatabase3DS empty;  // no tree at all
  empty.MatListDirty = empty.NodeListDirty = true;
  TMemoryStream none;
  RefreshMatList(none, empty);
  EXPECT_EQ(NodeCountByTag(none, empty, OBJECT_NODE_TAG), 0);
}

// Positions in the node vector below follow the file: 0 is the ambient node, 1, 3 and 4 are object
// nodes, 2 and 5 are cameras. The nodes are chosen so that a header name with an instance name
// collides with a plain header name, and so that two cameras share a name.
TEST(ChunkNameLists, NodeLookups) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(KFDATA, [&] {
      f.Chunk(AMBIENT_NODE_TAG, [&] { f.NodeHdr("$AMBIENT$"); });
      f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(1).NodeHdr("box").TextChunk(INSTANCE_NAME, "a"); });
      f.Chunk(CAMERA_NODE_TAG, [&] { f.NodeId(2).NodeHdr("cam"); });
      f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(3).NodeHdr("box.a"); });
      f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(4).TextChunk(INSTANCE_NAME, ""); });  // no header
      f.Chunk(CAMERA_NODE_TAG, [&] { f.NodeId(5).NodeHdr("cam"); });
    });
  });
  Db d(f);
  TChunk3DS* kf = FindChunk(d.db.TopChunk.get(), KFDATA);
  std::vector<TChunk3DS*> node;
  for (TChunk3DS* c = kf->Children.get(); c; c = c->Sibling.get()) node.push_back(c);

  TStringList names;
  NodeNamesByTag(d.S(), d.db, OBJECT_NODE_TAG, names);
  // A listed name joins the header name and a non-empty instance name with a dot, so "box" with
  // instance "a" reads the same as the plain header name "box.a". The node with no header and an
  // empty instance name is listed as a lone dot.
  EXPECT_EQ(names.Text(), "box.a\nbox.a\n.\n");
  EXPECT_EQ(NodeCountByTag(d.S(), d.db, AMBIENT_NODE_TAG), 1);
  EXPECT_EQ(NodeCountByTag(d.S(), d.db, CAMERA_NODE_TAG), 2);
  // The index counts only nodes of the given tag: object node 1 is the fourth node in the file.
  // There are three object nodes, so 3 and -1 are both out of range and give null.
  EXPECT_EQ(NodeByIndexAndTag(d.S(), d.db, 1, OBJECT_NODE_TAG), node[3]);
  EXPECT_EQ(NodeByIndexAndTag(d.S(), d.db, 3, OBJECT_NODE_TAG), nullptr);
  EXPECT_EQ(NodeByIndexAndTag(d.S(), d.db, -1, OBJECT_NODE_TAG), nullptr);
  // By list name the last match wins; by tree search the first header name.
  EXPECT_EQ(NodeByNameAndTag(d.S(), d.db, "box.a", OBJECT_NODE_TAG), node[3]);
  // Both cameras are listed as "cam" and the later one is returned; the next line shows that case
  // matters.
  EXPECT_EQ(NodeByNameAndTag(d.S(), d.db, "cam", CAMERA_NODE_TAG), node[5]);
  EXPECT_EQ(NodeByNameAndTag(d.S(), d.db, "Cam", CAMERA_NODE_TAG), nullptr);
  // The tree search compares the header name alone. "box" finds the node listed as "box.a", and
  // "box.a" finds node 3, whose header holds that whole text.
  EXPECT_EQ(FindNodeByNameAndTag(d.S(), d.db, "box", OBJECT_NODE_TAG), node[1]);
  EXPECT_EQ(FindNodeByNameAndTag(d.S(), d.db, "cam", CAMERA_NODE_TAG), node[2]);
  EXPECT_EQ(FindNodeByNameAndTag(d.S(), d.db, "box.a", OBJECT_NODE_TAG), node[3]);
  // The headers and instance names read for the lookups are given back.
  EXPECT_EQ(FindChunk(node[1], NODE_HDR)->Data, nullptr);
  EXPECT_EQ(FindChunk(node[1], INSTANCE_NAME)->Data, nullptr);
}

// A lookup may release only what it loaded itself. A header that was already loaded must survive
// with its data at the same address, or pointers held elsewhere would dangle.
TEST(ChunkNameLists, LookupsLeaveOthersDataAlone) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] { f.Chunk(KFDATA, [&] { f.Chunk(OBJECT_NODE_TAG, [&] { f.NodeId(0).NodeHdr("box"); }); }); });
  Db d(f);
  TChunk3DS* header = FindChunk(d.db.TopChunk.get(), NODE_HDR);
  LoadChunkData(d.S(), header);
  const TNodeHdr* held = ChunkDataAs<TNodeHdr>(header);
  EXPECT_EQ(NodeCountByTag(d.S(), d.db, OBJECT_NODE_TAG), 1);
  EXPECT_NE(FindNodeByNameAndTag(d.S(), d.db, "box", OBJECT_NODE_TAG), nullptr);
  // Comparing addresses also catches a release followed by a reload, which equal contents would
  // hide.
  EXPECT_EQ(ChunkDataAs<TNodeHdr>(header), held);
  EXPECT_EQ(held->ObjName, "box");
}

}  // namespace
}  // namespace pictorra
