#pragma once
// Whether the bytes of a raster image hold the whole image its header claims, and whether
// they ask a decoder for far more than such an image needs. Some decoders take a file cut
// short, or pixel data that ends before the image does, without a word and fill the rest;
// this tells such an image from a whole one, fed the same bytes. Fed before the decoder
// sees the same bytes, it also stops the images whose decoding costs many times their size.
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
  // - JPEG: every scan's coded data holds all its blocks, the scans give every component
  //   all its coefficients, and the markers run to the end of image; a coded error, or a
  //   scan that needs bits past its data (which a decoder fills with grey), is damage;
  // - BMP: the pixel rows are all there (run-length coded: up to the end-of-bitmap code),
  //   read from where the pixel offset says, which must be where the palette ends;
  // - GIF: every frame's codes give all its pixels, and the trailer follows.
  bool Whole() const;
  // True once the bytes fed so far ask for work or memory a texture may not take:
  // - JPEG: more than kMaxJpegScans scans, each of which a decoder takes as a pass over
  //   every block;
  // - PNG: text chunks that hold more than kMaxPngText bytes once inflated, all of which
  //   a decoder keeps;
  // - GIF: a first frame that does not lie inside its screen (a decoder makes all of it,
  //   while the screen is the size it reports), or whose codes are many more than its pixels.
  bool TooCostly() const;
  // True once the bytes fed so far cannot make a whole image, whatever follows them: a
  // decoder need not be given more.
  bool Broken() const;
  // GIF: the bytes up to the end of the first frame, once it has ended; else 0.
  uint64_t FirstFrameEnd() const;

  static constexpr int kMaxJpegScans = 100;
  static constexpr uint64_t kMaxPngText = uint64_t(8) << 20;

  class TFormat;

 private:
  std::unique_ptr<TFormat> format_;
};

}  // namespace pictorra
