#pragma once
// GL canvases. Both draw with the same GL 3.3 core shader renderer: per-vertex (Gouraud)
// lighting, textures modulating the lit colour, wireframe as lines. GPU buffers and
// textures are kept per context and follow changes of the mesh data and bitmaps.
//
// TdxContextCanvas draws into the framebuffer and viewport that are bound in a context some
// else made current (a toolkit's GL widget). The off-screen canvas is what TdxBitmap::Canvas()
// makes in every program that links this library (registered at start-up): a framebuffer
// object of the bitmap's size, in the context of the last TdxContextCanvas made that can
// draw, so that the meshes both draw have one GPU copy (in main memory with a software
// renderer), and else in an EGL context of its own (no display server needed); its
// EndScene reads the picture back into the bitmap, lowest row first.
#include <functional>
#include <memory>
#include <vector>

#include "platform/dx/canvas.h"
#include "platform/gl/gl_renderer.h"

namespace pictorra {

class TdxContextCanvas : public TdxCanvas {
 public:
  // MakeCurrent makes the caller's context current and tells whether it is usable; it runs
  // at every BeginScene.
  explicit TdxContextCanvas(std::function<bool()> makeCurrent);
  ~TdxContextCanvas() override;  // call ReleaseResources before, while the context lives

  bool BeginScene() override;
  void EndScene() override;
  void Clear(uint32_t color) override;
  void DrawMesh(const TdxMeshData& data, const TdxMaterial& material, const TdxVector& size) override;

  // Frees the GPU objects of this canvas; the context must be current (e.g. at unrealize).
  // The next BeginScene makes them again.
  void ReleaseResources();

  // For off-screen canvases: the last context canvas made that still lives, or null.
  static TdxContextCanvas* Lender();
  // Makes the context current and returns its renderer, for an off-screen canvas to draw
  // with between its own Begin and End; null when the context cannot draw or this canvas is
  // in the midst of a scene.
  TGLRenderer* LendRenderer();
  // Frees its renderer's copies (TGLRenderer::ReleaseCopies), making its context current.
  void ReleaseCopies();
  // The context canvases that live, in the order they were made.
  static const std::vector<TdxContextCanvas*>& Living();

 private:
  bool MakeRendererReady();

  std::function<bool()> makeCurrent_;
  std::unique_ptr<TGLRenderer> renderer_;
  bool drawing_ = false;
};

// Runs before the off-screen context is made current; the GTK layer sets it to
// gdk_gl_context_clear_current, so that GTK does not believe its own context still is.
void SetOffscreenContextHook(std::function<void()> beforeMakeCurrent);

// Frees the GPU copies of meshes and bitmaps in every context: the off-screen one, if it has
// been made, and those of the context canvases that live. They are made again from the
// meshes and bitmaps when these are next drawn. Call it between frames, before a model is
// replaced, so that the old model's copies are not held while the new one is built.
void ReleaseGpuCopies();

// For tests and benchmarks: what the off-screen context's GPU copies take now (all zero
// before its first use).
TGLRenderer::TStats OffscreenRendererStats();

// For tests: with Disabled set, off-screen canvases get no context (BeginScene fails), as
// on a machine without EGL. A context already made is not affected until it is asked anew.
void SetOffscreenContextsDisabled(bool disabled);

}  // namespace pictorra
