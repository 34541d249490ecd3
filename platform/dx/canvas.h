#pragma once
// A 3D canvas: the state of one drawing (camera, lights, render states, model matrix) and the
// operations that draw. This class holds the state and does the maths; it has no context of
// its own, so BeginScene fails and nothing is drawn. The GL layer's canvases (on-screen
// and off-screen) derive from it.
#include <cstdint>
#include <vector>

#include "platform/dx/light.h"
#include "platform/dx/vector.h"

namespace pictorra {

class TdxCamera;
class TdxMaterial;
class TdxMeshData;

enum TdxRenderState : uint8_t {
  rsGouraud,    // per-vertex lighting, smooth across triangles
  rs3DScene,    // the camera's perspective projection, from the canvas's size
  rsZWriteOn,   // depth test and depth writes
  rsZWriteOff,
  rsLightOn,    // the lights added with AddLight, when Lighting is set
  rsLightOff,
};

// A light as the canvas uses it: placed in the world when it was added.
struct TdxLightInfo {
  TdxLightType LightType = dxLightDirectional;
  TdxVector Position;   // w = 1
  TdxVector Direction;  // unit length, w = 0: the way the light shines
  uint32_t Diffuse = 0xFFFFFFFF;
  uint32_t Specular = 0xFFFFFFFF;
  float SpotCutOff = 180, SpotExponent = 0;
};

class TdxCanvas {
 public:
  TdxCanvas(int width = 0, int height = 0);
  virtual ~TdxCanvas();
  TdxCanvas(const TdxCanvas&) = delete;
  TdxCanvas& operator=(const TdxCanvas&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  virtual void SetSize(int width, int height);

  // Clears render states, matrix, lights and material; Lighting becomes false. The camera
  // stays.
  void ResetState();
  bool Lighting = false;  // makes BeginScene switch lighting on with the added lights
  uint32_t AmbientColor = 0xFF202020;  // the scene's ambient light

  // Takes the view from the camera's absolute placement and its lens, now.
  void SetCamera(const TdxCamera& camera);
  void AddLight(const TdxLight& light);  // a disabled light is not added
  const std::vector<TdxLightInfo>& Lights() const { return lights_; }

  // Makes the context current and sets the fixed drawing state; false when there is no
  // context (nothing can be drawn). Without a context, this base class's.
  virtual bool BeginScene();
  virtual void EndScene();
  // Where the next EndScene of a canvas that reads its picture back puts it: Width x Height
  // words, lowest row first, instead of the canvas's own bitmap, which then keeps what it
  // held. So the caller's bitmap is the only full copy. Null (the default) reads back into
  // the canvas's bitmap; the EndScene that reads back clears it.
  void ReadBackInto(uint32_t* pixels) { readBack_ = pixels; }
  uint32_t* ReadBackTarget() const { return readBack_; }
  virtual void Clear(uint32_t color);  // colour and depth
  void SetRenderState(TdxRenderState state);
  void SetMatrix(const TdxMatrix& matrix) { matrix_ = matrix; }
  const TdxMatrix& Matrix() const { return matrix_; }
  // Draws the triangles at the current matrix, positions scaled by Size first. Between
  // BeginScene and EndScene; the base class draws nothing.
  virtual void DrawMesh(const TdxMeshData& data, const TdxMaterial& material, const TdxVector& size);

  // The ray from the camera through the view point (X, Y) (pixels, Y down): the camera's
  // absolute position and a unit world direction.
  void PickRay(float x, float y, TdxVector* rayPos, TdxVector* rayDir) const;

  // World to camera (the GL eye frame: x right, y up, looking along -z) and the projection.
  TdxMatrix ViewMatrix() const { return view_; }
  TdxMatrix ProjectionMatrix() const;

  bool GouraudShading() const { return gouraud_; }
  bool ProjectionOn() const { return projection_; }
  bool ZWrite() const { return zWrite_; }
  bool LightOn() const { return lightOn_; }

 private:
  int width_, height_;
  TdxMatrix matrix_;
  TdxMatrix camera_;  // the camera's absolute matrix
  TdxMatrix view_;
  float fieldOfView_ = 30, near_ = 0.1f, far_ = 1000;
  std::vector<TdxLightInfo> lights_;
  bool gouraud_ = false, projection_ = false, zWrite_ = false, lightOn_ = false;
  uint32_t* readBack_ = nullptr;
};

}  // namespace pictorra
