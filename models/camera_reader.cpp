/*
 * Reads cameras out of a chunk tree, by number or from a given object. CameraCount and CameraAt
 * share one walk over the object list, which is refreshed first. CameraAt hands the object it
 * finds to LoadCamera, which fills the camera from the object's name, the N_CAMERA data and its
 * sub-chunks.
 */
#include "models/camera_reader.h"

#include "models/chunk_data.h"
#include "models/chunk_tags.h"
#include "models/errors3ds.h"
#include "models/name_lists.h"

namespace pictorra {

namespace {

// The named object of the Index-th camera (from 0, list order), or null.
TChunk3DS* CameraObject(TStream& source, TDatabase3DS& db, int32_t index, int32_t* count) {
  RefreshObjList(source, db);
  int32_t k = 0;
  if (db.ObjList)
    for (const TChunkListEntry3DS& entry : db.ObjList->List) {
      if (!entry.Chunk || !FindChunk(entry.Chunk, N_CAMERA)) continue;
      if (k++ == index) return entry.Chunk;
    }
  // Reached only when no entry matched, so k is then the number of cameras; a match returns
  // earlier and leaves count unwritten.
  if (count) *count = k;
  return nullptr;
}

}  // namespace

int32_t CameraCount(TStream& source, TDatabase3DS& db) {
  int32_t count = 0;
  // k starts at 0, so index -1 never matches and the walk covers the whole list.
  CameraObject(source, db, -1, &count);
  return count;
}

void CameraAt(TStream& source, TDatabase3DS& db, int32_t index, TCamera3DS& camera) {
  camera = TCamera3DS{};
  if (index < 0) return;
  TChunk3DS* object = CameraObject(source, db, index, nullptr);
  if (!object) return;
  // Decoded into a local first: if LoadCamera raises, the caller's camera keeps the empty value
  // set above.
  TCamera3DS fresh;
  LoadCamera(source, object, fresh);
  camera = std::move(fresh);
}

void InitCamera(TCamera3DS& camera) {
  camera = TCamera3DS{};
  camera.Target = {1, 1, 1};
  camera.FieldOfView = 45.0f;
  camera.Ranges = {10.0f, 1000.0f};
}

void FreeCamera(TCamera3DS* camera) { delete camera; }

void LoadCamera(TStream& source, TChunk3DS* namedObject, TCamera3DS& camera) {
  if (namedObject->Tag != NAMED_OBJECT) Raise3DS(error3ds_wrong_object);
  TChunk3DS* cam = FindSibling(namedObject->Children.get(), N_CAMERA);
  if (!cam) Raise3DS(error3ds_wrong_object);
  // The ranges of 10 and 1000 set here stay when there is no CAM_RANGES sub-chunk.
  InitCamera(camera);

  LoadChunkData(source, namedObject);
  camera.Name = TakeChunkData<std::string>(namedObject);
  LoadChunkData(source, cam);
  TNCamera data = TakeChunkData<TNCamera>(cam);
  camera.Position = data.CameraPos;
  camera.Target = data.TargetPos;
  camera.Roll = data.BankAngle;
  // A focal length of 0 gives an infinite field of view, as the division says.
  camera.FieldOfView = 2400.0f / data.FocalLength;

  for (TChunk3DS* c = cam->Children.get(); c; c = c->Sibling.get()) {
    if (c->Tag == CAM_SEE_CONE) {
      camera.ShowCone = true;
    } else if (c->Tag == CAM_RANGES) {
      LoadChunkData(source, c);
      TCamRanges ranges = TakeChunkData<TCamRanges>(c);
      camera.Ranges = {ranges.NearRange, ranges.FarRange};
    }
  }
}

}  // namespace pictorra
