#pragma once
// The 3D view: shows a scene in a GtkGLArea (OpenGL 3.3 core), sends the pointer to it
// (the scene picks the object under the pointer and keeps a pressed object's capture) and
// ticks the scene's animations.
#include <chrono>
#include <memory>
#include <string>

namespace Gtk {
class Widget;
}

namespace pictorra {

class TdxScene;

class TdxSceneView {
 public:
  // Area: a GtkGLArea, e.g. of a form's design data.
  TdxSceneView(Gtk::Widget& area, TdxScene& scene);
  ~TdxSceneView();
  TdxSceneView(const TdxSceneView&) = delete;
  TdxSceneView& operator=(const TdxSceneView&) = delete;

  Gtk::Widget& Widget() const;
  // Frames drawn so far, and when the first one was drawn.
  int FramesPainted() const;
  std::chrono::steady_clock::time_point FirstFrameTime() const;
  // Why the view cannot draw (no GL context), or "".
  std::string Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pictorra
