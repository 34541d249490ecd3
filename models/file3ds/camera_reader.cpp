/*
 * Turns a named object's chunks into a camera record. Counting and indexed access go through the
 * shared object templates, which are given this reader type, while LoadCamera does the actual
 * decoding. It starts from the InitCamera defaults and overwrites what the chunks supply.
 */
#include "models/file3ds/camera_reader.h"

#include "models/chunks/data.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/tags.h"
#include "models/file3ds/file3ds.h"

namespace pictorra {

void TCameraReader3DS::Load(TStream& source, TChunk3DS* namedObject, Record& camera) {
  LoadCamera(source, namedObject, camera);
}

int32_t CameraCount(TStream& source, TDatabase3DS& db) { return ObjectCount<TCameraReader3DS>(source, db); }

void CameraAt(TStream& source, TDatabase3DS& db, int32_t index, TCamera3DS& camera) {
  ObjectAt<TCameraReader3DS>(source, db, index, camera);
}

void InitCamera(TCamera3DS& camera) {
  camera = TCamera3DS{};
  camera.Target = {1, 1, 1};
  camera.FieldOfView = 45.0f;
  camera.Ranges = {10.0f, 1000.0f};
}

// The record must come from new.
void FreeCamera(TCamera3DS* camera) { delete camera; }

void LoadCamera(TStream& source, TChunk3DS* namedObject, TCamera3DS& camera) {
  if (namedObject->Tag != NAMED_OBJECT) Raise3DS(error3ds_wrong_object);
  // Only direct sub-chunks are searched, so an N_CAMERA nested deeper raises the error below.
  TChunk3DS* cam = FindSibling(namedObject->Children.get(), N_CAMERA);
  if (!cam) Raise3DS(error3ds_wrong_object);
  // Set after both checks, so a wrong chunk leaves the caller's record as it was.
  InitCamera(camera);

  LoadChunkData(source, namedObject);
  camera.Name = TakeChunkData<std::string>(namedObject);
  LoadChunkData(source, cam);
  // The field of view is derived from this record: a focal length of 50 gives 2400 / 50 = 48.
  TNCamera data = TakeChunkData<TNCamera>(cam);
  camera.Position = data.CameraPos;
  camera.Target = data.TargetPos;
  camera.Roll = data.BankAngle;
  // A focal length of 0 gives an infinite field of view, as the division says.
  camera.FieldOfView = 2400.0f / data.FocalLength;

  // The presence of CAM_SEE_CONE is enough, its data is not read. With several CAM_RANGES the last
  // wins; with none, 10 and 1000 remain.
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

// The file object's camera list.
int32_t TObjectList::CameraCount() { return CountOf<TCameraReader3DS>(); }
TCamera3DS* TObjectList::Camera(int32_t index) { return ItemOf<TCameraReader3DS>(index); }

}  // namespace pictorra
