#pragma once
// The one shape of the 3D Studio object readers (materials, meshes, lights, cameras,
// keyframer motions): a count and a read by index over the database's cached name lists,
// the load of one chunk into a plain record, and the per-index cached list that the file
// object keeps of each kind.
//
// A kind is a row of kReaderKinds3DS: which name list it walks, which entries count, what
// a read by index checks of the database first and what a missing index does. A reader
// is a small struct that names its row and its record and loads one chunk:
//
//   struct TMeshReader3DS {
//     using Record = TMesh3DS;                                  // zero-initialised by {}
//     static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kMeshKind3DS];
//     static void Load(TStream& source, TChunk3DS* entry, Record& record);  // every field
//     // Optional: a chunk lookup of its own instead of Kind's (the motions that look
//     // their node up by name), and a guard on the cached list's count:
//     // static TChunk3DS* ChunkAt(TStream&, TDatabase3DS&, int32_t index);
//     // static bool MayCount(const TDatabase3DS& db);
//     // A check of the chunks a cached list is to read, before any is read (the meshes'
//     // material groups):
//     // static void CheckChunks(const std::vector<TChunk3DS*>& entries);
//     // A count of its own, and a load that also sees the database (a motion that looks up
//     // its target node by name):
//     // static int32_t Count(TStream&, TDatabase3DS&);
//     // static void Load(TStream&, TDatabase3DS&, TChunk3DS* entry, Record& record);
//   };
//
// ObjectCount<R> and ObjectAt<R> are then the reader's count and read by index, and
// TRecordList3DS<R> the file object's list of it. Records own their texts and arrays, so
// "freeing" a record is its destructor; the lists hold them by unique_ptr.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "models/chunks/errors3ds.h"
#include "models/chunks/tags.h"
#include "models/chunks/tree.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace pictorra {

// The cached name list of the database that a kind walks.
enum class TNameList3DS : uint8_t { MatList, ObjList, NodeList };

// How an entry is tested against the kind's tags.
enum class TMatch3DS : uint8_t {
  Every,     // every entry counts
  Contains,  // FindChunk(entry, Holds) finds one and, when Lacks is set, FindChunk(entry, Lacks) none
  IsTag,     // the entry's own tag is Holds (keyframer nodes)
};

// What a read by index checks of the database before it looks: nothing, a mesh or
// project file (M3DMAGIC, CMAGIC), or any of the three databases (MLIBMAGIC too).
// A database without a top chunk raises error3ds_invalid_database, another top chunk
// error3ds_wrong_database.
enum class TTopCheck3DS : uint8_t { None, MeshOrProject, AnyDatabase };

// What a read by index does when there is no entry for the index: leave the record at
// zero, or raise "Invalid index %d.".
enum class TMissing3DS : uint8_t { Empty, InvalidIndex };

struct TReaderKind3DS {
  TNameList3DS List;
  TMatch3DS Match;
  uint16_t Holds;
  uint16_t Lacks;
  TTopCheck3DS Top;
  TMissing3DS Missing;
};

// Rows of the kind table.
enum TReaderKindIndex3DS : int {
  kMaterialKind3DS,
  kMeshKind3DS,
  kOmniLightKind3DS,
  kSpotLightKind3DS,
  kCameraKind3DS,
  kMeshNodeKind3DS,
  kOmniNodeKind3DS,
  kSpotNodeKind3DS,
  kCameraNodeKind3DS,
};

inline constexpr TReaderKind3DS kReaderKinds3DS[] = {
    {TNameList3DS::MatList, TMatch3DS::Every, 0, 0, TTopCheck3DS::AnyDatabase, TMissing3DS::InvalidIndex},
    {TNameList3DS::ObjList, TMatch3DS::Contains, N_TRI_OBJECT, 0, TTopCheck3DS::MeshOrProject, TMissing3DS::Empty},
    {TNameList3DS::ObjList, TMatch3DS::Contains, N_DIRECT_LIGHT, DL_SPOTLIGHT, TTopCheck3DS::MeshOrProject,
     TMissing3DS::Empty},
    {TNameList3DS::ObjList, TMatch3DS::Contains, DL_SPOTLIGHT, 0, TTopCheck3DS::MeshOrProject, TMissing3DS::Empty},
    {TNameList3DS::ObjList, TMatch3DS::Contains, N_CAMERA, 0, TTopCheck3DS::None, TMissing3DS::Empty},
    {TNameList3DS::NodeList, TMatch3DS::IsTag, OBJECT_NODE_TAG, 0, TTopCheck3DS::None, TMissing3DS::Empty},
    {TNameList3DS::NodeList, TMatch3DS::IsTag, LIGHT_NODE_TAG, 0, TTopCheck3DS::None, TMissing3DS::Empty},
    {TNameList3DS::NodeList, TMatch3DS::IsTag, SPOTLIGHT_NODE_TAG, 0, TTopCheck3DS::None, TMissing3DS::Empty},
    {TNameList3DS::NodeList, TMatch3DS::IsTag, CAMERA_NODE_TAG, 0, TTopCheck3DS::None, TMissing3DS::Empty},
};

// Brings Kind's name list up to date and returns it; null when the database has none.
TChunkList3DS* KindList(TStream& source, TDatabase3DS& db, const TReaderKind3DS& kind);
// Whether a list entry's chunk is one of Kind's.
bool KindAccepts(const TReaderKind3DS& kind, TChunk3DS* chunk);
// The number of Kind's entries in the list.
int32_t KindCount(TStream& source, TDatabase3DS& db, const TReaderKind3DS& kind);
// Checks the database as Kind says, then returns the chunk of Kind's Index-th entry (from
// 0, in list order), or null when there is none.
TChunk3DS* KindChunkAt(TStream& source, TDatabase3DS& db, const TReaderKind3DS& kind, int32_t index);
// The chunks of Kind's entries in list order, KindChunkAt's answers for every index at once.
std::vector<TChunk3DS*> KindChunks(TStream& source, TDatabase3DS& db, const TReaderKind3DS& kind);
// Raises as KindChunkAt does for a database that Kind does not read.
void CheckKindTop(const TDatabase3DS& db, const TReaderKind3DS& kind);

// Whether a reader finds its chunks through its kind's row alone (it has no ChunkAt or Count
// of its own), so that the cached list can index them once instead of walking the name list
// for every record.
template <class Reader>
inline constexpr bool kChunksFromKind3DS =
    !requires(TStream& s, TDatabase3DS& db, int32_t i) { Reader::ChunkAt(s, db, i); } &&
    !requires(TStream& s, TDatabase3DS& db) { Reader::Count(s, db); };

// Record := Chunk read by the reader's Load; Record stays as it was when the load raises.
template <class Reader>
void LoadRecord(TStream& source, TDatabase3DS& db, TChunk3DS* chunk, typename Reader::Record& record) {
  typename Reader::Record fresh{};
  if constexpr (requires { Reader::Load(source, db, chunk, fresh); })
    Reader::Load(source, db, chunk, fresh);
  else
    Reader::Load(source, chunk, fresh);
  record = std::move(fresh);
}

template <class Reader>
int32_t ObjectCount(TStream& source, TDatabase3DS& db) {
  if constexpr (requires { Reader::Count(source, db); })
    return Reader::Count(source, db);
  else
    return KindCount(source, db, Reader::Kind);
}

// Record := the Index-th object of the reader's kind. Record is cleared first; when the
// load raises, Record stays clear and the exception goes on.
template <class Reader>
void ObjectAt(TStream& source, TDatabase3DS& db, int32_t index, typename Reader::Record& record) {
  record = typename Reader::Record{};
  TChunk3DS* chunk;
  if constexpr (requires { Reader::ChunkAt(source, db, index); })
    chunk = Reader::ChunkAt(source, db, index);
  else
    chunk = KindChunkAt(source, db, Reader::Kind, index);
  if (!chunk) {
    if (Reader::Kind.Missing == TMissing3DS::InvalidIndex) Raise3DSFmt(error3ds_invalid_index, int(index));
    return;
  }
  LoadRecord<Reader>(source, db, chunk, record);
}

// What the file object's list holders see of every per-index list.
class TCachedList3DS {
 public:
  virtual ~TCachedList3DS() = default;
  virtual void Clear() = 0;
};

// The per-index cached list of one kind, as the file object keeps it. The count is taken
// from the database the first time it is asked for while the list is empty (and, for a
// reader with MayCount, only while that allows it); a record is read on first access and
// kept, so the same pointer comes back for the same index until Clear. A reader that finds
// its chunks by its kind alone has them indexed when the count is taken, so that reading
// every record of a file costs one pass, not one walk of the name list per record; such a
// reader's CheckChunks may then refuse the list, which stays empty and raises again when asked.
template <class Reader>
class TRecordList3DS : public TCachedList3DS {
 public:
  using Record = typename Reader::Record;

  int32_t Count(TStream* source, TDatabase3DS& db) {
    if (entries_.empty() && source) {
      bool may = true;
      if constexpr (requires { Reader::MayCount(db); }) may = Reader::MayCount(db);
      if (may) {
        size_t n;
        if constexpr (kChunksFromKind3DS<Reader>) {
          chunks_ = KindChunks(*source, db, Reader::Kind);
          if constexpr (requires { Reader::CheckChunks(chunks_); }) Reader::CheckChunks(chunks_);
          n = chunks_.size();
        } else {
          const int32_t count = ObjectCount<Reader>(*source, db);
          n = count > 0 ? size_t(count) : 0;
        }
        entries_.resize(n);
      }
    }
    return int32_t(entries_.size());
  }

  // Null when the count is 0, whatever Index is; EListError "List index (%d) out of
  // bounds" outside 0..Count-1. A read that raises leaves the entry unread.
  Record* Item(TStream* source, TDatabase3DS& db, int32_t index) {
    if (Count(source, db) == 0) return nullptr;
    if (index < 0 || size_t(index) >= entries_.size()) RaiseListError(index);
    std::unique_ptr<Record>& entry = entries_[size_t(index)];
    if (!entry) {
      // Default-initialised, not value-initialised: every field has its initial value in the
      // record's type, so zero-filling the whole record first (2.7 KB for a material) buys
      // nothing.
      std::unique_ptr<Record> fresh(new Record);
      if constexpr (kChunksFromKind3DS<Reader>) {
        CheckKindTop(db, Reader::Kind);
        // Straight into the new record: a load that raises drops it anyway.
        if constexpr (requires { Reader::Load(*source, db, chunks_[0], *fresh); })
          Reader::Load(*source, db, chunks_[size_t(index)], *fresh);
        else
          Reader::Load(*source, chunks_[size_t(index)], *fresh);
      } else {
        ObjectAt<Reader>(*source, db, index, *fresh);
      }
      entry = std::move(fresh);
    }
    return entry.get();
  }

  void Clear() override {
    entries_.clear();
    chunks_.clear();
  }
  // The entries as they stand, null where unread; nothing is read.
  const std::vector<std::unique_ptr<Record>>& Entries() const { return entries_; }

 private:
  std::vector<std::unique_ptr<Record>> entries_;
  std::vector<TChunk3DS*> chunks_;  // entry i's chunk, for kChunksFromKind3DS readers
};

// The lists of any number of kinds, made on first use, one per reader; Clear empties all.
// The file object's list holders keep their kinds in one of these, so a new reader needs
// no new member: TObjectList's OmniLightCount is Lists.Of<TOmniLightReader3DS>().Count(...).
class TRecordLists3DS {
 public:
  template <class Reader>
  TRecordList3DS<Reader>& Of() {
    static const char key = 0;  // one address per reader
    for (auto& [k, list] : lists_)
      if (k == &key) return static_cast<TRecordList3DS<Reader>&>(*list);
    lists_.emplace_back(&key, std::make_unique<TRecordList3DS<Reader>>());
    return static_cast<TRecordList3DS<Reader>&>(*lists_.back().second);
  }
  void Clear() {
    for (auto& entry : lists_) entry.second->Clear();
  }

 private:
  std::vector<std::pair<const void*, std::unique_ptr<TCachedList3DS>>> lists_;
};

}  // namespace pictorra
