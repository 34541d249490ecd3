#pragma once
// Cameras of a 3D Studio database: NAMED_OBJECT chunks holding an N_CAMERA.
#include <cstdint>
#include <string>

#include "models/chunks/io.h"
#include "models/chunks/tree.h"
#include "models/file3ds/reader_shape.h"
#include "platform/rtl/streams.h"

namespace pictorra {

struct TCamRanges3DS {
  float Near = 0, Far = 0;
};

struct TCamera3DS {
  std::string Name;
  TPoint3DS Position;
  TPoint3DS Target;
  float Roll = 0;
  float FieldOfView = 0;  // 2400 / focal length
  bool ShowCone = false;
  TCamRanges3DS Ranges;
};

// The reader of named objects with an N_CAMERA anywhere inside.
struct TCameraReader3DS {
  using Record = TCamera3DS;
  static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kCameraKind3DS];
  static void Load(TStream& source, TChunk3DS* namedObject, Record& camera);
};


int32_t CameraCount(TStream& source, TDatabase3DS& db);
// Camera := the Index-th camera, or the all-zero record when there is none. A database
// without a top chunk, or of another kind, simply has no cameras.
void CameraAt(TStream& source, TDatabase3DS& db, int32_t index, TCamera3DS& camera);
// Reads one named object's camera; error3ds_wrong_object for a chunk that is not a
// NAMED_OBJECT or has no direct N_CAMERA.
void LoadCamera(TStream& source, TChunk3DS* namedObject, TCamera3DS& camera);
void InitCamera(TCamera3DS& camera);
// Releases a record; null is ignored.
void FreeCamera(TCamera3DS* camera);

}  // namespace pictorra
