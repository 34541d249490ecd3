/*
 * Turns a camera and a size into the view, projection and pick rays of a perspective picture, and
 * holds the lights and switches a drawing uses. Matrices act on column vectors, with the
 * translation in column 3. The drawing calls do nothing here and BeginScene reports failure;
 * derived canvases override them.
 */
#include "platform/dx/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/dx/camera.h"

namespace pictorra {

namespace {

// Camera frame (x right, y ahead, z up) to the GL eye frame (x right, y up, looking along -z).
TdxMatrix CameraToEye() {
  TdxMatrix e;
  e.m[1][1] = 0, e.m[1][2] = 1;
  e.m[2][1] = -1, e.m[2][2] = 0;
  return e;
}

// Pi / 360 halves the angle as it turns degrees into radians: 90 gives tan 45 degrees = 1.
float TanHalf(float fieldOfView) {
  return float(std::tan(double(fieldOfView) * std::numbers::pi / 360.0));
}

}  // namespace

TdxCanvas::TdxCanvas(int width, int height) : width_(std::max(0, width)), height_(std::max(0, height)) {
  view_ = CameraToEye();
}

TdxCanvas::~TdxCanvas() = default;

void TdxCanvas::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
}

// Size, camera and AmbientColor keep their values. No render state turns gouraud_ or projection_
// off, so they are cleared here.
void TdxCanvas::ResetState() {
  matrix_ = IdentityMatrix();
  lights_.clear();
  Lighting = false;
  gouraud_ = projection_ = zWrite_ = lightOn_ = false;
}

void TdxCanvas::SetCamera(const TdxCamera& camera) {
  camera_ = camera.GetAbsoluteMatrix();
  view_ = MatrixMultiply(CameraToEye(), MatrixInvert(camera_));
  // The limits keep the tangent finite and above zero. A near plane at or below 0 becomes 0.1, and
  // a far plane not beyond near becomes 10000 times near.
  fieldOfView_ = std::clamp(camera.FieldOfView, 1.0f, 179.0f);
  near_ = camera.NearPlane > 0 ? camera.NearPlane : 0.1f;
  far_ = camera.FarPlane > near_ ? camera.FarPlane : near_ * 10000;
}

void TdxCanvas::AddLight(const TdxLight& light) {
  if (!light.Enabled) return;
  TdxLightInfo info;
  info.LightType = light.LightType;
  info.Position = light.AbsolutePosition();
  info.Direction = light.AbsoluteDirection();
  info.Diffuse = light.Diffuse;
  info.Specular = light.Specular;
  info.SpotCutOff = light.SpotCutOff;
  info.SpotExponent = light.SpotExponent;
  lights_.push_back(info);
}

bool TdxCanvas::BeginScene() { return false; }
void TdxCanvas::EndScene() {}
void TdxCanvas::Clear(uint32_t) {}
void TdxCanvas::DrawMesh(const TdxMeshData&, const TdxMaterial&, const TdxVector&) {}

void TdxCanvas::SetRenderState(TdxRenderState state) {
  switch (state) {
    case rsGouraud: gouraud_ = true; break;
    case rs3DScene: projection_ = true; break;
    case rsZWriteOn: zWrite_ = true; break;
    case rsZWriteOff: zWrite_ = false; break;
    case rsLightOn: lightOn_ = true; break;
    case rsLightOff: lightOn_ = false; break;
  }
}

TdxMatrix TdxCanvas::ProjectionMatrix() const {
  const float aspect = height_ > 0 ? float(width_) / float(height_) : 1;
  const float f = 1 / TanHalf(fieldOfView_);
  TdxMatrix p;
  p.m[0][0] = f / aspect;
  p.m[1][1] = f;
  // After the division by w, which is the distance ahead, depth runs from -1 at near_ to 1 at
  // far_.
  p.m[2][2] = (far_ + near_) / (near_ - far_);
  p.m[2][3] = 2 * far_ * near_ / (near_ - far_);
  p.m[3][2] = -1;
  p.m[3][3] = 0;
  return p;
}

void TdxCanvas::PickRay(float x, float y, TdxVector* rayPos, TdxVector* rayDir) const {
  const float w = width_ > 0 ? float(width_) : 1, h = height_ > 0 ? float(height_) : 1;
  const float t = TanHalf(fieldOfView_);
  // Pixel Y grows downwards, hence the flip: in an 800 x 600 view, (400, 300) gives 0, 0, straight
  // ahead, and (0, 0) gives -1, 1.
  const float ndcX = 2 * x / w - 1, ndcY = 1 - 2 * y / h;
  const TdxVector local{ndcX * t * (w / h), 1, ndcY * t, 0};
  TdxVector dir = VectorNormalize(VectorTransform(local, camera_));
  dir.w = 0;
  *rayDir = dir;
  *rayPos = {camera_.m[0][3], camera_.m[1][3], camera_.m[2][3], 1};
}

}  // namespace pictorra
