#include "platform/vx/image_filter.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/vx/bitmap.h"
#include "platform/vx/color.h"

namespace pictorra {

namespace {

struct PixbufDeleter {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};

// Red, green, blue (and alpha) bytes per pixel, rows from the top.
std::vector<uint8_t> PixbufSamples(const TvxBitmap& bitmap, bool alpha) {
  // Widened before multiplying, so the product is not computed in int.
  const size_t count = size_t(bitmap.Width()) * bitmap.Height();
  std::vector<uint8_t> samples(count * (alpha ? 4 : 3));
  uint8_t* out = samples.data();
  const uint32_t* in = bitmap.Bits();
  for (size_t i = 0; i < count; ++i) {
    if (alpha) {
      uint32_t p = ToStraightAlpha(in[i]);
      *out++ = RedOf(p), *out++ = GreenOf(p), *out++ = BlueOf(p), *out++ = AlphaOf(p);
    } else {
      // Over white: premultiplied colour plus the white that shows through.
      uint32_t p = in[i], white = 255 - AlphaOf(p);
      // Half-transparent black (alpha 128, colour 0) gives white 127 and so mid grey 127. The
      // clamp stops a sum above 255 from wrapping to a dark value.
      auto channel = [white](uint32_t c) { return uint8_t(std::min<uint32_t>(255, c + white)); };
      *out++ = channel(RedOf(p)), *out++ = channel(GreenOf(p)), *out++ = channel(BlueOf(p));
    }
  }
  return samples;
}

// The encoders by the extensions that pick them. JPEG and BMP files keep no alpha: their
// pixels are drawn over white, so that a soft edge or shadow fades to white as it does
// over a light page, instead of turning into a dark halo.
constexpr struct {
  const char* ext;
  const char* encoder;
  bool alpha;
} kEncoders[] = {{".jpg", "jpeg", false}, {".jpeg", "jpeg", false}, {".bmp", "bmp", false}, {".png", "png", true},
                 {".tif", "tiff", true},  {".tiff", "tiff", true},   {".gif", "gif", true}};

bool KeepsAlpha(const std::string& format) {
  for (const auto& e : kEncoders)
    if (format == e.encoder) return e.alpha;
  return true;
}

// Appends the encoding to Stream; returns "" when it worked, else the encoder's reason.
std::string Encode(TStream& stream, const TvxBitmap& bitmap, const std::string& format) {
  const bool alpha = KeepsAlpha(format);
  std::vector<uint8_t> samples = PixbufSamples(bitmap, alpha);
  std::unique_ptr<GdkPixbuf, PixbufDeleter> pixbuf(
      gdk_pixbuf_new_from_data(samples.data(), GDK_COLORSPACE_RGB, alpha, 8, bitmap.Width(), bitmap.Height(),
                               bitmap.Width() * (alpha ? 4 : 3), nullptr, nullptr));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // zlib's fastest level: four times quicker than the default for a few percent more bytes,
  // which keeps an icon save well under the time a person notices.
  const bool png = format == "png";
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format.c_str(), &error, png ? "compression" : nullptr,
                                 "1", nullptr)) {
    std::string reason = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    g_free(buffer);
    return reason;
  }
  std::unique_ptr<gchar, decltype(&g_free)> owned(buffer, &g_free);
  stream.WriteBuffer(buffer, int64_t(size));
  return "";
}

}  // namespace

void TvxFilterGtk::SaveToStream(TStream& stream, const TvxBitmap& bitmap, const std::string& format) {
  if (bitmap.IsEmpty()) throw EFilterError(Format("Unable to save an empty image as %s", format.c_str()));
  if (const std::string reason = Encode(stream, bitmap, format); !reason.empty())
    throw EFilterError(Format("Unable to save image as %s: %s", format.c_str(), reason.c_str()));
}

void TvxFilterGtk::SaveToFile(const std::string& fileName, const TvxBitmap& bitmap) {
  const std::string format = EncoderForFile(fileName);
  if (bitmap.IsEmpty())
    throw EFilterError(
        FileErrorMessage("save", fileName, "the image is empty", "Unable to save an empty image as " + format));
  TMemoryStream encoded;
  if (const std::string reason = Encode(encoded, bitmap, format); !reason.empty())
    throw EFilterError(FileErrorMessage("save", fileName, reason, "Unable to save image as " + format));
  WriteFileAtomic(fileName, encoded.Memory(), encoded.Size());
}

std::string TvxFilterGtk::EncoderForFile(const std::string& fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  for (const auto& e : kEncoders)
    if (ext == e.ext) return e.encoder;
  return "png";
}

std::unique_ptr<TvxFilterGtk> DefaultFilterClass() { return std::make_unique<TvxFilterGtk>(); }

void TvxBitmap::SaveToFile(const std::string& fileName) const { DefaultFilterClass()->SaveToFile(fileName, *this); }

}  // namespace pictorra
