/*
 * Binds a stream to the chunk tree built from it and hands out materials and meshes on demand.
 * Loading drops the previous stream, lists and tree, resets the database and then reads the new
 * tree. LoadFromStream keeps only the stream's address and later list calls pass it on, so the
 * caller's stream has to outlive them. The top chunk's tag alone decides the database type.
 */
#include "models/file3ds.h"

#include "models/chunk_tags.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

int32_t TMaterialList::Count() { return entries_.Count(Owner.Stream, Owner.Database); }

TMaterial3DS* TMaterialList::Material(int32_t index) { return entries_.Item(Owner.Stream, Owner.Database, index); }

TMaterial3DS* TMaterialList::MaterialByName(const std::string& name) {
  // Equal under CompareText is equal once ASCII letters are lower-cased.
  const std::string key = LowerCase(name);
  // The map holds indexes, not pointers, so a hit still goes through Material.
  if (auto it = byName_.find(key); it != byName_.end()) return Material(it->second);
  // No material read so far has the name: read on from where the last search stopped.
  const int32_t count = Count();
  while (named_ < count) {
    TMaterial3DS* material = Material(named_);  // a failed read is tried again next time
    const int32_t index = named_++;
    if (!material) continue;
    std::string own = LowerCase(material->Name);
    const bool match = own == key;
    // The first of several equal names keeps its entry: with "Red" at 0 and "RED" at 3, "red"
    // stays 0. The match is taken beforehand because own is moved from here.
    byName_.try_emplace(std::move(own), index);
    if (match) return material;
  }
  return nullptr;
}

int32_t TObjectList::MeshCount() { return CountOf<TMeshReader3DS>(); }

TMesh3DS* TObjectList::Mesh(int32_t index) { return ItemOf<TMeshReader3DS>(index); }

TFile3DS::TFile3DS(TStream& stream) { LoadFromStream(stream); }

TFile3DS::~TFile3DS() {
  KeyFramer.ClearLists();
  Objects.ClearLists();
  Materials.ClearList();
  ReleaseDatabase();
  ReleaseStream();
}

void TFile3DS::LoadFromStream(TStream& stream) {
  ReleaseStream();
  ClearLists();
  FileName.clear();
  Stream = &stream;
  // ReadDatabase needs a database without a top chunk and leaves the dirty flags alone, so both
  // are prepared first.
  InitDatabase();
  ReadDatabase(stream, Database, OnProgress);
}

void TFile3DS::InitDatabase() {
  Database.TopChunk.reset();
  Database.ObjListDirty = Database.MatListDirty = Database.NodeListDirty = true;
  Database.ObjList.reset();
  Database.MatList.reset();
  Database.NodeList.reset();
}

void TFile3DS::ReleaseDatabase() {
  if (Database.TopChunk) ReleaseChunk(Database.TopChunk);
  // List entries point to chunks without owning them, and freeing a list never follows those
  // pointers, so the tree can go first.
  ReleaseChunkList(Database.ObjList);
  ReleaseChunkList(Database.MatList);
  ReleaseChunkList(Database.NodeList);
}

void TFile3DS::ClearLists() {
  Materials.ClearList();
  Objects.ClearLists();
  KeyFramer.ClearLists();
  ReleaseDatabase();
}

TDBType3DS TFile3DS::DatabaseType() const {
  if (!Database.TopChunk) return TDBType3DS::dbUnknown;
  switch (Database.TopChunk->Tag) {
    case M3DMAGIC:
      return TDBType3DS::dbMeshFile;
    case CMAGIC:
      return TDBType3DS::dbProjectFile;
    case MLIBMAGIC:
      return TDBType3DS::dbMaterialFile;
    default:
      return TDBType3DS::dbUnknown;
  }
}

}  // namespace pictorra
