#pragma once
// The main window's scene at start: the camera rig, the lights and the model group holding
// the built-in rounded cube.
#include "platform/dx/camera.h"
#include "platform/dx/light.h"
#include "platform/dx/round_cube.h"
#include "platform/dx/scene.h"

namespace pictorra {

// The nodes by their component names (owned by the scene).
struct TStartScene {
  TdxVisualObject* Root2 = nullptr;  // the scene's root
  TdxDummy* CameraZ = nullptr;       // turns the rig about Z
  TdxDummy* CameraX = nullptr;       // turns it about X
  TdxCamera* Camera1 = nullptr;      // 10 units out; moving along Y zooms
  TdxLight* Light1 = nullptr;        // directional, the icons' light
  TdxLight* Light2 = nullptr;        // spot, disabled
  TdxDummy* MeshOwner = nullptr;     // the model group
  TdxRoundCube* RoundCube1 = nullptr;
};

// Builds the start nodes under Scene's root (which it names "Root2") and sets the scene's
// camera, fill and ambient colours. Call it on an empty scene. DisplayName of RoundCube1 is
// left empty; the window sets it.
TStartScene BuildStartScene(TdxScene& scene);

}  // namespace pictorra
