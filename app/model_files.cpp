#include "app/model_files.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/gl/gl_canvas.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

// Cannot load "<base name>": <reason>, with " (<detail>)" when there is one.
std::string LoadMessage(const std::string& fileName, const std::string& reason, const std::string& detail = "") {
  if (!detail.empty()) return FileErrorMessage("load", fileName, reason, detail);
  const std::string base = ExtractFileName(fileName);
  // A name ending in a slash, such as "/models/", has no base name, so the full name is shown
  // instead of empty quotes.
  return "Cannot load \"" + (base.empty() ? fileName : base) + "\": " + reason;
}

[[noreturn]] void RaiseOpenError(const std::string& fileName, const std::string& reason) {
  EFOpenError error(fileName);
  error.Message = LoadMessage(fileName, reason, error.Message);
  throw error;
}

}  // namespace

const TModelFormat* ModelFormatFor(const std::string& fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  for (const TModelFormat& format : kModelFormats)
    if (ext == format.Extension) return &format;
  return nullptr;
}

std::string ModelOpenFilter() {
  std::string all, each;
  for (const TModelFormat& format : kModelFormats) {
    const std::string pattern = std::string("*") + format.Extension;
    all += (all.empty() ? "" : ";") + pattern;
    each += "|" + std::string(format.FilterName) + " (" + pattern + ")|" + pattern;
  }
  return "All Files (" + all + ")|" + all + each;
}

const TModelFormat* ImportModelStream(const std::string& fileName, TStream& stream, TdxBitmapList* bitmapList,
                                      TdxVisualObject& modelGroup, const std::function<void()>& streamRead) {
  const TModelFormat* format = ModelFormatFor(fileName);
  if (format) format->Import(fileName, bitmapList, stream, modelGroup, nullptr, streamRead);
  return format;
}

void ReadModelFile(const std::string& fileName, TMemoryStream& memory, bool read) {
  const TRegularFile file = OpenRegularFile(fileName);
  if (!file.Fd.IsOpen()) RaiseOpenError(fileName, file.Failure);
  if (file.Size > kMaxModelFileBytes) RaiseOpenError(fileName, "the file is larger than 128 MiB");
  if (!read) return;

  memory.SetSize(file.Size);
  int64_t got = 0;
  while (got < file.Size) {
    const ssize_t n = ::read(file.Fd.Get(), memory.Memory() + got, size_t(file.Size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(LoadMessage(fileName, SystemErrorText(errno), "Stream read error"));
    if (n == 0) break;  // the file shrank since fstat: what is there is the file
    got += n;
  }
  memory.SetSize(got);
  memory.SetPosition(0);
}

const TModelFormat* ImportModelFile(const std::string& fileName, TdxBitmapList* bitmapList,
                                    TdxVisualObject& modelGroup) {
  // Blocks of a megabyte and more are mapped each on its own, so that what a model frees
  // (its file's arrays, the GPU copies of its meshes and textures) goes back to the system
  // as it is freed. By default the C library raises that threshold to the largest block
  // freed so far and takes such blocks from its heap, whose freed room it keeps: a large
  // model loaded after another would take some 100 MiB more than on its own.
  static const bool mapped = ::mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1;
  (void)mapped;
  const TModelFormat* format = ModelFormatFor(fileName);
  // The model shown may be about to go; while the new one is read and built its GPU copies
  // would be held beside it (in main memory with a software renderer). They are made again
  // at the next frame if it stays. Those of small meshes come from the C library's heap,
  // which keeps what is freed there until told otherwise.
  if (format) {
    ReleaseGpuCopies();
    ::malloc_trim(0);
  }
  TMemoryStream memory;
  try {
    ReadModelFile(fileName, memory, format != nullptr);
  } catch (const std::bad_alloc&) {
    throw Exception(LoadMessage(fileName, "not enough memory"));
  }
  try {
    return ImportModelStream(fileName, memory, bitmapList, modelGroup, [&memory] { memory.Clear(); });
  } catch (Exception& e) {
    // A short read is the stream's own error, which says nothing of the file.
    if (dynamic_cast<const EReadError*>(&e))
      e.Message = LoadMessage(fileName, "the file ends too early", e.Message);
    else
      e.Message = LoadMessage(fileName, e.Message);
    throw;
  } catch (const std::bad_alloc&) {
    throw Exception(LoadMessage(fileName, "not enough memory"));
  }
}

}  // namespace pictorra
