/*
 * Sorts out the six previews by their fixed positions and hands those a format needs to its
 * writer; all six pointers must be non-null, because each is dereferenced before the format index
 * is looked at.
 */
#include "app/icon_files.h"

#include "icons/icns.h"
#include "icons/ico.h"
#include "platform/vx/bitmap.h"

namespace pictorra {

void SaveIconFile(int formatIndex, const TIconPreviews& previews, const std::string& fileName) {
  // Previews run 256, 128, 64, 48, 32, 16.
  const TvxBitmap &bmp256 = *previews[0], &bmp128 = *previews[1], &bmp64 = *previews[2], &bmp48 = *previews[3],
                  &bmp32 = *previews[4], &bmp16 = *previews[5];
  switch (formatIndex) {
    case 0:
      SaveIcns(bmp16, bmp32, bmp48, bmp128, bmp256, fileName);
      break;
    case 1:
      SaveIco(&bmp16, &bmp32, &bmp48, &bmp64, &bmp128, &bmp256, fileName);
      break;
    case 2:
      bmp256.SaveToFile(fileName);
      break;
    default:
      break;
  }
}

}  // namespace pictorra
