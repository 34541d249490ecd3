#pragma once
// The icon formats the window saves, one row each. The format chooser's items, the save
// dialogs and saving are all made from the rows.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/icon_render.h"

namespace pictorra {

// Writes to FileName the previews the format takes, of the six that RenderIconImages
// leaves (largest first).
using TIconSave = void (*)(const TIconPreviews& previews, const std::string& fileName);

struct TIconFormat {
  const char* Caption;     // the chooser's item
  const char* Extension;   // with its dot: the save dialog's default extension and pattern
  const char* FilterName;  // the save dialog's name for the files
  TIconSave Save;

  // "Mac OS X Icon|*.icns"
  std::string Filter() const { return std::string(FilterName) + "|*" + Extension; }
  // The name the save dialog proposes: "myicon.icns".
  std::string DefaultName() const { return std::string("myicon") + Extension; }
};

void SaveIcnsPreviews(const TIconPreviews& previews, const std::string& fileName);  // 16, 32, 48, 128, 256
void SaveIcoPreviews(const TIconPreviews& previews, const std::string& fileName);   // all six
// The 256 image; the encoder follows the file's extension.
void SavePngPreview(const TIconPreviews& previews, const std::string& fileName);

// In the chooser's order.
inline constexpr std::array<TIconFormat, 3> kIconFormats = {{
    {"Mac OS X Icon", ".icns", "Mac OS X Icon", SaveIcnsPreviews},
    {"Windows Icon", ".ico", "Windows Vista Icon", SaveIcoPreviews},
    {"PNG Image", ".png", "Portable Network Graphics", SavePngPreview},
}};

// The row of the format with Extension; one without a row does not compile.
consteval size_t IconFormatIndex(std::string_view extension) {
  size_t i = 0;
  while (kIconFormats[i].Extension != extension) ++i;
  return i;
}

// Writes Previews as the format at FormatIndex to FileName; an index outside the table
// writes nothing. The file is replaced only when complete; failures raise EFCreateError,
// EWriteError or EFilterError, whose messages name the file and the reason.
void SaveIconFile(int formatIndex, const TIconPreviews& previews, const std::string& fileName);

}  // namespace pictorra
