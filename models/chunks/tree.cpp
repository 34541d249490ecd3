#include "models/chunks/tree.h"

#include <algorithm>
#include <utility>

#include "models/chunks/data.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/tag_table.h"

namespace pictorra {

namespace {

// Frees a chain (a chunk, its siblings and all their descendants) without recursion: the
// chain is walked through raw links, each chunk's sub-chunks spliced in front of its
// siblings, and every chunk freed with its links already taken, so its destructor stops at
// once. Every chunk is visited once.
void ReleaseChain(std::unique_ptr<TChunk3DS>& head) noexcept {
  TChunk3DS* node = head.release();
  while (node) {
    TChunk3DS* next = node->Sibling.release();
    if (TChunk3DS* first = node->Children.release()) {
      // The sub-chunks go before the siblings: the last of them takes the siblings on.
      TChunk3DS* last = first;
      while (last->Sibling) last = last->Sibling.get();
      last->Sibling.reset(next);
      next = first;
    }
    delete node;
    node = next;
  }
}

TChunk3DS* LastOf(TChunk3DS* chunk) {
  while (chunk->Sibling) chunk = chunk->Sibling.get();
  return chunk;
}

// Deeper than any tree the reader makes (it bounds nesting to 64 levels).
constexpr size_t kMaxWalkDepth = 72;

static_assert(alignof(TChunk3DS) <= TChunkArena::kSlotHead &&
              TChunkArena::kSlotHead + sizeof(TChunk3DS) <= TChunkArena::kSlotSize);

}  // namespace

TChunk3DS::~TChunk3DS() {
  if (Children) ReleaseChain(Children);
  if (Sibling) ReleaseChain(Sibling);
}

std::unique_ptr<TChunk3DS> InitChunk() {
  try {
    return std::make_unique<TChunk3DS>();
  } catch (const std::bad_alloc&) {
    Raise3DS(error3ds_no_mem);
  }
}

TChunk3DS* AddChild(TChunk3DS* parent, std::unique_ptr<TChunk3DS> child) {
  TChunk3DS* added = child.get();
  if (!parent->Children)
    parent->Children = std::move(child);
  else
    LastOf(parent->Children.get())->Sibling = std::move(child);
  return added;
}

TChunk3DS* AppendSibling(TChunk3DS* last, std::unique_ptr<TChunk3DS> chunk) {
  TChunk3DS* added = chunk.get();
  last->Sibling = std::move(chunk);
  return added;
}

TChunk3DS* InsertChildOrdered(TChunk3DS* parent, std::unique_ptr<TChunk3DS> child) {
  TChunk3DS* added = child.get();
  const int32_t rank = ChunkOrderValue(child->Tag);
  std::unique_ptr<TChunk3DS>* link = &parent->Children;
  while (*link && ChunkOrderValue((*link)->Tag) >= rank) link = &(*link)->Sibling;
  // Child goes before *link (or last). Its own former siblings are dropped from the chain
  // it brings; an ordered insert places exactly one chunk.
  ReleaseChain(child->Sibling);
  child->Sibling = std::move(*link);
  *link = std::move(child);
  return added;
}

TChunk3DS* AddChunkOrdered(uint16_t tag, TChunk3DS* parent) {
  auto chunk = InitChunk();
  chunk->Tag = tag;
  return InsertChildOrdered(parent, std::move(chunk));
}

int32_t ChunkOrderValue(uint16_t tag) { return TagRow(tag).Order; }

TChunk3DS* FindChunk(TChunk3DS* top, uint16_t tag) {
  if (!top) return nullptr;
  if (top->Tag == tag) return top;
  // Pre-order walk of Top's descendants with an explicit path back to Top; the path of a
  // tree read from a file fits the fixed part, deeper trees spill into the vector.
  TChunk3DS* fixed[kMaxWalkDepth];
  std::vector<TChunk3DS*> spill;
  size_t depth = 0;
  auto push = [&](TChunk3DS* c) {
    if (depth < kMaxWalkDepth)
      fixed[depth] = c;
    else
      spill.push_back(c);
    ++depth;
  };
  auto pop = [&]() {
    --depth;
    if (depth < kMaxWalkDepth) return fixed[depth];
    TChunk3DS* c = spill.back();
    spill.pop_back();
    return c;
  };
  TChunk3DS* node = top->Children.get();
  while (node) {
    if (node->Tag == tag) return node;
    if (node->Children) {
      push(node);
      node = node->Children.get();
      continue;
    }
    while (node && !node->Sibling) {
      if (depth == 0) return nullptr;
      node = pop();
    }
    node = node ? node->Sibling.get() : nullptr;
  }
  return nullptr;
}

TChunk3DS* FindSibling(TChunk3DS* start, uint16_t tag) {
  for (TChunk3DS* c = start; c; c = c->Sibling.get())
    if (c->Tag == tag) return c;
  return nullptr;
}

void FreeChunkData(TChunk3DS* chunk) {
  if (chunk) chunk->Data.reset();
}

void ReleaseChunk(std::unique_ptr<TChunk3DS>& chunk) { ReleaseChain(chunk); }

std::unique_ptr<TChunk3DS> CopyChunk(TChunk3DS* chunk) {
  if (!chunk) Raise3DS(error3ds_invalid_arg);
  auto copyOne = [](TChunk3DS* from) {
    auto to = InitChunk();
    to->Tag = from->Tag;
    to->Size = from->Size;
    to->Position = from->Position;
    to->Data = std::move(from->Data);
    return to;
  };
  std::unique_ptr<TChunk3DS> root = copyOne(chunk);
  // Pairs of (source, copy) whose sub-chunks are still to be copied.
  std::vector<std::pair<TChunk3DS*, TChunk3DS*>> work{{chunk, root.get()}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    TChunk3DS* last = nullptr;
    for (TChunk3DS* c = from->Children.get(); c; c = c->Sibling.get()) {
      auto copy = copyOne(c);
      TChunk3DS* added = last ? AppendSibling(last, std::move(copy)) : (to->Children = std::move(copy)).get();
      last = added;
      if (c->Children) work.emplace_back(c, added);
    }
  }
  return root;
}

void InitChunkList(std::unique_ptr<TChunkList3DS>& list, int32_t count) {
  try {
    if (!list) list = std::make_unique<TChunkList3DS>();
    list->Count = count;
    if (count > 0) list->List.assign(static_cast<size_t>(count), TChunkListEntry3DS{});
  } catch (const std::bad_alloc&) {
    Raise3DS(error3ds_no_mem);
  }
}

void ReleaseChunkList(std::unique_ptr<TChunkList3DS>& list) { list.reset(); }

}  // namespace pictorra
