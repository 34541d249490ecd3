/*
 * Works out a database's 3D Studio release from a version number stored in its chunks. The top
 * chunk's tag decides whether a lookup applies, then the number found is mapped to a level. A top
 * tag that does not fit, an absent chunk or a number outside 1 to 3 gives rlReleaseNotKnown.
 */
#include "models/file3ds/release_level.h"

#include "models/chunks/data.h"
#include "models/chunks/tags.h"

namespace pictorra {

namespace {

TReleaseLevel LevelOf(int32_t version) {
  switch (version) {
    case 1: return TReleaseLevel::rlRelease1;
    case 2: return TReleaseLevel::rlRelease2;
    case 3: return TReleaseLevel::rlRelease3;
    default: return TReleaseLevel::rlReleaseNotKnown;
  }
}

// 0 stands for no top chunk, so the tag tests below also keep callers from searching a null tree.
uint16_t TopTag(const TDatabase3DS& db) { return db.TopChunk ? db.TopChunk->Tag : 0; }

bool IsMeshOrProject(const TDatabase3DS& db) { return TopTag(db) == M3DMAGIC || TopTag(db) == CMAGIC; }

// The version number of the first Tag chunk in the tree; the data stays loaded.
TReleaseLevel VersionLevel(TStream& source, TDatabase3DS& db, uint16_t tag) {
  TChunk3DS* c = FindChunk(db.TopChunk.get(), tag);
  if (!c) return TReleaseLevel::rlReleaseNotKnown;
  LoadChunkData(source, c);
  const int32_t* v = ChunkDataAs<int32_t>(c);
  return v ? LevelOf(*v) : TReleaseLevel::rlReleaseNotKnown;
}

}  // namespace

TReleaseLevel FileReleaseLevel(TStream& source, TDatabase3DS& db) {
  if (TopTag(db) != M3DMAGIC) return TReleaseLevel::rlReleaseNotKnown;
  return VersionLevel(source, db, M3D_VERSION);
}

TReleaseLevel MeshReleaseLevel(TStream& source, TDatabase3DS& db) {
  if (!IsMeshOrProject(db)) return TReleaseLevel::rlReleaseNotKnown;
  return VersionLevel(source, db, MESH_VERSION);
}

TReleaseLevel KeyframerReleaseLevel(TStream& source, TDatabase3DS& db) {
  // KFDATA must be present too: a KFHDR alone gives no level.
  if (!IsMeshOrProject(db) || !FindChunk(db.TopChunk.get(), KFDATA)) return TReleaseLevel::rlReleaseNotKnown;
  TChunk3DS* c = FindChunk(db.TopChunk.get(), KFHDR);
  if (!c) return TReleaseLevel::rlReleaseNotKnown;
  LoadChunkData(source, c);
  const TKFHdr* h = ChunkDataAs<TKFHdr>(c);
  return h ? LevelOf(h->Revision) : TReleaseLevel::rlReleaseNotKnown;
}

TReleaseLevel DatabaseReleaseLevel(TStream& source, TDatabase3DS& db) {
  switch (TopTag(db)) {
    // A material library is answered by its tag alone, with nothing read.
    case MLIBMAGIC: return TReleaseLevel::rlRelease3;
    case M3DMAGIC: return FileReleaseLevel(source, db);
    // FileReleaseLevel accepts only M3DMAGIC, so a project takes its level from MESH_VERSION.
    case CMAGIC: return MeshReleaseLevel(source, db);
    default: return TReleaseLevel::rlReleaseNotKnown;
  }
}

}  // namespace pictorra
