#include <cairo.h>

#include "platform/vx/bitmap.h"

namespace pictorra {

// A plain cairo paint; the area-averaging downscale replaces it.
void TvxCanvas::DrawBitmap(const TvxBitmap& source, const TvxRect& srcRect, const TvxRect& dstRect, float opacity,
                           bool highSpeed) {
  if (source.IsEmpty() || target_.IsEmpty() || srcRect.Width() <= 0 || srcRect.Height() <= 0) return;
  cairo_surface_mark_dirty(source.Surface());
  cairo_t* cr = cairo_create(target_.Surface());
  cairo_rectangle(cr, dstRect.Left, dstRect.Top, dstRect.Width(), dstRect.Height());
  cairo_clip(cr);
  cairo_translate(cr, dstRect.Left, dstRect.Top);
  cairo_scale(cr, dstRect.Width() / srcRect.Width(), dstRect.Height() / srcRect.Height());
  cairo_set_source_surface(cr, source.Surface(), -srcRect.Left, -srcRect.Top);
  cairo_pattern_set_filter(cairo_get_source(cr), highSpeed ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr, opacity);
  cairo_destroy(cr);
  cairo_surface_flush(target_.Surface());
}

}  // namespace pictorra
