#pragma once
// Whether the bytes of a raster image hold the whole image its header claims. Some decoders
// take a file cut short, or pixel data that ends before the image does, without a word and
// fill the rest; this tells such an image from a whole one, fed the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pictorra {

class TWholeImage {
 public:
  // Type is a decoder's name: "png", "jpeg", "bmp" or "gif" are checked here; the decoders
  // of other types report a partial image themselves, so theirs count as whole.
  explicit TWholeImage(const char* type);
  ~TWholeImage();
  TWholeImage(const TWholeImage&) = delete;
  TWholeImage& operator=(const TWholeImage&) = delete;

  // The file's next bytes.
  void Feed(const uint8_t* data, size_t size);
  // True once the bytes fed so far hold every pixel and the image's end:
  // - PNG: the compressed data inflates to every row the header asks for, and IEND follows;
  // - JPEG: the markers run to the end of image, after at least one scan;
  // - BMP: the pixel rows are all there (run-length coded: up to the end-of-bitmap code);
  // - GIF: every frame's codes give all its pixels, and the trailer follows.
  bool Whole() const;

  class TFormat;

 private:
  std::unique_ptr<TFormat> format_;
};

}  // namespace pictorra
