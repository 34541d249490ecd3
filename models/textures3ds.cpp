/*
 * Copies the texture files a model's materials name into a bitmap list, decoding each name at most
 * once. Add looks the name up in a map of decoded bitmaps; Decode fills a new entry once
 * TexturePath has accepted the name. The file name and the list are held by reference, so both
 * must outlive this object.
 */
#include "models/textures3ds.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/dx/bitmap.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

// Texture files beyond this are not read: no icon needs them, and a hostile name could
// point at anything in the folder.
constexpr int64_t kMaxTextureBytes = int64_t(64) << 20;

}  // namespace

TTextures::TTextures(const std::string& fileName, TdxBitmapList& list) : fileName_(fileName), list_(list) {}

TTextures::~TTextures() = default;

bool TTextures::Add(const std::string& name) {
  auto [it, fresh] = decoded_.try_emplace(name);
  // A failed decode stays in the map as null, so later meshes with that name fail without another
  // read.
  if (fresh) it->second = Decode(name);
  const TdxBitmap* source = it->second.get();
  if (!source) return false;
  TdxBitmapStream& item = list_.Bitmaps.Add();
  item.Name = name;
  item.Bitmap.SetSize(source->Width(), source->Height());
  std::memcpy(item.Bitmap.Bits(), source->Bits(), size_t(source->Width()) * size_t(source->Height()) * 4);
  item.Bitmap.Changed();
  return true;
}

std::unique_ptr<TdxBitmap> TTextures::Decode(const std::string& name) const {
  const std::string path = TexturePath(fileName_, name);
  if (path.empty()) return nullptr;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxTextureBytes) return nullptr;
  auto bitmap = std::make_unique<TdxBitmap>();
  if (!bitmap->LoadFromFile(path, 0) || bitmap->IsEmpty()) return nullptr;
  return bitmap;
}

std::string TexturePath(const std::string& fileName, const std::string& name) {
  if (name.empty() || name[0] == '/') return "";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    // Only a whole part is refused: "a/../b" stops at its second part, while "a..b" passes.
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return "";
    start = end + 1;
  }
  return ExtractFilePath(fileName) + name;
}

}  // namespace pictorra
