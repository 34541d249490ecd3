#pragma once
// Encodes bitmaps as image files through gdk-pixbuf.
#include <memory>
#include <string>

#include "platform/rtl/exceptions.h"

namespace pictorra {

class TStream;
class TvxBitmap;

// An image that cannot be encoded: an empty bitmap, or a type the encoder cannot write.
PICTORRA_EXCEPTION(EFilterError, Exception)

class TvxFilterGtk {
 public:
  // Appends the encoding of Bitmap as Format ("png", "jpeg", "bmp", "tiff", ...) to Stream.
  // Colour is stored straight (not premultiplied); "jpeg" and "bmp" keep no alpha, so their
  // pixels are composited over white. Raises EFilterError when the encoder fails.
  void SaveToStream(TStream& stream, const TvxBitmap& bitmap, const std::string& format);
  // Saves Bitmap with the encoder that the file's extension names (EncoderForFile). The
  // file is written beside the target and renamed over it when complete: EFilterError or
  // EFCreateError / EWriteError, each naming the file and the reason ("Cannot save
  // "x.gif": <reason> (Unable to save image as gif)"), leave any old file untouched.
  void SaveToFile(const std::string& fileName, const TvxBitmap& bitmap);
  // ".jpg"/".jpeg" jpeg, ".bmp" bmp, ".png" png, ".tif"/".tiff" tiff, ".gif" gif, in any
  // case; any other extension, or none, png.
  static std::string EncoderForFile(const std::string& fileName);
};

// A new instance of the default image filter.
std::unique_ptr<TvxFilterGtk> DefaultFilterClass();

}  // namespace pictorra
