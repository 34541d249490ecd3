/*
 * Forwards scene calls to a GL renderer made on first use; clears and draws count only between a
 * successful BeginScene and its EndScene.
 */
#include "platform/gl/gl_canvas.h"

#include <epoxy/gl.h>

#include "platform/gl/gl_renderer.h"

namespace pictorra {

TdxContextCanvas::TdxContextCanvas(std::function<bool()> makeCurrent) : makeCurrent_(std::move(makeCurrent)) {}

TdxContextCanvas::~TdxContextCanvas() {
  // Without the context the GPU objects cannot be freed; the context's end frees them.
  (void)renderer_.release();
}

void TdxContextCanvas::ReleaseResources() { renderer_.reset(); }

bool TdxContextCanvas::BeginScene() {
  drawing_ = false;
  if (!makeCurrent_ || !makeCurrent_()) return false;
  // Made after the context is current, because the constructor calls GL. One that is not ready
  // stays, so BeginScene keeps failing until ReleaseResources.
  if (!renderer_) renderer_ = std::make_unique<TGLRenderer>();
  if (!renderer_->Ready()) return false;
  renderer_->Begin();
  drawing_ = true;
  return true;
}

void TdxContextCanvas::EndScene() {
  if (!drawing_) return;
  renderer_->End();
  drawing_ = false;
}

void TdxContextCanvas::Clear(uint32_t color) {
  if (drawing_) renderer_->Clear(color);
}

void TdxContextCanvas::DrawMesh(const TdxMeshData& data, const TdxMaterial& material, const TdxVector& size) {
  // The renderer copies this canvas's matrices and lights now, though the GL draw may wait until
  // EndScene.
  if (drawing_) renderer_->Draw(*this, data, material, size);
}

}  // namespace pictorra
