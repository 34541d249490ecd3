#include "platform/vx/effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/vx/color.h"
#include "platform/vx/exact_divide.h"

namespace pictorra {

namespace {

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// One row of Count pixels blurred in place. The kernel weights are
// r + 1 - |k| for |k| <= r; the sum moves along with two running half-sums, so the cost does
// not depend on the radius. Each channel is taken out into a row of its own with the end
// pixels repeated past both ends, so that the loop needs no bounds.
template <typename Divide>
void BlurLine(uint32_t* line, int count, int radius, Divide divide, std::vector<uint8_t>& scratch) {
  const int pad = radius + 2, stride = count + 2 * pad;
  scratch.resize(size_t(stride) * 4 + size_t(count) * 4);
  uint8_t* blurred = scratch.data() + size_t(stride) * 4;  // count pixels, channels in memory order
  for (int i = 0; i < count; ++i) {
    const uint32_t p = line[i];
    for (int c = 0; c < 4; ++c) scratch[size_t(stride) * c + pad + i] = uint8_t(p >> (8 * c));
  }
  const uint32_t half = uint32_t(radius + 1) * uint32_t(radius + 1) / 2;
  for (int c = 0; c < 4; ++c) {
    uint8_t* s = scratch.data() + size_t(stride) * c + pad;
    std::fill(s - pad, s, s[0]);
    std::fill(s + count, s + count + pad, s[count - 1]);
    // sum: the weighted sum at i; ahead: s[i+1 .. i+1+r]; behind: s[i-r .. i].
    uint32_t sum = 0, ahead = 0, behind = 0;
    for (int k = -radius; k <= radius; ++k) sum += uint32_t(radius + 1 - std::abs(k)) * s[k];
    for (int k = 1; k <= radius + 1; ++k) ahead += s[k];
    for (int k = -radius; k <= 0; ++k) behind += s[k];
    for (int i = 0; i < count; ++i) {
      blurred[size_t(i) * 4 + size_t(c)] = uint8_t(divide(sum + half));
      sum += ahead - behind;
      behind += uint32_t(s[i + 1]) - s[i - radius];
      ahead += uint32_t(s[i + 2 + radius]) - s[i + 1];
    }
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t* b = blurred + size_t(i) * 4;
    line[i] = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
  }
}

// Every column of Bitmap blurred as BlurLine does a row, all columns at once a row at a
// time: each byte of a row is one channel of one column, and they all move alike.
template <typename Divide>
void BlurColumns(TvxBitmap& bitmap, int radius, Divide divide) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const size_t n = size_t(w) * 4;
  const std::vector<uint32_t> source(bitmap.Bits(), bitmap.Bits() + size_t(w) * h);
  auto row = [&](int y) { return reinterpret_cast<const uint8_t*>(source.data() + size_t(std::clamp(y, 0, h - 1)) * w); };
  std::vector<uint32_t> sums(n), aheads(n), behinds(n);
  uint32_t *__restrict sum = sums.data(), *__restrict ahead = aheads.data(), *__restrict behind = behinds.data();
  for (int k = -radius; k <= radius; ++k) {
    const uint32_t weight = uint32_t(radius + 1 - std::abs(k));
    const uint8_t* p = row(k);
    for (size_t j = 0; j < n; ++j) sum[j] += weight * p[j];
  }
  for (int k = 1; k <= radius + 1; ++k)
    for (size_t j = 0; j < n; ++j) ahead[j] += row(k)[j];
  for (int k = -radius; k <= 0; ++k)
    for (size_t j = 0; j < n; ++j) behind[j] += row(k)[j];
  const uint32_t half = uint32_t(radius + 1) * uint32_t(radius + 1) / 2;
  for (int y = 0; y < h; ++y) {
    uint8_t* __restrict out = reinterpret_cast<uint8_t*>(bitmap.Scanline(y));
    const uint8_t *next = row(y + 1), *gone = row(y - radius), *coming = row(y + 2 + radius);
    for (size_t j = 0; j < n; ++j) {
      out[j] = uint8_t(divide(sum[j] + half));
      sum[j] += ahead[j] - behind[j];
      behind[j] += uint32_t(next[j]) - gone[j];
      ahead[j] += uint32_t(coming[j]) - next[j];
    }
  }
}

template <typename Divide>
void Blur(TvxBitmap& bitmap, int radius, Divide divide) {
  std::vector<uint8_t> scratch;
  for (int y = 0; y < bitmap.Height(); ++y) BlurLine(bitmap.Scanline(y), bitmap.Width(), radius, divide, scratch);
  BlurColumns(bitmap, radius, divide);
}

}  // namespace

void StackBlur(TvxBitmap& bitmap, int radius) {
  if (radius <= 0 || bitmap.IsEmpty()) return;
  const uint32_t d = uint32_t(radius + 1) * uint32_t(radius + 1);
  if (d <= TExactDivisor::kLargest)
    Blur(bitmap, radius, TExactDivisor(d));
  else
    Blur(bitmap, radius, TPlainDivisor{d});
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
  uint32_t tinted[256] = {};  // by the picture's alpha
  for (uint32_t a = 1; a < 256; ++a) tinted[a] = ToPremultipliedAlpha(uint32_t(std::lround(alpha * a)) << 24 | rgb);
  uint32_t* p = bitmap.Bits();
  for (size_t i = 0, n = size_t(bitmap.Width()) * bitmap.Height(); i < n; ++i)
    if (const uint32_t a = p[i] >> 24; a > 0) p[i] = tinted[a];
  StackBlur(bitmap, BlurRadius());
  const float dx = -float(std::lround(std::cos(Radians(Direction)) * Distance * scale));
  const float dy = -float(std::lround(std::sin(Radians(Direction)) * Distance * scale));
  const float w = float(bitmap.Width()), h = float(bitmap.Height());
  canvas.DrawBitmap(picture, {0, 0, w, h}, {dx, dy, dx + w, dy + h}, 1, false);
}

}  // namespace pictorra
