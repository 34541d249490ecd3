#pragma once
// Which release of its writer made a 3D Studio database, from its version chunks.
#include <cstdint>

#include "models/chunks/tree.h"
#include "platform/rtl/streams.h"

namespace pictorra {

enum class TReleaseLevel : uint8_t { rlRelease1, rlRelease2, rlRelease3, rlReleaseNotKnown };

// M3D_VERSION of a mesh file (M3DMAGIC).
TReleaseLevel FileReleaseLevel(TStream& source, TDatabase3DS& db);
// MESH_VERSION of a mesh or project file.
TReleaseLevel MeshReleaseLevel(TStream& source, TDatabase3DS& db);
// KFHDR's revision of a mesh or project file that has a KFDATA.
TReleaseLevel KeyframerReleaseLevel(TStream& source, TDatabase3DS& db);
// Release 3 for a material library, the file level for a mesh file, the mesh level for a
// project file. Every query answers rlReleaseNotKnown for a database without top chunk
// and for a missing or malformed version chunk.
TReleaseLevel DatabaseReleaseLevel(TStream& source, TDatabase3DS& db);

}  // namespace pictorra
