// Imports any bytes as a 3D Studio model, then reads every mesh and material the file
// object lists: malformed files must raise the readers' errors and nothing else may go
// wrong. The model lies in the texture folder, so the names its materials hold reach real
// images of every format, broken and huge ones, and entries that lead out of the folder;
// every texture taken must be one the import may take.
#include <cstddef>
#include <cstdint>

#include "fuzz/texture_folder.h"
#include "models/chunks/errors3ds.h"
#include "models/file3ds/file3ds.h"
#include "models/import/import3ds.h"
#include "models/import/scene_mesh.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/object.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

using namespace pictorra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  TdxDummy target;
  TdxBitmapList bitmaps;
  try {
    Import3DSModel(fuzz::TextureFolder().model, &bitmaps, stream, target, nullptr);
  } catch (const E3DSError&) {
  } catch (const EStreamError&) {
  } catch (const EModelError&) {
  }
  fuzz::CheckTextures(bitmaps);
  try {
    TFile3DS file(stream);
    for (int32_t i = 0; i < file.Materials.Count(); ++i) {
      try {
        file.Materials.Material(i);
      } catch (const E3DSError&) {
      } catch (const EStreamError&) {
      }
    }
    for (int32_t i = 0; i < file.Objects.MeshCount(); ++i) {
      try {
        file.Objects.Mesh(i);
      } catch (const E3DSError&) {
      } catch (const EStreamError&) {
      }
    }
  } catch (const E3DSError&) {
  } catch (const EStreamError&) {
  }
  return 0;
}
