#include "app/icon_render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dx/canvas.h"
#include "platform/dx/scene.h"
#include "platform/vx/effects.h"

namespace pictorra {

namespace {

TvxRect RectOf(float left, float top, float right, float bottom) { return {left, top, right, bottom}; }

TvxRect WholeOf(const TvxBitmap& b) { return RectOf(0, 0, float(b.Width()), float(b.Height())); }

// Draws ModelGroup into Canvas; false when the canvas has no context.
bool RenderModel(TdxCanvas& canvas, TdxVisualObject& modelGroup) {
  if (!canvas.BeginScene()) return false;
  canvas.Clear(0);
  canvas.SetRenderState(rsGouraud);
  canvas.SetRenderState(rs3DScene);
  canvas.SetRenderState(rsZWriteOn);
  canvas.SetRenderState(rsLightOn);
  canvas.SetMatrix(modelGroup.GetAbsoluteMatrix());
  modelGroup.SetSubtreeCanvas(&canvas);
  modelGroup.BeforePaint();
  modelGroup.Render();
  modelGroup.RenderChildren();
  modelGroup.SetSubtreeCanvas(nullptr);
  canvas.EndScene();
  return true;
}

// The read-back holds the lowest row first; the bitmap wants the top row first.
void TurnUpright(TvxBitmap& render) {
  const int w = render.Width(), h = render.Height();
  for (int y = 0; y < h / 2; ++y) std::swap_ranges(render.Scanline(y), render.Scanline(y) + w, render.Scanline(h - 1 - y));
}

void CopyUpright(const TdxBitmap& scene, TvxBitmap& render) {
  const int w = std::min(scene.Width(), render.Width()), h = std::min(scene.Height(), render.Height());
  if (w <= 0 || h <= 0) return;
  cairo_surface_flush(render.Surface());
  for (int y = 0; y < h; ++y)
    std::memcpy(render.Scanline(y), scene.Scanline(scene.Height() - 1 - y), size_t(w) * 4);
  cairo_surface_mark_dirty(render.Surface());
}

TShadowLayout LayoutOf(const TvxShadowEffect& effect) {
  const TvxRect er = effect.GetEffectRect(RectOf(0, 0, 256, 256));
  const float ox = er.Left < 0 ? std::round(-er.Left) : 0;
  const float oy = er.Top < 0 ? std::round(-er.Top) : 0;
  // The width in whole pixels, not Right - Left of the floats, which can fall a hair short
  // of it and truncate to a bitmap a pixel too small, then stretched over the area.
  const int size = 256 + 2 * effect.Margin();
  const float left = er.Left + ox, top = er.Top + oy;
  return {RectOf(left, top, left + float(size), top + float(size)), {ox, oy}, size};
}

// Render is the 1024 picture, S its 256 reduction, which becomes the picture with shadow.
void AddShadow(const TIconShadow& shadow, const TvxBitmap& render, TvxBitmap& s) {
  TvxShadowEffect effect = shadow.Effect;
  const TShadowLayout layout = LayoutOf(effect);
  const TvxRect& er = layout.Area;
  const float ox = layout.Offset.X, oy = layout.Offset.Y;

  TvxBitmap b(layout.Size, layout.Size);
  TvxPoint p = effect.GetEffectOffset();
  b.Canvas().DrawBitmap(s, WholeOf(s), RectOf(p.X, p.Y, p.X + 256, p.Y + 256), 1, false);
  effect.ApplyEffect(b.Canvas(), b, 1);

  // The sharp picture is Render reduced again into (O, O + 256). O is whole and the ratio is
  // whole, so that equals the plain reduction moved by O, which is much cheaper to draw.
  const bool whole = render.Width() == 1024 && render.Height() == 1024;
  TvxBitmap reduced;
  if (whole) reduced = s;
  s.Clear(0);
  s.Canvas().DrawBitmap(b, WholeOf(b), er, 1, false);
  if (!effect.ReplacesPainting()) {
    const TvxBitmap& sharp = whole ? reduced : render;
    s.Canvas().DrawBitmap(sharp, WholeOf(sharp), RectOf(ox, oy, ox + 256, oy + 256), 1, false);
  }
}

}  // namespace

TShadowLayout ShadowLayout(const TIconShadow& shadow) { return LayoutOf(shadow.Effect); }

void RenderIconImages(TdxVisualObject& modelGroup, const TdxCamera& camera, const TdxLight& light,
                      TdxShape* selectedMesh, const TIconShadow& shadow, TdxBitmap& sceneBitmap,
                      TvxBitmap& renderBitmap, const TIconPreviews& previews) {
  TdxCanvas& canvas = sceneBitmap.Canvas();
  canvas.ResetState();
  canvas.Lighting = true;
  if (TdxScene* scene = modelGroup.Scene()) canvas.AmbientColor = scene->AmbientColor;

  // Canvas, scale and fill mode are put back on every way out, an exception included, so
  // the view goes on drawing the model on screen.
  struct TRestore {
    TdxCanvas& canvas;
    TdxVisualObject& group;
    TdxShape* selected;
    ~TRestore() {
      canvas.ReadBackInto(nullptr);
      group.SetSubtreeCanvas(nullptr);
      if (selected) selected->Material.FillMode = dxWireframe;
      group.Scale = {1, 1, 1};
    }
  } restore{canvas, modelGroup, selectedMesh};
  modelGroup.Scale = {2, 2, 2};
  canvas.SetCamera(camera);
  canvas.AddLight(light);
  if (selectedMesh) selectedMesh->Material.FillMode = dxSolid;

  // Read back straight into RenderBitmap when the sizes agree, so that the picture is held
  // once: SceneBitmap's pixels are never written and take no memory.
  const bool direct = !renderBitmap.IsEmpty() && renderBitmap.Width() == sceneBitmap.Width() &&
                      renderBitmap.Height() == sceneBitmap.Height();
  if (direct) {
    cairo_surface_flush(renderBitmap.Surface());
    canvas.ReadBackInto(renderBitmap.Bits());
  }
  if (RenderModel(canvas, modelGroup)) {
    if (direct) {
      TurnUpright(renderBitmap);
      cairo_surface_mark_dirty(renderBitmap.Surface());
    } else {
      CopyUpright(sceneBitmap, renderBitmap);
    }
  }

  TvxBitmap s(256, 256);
  s.Canvas().DrawBitmap(renderBitmap, WholeOf(renderBitmap), RectOf(0, 0, 256, 256), 1, false);
  if (shadow.Show) AddShadow(shadow, renderBitmap, s);

  for (size_t i = 0; i < previews.size(); ++i) {
    TvxBitmap* preview = previews[i];
    if (!preview) continue;
    const int n = kIconPreviewSizes[i];
    preview->SetSize(n, n);
    preview->Clear(0);
    preview->Canvas().DrawBitmap(s, WholeOf(s), RectOf(0, 0, float(n), float(n)), 1, false);
  }
}

}  // namespace pictorra
