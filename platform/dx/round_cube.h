#pragma once
// A cube of unit size with rounded edges and corners and smooth normals.
#include "platform/dx/mesh.h"

namespace pictorra {

class TdxRoundCube : public TdxShape {
 public:
  const TdxMeshData& MeshData() const override;  // shared by every rounded cube
};

}  // namespace pictorra
