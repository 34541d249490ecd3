#pragma once
// The Windows icon file writer.
#include <cstdint>
#include <string>

namespace pictorra {

class TStream;
class TvxBitmap;

// Writes the given images (any may be null) as a Windows icon file, each scaled to the
// size in its name: 32, 48, 64, 128 as 32-bit bitmaps with their 1-bit mask, 256 as a PNG,
// then 16, in that order. The file is written beside the target and renamed over it when
// complete: EFCreateError or EWriteError, naming the file and the system's reason, leave
// any old file untouched.
void SaveIco(const TvxBitmap* bmp16, const TvxBitmap* bmp32, const TvxBitmap* bmp48, const TvxBitmap* bmp64,
             const TvxBitmap* bmp128, const TvxBitmap* bmp256, const std::string& fileName);

// Writes Width pixel words of Row as blue, green, red, alpha bytes.
void WriteIcoRow(TStream& stream, const uint32_t* row, int32_t width);

}  // namespace pictorra
