/*
 * Draws a bitmap's full rectangle over the full rectangle of a new square bitmap and returns it.
 */
#include "icons/icon_image.h"

namespace pictorra {

TvxBitmap ScaleIconImage(const TvxBitmap& source, int size) {
  TvxBitmap image(size, size);
  image.Canvas().DrawBitmap(source, {0, 0, float(source.Width()), float(source.Height())},
                            {0, 0, float(size), float(size)}, 1, false);
  return image;
}

}  // namespace pictorra
