#pragma once
// The image every icon writer stores for one size.
#include "platform/vx/bitmap.h"

namespace pictorra {

// The whole of Source scaled into a new transparent Size x Size bitmap with the
// high-quality filter; sources of another size or shape are stretched to fill it.
TvxBitmap ScaleIconImage(const TvxBitmap& source, int size);

}  // namespace pictorra
