#include "models/file3ds/file3ds.h"

#include "models/chunks/tags.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

int32_t TMaterialList::Count() { return entries_.Count(Owner.Stream, Owner.Database); }

TMaterial3DS* TMaterialList::Material(int32_t index) { return entries_.Item(Owner.Stream, Owner.Database, index); }

namespace {

uint64_t LowerCaseHash(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

}  // namespace

void TMaterialList::IndexName(int32_t index, const std::string& name) {
  if (size_t(indexed_ + 1) * 2 > byName_.size()) {
    // Grow to keep the table at most half full, placing the indexed materials anew.
    std::vector<int32_t> old = std::move(byName_);
    byName_.assign(std::max<size_t>(8, old.size() * 2), -1);
    indexed_ = 0;
    for (int32_t i : old)
      if (i >= 0) IndexName(i, Material(i)->Name);
  }
  const size_t mask = byName_.size() - 1;
  for (size_t slot = LowerCaseHash(name) & mask;; slot = (slot + 1) & mask) {
    if (byName_[slot] < 0) {
      byName_[slot] = index;
      ++indexed_;
      return;
    }
    if (SameText(Material(byName_[slot])->Name, name)) return;  // an earlier one keeps the name
  }
}

TMaterial3DS* TMaterialList::MaterialByName(const std::string& name) {
  // Equal under CompareText is equal once ASCII letters are lower-cased.
  if (!byName_.empty()) {
    const size_t mask = byName_.size() - 1;
    for (size_t slot = LowerCaseHash(name) & mask; byName_[slot] >= 0; slot = (slot + 1) & mask)
      if (TMaterial3DS* m = Material(byName_[slot]); SameText(m->Name, name)) return m;
  }
  // No material read so far has the name: read on from where the last search stopped.
  const int32_t count = Count();
  while (named_ < count) {
    TMaterial3DS* material = Material(named_);  // a failed read is tried again next time
    const int32_t index = named_++;
    if (!material) continue;
    IndexName(index, material->Name);
    if (SameText(material->Name, name)) return material;
  }
  return nullptr;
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
