#include "platform/vx/effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/vx/color.h"

namespace pictorra {

namespace {

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// One line of Count pixels, Step words apart, blurred in place. The kernel weights are
// r + 1 - |k| for |k| <= r; the sum moves along with two running half-sums, so the cost does
// not depend on the radius.
void BlurLine(uint32_t* line, int count, int step, int radius, std::vector<uint32_t>& scratch) {
  scratch.resize(size_t(count));
  for (int i = 0; i < count; ++i) scratch[i] = line[size_t(i) * step];
  auto at = [&](int i) { return scratch[std::clamp(i, 0, count - 1)]; };
  const uint32_t divisor = uint32_t(radius + 1) * uint32_t(radius + 1);
  for (int shift = 0; shift < 32; shift += 8) {
    auto channel = [&](int i) { return at(i) >> shift & 0xFF; };
    // sum: the weighted sum at i; ahead: channel(i+1 .. i+1+r); behind: channel(i-r .. i).
    uint32_t sum = 0, ahead = 0, behind = 0;
    for (int k = -radius; k <= radius; ++k) sum += uint32_t(radius + 1 - std::abs(k)) * channel(k);
    for (int k = 1; k <= radius + 1; ++k) ahead += channel(k);
    for (int k = -radius; k <= 0; ++k) behind += channel(k);
    for (int i = 0; i < count; ++i) {
      uint32_t& out = line[size_t(i) * step];
      out = (out & ~(0xFFu << shift)) | ((sum + divisor / 2) / divisor) << shift;
      sum += ahead - behind;
      behind += channel(i + 1) - channel(i - radius);
      ahead += channel(i + 2 + radius) - channel(i + 1);
    }
  }
}

}  // namespace

void StackBlur(TvxBitmap& bitmap, int radius) {
  if (radius <= 0 || bitmap.IsEmpty()) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  std::vector<uint32_t> scratch;
  for (int y = 0; y < h; ++y) BlurLine(bitmap.Scanline(y), w, 1, radius, scratch);
  for (int x = 0; x < w; ++x) BlurLine(bitmap.Bits() + x, h, w, radius, scratch);
}

namespace {

// Softness is set in decimals (a slider's value / 100) that binary floats hold only nearly:
// 0.7f * 20 is 13.9999998, which truncates to 13. Read back as whole millionths, which a
// float up to 3 keeps exactly, it truncates in integers as the decimal does.
constexpr long long kMillion = 1000000;
long long Millionths(double softness) { return std::llround(softness * double(kMillion)); }

}  // namespace

int TvxShadowEffect::Margin() const { return int(20 * Millionths(Softness) / kMillion); }

int TvxShadowEffect::BlurRadius() const { return int((10 * Millionths(Softness) + 5 * kMillion) / kMillion); }

TvxRect TvxShadowEffect::GetEffectRect(const TvxRect& rect) const {
  const float m = float(Margin());
  const float dx = float(std::cos(Radians(Direction)) * Distance);
  const float dy = float(std::sin(Radians(Direction)) * Distance);
  return {rect.Left - m + dx, rect.Top - m + dy, rect.Right + m + dx, rect.Bottom + m + dy};
}

TvxPoint TvxShadowEffect::GetEffectOffset() const { return {float(Margin()), float(Margin())}; }

void TvxShadowEffect::ApplyEffect(TvxCanvas& canvas, TvxBitmap& bitmap, float scale) {
  if (bitmap.IsEmpty()) return;
  const TvxBitmap picture = bitmap;
  const uint32_t color = ParseColor(ShadowColor);
  const double alpha = AlphaOf(color) * std::clamp(Opacity, 0.0, 1.0) / 255.0;
  const uint32_t rgb = color & 0xFFFFFF;
  uint32_t* p = bitmap.Bits();
  for (size_t i = 0, n = size_t(bitmap.Width()) * bitmap.Height(); i < n; ++i) {
    uint32_t a = p[i] >> 24;
    if (a > 0) p[i] = ToPremultipliedAlpha(uint32_t(std::lround(alpha * a)) << 24 | rgb);
  }
  StackBlur(bitmap, BlurRadius());
  const float dx = -float(std::lround(std::cos(Radians(Direction)) * Distance * scale));
  const float dy = -float(std::lround(std::sin(Radians(Direction)) * Distance * scale));
  const float w = float(bitmap.Width()), h = float(bitmap.Height());
  canvas.DrawBitmap(picture, {0, 0, w, h}, {dx, dy, dx + w, dy + h}, 1, false);
}

}  // namespace pictorra
