// Feeds arbitrary bytes to the chunk tree reader, then to every light, camera, settings,
// release-level and keyframer reader and to the dump at its fullest level. The readers
// raise the runtime's exceptions for what they refuse; nothing else may go wrong.
#include <cstddef>
#include <cstdint>

#include "fuzz/top_chunk.h"
#include "models/chunks/dump.h"
#include "models/chunks/read.h"
#include "models/file3ds/camera_reader.h"
#include "models/file3ds/file3ds.h"
#include "models/file3ds/keyframer.h"
#include "models/file3ds/light_reader.h"
#include "models/file3ds/release_level.h"
#include "models/file3ds/scene_settings.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"

namespace {

using namespace pictorra;

template <class F>
void Try(F f) {
  try {
    f();
  } catch (const Exception&) {
  }
}

// Reads up to a few records of a kind, one index past the end and one before the start.
template <class Count, class At>
void Records(Count count, At at) {
  int32_t n = 0;
  Try([&] { n = count(); });
  for (int32_t i = -1; i <= n && i < 6; ++i) Try([&] { at(i); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream s;
  fuzz::FillWithTopChunkFitted(s, data, size);
  TDatabase3DS db;
  db.ObjListDirty = db.MatListDirty = db.NodeListDirty = true;
  // A tree the reader refused half-way is still a tree: the readers must cope with it too.
  Try([&] { ReadDatabase(s, db); });

  Records([&] { return OmniLightCount(s, db); }, [&](int32_t i) { TLight3DS r; OmniLightAt(s, db, i, r); });
  Records([&] { return SpotLightCount(s, db); }, [&](int32_t i) { TLight3DS r; SpotLightAt(s, db, i, r); });
  Records([&] { return CameraCount(s, db); }, [&](int32_t i) { TCamera3DS r; CameraAt(s, db, i, r); });
  Try([&] { ObjectChunkAt(s, db, DL_SPOTLIGHT, 0); });

  Try([&] { TMeshSet3DS r; MeshSettings(s, db, r); });
  Try([&] { TAtmosphere3DS r; AtmosphereSettings(s, db, r); });
  Try([&] { TBackground3DS r; BackgroundSettings(s, db, r); });
  Try([&] { TViewport3DS r; ViewportSettings(s, db, r); });
  Try([&] { DatabaseReleaseLevel(s, db); });
  Try([&] { FileReleaseLevel(s, db); });
  Try([&] { MeshReleaseLevel(s, db); });
  Try([&] { KeyframerReleaseLevel(s, db); });

  Records([&] { return MeshNodeCount(s, db); }, [&](int32_t i) { TKFMesh3DS r; MeshMotionAt(s, db, i, r); });
  Records([&] { return CameraNodeCount(s, db); }, [&](int32_t i) { TKFCamera3DS r; CameraMotionAt(s, db, i, r); });
  Records([&] { return OmniNodeCount(s, db); }, [&](int32_t i) { TKFOmni3DS r; OmniMotionAt(s, db, i, r); });
  Records([&] { return SpotNodeCount(s, db); }, [&](int32_t i) { TKFSpot3DS r; SpotMotionAt(s, db, i, r); });
  Try([&] {
    TStringList names;
    SpotNodeNames(s, db, names);
    for (int i = 0; i < names.Count() && i < 4; ++i) {
      TKFSpot3DS r;
      SpotMotionNamed(s, db, names[i], r);
    }
    OmniNodeNames(s, db, names);
    for (int i = 0; i < names.Count() && i < 4; ++i) {
      TKFOmni3DS r;
      OmniMotionNamed(s, db, names[i], r);
    }
    MeshNodeNames(s, db, names);
    for (int i = 0; i < names.Count() && i < 4; ++i) {
      TKFMesh3DS r;
      MeshMotionNamed(s, db, names[i], r);
    }
  });
  Try([&] { TKFAmbient3DS r; AmbientMotion(s, db, r); });
  Try([&] { TKFSets3DS r; KeyframeSettings(s, db, r); });

  if (db.TopChunk)
    Try([&] {
      TStringList lines;
      DumpChunk(s, lines, db.TopChunk.get(), 0, TDumpLevel::dlMaximumDump);
    });

  // The same through the file object's lists and queries, on a fresh load.
  TFile3DS file;
  Try([&] { file.LoadFromStream(s); });
  Records([&] { return file.Objects.OmniLightCount(); }, [&](int32_t i) { file.Objects.OmniLight(i); });
  Records([&] { return file.Objects.SpotLightCount(); }, [&](int32_t i) { file.Objects.SpotLight(i); });
  Records([&] { return file.Objects.CameraCount(); }, [&](int32_t i) { file.Objects.Camera(i); });
  TKeyFramer& kf = file.KeyFramer;
  Records([&] { return kf.MeshMotionCount(); }, [&](int32_t i) { kf.MeshMotion(i); });
  Records([&] { return kf.OmniMotionCount(); }, [&](int32_t i) { kf.OmniMotion(i); });
  Records([&] { return kf.SpotMotionCount(); }, [&](int32_t i) { kf.SpotMotion(i); });
  Records([&] { return kf.CameraMotionCount(); }, [&](int32_t i) { kf.CameraMotion(i); });
  Try([&] { kf.AmbientLightMotion(); });
  Try([&] { kf.Settings(); });
  Try([&] { file.MeshSetData(); });
  Try([&] { file.AtmosphereData(); });
  Try([&] { file.BackgroundData(); });
  Try([&] { file.ViewportData(); });
  Try([&] { file.DatabaseRelease(); });
  Try([&] { file.MeshRelease(); });
  Try([&] {
    TStringList lines;
    file.DumpDataBase(lines, TDumpLevel::dlMaximumDump);
  });
  return 0;
}
