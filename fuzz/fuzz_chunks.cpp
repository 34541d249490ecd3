// Reads any bytes as a 3D Studio file, loads the data of every chunk and asks the name
// lists and node lookups everything, so each record reader and each walk sees hostile input.
#include <cstdint>
#include <vector>

#include "fuzz/top_chunk.h"
#include "models/chunks/data.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/name_lists.h"
#include "models/chunks/read.h"
#include "models/chunks/tags.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"

using namespace pictorra;

namespace {

void LoadAll(TStream& s, TChunk3DS* top) {
  std::vector<TChunk3DS*> work{top};
  while (!work.empty()) {
    TChunk3DS* c = work.back();
    work.pop_back();
    try {
      LoadChunkData(s, c);
    } catch (const EStreamError&) {
    } catch (const E3DSError&) {
    }
    (void)ChunkTagName(c->Tag);
    for (TChunk3DS* k = c->Children.get(); k; k = k->Sibling.get()) work.push_back(k);
  }
}

void AskLists(TStream& s, TDatabase3DS& db) {
  try {
    RefreshMatList(s, db);
    RefreshObjList(s, db);
    TStringList names;
    for (uint16_t tag = AMBIENT_NODE_TAG; tag <= SPOTLIGHT_NODE_TAG; ++tag) {
      NodeCountByTag(s, db, tag);
      NodeNamesByTag(s, db, tag, names);
      NodeByIndexAndTag(s, db, 1, tag);
      for (int i = 0; i < names.Count() && i < 4; ++i) {
        NodeByNameAndTag(s, db, names[i], tag);
        FindNodeByNameAndTag(s, db, names[i], tag);
      }
    }
  } catch (const EStreamError&) {
  } catch (const E3DSError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream s;
  fuzz::FillWithTopChunkFitted(s, data, size);
  TDatabase3DS db;
  db.MatListDirty = db.ObjListDirty = db.NodeListDirty = true;
  try {
    ReadDatabase(s, db);
  } catch (const EStreamError&) {
  } catch (const E3DSError&) {
  }
  if (!db.TopChunk) return 0;
  AskLists(s, db);
  LoadAll(s, db.TopChunk.get());
  // A copy takes the loaded data; loading the source again must give it back.
  TChunk3DS* kf = FindChunk(db.TopChunk.get(), KFDATA);
  if (!kf) kf = AddChunkOrdered(KFDATA, db.TopChunk.get());
  std::unique_ptr<TChunk3DS> copy = CopyChunk(kf);
  LoadAll(s, kf);
  for (TChunk3DS* c = db.TopChunk->Children.get(); c; c = c->Sibling.get()) FreeChunkData(c);
  return 0;
}
