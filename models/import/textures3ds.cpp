#include "models/import/textures3ds.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dx/bitmap.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string result = real;
  std::free(real);
  return result;
}

bool Inside(const std::string& folder, const std::string& path) {
  if (folder == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A path that does not resolve because some part of it does not exist (or is no folder)
// resolves to nothing however it is checked, so the full check below would find nothing
// either. This answers the common case, a texture that is not there, with one system call
// instead of a walk of the whole path; any other outcome goes on to the full check.
bool SurelyMissing(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), F_OK, 0) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

TTextures::TTextures(const std::string& fileName, TdxBitmapList& list, int64_t keptPixels)
    : fileName_(fileName), list_(list), keptShare_(keptPixels) {}

TTextures::~TTextures() = default;

bool TTextures::Add(const std::string& name) {
  auto [it, fresh] = byName_.try_emplace(name);
  if (fresh) it->second = Find(name);
  if (!it->second) return false;
  TdxBitmapStream& item = list_.Bitmaps.Add();
  item.Name = name;
  item.Bitmap.Assign(*it->second);
  return true;
}

std::shared_ptr<const TdxBitmap> TTextures::Find(const std::string& name) {
  const std::string path = TexturePath(fileName_, name);
  if (path.empty() || SurelyMissing(path)) return nullptr;
  if (!folderKnown_) {
    const std::string folder = ExtractFilePath(fileName_);
    folder_ = RealPath(folder.empty() ? "." : folder);
    folderKnown_ = true;
  }
  const std::string real = RealPath(path);
  if (folder_.empty() || !Inside(folder_, real)) return nullptr;
  // The real name, checked above; a link swapped in since is not followed.
  const TRegularFile file = OpenRegularFile(real, TLinks::Refuse);
  if (!file.Fd.IsOpen() || file.Size > kMaxFileBytes) return nullptr;
  const std::pair key{file.Device, file.Inode};
  if (const auto it = byFile_.find(key); it != byFile_.end()) return it->second;
  // Each new file costs its reading and, in every GL context, an upload: the files of one
  // import are bounded in number and bytes as their pixels are.
  if (byFile_.size() >= size_t(kMaxFiles) || file.Size > kMaxImportBytes - bytes_) return nullptr;
  bytes_ += file.Size;
  return byFile_[key] = Decode(file.Fd.Get(), file.Size);
}

std::shared_ptr<const TdxBitmap> TTextures::Decode(int fd, int64_t size) {
  if (kept_ >= keptShare_) return nullptr;  // not a pixel left: no decoder is started for it
  auto bitmap = std::make_shared<TdxBitmap>();
  int64_t pixels = 0;
  const auto room = [&](int width, int height) {
    bitmap->SetSize(width, height);
    return bitmap->Bits();
  };
  const bool decoded = decoder_.Decode(fd, size, kMaxPixels - pixels_, keptShare_ - kept_, room, pixels);
  // A texture whose size was taken counts, decoded or not: its work is done. What it keeps
  // counts once it is kept.
  pixels_ += pixels;
  if (!decoded) return nullptr;
  bitmap->Changed();
  kept_ += int64_t(bitmap->Width()) * bitmap->Height();
  return bitmap;
}

std::string TexturePath(const std::string& fileName, const std::string& name) {
  if (name.empty() || name[0] == '/') return "";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return "";
    start = end + 1;
  }
  return ExtractFilePath(fileName) + name;
}

}  // namespace pictorra
