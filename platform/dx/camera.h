#pragma once
// A camera looks along its own +Y axis, its +Z up and its +X to the right of the picture.
#include "platform/dx/object.h"

namespace pictorra {

class TdxCamera : public TdxVisualObject {
 public:
  TdxCamera() { HitTest = false; }
  float FieldOfView = 30;  // vertical, degrees
  float NearPlane = 0.1f, FarPlane = 1000;
};

}  // namespace pictorra
