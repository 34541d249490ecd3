/*
 * Builds small chunk trees in memory, without any stream, and checks how they are linked,
 * searched, copied and released. A parent owns its first child through Children, and each child
 * owns the next through Sibling, so the raw pointers that the add functions return are only views
 * into the tree. They stay usable while the owning tree lives. Chunk data and chunk lists are
 * covered too, including releasing what is already empty.
 */
#include "models/chunks/tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/tags.h"

namespace pictorra {
namespace {

// Callers use the position as a label as well, to tell apart chunks that have the same tag.
std::unique_ptr<TChunk3DS> Make(uint16_t tag, uint32_t position = 0) {
  auto c = InitChunk();
  c->Tag = tag;
  c->Position = position;
  return c;
}

std::vector<uint16_t> ChildTags(const TChunk3DS* parent) {
  std::vector<uint16_t> tags;
  for (const TChunk3DS* c = parent->Children.get(); c; c = c->Sibling.get()) tags.push_back(c->Tag);
  return tags;
}

TEST(ChunkTree, NewChunkIsEmpty) {
  auto c = InitChunk();
  EXPECT_EQ(c->Tag, 0);
  EXPECT_EQ(c->Size, 0u);
  EXPECT_EQ(c->Position, 0u);
  EXPECT_FALSE(c->Data || c->Sibling || c->Children);
}

// Children stand in descending order of a value looked up by tag. A new child goes before the
// first one with a lower value, so equal ones keep their order of arrival.
TEST(ChunkTree, OrderedInsertion) {
  const struct {
    std::vector<uint16_t> existing;
    uint16_t inserted;
    std::vector<uint16_t> expected;
  } cases[] = {
      {{}, KFDATA, {KFDATA}},
      // 7 under 6 and 5 goes before both.
      {{MDATA, M3D_VERSION}, KFDATA, {KFDATA, MDATA, M3D_VERSION}},
      // Unlisted tags (value 0) go last, after other value-0 tags.
      {{MDATA, 0x1234}, 0x5678, {MDATA, 0x1234, 0x5678}},
      // Equal value: after the ones already there.
      {{NAMED_OBJECT, NAMED_OBJECT, MDATA}, NAMED_OBJECT, {NAMED_OBJECT, NAMED_OBJECT, NAMED_OBJECT, MDATA}},
      // LIGHT_NODE_TAG has value 0, unlike the other node tags.
      {{OBJECT_NODE_TAG, 0x1234}, LIGHT_NODE_TAG, {OBJECT_NODE_TAG, 0x1234, LIGHT_NODE_TAG}},
      {{OBJECT_NODE_TAG}, AMBIENT_NODE_TAG, {AMBIENT_NODE_TAG, OBJECT_NODE_TAG}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.existing));
    auto parent = Make(M3DMAGIC);
    // AddChild appends without sorting, so the existing children stand exactly as the case lists
    // them.
    for (uint16_t t : c.existing) AddChild(parent.get(), Make(t));
    TChunk3DS* added = InsertChildOrdered(parent.get(), Make(c.inserted, 99));
    // The returned pointer must be the inserted chunk itself, not a neighbour with the same tag;
    // position 99 marks it.
    EXPECT_EQ(added->Position, 99u);
    EXPECT_EQ(ChildTags(parent.get()), c.expected);
  }
  auto top = Make(M3DMAGIC);
  AddChild(top.get(), Make(MDATA));
  // AddChunkOrdered makes the chunk from a tag and takes the parent second, then places it by the
  // same order: KFDATA lands ahead of MDATA.
  TChunk3DS* kf = AddChunkOrdered(KFDATA, top.get());
  EXPECT_EQ(top->Children.get(), kf);
  EXPECT_EQ(kf->Tag, KFDATA);
}

// FindChunk tests the start chunk, then goes depth first through its descendants. FindSibling
// stays on one level and also begins with the chunk it is given, so finding the next match means
// passing the Sibling of the last one.
TEST(ChunkTree, SearchOrder) {
  // top ─ a(MDATA) ─ a1(0x1111) ─ a11(NAMED_OBJECT #1)
  //     └ b(NAMED_OBJECT #2), c(NAMED_OBJECT #3)
  auto top = Make(M3DMAGIC);
  TChunk3DS* a = AddChild(top.get(), Make(MDATA));
  TChunk3DS* a1 = AddChild(a, Make(0x1111));
  TChunk3DS* a11 = AddChild(a1, Make(NAMED_OBJECT, 1));
  TChunk3DS* b = AddChild(top.get(), Make(NAMED_OBJECT, 2));
  TChunk3DS* c = AddChild(top.get(), Make(NAMED_OBJECT, 3));

  EXPECT_EQ(FindChunk(nullptr, MDATA), nullptr);
  EXPECT_EQ(FindSibling(nullptr, MDATA), nullptr);
  EXPECT_EQ(FindChunk(top.get(), M3DMAGIC), top.get());
  EXPECT_EQ(FindChunk(top.get(), NAMED_OBJECT), a11);  // deeper in an earlier branch wins
  EXPECT_EQ(FindChunk(a, NAMED_OBJECT), a11);
  EXPECT_EQ(FindChunk(a1, MDATA), nullptr);             // never the start's siblings or parent
  EXPECT_EQ(FindChunk(b, NAMED_OBJECT), b);
  EXPECT_EQ(FindChunk(top.get(), 0x2222), nullptr);
  EXPECT_EQ(FindSibling(top->Children.get(), NAMED_OBJECT), b);  // no descent
  EXPECT_EQ(FindSibling(b->Sibling.get(), NAMED_OBJECT), c);
  EXPECT_EQ(FindSibling(c->Sibling.get(), NAMED_OBJECT), nullptr);
}

TEST(ChunkTree, ReleaseChildrenLeavesFieldNull) {
  auto top = Make(M3DMAGIC);
  // AddChild returns the child it added, so the inner call hangs an MDATA under top and the outer
  // one puts a NAMED_OBJECT below that MDATA.
  for (int i = 0; i < 3; ++i) AddChild(AddChild(top.get(), Make(MDATA)), Make(NAMED_OBJECT));
  // The owning field is passed itself, so the whole chain of three children goes and the field is
  // left null.
  ReleaseChunk(top->Children);
  EXPECT_EQ(top->Children, nullptr);
  std::unique_ptr<TChunk3DS> none;
  ReleaseChunk(none);  // null: nothing
}

TEST(ChunkTree, WideAndDeepTreesReleaseWithoutRecursion) {
  // Long sibling chains and deep nesting: a recursive release (or search or copy) would
  // overflow the stack.
  auto wide = Make(M3DMAGIC);
  // Each new chunk is linked to the last one made, giving 300001 siblings under one parent.
  TChunk3DS* last = AddChild(wide.get(), Make(MDATA));
  for (int i = 0; i < 300000; ++i) last = AppendSibling(last, Make(MDATA));
  auto deep = Make(M3DMAGIC);
  TChunk3DS* tip = deep.get();
  // Moving tip to the chunk just added nests every MDATA one level further down.
  for (int i = 0; i < 300000; ++i) tip = AddChild(tip, Make(MDATA));
  // The tag occurs nowhere, so the search has to visit the full depth before it gives up.
  EXPECT_EQ(FindChunk(deep.get(), NAMED_OBJECT), nullptr);  // the search is iterative too
  auto copy = CopyChunk(deep.get());
  wide.reset();
  deep.reset();
  copy.reset();
}

// A copy takes over the data of the chunks it copies, while the source keeps its tags and its
// shape. Code that still needs the source's data must load it again after copying.
TEST(ChunkTree, CopyMovesDataAndKeepsShape) {
  auto top = Make(M3DMAGIC);
  TChunk3DS* node = AddChild(top.get(), Make(OBJECT_NODE_TAG, 10));
  node->Size = 40;
  TChunk3DS* hdr = AddChild(node, Make(NODE_HDR, 16));
  hdr->Data = std::make_unique<TChunkData>();
  hdr->Data->Value = TNodeHdr{"box", 1, 2, -1};
  AddChild(node, Make(PIVOT, 30));
  AddChild(top.get(), Make(CAMERA_NODE_TAG));  // node's sibling: not copied

  auto copy = CopyChunk(node);
  EXPECT_EQ(copy->Tag, OBJECT_NODE_TAG);
  EXPECT_EQ(copy->Size, 40u);
  EXPECT_EQ(copy->Position, 10u);
  EXPECT_EQ(copy->Sibling, nullptr);
  EXPECT_EQ(ChildTags(copy.get()), (std::vector<uint16_t>{NODE_HDR, PIVOT}));
  ASSERT_TRUE(ChunkDataAs<TNodeHdr>(copy->Children.get()));
  EXPECT_EQ(ChunkDataAs<TNodeHdr>(copy->Children.get())->ObjName, "box");
  // The header record now belongs to the copy alone.
  EXPECT_EQ(hdr->Data, nullptr);
  EXPECT_EQ(ChildTags(node), (std::vector<uint16_t>{NODE_HDR, PIVOT}));
  EXPECT_THROW(CopyChunk(nullptr), E3DSError);
}

TEST(ChunkTree, FreeChunkDataOfTakenArray) {
  auto c = Make(POINT_ARRAY);
  c->Data = std::make_unique<TChunkData>();
  c->Data->Value = TPointArray{2, {{1, 2, 3}, {4, 5, 6}}};
  // Moving the vector out leaves the record in place with an empty array, so freeing the chunk's
  // data afterwards cannot touch the points taken.
  std::vector<TPoint3DS> taken = std::move(ChunkDataAs<TPointArray>(c.get())->Points);
  FreeChunkData(c.get());
  EXPECT_EQ(c->Data, nullptr);
  EXPECT_EQ(taken.size(), 2u);
  FreeChunkData(c.get());  // already free: nothing
}

TEST(ChunkTree, ChunkLists) {
  std::unique_ptr<TChunkList3DS> list;
  InitChunkList(list, 0);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Count, 0);
  EXPECT_TRUE(list->List.empty());
  // Calling it on a list that already exists gives one with the new count: 0 entries become 3,
  // each with an empty name and a null chunk.
  InitChunkList(list, 3);
  EXPECT_EQ(list->Count, 3);
  ASSERT_EQ(list->List.size(), 3u);
  EXPECT_EQ(list->List[2].NameStr, "");
  EXPECT_EQ(list->List[2].Chunk, nullptr);
  ReleaseChunkList(list);
  EXPECT_EQ(list, nullptr);
  // The list is already null here; a second release must do nothing.
  ReleaseChunkList(list);
}

}  // namespace
}  // namespace pictorra
