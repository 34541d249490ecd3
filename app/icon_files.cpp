/*
 * Passes the rendered previews to the icon encoders: SaveIconFile picks a row of kIconFormats by
 * index, and that row's function looks up its images by pixel size.
 */
#include "app/icon_files.h"

#include "icons/icns.h"
#include "icons/ico.h"
#include "platform/vx/bitmap.h"

namespace pictorra {

namespace {

// The preview of Size pixels square.
const TvxBitmap* Preview(const TIconPreviews& previews, int size) {
  // The search has no end check, so size must be in kIconPreviewSizes; 48, for example, stops at
  // index 3.
  size_t i = 0;
  while (kIconPreviewSizes[i] != size) ++i;
  return previews[i];
}

}  // namespace

void SaveIcnsPreviews(const TIconPreviews& p, const std::string& fileName) {
  // These five entries are dereferenced, so none may be null.
  SaveIcns(*Preview(p, 16), *Preview(p, 32), *Preview(p, 48), *Preview(p, 128), *Preview(p, 256), fileName);
}

void SaveIcoPreviews(const TIconPreviews& p, const std::string& fileName) {
  SaveIco(Preview(p, 16), Preview(p, 32), Preview(p, 48), Preview(p, 64), Preview(p, 128), Preview(p, 256), fileName);
}

void SavePngPreview(const TIconPreviews& p, const std::string& fileName) { Preview(p, 256)->SaveToFile(fileName); }

void SaveIconFile(int formatIndex, const TIconPreviews& previews, const std::string& fileName) {
  if (formatIndex >= 0 && size_t(formatIndex) < kIconFormats.size())
    kIconFormats[size_t(formatIndex)].Save(previews, fileName);
}

}  // namespace pictorra
