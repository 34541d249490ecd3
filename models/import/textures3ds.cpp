#include "models/import/textures3ds.h"

#include <errno.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "models/import/image_whole.h"
#include "platform/dx/bitmap.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

// The loader fed this much at a time, so that a refused size stops the reading early.
constexpr size_t kChunkBytes = 64 * 1024;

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

// Opens a resolved path read-only. Where the kernel can, no link may be met on the way, so
// that nothing swapped in after the path was resolved is followed; else the last part at
// least must not be one. A FIFO or device does not block the open.
int OpenResolved(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  open_how how{};
  how.flags = kFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd);
  return ::open(path.c_str(), kFlags);
}

class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The gdk-pixbuf loader of the raster format the first bytes show, or nullptr: the type a
// file claims by its name plays no part, and no other loader ever sees the bytes.
const char* RasterType(std::span<const uint8_t> b) {
  auto starts = [&b](std::initializer_list<uint8_t> magic) {
    return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "png";
  if (starts({0xFF, 0xD8, 0xFF})) return "jpeg";
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return "gif";
  if (starts({'I', 'I', '*', 0}) || starts({'M', 'M', 0, '*'})) return "tiff";
  if (starts({'B', 'M'})) return "bmp";
  // Targa has no signature: its 18-byte header must be consistent. A colour map comes with
  // the colour-mapped types only, and the depth is one the format knows.
  if (b.size() >= 18) {
    const uint8_t mapType = b[1], type = b[2], depth = b[16];
    const bool mapped = type == 1 || type == 9, known = mapped || type == 2 || type == 3 || type == 10 || type == 11;
    const int width = LoadLE<uint16_t>(&b[12]), height = LoadLE<uint16_t>(&b[14]);
    if (known && mapType == (mapped ? 1 : 0) && width > 0 && height > 0 &&
        (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32))
      return "tga";
  }
  return nullptr;
}

struct TLoad {
  const char* Type;
  int64_t Budget;  // pixels this texture may take
  int64_t Pixels = 0;
  bool Accepted = false, Refused = false;
};

// Runs in the loader before any pixel is decoded. A size of 0 tells the decoder to stop
// without allocating; a smaller one makes it reduce the image as it decodes.
void SizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  TLoad& load = *static_cast<TLoad*>(data);
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
  const bool ours = name && std::strcmp(name, load.Type) == 0;
  g_free(name);
  const int64_t pixels = int64_t(width) * int64_t(height);
  // A decoder asking again gets the size of its first answer; the texture is dropped.
  if (load.Accepted || load.Refused || !ours || width <= 0 || height <= 0 || width > TTextures::kMaxSide || height > TTextures::kMaxSide ||
      pixels > load.Budget) {
    load.Refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  load.Accepted = true;
  load.Pixels = pixels;
  const int side = std::max(width, height);
  if (side <= TTextures::kKeptSide) return;
  const double s = double(TTextures::kKeptSide) / side;
  gdk_pixbuf_loader_set_size(loader, std::clamp(int(std::lround(width * s)), 1, TTextures::kKeptSide),
                             std::clamp(int(std::lround(height * s)), 1, TTextures::kKeptSide));
}

// A path that does not resolve because some part of it does not exist (or is no folder)
// resolves to nothing however it is checked, so the full check below would find nothing
// either. This answers the common case, a texture that is not there, with one system call
// instead of a walk of the whole path; any other outcome goes on to the full check.
bool SurelyMissing(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), F_OK, 0) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

TTextures::TTextures(const std::string& fileName, TdxBitmapList& list) : fileName_(fileName), list_(list) {}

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
  TFd fd(OpenResolved(real));
  struct stat st {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes)
    return nullptr;
  const std::pair key{uint64_t(st.st_dev), uint64_t(st.st_ino)};
  if (const auto it = byFile_.find(key); it != byFile_.end()) return it->second;
  // Each new file costs its reading and, in every GL context, an upload: the files of one
  // import are bounded in number and bytes as their pixels are.
  if (byFile_.size() >= size_t(kMaxFiles) || st.st_size > kMaxImportBytes - bytes_) return nullptr;
  bytes_ += st.st_size;
  return byFile_[key] = Decode(fd.Get(), int64_t(st.st_size));
}

std::shared_ptr<const TdxBitmap> TTextures::Decode(int fd, int64_t size) {
  std::vector<uint8_t> chunk(kChunkBytes);
  auto readChunk = [&](int64_t left) -> ssize_t {
    for (;;) {
      const ssize_t n = ::read(fd, chunk.data(), size_t(std::min<int64_t>(left, int64_t(chunk.size()))));
      if (n >= 0 || errno != EINTR) return n;
    }
  };
  // What the file holds when it was checked, no more, should it grow meanwhile.
  int64_t left = size;
  ssize_t n = readChunk(left);
  if (n <= 0) return nullptr;
  TLoad load{RasterType(std::span(chunk.data(), size_t(n))), kMaxPixels - pixels_};
  if (!load.Type) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(load.Type, nullptr);
  if (!loader) return nullptr;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(SizePrepared), &load);
  // Some decoders fill in what a cut file lacks without a word: such an image is refused
  // like one whose decoder says so.
  TWholeImage whole(load.Type);
  bool ok = true;
  while (ok && n > 0 && !load.Refused) {
    whole.Feed(chunk.data(), size_t(n));
    ok = gdk_pixbuf_loader_write(loader, chunk.data(), size_t(n), nullptr);
    left -= n;
    n = left > 0 ? readChunk(left) : 0;
  }
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && n == 0 && whole.Whole();
  // A texture whose size was taken counts, decoded or not: its work is done.
  if (load.Accepted) pixels_ += load.Pixels;
  std::shared_ptr<TdxBitmap> bitmap;
  const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (ok && load.Accepted && !load.Refused && pixbuf && gdk_pixbuf_get_width(pixbuf) <= kKeptSide &&
      gdk_pixbuf_get_height(pixbuf) <= kKeptSide) {
    bitmap = std::make_shared<TdxBitmap>();
    if (!bitmap->LoadFromPixbuf(pixbuf)) bitmap.reset();
  }
  g_object_unref(loader);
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
