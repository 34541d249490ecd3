// Feeds arbitrary bytes to the MD3 import; a malformed file must raise EMD3Error, and
// nothing else may go wrong. Every mesh it builds must lie in its unit box and place the
// model finitely.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "models/import/import_md3.h"
#include "models/import/scene_mesh.h"
#include "models/md3/file_md3.h"
#include "platform/dx/mesh.h"
#include "platform/rtl/streams.h"

using namespace pictorra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  TdxDummy target;
  try {
    ImportMD3Model("fuzz.md3", nullptr, stream, target, nullptr);
  } catch (const EMD3Error&) {
    return 0;
  } catch (const EModelError&) {  // more surfaces than a scene takes
    return 0;
  }
  for (const auto& child : target.Children()) {
    const auto& mesh = static_cast<const TdxMesh&>(*child);
    for (const TdxTexVertexNormal& v : mesh.Data.Vertices)
      if (!(std::abs(v.x) <= 0.5f && std::abs(v.y) <= 0.5f && std::abs(v.z) <= 0.5f)) std::abort();
    for (uint32_t i : mesh.Data.Indices)
      if (i >= mesh.Data.Vertices.size()) std::abort();
    if (!std::isfinite(mesh.Position.X + mesh.Position.Y + mesh.Position.Z + mesh.Width + mesh.Height + mesh.Depth))
      std::abort();
  }
  return 0;
}
