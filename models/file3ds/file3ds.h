#pragma once
// The 3D Studio file object: the stream a file is read from, its chunk database and the
// lists that hand out what the file describes as plain records, each read through its
// reader on first access and kept until the next load.
//
// Chunk data is read from the stream on demand long after the load, so the caller keeps
// the stream open and unchanged while the file object is in use, and frees it after.
// Records handed out belong to the lists: callers neither free nor keep them past the
// next LoadFromStream or the file object's destruction.
//
// The lists keep their kinds in a TRecordLists3DS, so a further kind needs only its
// reader (models/file3ds/reader_shape.h) and two one-line members defined beside that reader,
// e.g. in light_reader.cpp:
//   int32_t TObjectList::OmniLightCount() { return CountOf<TOmniLightReader3DS>(); }
//   TLight3DS* TObjectList::OmniLight(int32_t i) { return ItemOf<TOmniLightReader3DS>(i); }
#include <cstdint>
#include <memory>
#include <string>

#include "models/chunks/read.h"
#include "models/chunks/tree.h"
#include "models/file3ds/material_reader.h"
#include "models/file3ds/mesh_reader.h"
#include "models/file3ds/reader_shape.h"
#include "platform/rtl/streams.h"

namespace pictorra {

class TFile3DS;
// Records of the readers defined elsewhere (lights, cameras, keyframer motions).
struct TLight3DS;
struct TCamera3DS;
struct TKFMesh3DS;
struct TKFOmni3DS;
struct TKFSpot3DS;
struct TKFCamera3DS;
struct TKFAmbient3DS;
struct TKFSets3DS;
struct TMeshSet3DS;
struct TAtmosphere3DS;
struct TBackground3DS;
struct TViewport3DS;
class TStrings;
enum class TReleaseLevel : uint8_t;
enum class TDumpLevel : uint8_t;

enum class TDBType3DS : uint8_t { dbMeshFile, dbProjectFile, dbMaterialFile, dbUnknown };

class TMaterialList {
 public:
  explicit TMaterialList(TFile3DS& owner) : Owner(owner) {}
  TMaterialList(const TMaterialList&) = delete;
  TMaterialList& operator=(const TMaterialList&) = delete;

  // The number of materials; taken from the database while its material list awaits its
  // rebuild, 0 before any load.
  int32_t Count();
  // Material Index, read on first access; null while Count is 0, EListError outside
  // 0..Count-1.
  TMaterial3DS* Material(int32_t index);
  // The first material whose name equals Name ignoring ASCII case, or null. Only that
  // material is read (and kept): the names are taken once per file from the entries' name
  // chunks, the one a read of each would keep, so a material that another mesh names, or
  // that fails to read, costs nothing here.
  TMaterial3DS* MaterialByName(const std::string& name);
  void ClearList() {
    entries_.Clear();
    names_.clear();
    ownNames_.clear();
    keys_.clear();
    byName_.clear();
  }

  TFile3DS& Owner;

 private:
  void IndexNames();
  static constexpr int32_t kSearchedInOrder = 16;  // materials looked through without an index

  TRecordList3DS<TMaterialReader3DS> entries_;
  // Material i's name (in the database's material list, or in ownNames_); for more than
  // kSearchedInOrder materials also its key (the name with ASCII letters in lower case) and
  // the materials' indices in the order of their keys, file order among equal keys. Empty
  // until the first look-up of a file with materials.
  std::vector<const std::string*> names_;
  std::vector<std::unique_ptr<std::string>> ownNames_;
  std::vector<std::string> keys_;
  std::vector<int32_t> byName_;
};

class TObjectList {
 public:
  explicit TObjectList(TFile3DS& owner) : Owner(owner) {}
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;

  int32_t MeshCount();
  // Mesh Index, read on first access; null while MeshCount is 0, EListError outside the
  // range. The same pointer comes back until the next load.
  TMesh3DS* Mesh(int32_t index);

  // Defined with their readers.
  int32_t OmniLightCount();
  TLight3DS* OmniLight(int32_t index);
  int32_t SpotLightCount();
  TLight3DS* SpotLight(int32_t index);
  int32_t CameraCount();
  TCamera3DS* Camera(int32_t index);

  void ClearLists() {
    meshes_.Clear();
    lists_.Clear();
  }

  // The cached list of any reader over the owner's stream and database.
  template <class Reader>
  int32_t CountOf();
  template <class Reader>
  typename Reader::Record* ItemOf(int32_t index);

  TFile3DS& Owner;

 private:
  TRecordList3DS<TMeshReader3DS> meshes_;  // the import's list, kept at hand
  TRecordLists3DS lists_;
};

class TKeyFramer {
 public:
  explicit TKeyFramer(TFile3DS& owner) : Owner(owner) {}
  TKeyFramer(const TKeyFramer&) = delete;
  TKeyFramer& operator=(const TKeyFramer&) = delete;

  // Defined with the keyframer readers.
  int32_t MeshMotionCount();
  TKFMesh3DS* MeshMotion(int32_t index);
  int32_t OmniMotionCount();
  TKFOmni3DS* OmniMotion(int32_t index);
  int32_t SpotMotionCount();
  TKFSpot3DS* SpotMotion(int32_t index);
  int32_t CameraMotionCount();
  TKFCamera3DS* CameraMotion(int32_t index);
  // The file's ambient-light motion, read on the first call and kept until the next load.
  TKFAmbient3DS* AmbientLightMotion();
  // The keyframer settings, read anew on every call.
  TKFSets3DS Settings();

  void ClearLists() { Lists.Clear(); }

  TFile3DS& Owner;
  // The keyframer's lists (and any single cached record, as a list of one).
  TRecordLists3DS Lists;
};

class TFile3DS {
 public:
  TFile3DS() = default;
  // Loads Stream at once (LoadFromStream).
  explicit TFile3DS(TStream& stream);
  ~TFile3DS();
  TFile3DS(const TFile3DS&) = delete;
  TFile3DS& operator=(const TFile3DS&) = delete;

  // Replaces whatever was loaded by the file in Stream, read from its start whatever its
  // position. Stream stays the caller's. Raises EReadError and E3DSError from the reading;
  // what was read up to then stays until the next load. A stream whose first chunk is not
  // a 3D Studio magic loads as an empty database without error.
  void LoadFromStream(TStream& stream);
  TDBType3DS DatabaseType() const;

  // Empties the database without freeing: no top chunk, the name lists dirty.
  void InitDatabase();
  // Frees the chunk tree and the cached name lists.
  void ReleaseDatabase();
  // Forgets the stream (which is never the file object's own).
  void ReleaseStream() { Stream = nullptr; }
  // Releases every record of the lists, then the database.
  void ClearLists();

  // Defined with their readers: the scene settings, made anew on every call and owned by
  // the caller; the release levels; the text dump of the whole chunk tree.
  TMeshSet3DS MeshSetData();
  TAtmosphere3DS AtmosphereData();
  TBackground3DS BackgroundData();
  TViewport3DS ViewportData();
  TReleaseLevel DatabaseRelease();
  TReleaseLevel MeshRelease();
  void DumpDataBase(TStrings& strings, TDumpLevel level);

  TDatabase3DS Database;
  TStream* Stream = nullptr;
  TMaterialList Materials{*this};
  TObjectList Objects{*this};
  TKeyFramer KeyFramer{*this};
  std::string FileName;  // empty after every load
  TLoadProgress OnProgress;
};

template <class Reader>
int32_t TObjectList::CountOf() {
  return lists_.Of<Reader>().Count(Owner.Stream, Owner.Database);
}

template <class Reader>
typename Reader::Record* TObjectList::ItemOf(int32_t index) {
  return lists_.Of<Reader>().Item(Owner.Stream, Owner.Database, index);
}

}  // namespace pictorra
