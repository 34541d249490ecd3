#include "models/file3ds/file3ds.h"

#include <algorithm>

#include "models/chunks/data.h"
#include "models/chunks/tags.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

int32_t TMaterialList::Count() { return entries_.Count(Owner.Stream, Owner.Database); }

TMaterial3DS* TMaterialList::Material(int32_t index) { return entries_.Item(Owner.Stream, Owner.Database, index); }

namespace {

// The name a read of Entry gives its material: the text of its last MAT_NAME, empty
// without one. The name list's look at the chunk (which stays loaded) serves when it is there.
std::string EntryName(TStream& source, TChunk3DS* entry) {
  TChunk3DS* last = nullptr;
  for (TChunk3DS* c = entry->Children.get(); c; c = c->Sibling.get())
    if (c->Tag == MAT_NAME) last = c;
  return last ? PeekChunkValue<std::string>(source, last) : std::string();
}

}  // namespace

void TMaterialList::IndexNames() {
  const int32_t count = Count();
  if (count == 0 || !Owner.Database.MatList) return;
  const std::vector<TChunkListEntry3DS>& entries = Owner.Database.MatList->List;
  names_.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) names_.push_back(EntryName(*Owner.Stream, entries[size_t(i)].Chunk));
  // Sorted rather than hashed: no choice of names can make the index slow to build or to ask.
  // Materials of one name keep their order, so the first of them comes first.
  byName_.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) byName_[size_t(i)] = i;
  std::stable_sort(byName_.begin(), byName_.end(),
                   [this](int32_t a, int32_t b) { return CompareText(names_[size_t(a)], names_[size_t(b)]) < 0; });
}

TMaterial3DS* TMaterialList::MaterialByName(const std::string& name) {
  if (byName_.empty()) IndexNames();
  // Equal under CompareText is equal ignoring ASCII case.
  const auto it = std::lower_bound(byName_.begin(), byName_.end(), name, [this](int32_t i, const std::string& n) {
    return CompareText(names_[size_t(i)], n) < 0;
  });
  return it != byName_.end() && SameText(names_[size_t(*it)], name) ? Material(*it) : nullptr;
}

int32_t TObjectList::MeshCount() { return meshes_.Count(Owner.Stream, Owner.Database); }

TMesh3DS* TObjectList::Mesh(int32_t index) { return meshes_.Item(Owner.Stream, Owner.Database, index); }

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
