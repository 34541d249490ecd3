#include "models/chunks/name_lists.h"

#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/tags.h"

namespace pictorra {

namespace {

bool IsKeyframerNode(uint16_t tag) { return tag >= AMBIENT_NODE_TAG && tag <= SPOTLIGHT_NODE_TAG; }

// The text of a text chunk or of a node header's object name, loaded for this one look and
// freed again unless somebody had loaded it before.
template <class Read>
std::string PeekText(TStream& source, TChunk3DS* chunk, Read read) {
  const bool wasLoaded = chunk->Data != nullptr;
  LoadChunkData(source, chunk);
  std::string text = read(chunk);
  if (!wasLoaded) FreeChunkData(chunk);
  return text;
}

std::string NodeHeaderName(TStream& source, TChunk3DS* header) {
  return PeekText(source, header, [](TChunk3DS* h) {
    const auto* hdr = ChunkDataAs<TNodeHdr>(h);
    return hdr ? hdr->ObjName : std::string();
  });
}

std::string TextOf(TChunk3DS* chunk) {
  const auto* text = ChunkDataAs<std::string>(chunk);
  return text ? *text : std::string();
}

// Raises TooMany with Count and the bound when a list would have more entries than it may.
void CheckListCount(size_t count, const char* tooMany) {
  if (count > size_t(kMaxListEntries3DS)) Raise3DSFmt(tooMany, int(count), int(kMaxListEntries3DS));
}

// Fills List from the chunks under Parent (null: the list stays empty and dirty): the first
// chunk of Tag found depth-first below Parent, then its following siblings of the same tag,
// counted in one walk and listed in a second, so that the list is the one allocation; more
// than the bound raises TooMany before anything is listed or read.
template <class NameOf>
void Rebuild(std::unique_ptr<TChunkList3DS>& list, bool& dirty, TChunk3DS* parent, uint16_t tag, const char* tooMany,
             NameOf nameOf) {
  ReleaseChunkList(list);
  TChunk3DS* first = parent ? FindChunk(parent, tag) : nullptr;
  size_t count = 0;
  for (TChunk3DS* c = first; c; c = FindSibling(c->Sibling.get(), tag)) ++count;
  CheckListCount(count, tooMany);
  InitChunkList(list, int32_t(count));
  if (!parent) return;
  TChunkListEntry3DS* entry = list->List.data();
  for (TChunk3DS* c = first; c; c = FindSibling(c->Sibling.get(), tag), ++entry) {
    entry->NameStr = nameOf(c);
    entry->Chunk = c;
  }
  dirty = false;
}

}  // namespace

void RefreshMatList(TStream& source, TDatabase3DS& db) {
  if (!db.MatListDirty) return;
  TChunk3DS* parent = FindChunk(db.TopChunk.get(), MDATA);
  if (!parent) parent = FindChunk(db.TopChunk.get(), MLIBMAGIC);
  Rebuild(db.MatList, db.MatListDirty, parent, MAT_ENTRY, error3ds_too_many_materials, [&](TChunk3DS* entry) {
    TChunk3DS* name = FindChunk(entry, MAT_NAME);
    if (!name) return std::string();
    LoadChunkData(source, name);  // stays loaded
    return TextOf(name);
  });
}

void RefreshObjList(TStream& source, TDatabase3DS& db) {
  if (!db.ObjListDirty) return;
  TChunk3DS* parent = FindChunk(db.TopChunk.get(), MDATA);
  Rebuild(db.ObjList, db.ObjListDirty, parent, NAMED_OBJECT, error3ds_too_many_objects, [&](TChunk3DS* object) {
    LoadChunkData(source, object);  // stays loaded
    return TextOf(object);
  });
}

void RefreshNodeList(TStream& source, TDatabase3DS& db) {
  if (!db.NodeListDirty) return;
  ReleaseChunkList(db.NodeList);
  TChunk3DS* kf = FindChunk(db.TopChunk.get(), KFDATA);
  std::vector<TChunk3DS*> nodes;
  if (kf) {
    size_t count = 0;
    for (TChunk3DS* c = kf->Children.get(); c; c = c->Sibling.get()) count += IsKeyframerNode(c->Tag);
    CheckListCount(count, error3ds_too_many_nodes);
    nodes.reserve(count);
    for (TChunk3DS* c = kf->Children.get(); c; c = c->Sibling.get())
      if (IsKeyframerNode(c->Tag)) nodes.push_back(c);
  }
  InitChunkList(db.NodeList, static_cast<int32_t>(nodes.size()));
  if (nodes.empty()) return;
  for (size_t i = 0; i < nodes.size(); ++i) {
    TChunk3DS* c = nodes[i];
    TChunkListEntry3DS& entry = db.NodeList->List[i];
    entry.Chunk = c;
    if (TChunk3DS* header = FindSibling(c->Children.get(), NODE_HDR)) entry.NameStr = NodeHeaderName(source, header);
    if (c->Tag == OBJECT_NODE_TAG) {
      if (TChunk3DS* inst = FindSibling(c->Children.get(), INSTANCE_NAME))
        entry.NameStr += "." + PeekText(source, inst, TextOf);
    }
  }
  db.NodeListDirty = false;
}

int32_t NodeCountByTag(TStream& source, TDatabase3DS& db, uint16_t tag) {
  RefreshNodeList(source, db);
  int32_t count = 0;
  if (db.NodeList)
    for (const auto& e : db.NodeList->List) count += e.Chunk && e.Chunk->Tag == tag;
  return count;
}

void NodeNamesByTag(TStream& source, TDatabase3DS& db, uint16_t tag, TStrings& names) {
  RefreshNodeList(source, db);
  names.Clear();
  if (db.NodeList)
    for (const auto& e : db.NodeList->List)
      if (e.Chunk && e.Chunk->Tag == tag) names.Add(e.NameStr);
}

TChunk3DS* NodeByIndexAndTag(TStream& source, TDatabase3DS& db, int32_t index, uint16_t tag) {
  RefreshNodeList(source, db);
  if (!db.NodeList || index < 0) return nullptr;
  for (const auto& e : db.NodeList->List)
    if (e.Chunk && e.Chunk->Tag == tag && index-- == 0) return e.Chunk;
  return nullptr;
}

TChunk3DS* NodeByNameAndTag(TStream& source, TDatabase3DS& db, const std::string& name, uint16_t tag) {
  RefreshNodeList(source, db);
  TChunk3DS* found = nullptr;
  if (db.NodeList)
    for (const auto& e : db.NodeList->List)
      if (e.Chunk && e.Chunk->Tag == tag && e.NameStr == name) found = e.Chunk;
  return found;
}

TChunk3DS* FindNodeByNameAndTag(TStream& source, TDatabase3DS& db, const std::string& name, uint16_t tag) {
  TChunk3DS* kf = FindChunk(db.TopChunk.get(), KFDATA);
  for (TChunk3DS* c = kf ? FindChunk(kf, tag) : nullptr; c; c = FindSibling(c->Sibling.get(), tag)) {
    TChunk3DS* header = FindSibling(c->Children.get(), NODE_HDR);
    if (header && NodeHeaderName(source, header) == name) return c;
  }
  return nullptr;
}

}  // namespace pictorra
