#include "platform/gl/gl_canvas.h"

#include "platform/dx/bitmap.h"

namespace pictorra {

class TGLRenderer {};

TdxContextCanvas::TdxContextCanvas(std::function<bool()> makeCurrent) : makeCurrent_(std::move(makeCurrent)) {}
TdxContextCanvas::~TdxContextCanvas() = default;
bool TdxContextCanvas::BeginScene() { return false; }
void TdxContextCanvas::EndScene() {}
void TdxContextCanvas::Clear(uint32_t) {}
void TdxContextCanvas::DrawMesh(const TdxMeshData&, const TdxMaterial&, const TdxVector&) {}
void TdxContextCanvas::ReleaseResources() { renderer_.reset(); }

void SetOffscreenContextHook(std::function<void()>) {}
void SetOffscreenContextsDisabled(bool) {}

TdxCanvas& TdxBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TdxCanvas>(width_, height_);
  return *canvas_;
}

}  // namespace pictorra
