/*
 * Builds the start scene from the root down, each node being attached to its parent as it is made.
 * The lights hang under the camera, which hangs under the two turning nodes, so orbiting carries
 * camera and lights together. The model group is a separate branch of the root and stays still
 * meanwhile.
 */
#include "app/start_scene.h"

namespace pictorra {

namespace {

template <typename T>
T* Add(TdxObject& parent, const char* name, TdxPoint position, TdxPoint rotateAngle) {
  T* node = parent.AddChild<T>();
  node->Name = name;
  node->Position = position;
  node->RotateAngle = rotateAngle;
  return node;
}

}  // namespace

TStartScene BuildStartScene(TdxScene& scene) {
  TStartScene s;
  s.Root2 = &scene.Root();
  s.Root2->Name = "Root2";
  scene.FillColor = 0xFFDFDFDF;
  scene.AmbientColor = 0xFF202020;

  s.CameraZ = Add<TdxDummy>(*s.Root2, "CameraZ", {0, 0, 0}, {0, 0, -33});
  s.CameraX = Add<TdxDummy>(*s.CameraZ, "CameraX", {0, 0, 0}, {20, 0, 0});
  // Both turning nodes sit at the origin, so changing their angles keeps the camera 10 units from
  // it.
  s.Camera1 = Add<TdxCamera>(*s.CameraX, "Camera1", {0, -10, 0}, {0, 0, 0});
  s.Light1 = Add<TdxLight>(*s.Camera1, "Light1", {5, 0, 5}, {9.10299f, 0, -20.9171f});
  s.Light1->LightType = dxLightDirectional;
  s.Light2 = Add<TdxLight>(*s.Camera1, "Light2", {-7, 0, 5}, {20.6517f, 0, 33.1214f});
  s.Light2->LightType = dxLightSpot;
  s.Light2->Enabled = false;
  scene.Camera = s.Camera1;

  s.MeshOwner = Add<TdxDummy>(*s.Root2, "MeshOwner", {0, 0, 0}, {0, 0, 0});
  s.RoundCube1 = Add<TdxRoundCube>(*s.MeshOwner, "RoundCube1", {0, 0, 0}, {0, 0, 0});
  s.RoundCube1->Material.SetDiffuse("#FFEE6F8C");
  s.RoundCube1->Material.SetAmbient("#FF303030");
  s.RoundCube1->Material.FillMode = dxSolid;
  s.RoundCube1->Material.BitmapMode = dxTexModulate;
  return s;
}

}  // namespace pictorra
