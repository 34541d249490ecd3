#pragma once
// A light shines along its own +Y axis (a directional light from infinitely far away, a spot
// light from its position in a cone).
#include <cstdint>

#include "platform/dx/object.h"

namespace pictorra {

enum TdxLightType : uint8_t { dxLightDirectional, dxLightSpot, dxLightPoint };

class TdxLight : public TdxVisualObject {
 public:
  TdxLight() { HitTest = false; }
  TdxLightType LightType = dxLightDirectional;
  bool Enabled = true;
  uint32_t Diffuse = 0xFFFFFFFF;   // colour word 0xAARRGGBB
  uint32_t Specular = 0xFFFFFFFF;
  float SpotCutOff = 180;   // half angle of the cone, degrees; 180 lights every way
  float SpotExponent = 0;
};

}  // namespace pictorra
