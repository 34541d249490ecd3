/*
 * Paints one premultiplied bitmap over another in one of two ways. DrawBitmap turns away empty or
 * invisible work, then sends whole-pixel copies and, unless high speed is asked for, evenly
 * dividing reductions to BoxFilter, and the rest to CairoPaint. BoxFilter averages in integers
 * directly on the pixel memory, so DrawBitmap flushes both surfaces before it and marks the target
 * dirty after it.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/vx/bitmap.h"
#include "platform/vx/exact_divide.h"

namespace pictorra {

namespace {

// Rounds v / 255 to the nearest whole number without dividing, for products of two bytes: 134 *
// 150 = 20100 becomes 20228, then 20307 >> 8 = 79, as 78.8 rounds.
inline uint32_t Div255(uint32_t v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}

// Source-over of one premultiplied pixel.
inline uint32_t Over(uint32_t s, uint32_t d) {
  uint32_t sa = s >> 24;
  if (sa == 255 || d == 0) return s;
  if (s == 0) return d;
  // Half-opaque red 0x80800000 over opaque blue 0xFF0000FF has k = 127 and gives 0xFF80007F. The
  // cap of 255 keeps a source channel larger than its alpha from carrying into the next channel.
  uint32_t k = 255 - sa;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= std::min<uint32_t>(255, (s >> shift & 0xFF) + Div255((d >> shift & 0xFF) * k)) << shift;
  return out;
}

// Alpha and colour shrink by the same factor, which keeps the pixel premultiplied: 0x80800000 at
// 0.5 becomes 0x40400000.
inline uint32_t Fade(uint32_t s, float opacity) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= uint32_t(std::lround(float(s >> shift & 0xFF) * opacity)) << shift;
  return out;
}

// Above 2^24 a float no longer holds every whole number; NaN and infinity fail here too.
bool IsWhole(float v) { return std::fabs(v) < 16777216.0f && v == std::floor(v); }

bool IsWhole(const TvxRect& r) { return IsWhole(r.Left) && IsWhole(r.Top) && IsWhole(r.Right) && IsWhole(r.Bottom); }

// Exact box average for whole-pixel rectangles whose sizes divide evenly (1:1 included).
bool CanBoxFilter(const TvxBitmap& source, const TvxRect& src, const TvxRect& dst) {
  if (!IsWhole(src) || !IsWhole(dst) || dst.Width() <= 0 || dst.Height() <= 0) return false;
  // BoxFilter reads the source without bounds checks, so the source rectangle must lie inside the
  // bitmap; the destination may stick out, as it gets clipped.
  if (src.Left < 0 || src.Top < 0 || src.Right > source.Width() || src.Bottom > source.Height()) return false;
  long sw = long(src.Width()), sh = long(src.Height()), dw = long(dst.Width()), dh = long(dst.Height());
  return sw % dw == 0 && sh % dh == 0;
}

// A pixel's four channels in 16-bit lanes (blue, red, green, alpha from the low end): sums of
// up to 257 pixels fit.
inline uint64_t Spread(uint32_t p) { return (p & 0x00FF00FFu) | uint64_t(p & 0xFF00FF00u) << 24; }

// The sums of Fx x Fy source boxes along a row, one for each target pixel; FX, when not 0, is Fx
// known at compile time.
template <int FX>
void SumBoxes(const TvxBitmap& source, int sx, int sy, int fx, int fy, std::vector<uint64_t>& sums) {
  if (FX) fx = FX;
  std::fill(sums.begin(), sums.end(), 0);
  for (int r = 0; r < fy; ++r) {
    const uint32_t* in = source.Scanline(sy + r) + sx;
    for (uint64_t& sum : sums) {
      uint64_t s = 0;
      for (int k = 0; k < fx; ++k) s += Spread(in[k]);
      in += fx;
      sum += s;
    }
  }
}

void BoxFilter(const TvxBitmap& source, const TvxRect& src, TvxBitmap& target, const TvxRect& dst, float opacity) {
  const int dl = int(dst.Left), dt = int(dst.Top), dw = int(dst.Width()), dh = int(dst.Height());
  const int fx = int(src.Width()) / dw, fy = int(src.Height()) / dh;
  const int sl = int(src.Left), st = int(src.Top);
  const int x0 = std::max(0, dl), x1 = std::min(target.Width(), dl + dw);
  const int y0 = std::max(0, dt), y1 = std::min(target.Height(), dt + dh);
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t n = uint32_t(fx) * uint32_t(fy);
  const bool fade = opacity < 1;
  // 257 * 255 = 65535 just fills a 16-bit lane, so larger boxes take the path below, and 1:1
  // copies need no sums.
  if (n > 1 && n <= 257) {
    const TExactDivisor divide(n);
    const uint32_t half = n / 2;
    std::vector<uint64_t> sums(size_t(x1 - x0));
    auto sum = fx == 2 ? SumBoxes<2> : fx == 4 ? SumBoxes<4> : fx == 8 ? SumBoxes<8> : fx == 16 ? SumBoxes<16> : SumBoxes<0>;
    for (int y = y0; y < y1; ++y) {
      // Target pixels clipped off at the left or top skip whole boxes: with dl = -3 and fx = 4,
      // reading starts 12 pixels into the source rectangle.
      sum(source, sl + (x0 - dl) * fx, st + (y - dt) * fy, fx, fy, sums);
      uint32_t* out = target.Scanline(y) + x0;
      for (const uint64_t s : sums) {
        const uint32_t blue = uint32_t(s & 0xFFFF), red = uint32_t(s >> 16 & 0xFFFF);
        const uint32_t green = uint32_t(s >> 32 & 0xFFFF), alpha = uint32_t(s >> 48);
        // Adding half of n rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
        const uint32_t p = divide(alpha + half) << 24 | divide(red + half) << 16 | divide(green + half) << 8 |
                           divide(blue + half);
        *out = Over(fade ? Fade(p, opacity) : p, *out);
        ++out;
      }
    }
    return;
  }
  std::vector<uint32_t> acc(size_t(x1 - x0) * 4);
  for (int y = y0; y < y1; ++y) {
    uint32_t* out = target.Scanline(y);
    const int sy = st + (y - dt) * fy;
    if (n == 1) {
      const uint32_t* in = source.Scanline(sy) + sl + (x0 - dl);
      for (int x = x0; x < x1; ++x) out[x] = Over(fade ? Fade(*in++, opacity) : *in++, out[x]);
      continue;
    }
    std::fill(acc.begin(), acc.end(), 0);
    for (int r = 0; r < fy; ++r) {
      const uint32_t* in = source.Scanline(sy + r) + sl + (x0 - dl) * fx;
      uint32_t* a = acc.data();
      for (int x = x0; x < x1; ++x, a += 4) {
        // Two channels per word in 16-bit lanes: 257 bytes of 255 fit in a lane.
        for (int k = 0; k < fx;) {
          uint32_t blueRed = 0, greenAlpha = 0;
          // Runs of at most 257 pixels are emptied into acc before a lane can overflow; a box 600
          // wide takes runs of 257, 257 and 86.
          for (int end = std::min(fx, k + 257); k < end; ++k) {
            uint32_t p = *in++;
            blueRed += p & 0x00FF00FF;
            greenAlpha += p >> 8 & 0x00FF00FF;
          }
          a[0] += blueRed & 0xFFFF, a[1] += greenAlpha & 0xFFFF;
          a[2] += blueRed >> 16, a[3] += greenAlpha >> 16;
        }
      }
    }
    const uint32_t half = n / 2;
    const uint32_t* a = acc.data();
    for (int x = x0; x < x1; ++x, a += 4) {
      uint32_t p = (a[3] + half) / n << 24 | (a[2] + half) / n << 16 | (a[1] + half) / n << 8 | (a[0] + half) / n;
      out[x] = Over(fade ? Fade(p, opacity) : p, out[x]);
    }
  }
}

void CairoPaint(const TvxBitmap& source, const TvxRect& src, TvxBitmap& target, const TvxRect& dst, float opacity,
                bool highSpeed) {
  cairo_t* cr = cairo_create(target.Surface());
  cairo_rectangle(cr, dst.Left, dst.Top, dst.Width(), dst.Height());
  cairo_clip(cr);
  cairo_translate(cr, dst.Left, dst.Top);
  // The clip was set before this scaling and so counts in target pixels. The source is set after
  // it, so its offset counts in source pixels and the corner of src lands on the corner of dst.
  cairo_scale(cr, dst.Width() / src.Width(), dst.Height() / src.Height());
  cairo_set_source_surface(cr, source.Surface(), -src.Left, -src.Top);
  // GOOD averages the covered area when shrinking (BEST is many times slower for the
  // same picture); PAD repeats the edge pixels so the border is not faded in.
  cairo_pattern_set_filter(cairo_get_source(cr), highSpeed ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  if (opacity >= 1)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, opacity);
  cairo_destroy(cr);
  cairo_surface_flush(target.Surface());
}

}  // namespace

void TvxCanvas::DrawBitmap(const TvxBitmap& source, const TvxRect& srcRect, const TvxRect& dstRect, float opacity,
                           bool highSpeed) {
  if (source.IsEmpty() || target_.IsEmpty() || srcRect.Width() <= 0 || srcRect.Height() <= 0) return;
  // The negated test also turns away a NaN opacity.
  if (dstRect.Width() <= 0 || dstRect.Height() <= 0 || !(opacity > 0)) return;
  opacity = std::min(opacity, 1.0f);
  cairo_surface_flush(source.Surface());
  cairo_surface_flush(target_.Surface());
  bool oneToOne = srcRect.Width() == dstRect.Width() && srcRect.Height() == dstRect.Height();
  // At equal sizes averaging and nearest-pixel sampling give the same copy, so high speed takes
  // this path as well; fractional positions still go to cairo.
  if ((!highSpeed || oneToOne) && CanBoxFilter(source, srcRect, dstRect)) {
    BoxFilter(source, srcRect, target_, dstRect, opacity);
    cairo_surface_mark_dirty(target_.Surface());
    return;
  }
  // Pixels may have been written straight into the source, so cairo is told to read them anew.
  cairo_surface_mark_dirty(source.Surface());
  CairoPaint(source, srcRect, target_, dstRect, opacity, highSpeed);
}

}  // namespace pictorra
