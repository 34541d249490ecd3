#include "models/file3ds/file3ds.h"

#include <algorithm>
#include <memory>

#include "models/chunks/data.h"
#include "models/chunks/tags.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

int32_t TMaterialList::Count() { return entries_.Count(Owner.Stream, Owner.Database); }

TMaterial3DS* TMaterialList::Material(int32_t index) { return entries_.Item(Owner.Stream, Owner.Database, index); }

void TMaterialList::IndexNames() {
  const int32_t count = Count();
  if (count == 0 || !Owner.Database.MatList) return;
  const std::vector<TChunkListEntry3DS>& entries = Owner.Database.MatList->List;
  // The name a read of an entry gives its material is the text of its last MAT_NAME (empty
  // without one). Mostly that is the chunk the name list named the entry by, whose text is
  // kept there; any other is read here and kept with the index.
  static const std::string kNoName;
  names_.assign(size_t(count), &kNoName);
  for (int32_t i = 0; i < count; ++i) {
    TChunk3DS* entry = entries[size_t(i)].Chunk;
    TChunk3DS* last = nullptr;
    for (TChunk3DS* c = entry->Children.get(); c; c = c->Sibling.get())
      if (c->Tag == MAT_NAME) last = c;
    if (last && last != FindChunk(entry, MAT_NAME))
      names_[size_t(i)] =
          ownNames_.emplace_back(std::make_unique<std::string>(PeekChunkValue<std::string>(*Owner.Stream, last))).get();
    else if (last)
      names_[size_t(i)] = &entries[size_t(i)].NameStr;
  }
  // A few are searched in order. More are sorted, rather than hashed: no choice of names can
  // make the index slow to build or to ask. The keys are the names with ASCII letters in lower
  // case, equal exactly when the names are equal under CompareText; materials of one name keep
  // their order, so the first of them comes first.
  if (count <= kSearchedInOrder) return;
  keys_.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) keys_[size_t(i)] = LowerCase(*names_[size_t(i)]);
  byName_.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) byName_[size_t(i)] = i;
  std::sort(byName_.begin(), byName_.end(), [this](int32_t a, int32_t b) {
    const int order = keys_[size_t(a)].compare(keys_[size_t(b)]);
    return order < 0 || (order == 0 && a < b);
  });
}

TMaterial3DS* TMaterialList::MaterialByName(const std::string& name) {
  if (names_.empty()) IndexNames();
  if (byName_.empty()) {
    for (size_t i = 0; i < names_.size(); ++i)
      if (SameText(*names_[i], name)) return Material(int32_t(i));
    return nullptr;
  }
  const std::string key = LowerCase(name);
  const auto it = std::lower_bound(byName_.begin(), byName_.end(), key,
                                   [this](int32_t i, const std::string& k) { return keys_[size_t(i)] < k; });
  return it != byName_.end() && keys_[size_t(*it)] == key ? Material(*it) : nullptr;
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
