/*
 * Paints a node tree on a canvas and turns view pixels into mouse events on its nodes. A paint
 * hands the canvas the camera and the lights, begins the scene, then draws from the root down.
 * Picking sends a ray through the same canvas and camera and keeps the shape hit nearest in world
 * space. A press may leave its target in capture_, which later moves and the release then follow
 * until it is cleared.
 */
#include "platform/dx/scene.h"

#include "platform/dx/camera.h"
#include "platform/dx/mesh.h"

namespace pictorra {

namespace {

void AddLights(TdxObject& node, TdxCanvas& canvas) {
  if (auto* light = dynamic_cast<TdxLight*>(&node); light && light->IsVisibleInTree()) canvas.AddLight(*light);
  for (const auto& c : node.Children()) AddLights(*c, canvas);
}

// Depth first. An invisible visual node hides its whole subtree, while a shape with HitTest off is
// passed over but its children are still tried. At equal distances the shape visited first stays.
void Pick(const TdxObject& node, const TdxVector& pos, const TdxVector& dir, TdxVisualObject** best,
          float* bestDistance) {
  for (const auto& c : node.Children()) {
    auto* v = dynamic_cast<TdxVisualObject*>(c.get());
    if (v && !v->Visible) continue;
    if (auto* shape = dynamic_cast<TdxShape*>(c.get()); shape && shape->HitTest) {
      // Cast in the shape's frame, then measure in the world.
      const TdxMatrix m = shape->GetAbsoluteMatrix();
      const TdxMatrix inv = MatrixInvert(m);
      TdxVector lp = VectorTransform(pos, inv), ld = VectorTransform(dir, inv);
      float t;
      if (shape->MeshData().RayCast(lp, ld, {shape->Width, shape->Height, shape->Depth, 0}, &t)) {
        // VectorAdd returns w = 1, so the translation in m applies to the hit. t counts in lengths
        // of this shape's ld, so only the world distance compares shapes of different scale.
        TdxVector hit = VectorTransform(VectorAdd(lp, VectorScale(ld, t)), m);
        float d = VectorLength(VectorSubtract(hit, pos));
        if (!*best || d < *bestDistance) {
          *best = shape;
          *bestDistance = d;
        }
      }
    }
    Pick(*c, pos, dir, best, bestDistance);
  }
}

}  // namespace

TdxScene::TdxScene() : root_(std::make_unique<TdxVisualObject>()), ownCanvas_(std::make_unique<TdxCanvas>()) {
  root_->scene_ = this;
}

TdxScene::~TdxScene() {
  // The children go while the root still reports this scene and both members are alive; the
  // members themselves are destroyed after this body.
  root_->DeleteChildren();
  root_->scene_ = nullptr;
  capture_ = nullptr;
}

void TdxScene::UnlockRender() {
  // With two locks held, the first unlock leaves 1 and stays silent, the second reaches 0 and
  // repaints once. An unlock at 0 does nothing.
  if (lock_ > 0 && --lock_ == 0) Invalidate();
}

void TdxScene::SetCanvas(TdxCanvas* canvas) {
  // A canvas keeps its own size until the view's size is known.
  if (canvas && ownCanvas_->Width() > 0 && ownCanvas_->Height() > 0)
    canvas->SetSize(ownCanvas_->Width(), ownCanvas_->Height());
  canvas_ = canvas;
}

void TdxScene::SetViewSize(int width, int height) {
  // The own canvas is sized even when another is in use, because SetCanvas reads the view's size
  // from it.
  ownCanvas_->SetSize(width, height);
  if (canvas_) canvas_->SetSize(width, height);
}

void TdxScene::Invalidate() {
  // A request made under a lock is dropped, not queued; the last UnlockRender makes up for it.
  if (!RenderLocked() && OnInvalidate) OnInvalidate();
}

bool TdxScene::Paint() {
  if (RenderLocked()) return false;
  TdxCanvas& canvas = Canvas();
  canvas.ResetState();
  canvas.AmbientColor = AmbientColor;
  if (Camera) canvas.SetCamera(*Camera);
  AddLights(*root_, canvas);
  canvas.Lighting = true;
  // A failed begin returns before anything is drawn and without EndScene.
  if (!canvas.BeginScene()) return false;
  canvas.Clear(FillColor);
  canvas.SetRenderState(rsGouraud);
  canvas.SetRenderState(rs3DScene);
  canvas.SetRenderState(rsZWriteOn);
  canvas.SetRenderState(rsLightOn);
  canvas.SetMatrix(root_->GetAbsoluteMatrix());
  root_->BeforePaint();
  root_->Render();
  root_->RenderChildren();
  canvas.EndScene();
  return true;
}

void TdxScene::Ray(float x, float y, TdxVector* pos, TdxVector* dir) const {
  TdxCanvas& canvas = Canvas();
  // Picking uses the camera as it is now, even if nothing was painted since it moved.
  if (Camera) canvas.SetCamera(*Camera);
  canvas.PickRay(x, y, pos, dir);
}

TdxVisualObject* TdxScene::ObjectAtPoint(float x, float y) const {
  TdxVector pos, dir;
  Ray(x, y, &pos, &dir);
  TdxVisualObject* best = nullptr;
  float distance = 0;
  Pick(*root_, pos, dir, &best, &distance);
  return best;
}

void TdxScene::MouseDown(TMouseButton button, TShiftState shift, float x, float y) {
  TdxVector pos, dir;
  Ray(x, y, &pos, &dir);
  TdxVisualObject* target = capture_ ? capture_ : ObjectAtPoint(x, y);
  if (!target) target = root_.get();
  // The handler may switch AutoCapture on for this very press, or delete the target (which
  // clears capture_): so capture tentatively and decide afterwards.
  capture_ = target;
  if (target->OnMouseDown) target->OnMouseDown(*target, button, shift, x, y, pos, dir);
  // If the handler got the target deleted, capture_ is already null and the first test keeps
  // target from being dereferenced.
  if (capture_ == target && !target->AutoCapture) capture_ = nullptr;
}

void TdxScene::MouseMove(TShiftState shift, float x, float y) {
  TdxVector pos, dir;
  Ray(x, y, &pos, &dir);
  TdxVisualObject* target = capture_ ? capture_ : root_.get();
  if (target->OnMouseMove) target->OnMouseMove(*target, shift, x, y, pos, dir);
}

void TdxScene::MouseUp(TMouseButton button, TShiftState shift, float x, float y) {
  TdxVector pos, dir;
  Ray(x, y, &pos, &dir);
  TdxVisualObject* target = capture_ ? capture_ : ObjectAtPoint(x, y);
  if (!target) target = root_.get();
  // Cleared before the handler runs, so events raised from inside it no longer go to the old
  // target. The release of whichever button comes first ends the capture.
  capture_ = nullptr;
  if (target->OnMouseUp) target->OnMouseUp(*target, button, shift, x, y, pos, dir);
}

bool TdxScene::MouseWheel(TShiftState shift, int wheelDelta, float x, float y) {
  bool handled = false;
  if (root_->OnMouseWheel) root_->OnMouseWheel(*root_, shift, wheelDelta, {x, y, 0}, handled);
  return handled;
}

void TdxScene::ForgetObject(const TdxObject* object) {
  // Climbs from the capturing node, so removing a group also ends a capture held by its
  // grandchild. The parent links must still be intact here.
  for (const TdxObject* p = capture_; p; p = p->Parent())
    if (p == object) {
      capture_ = nullptr;
      return;
    }
}

}  // namespace pictorra
