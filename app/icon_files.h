#pragma once
// Saving the preview images in the format chosen in the window.
#include <array>
#include <string>

#include "app/icon_render.h"

namespace pictorra {

// The formats by their chooser index, with the extension of the proposed file name.
struct TIconFormat {
  const char* Caption;
  const char* Extension;  // with its dot
};
inline constexpr std::array<TIconFormat, 3> kIconFormats = {{
    {"Mac OS X Icon", ".icns"},  // the 16, 32, 48, 128 and 256 images
    {"Windows Icon", ".ico"},    // all six
    {"PNG Image", ".png"},       // the 256 image; the encoder follows the file's extension
}};

// Writes Previews (all six, largest first, as RenderIconImages leaves them) as the format at
// FormatIndex to FileName; an index outside the table writes nothing. The file is replaced
// only when complete; failures raise EFCreateError, EWriteError or EFilterError, whose
// messages name the file and the reason.
void SaveIconFile(int formatIndex, const TIconPreviews& previews, const std::string& fileName);

}  // namespace pictorra
