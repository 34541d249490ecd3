#pragma once
// The Mac icon file writer.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/streams.h"
#include "platform/vx/bitmap.h"

namespace pictorra {

// Writes the five images as a Mac icon file; each image is scaled to its element's size.
// The file is assembled in memory, written beside the target and renamed over it when
// complete: EFCreateError or EWriteError, naming the file and the system's reason, leave
// any old file untouched.
void SaveIcns(const TvxBitmap& bmp16, const TvxBitmap& bmp32, const TvxBitmap& bmp48, const TvxBitmap& bmp128,
              const TvxBitmap& bmp256, const std::string& fileName);

// The colour element (red, green and blue channels packed) followed by the mask element
// (alpha unpacked) of Source scaled to Size: 16 "is32"/"s8mk", 32 "il32"/"l8mk",
// 48 "ih32"/"h8mk" or 128 "it32"/"t8mk". Other sizes raise EArgumentError.
std::unique_ptr<TMemoryStream> BuildIcnsElement(const TvxBitmap& source, int size);

// The "ic08" element: Source scaled to 256 as a JP2 file. When the encoding fails the
// element is the 8 bytes of its code and length.
std::unique_ptr<TMemoryStream> BuildIc08Element(const TvxBitmap& source);

}  // namespace pictorra
