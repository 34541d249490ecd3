/*
 * Walks one of the database's three name lists and picks out the entries that a kind's row
 * accepts, as a count, as all their chunks or as the one at an index. Each walk first has KindList
 * refresh the list it reads. Only KindChunkAt checks the top chunk itself, so a caller of
 * KindChunks has to call CheckKindTop.
 */
#include "models/file3ds/reader_shape.h"

#include "models/chunks/name_lists.h"

namespace pictorra {

TChunkList3DS* KindList(TStream& source, TDatabase3DS& db, const TReaderKind3DS& kind) {
  switch (kind.List) {
    case TNameList3DS::MatList:
      RefreshMatList(source, db);
      return db.MatList.get();
    case TNameList3DS::ObjList:
      RefreshObjList(source, db);
      return db.ObjList.get();
    case TNameList3DS::NodeList:
      RefreshNodeList(source, db);
      return db.NodeList.get();
  }
  return nullptr;
}

bool KindAccepts(const TReaderKind3DS& kind, TChunk3DS* chunk) {
  if (!chunk) return false;
  switch (kind.Match) {
    case TMatch3DS::Every:
      return true;
    case TMatch3DS::Contains:
      // A Lacks of 0 skips the second search. The omni light row uses it: an object with
      // N_DIRECT_LIGHT and a DL_SPOTLIGHT inside is refused there and accepted by the spotlight
      // row.
      return FindChunk(chunk, kind.Holds) && !(kind.Lacks && FindChunk(chunk, kind.Lacks));
    case TMatch3DS::IsTag:
      return chunk->Tag == kind.Holds;
  }
  return false;
}

int32_t KindCount(TStream& source, TDatabase3DS& db, const TReaderKind3DS& kind) {
  TChunkList3DS* list = KindList(source, db, kind);
  if (!list) return 0;
  if (kind.Match == TMatch3DS::Every) return list->Count;
  int32_t n = 0;
  for (const TChunkListEntry3DS& entry : list->List)
    if (KindAccepts(kind, entry.Chunk)) ++n;
  return n;
}

void CheckKindTop(const TDatabase3DS& db, const TReaderKind3DS& kind) {
  if (kind.Top == TTopCheck3DS::None) return;
  if (!db.TopChunk) Raise3DS(error3ds_invalid_database);
  uint16_t top = db.TopChunk->Tag;
  bool accepted = top == M3DMAGIC || top == CMAGIC || (kind.Top == TTopCheck3DS::AnyDatabase && top == MLIBMAGIC);
  if (!accepted) Raise3DS(error3ds_wrong_database);
}

std::vector<TChunk3DS*> KindChunks(TStream& source, TDatabase3DS& db, const TReaderKind3DS& kind) {
  std::vector<TChunk3DS*> chunks;
  if (TChunkList3DS* list = KindList(source, db, kind)) {
    chunks.reserve(list->List.size());
    for (const TChunkListEntry3DS& entry : list->List)
      if (KindAccepts(kind, entry.Chunk)) chunks.push_back(entry.Chunk);
  }
  return chunks;
}

TChunk3DS* KindChunkAt(TStream& source, TDatabase3DS& db, const TReaderKind3DS& kind, int32_t index) {
  // Checked before the refresh, so a database of the wrong type raises before its list is touched.
  CheckKindTop(db, kind);
  TChunkList3DS* list = KindList(source, db, kind);
  if (!list || index < 0) return nullptr;
  int32_t k = 0;
  for (const TChunkListEntry3DS& entry : list->List) {
    // Refused entries do not advance k: among mesh, camera, mesh, index 1 of the mesh kind is the
    // third entry.
    if (!KindAccepts(kind, entry.Chunk)) continue;
    if (k == index) return entry.Chunk;
    ++k;
  }
  return nullptr;
}

}  // namespace pictorra
