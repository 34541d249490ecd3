#pragma once
// The scene: a root node, the camera it is seen through, its colours, the canvas it is
// drawn on, mouse dispatch and a render lock.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dx/canvas.h"
#include "platform/dx/object.h"

namespace pictorra {

class TdxCamera;

class TdxScene {
 public:
  TdxScene();
  ~TdxScene();
  TdxScene(const TdxScene&) = delete;
  TdxScene& operator=(const TdxScene&) = delete;

  TdxVisualObject& Root() const { return *root_; }  // 1 x 1 x 1; owns every other node
  TdxCamera* Camera = nullptr;                       // not owned
  uint32_t FillColor = 0xFFDFDFDF;                   // the view's background
  uint32_t AmbientColor = 0xFF202020;

  // While locked (counted), the scene neither invalidates nor paints.
  void LockRender() { ++lock_; }
  void UnlockRender();  // invalidates when the last lock goes
  bool RenderLocked() const { return lock_ > 0; }

  // The on-screen canvas (not owned); nullptr gives the scene's own context-less canvas.
  // Once SetViewSize has been called, a new canvas takes the view's size.
  void SetCanvas(TdxCanvas* canvas);
  TdxCanvas& Canvas() const { return canvas_ ? *canvas_ : *ownCanvas_; }
  // The view's size in pixels: the canvas's size and PickRay's frame.
  void SetViewSize(int width, int height);

  // Asks the view to repaint (OnInvalidate), unless locked.
  void Invalidate();
  std::function<void()> OnInvalidate;

  // Draws the scene on its canvas: camera, every enabled light of the tree, background,
  // then the root's visible children. False when locked or when the canvas cannot begin.
  bool Paint();

  // The nearest visible shape under the view point whose HitTest is on (by its triangles),
  // or nullptr.
  TdxVisualObject* ObjectAtPoint(float x, float y) const;

  // Mouse input from the view, in view pixels. A press goes to the object under the
  // pointer, or to the root when none takes it; an object with AutoCapture then keeps
  // every event until the release. Moves go to the capturing object, else the root.
  void MouseDown(TMouseButton button, TShiftState shift, float x, float y);
  void MouseMove(TShiftState shift, float x, float y);
  void MouseUp(TMouseButton button, TShiftState shift, float x, float y);
  // Goes to the root.
  bool MouseWheel(TShiftState shift, int wheelDelta, float x, float y);

 private:
  std::unique_ptr<TdxVisualObject> root_;
  std::unique_ptr<TdxCanvas> ownCanvas_;
  TdxCanvas* canvas_ = nullptr;
  TdxVisualObject* capture_ = nullptr;
  int lock_ = 0;
  void Ray(float x, float y, TdxVector* pos, TdxVector* dir) const;
  friend class TdxObject;
  void ForgetObject(const TdxObject* object);  // it, or its subtree, leaves the scene
};

// Holds a scene's render lock for a scope; a null scene is allowed and locks nothing.
class TdxRenderLock {
 public:
  explicit TdxRenderLock(TdxScene* scene) : scene_(scene) {
    if (scene_) scene_->LockRender();
  }
  ~TdxRenderLock() {
    if (scene_) scene_->UnlockRender();
  }
  TdxRenderLock(const TdxRenderLock&) = delete;
  TdxRenderLock& operator=(const TdxRenderLock&) = delete;

 private:
  TdxScene* scene_;
};

}  // namespace pictorra
