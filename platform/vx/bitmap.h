#pragma once
// 32-bit bitmaps: premultiplied 0xAARRGGBB words (bytes B, G, R, A in memory), rows top to
// bottom, stride 4 * Width, held in a cairo ARGB32 image surface.
#include <cstdint>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace pictorra {

struct TvxPoint {
  float X = 0, Y = 0;
};

struct TvxRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
};

class TvxBitmap;

// Paints into a bitmap.
class TvxCanvas {
 public:
  explicit TvxCanvas(TvxBitmap& target) : target_(target) {}
  // Paints SrcRect of Source over DstRect of the target (source-over, premultiplied),
  // clipped to DstRect and to the target, with the given opacity (0..1). HighSpeed false
  // scales with an area-averaging filter: an exact box average when both rectangles are
  // whole pixels and the source is a whole multiple of the destination (1024 -> 256, 1:1
  // copies), cairo's good filter otherwise. Edges are padded, never faded, so an opaque
  // image stays opaque to its edges. HighSpeed true samples the nearest pixel.
  void DrawBitmap(const TvxBitmap& source, const TvxRect& srcRect, const TvxRect& dstRect, float opacity,
                  bool highSpeed);

 private:
  TvxBitmap& target_;
};

class TvxBitmap {
 public:
  TvxBitmap(int width = 0, int height = 0);  // transparent
  ~TvxBitmap();
  TvxBitmap(const TvxBitmap& other);
  TvxBitmap& operator=(const TvxBitmap& other);
  TvxBitmap(TvxBitmap&& other) noexcept;  // other is left empty
  TvxBitmap& operator=(TvxBitmap&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  void SetSize(int width, int height);  // contents become transparent
  void Clear(uint32_t color);           // every pixel := color (premultiplied word)
  uint32_t* Scanline(int y);
  const uint32_t* Scanline(int y) const;
  uint32_t* Bits() { return Scanline(0); }
  const uint32_t* Bits() const { return Scanline(0); }
  TvxCanvas& Canvas() { return canvas_; }
  // Saves through the default image filter; the encoder follows the extension.
  void SaveToFile(const std::string& fileName) const;

  // The cairo surface behind the pixels (nullptr for an empty bitmap). Call
  // cairo_surface_mark_dirty after writing pixels directly and before cairo reads them.
  cairo_surface_t* Surface() const { return surface_; }

 private:
  int width_ = 0, height_ = 0;
  cairo_surface_t* surface_ = nullptr;
  TvxCanvas canvas_{*this};
};

}  // namespace pictorra
