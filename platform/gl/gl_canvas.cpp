/*
 * Draws through a renderer made on first use in the caller's context. Living canvases are listed
 * so that off-screen drawing can borrow the newest one's renderer. Between BeginScene and
 * EndScene, drawing_ lets Clear and DrawMesh through and bars lending and ReleaseCopies.
 */
#include "platform/gl/gl_canvas.h"

#include <epoxy/gl.h>

#include "platform/gl/gl_renderer.h"

#include <algorithm>
#include <vector>

namespace pictorra {

namespace {

std::vector<TdxContextCanvas*>& LivingCanvases() {
  static std::vector<TdxContextCanvas*> living;
  return living;
}

}  // namespace

TdxContextCanvas::TdxContextCanvas(std::function<bool()> makeCurrent) : makeCurrent_(std::move(makeCurrent)) {
  LivingCanvases().push_back(this);
}

TdxContextCanvas::~TdxContextCanvas() {
  // Keeps the others in order, so Lender falls back to the next newest: of A, B, C, losing C
  // leaves B.
  std::erase(LivingCanvases(), this);
  // Without the context the GPU objects cannot be freed; the context's end frees them.
  (void)renderer_.release();
}

void TdxContextCanvas::ReleaseResources() { renderer_.reset(); }

const std::vector<TdxContextCanvas*>& TdxContextCanvas::Living() { return LivingCanvases(); }

TdxContextCanvas* TdxContextCanvas::Lender() { return Living().empty() ? nullptr : Living().back(); }

void TdxContextCanvas::ReleaseCopies() {
  if (renderer_ && !drawing_ && makeCurrent_ && makeCurrent_()) renderer_->ReleaseCopies();
}

bool TdxContextCanvas::MakeRendererReady() {
  if (!makeCurrent_ || !makeCurrent_()) return false;
  if (!renderer_) renderer_ = std::make_unique<TGLRenderer>();
  return renderer_->Ready();
}

TGLRenderer* TdxContextCanvas::LendRenderer() {
  // Testing drawing_ first means a call refused in mid-scene does not run makeCurrent_.
  if (drawing_ || !MakeRendererReady()) return nullptr;
  return renderer_.get();
}

bool TdxContextCanvas::BeginScene() {
  // If the begin fails this stays false, and the Clear, DrawMesh and EndScene that follow do
  // nothing.
  drawing_ = false;
  if (!MakeRendererReady()) return false;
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
  if (drawing_) renderer_->Draw(*this, data, material, size);
}

}  // namespace pictorra
