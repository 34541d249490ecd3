#include "models/file3ds.h"

#include "models/chunk_tags.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

int32_t TMaterialList::Count() { return entries_.Count(Owner.Stream, Owner.Database); }

TMaterial3DS* TMaterialList::Material(int32_t index) { return entries_.Item(Owner.Stream, Owner.Database, index); }

TMaterial3DS* TMaterialList::MaterialByName(const std::string& name) {
  const int32_t count = Count();
  for (int32_t i = 0; i < count; ++i) {
    TMaterial3DS* material = Material(i);
    if (material && CompareText(material->Name, name) == 0) return material;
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
