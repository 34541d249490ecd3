#pragma once
// Bitmap effects drawn around a picture. A caller makes room for the effect with
// GetEffectRect, places the picture at GetEffectOffset inside a bitmap of that size, runs
// ApplyEffect on it and then, unless ReplacesPainting, paints the sharp picture over it.
#include <string>

#include "platform/vx/bitmap.h"

namespace pictorra {

class TvxEffect {
 public:
  virtual ~TvxEffect() = default;
  // The area the effect covers for a picture occupying Rect.
  virtual TvxRect GetEffectRect(const TvxRect& rect) const = 0;
  // Where the picture sits inside the effect area.
  virtual TvxPoint GetEffectOffset() const = 0;
  // Turns Bitmap, holding the picture at GetEffectOffset, into the effect's image;
  // Canvas paints into Bitmap. Scale multiplies the effect's distances.
  virtual void ApplyEffect(TvxCanvas& canvas, TvxBitmap& bitmap, float scale) = 0;
  // True when the effect's image stands for the picture instead of lying under it.
  virtual bool ReplacesPainting() const { return false; }
};

// A soft drop shadow. With m = trunc(20 * Softness), Softness taken as the decimal it was set
// to (to millionths), so 0.7 gives 14, not 13:
// - GetEffectRect(R) is R grown by m on every side, then moved by
//   (cos Direction * Distance, sin Direction * Distance); y grows downwards, so
//   Direction 45 throws the shadow right and down.
// - GetEffectOffset is (m, m).
// - ApplyEffect keeps a copy of Bitmap, gives every pixel with alpha a > 0 the shadow colour
//   with alpha ShadowColor.alpha * Opacity * a / 255 (premultiplied), stack-blurs it with
//   radius trunc(10 * Softness + 5), then paints the copy over it moved by
//   -(round(cos Direction * Distance * Scale), round(sin Direction * Distance * Scale)).
//   The shadow stays where the picture was; the picture moves the other way.
class TvxShadowEffect : public TvxEffect {
 public:
  double Direction = 45;                  // degrees, clockwise from the +x axis on screen
  double Distance = 3;                    // pixels
  std::string ShadowColor = "#FF000000";  // colour text
  double Opacity = 0.6;                   // 0..1
  double Softness = 0.3;                  // 0..3

  TvxRect GetEffectRect(const TvxRect& rect) const override;
  TvxPoint GetEffectOffset() const override;
  void ApplyEffect(TvxCanvas& canvas, TvxBitmap& bitmap, float scale) override;
  bool ReplacesPainting() const override { return false; }

  int Margin() const;      // m
  int BlurRadius() const;  // trunc(10 * Softness + 5)
};

// Blurs every channel of Bitmap with a stack blur (a triangular kernel of the given radius,
// edges repeated). Radius 0 leaves it unchanged.
void StackBlur(TvxBitmap& bitmap, int radius);

}  // namespace pictorra
