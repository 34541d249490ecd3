#include "app/model_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "models/import/import3ds.h"
#include "models/import/import_md3.h"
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
  return "Cannot load \"" + (base.empty() ? fileName : base) + "\": " + reason;
}

[[noreturn]] void RaiseOpenError(const std::string& fileName, const std::string& reason) {
  EFOpenError error(fileName);
  error.Message = LoadMessage(fileName, reason, error.Message);
  throw error;
}

class TDescriptor {
 public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  ~TDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

TModelImport ModelImportFor(const std::string& fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".3ds") return TModelImport::Studio3DS;
  if (ext == ".md3") return TModelImport::MD3;
  return TModelImport::None;
}

TModelImport ImportModelStream(const std::string& fileName, TStream& stream, TdxBitmapList* bitmapList,
                               TdxVisualObject& modelGroup) {
  const TModelImport kind = ModelImportFor(fileName);
  switch (kind) {
    case TModelImport::Studio3DS:
      Import3DSModel(fileName, bitmapList, stream, modelGroup, nullptr);
      break;
    case TModelImport::MD3:
      ImportMD3Model(fileName, bitmapList, stream, modelGroup, nullptr);
      break;
    case TModelImport::None:
      break;
  }
  return kind;
}

void ReadModelFile(const std::string& fileName, TMemoryStream& memory, bool read) {
  // Non-blocking, so that opening a FIFO cannot wait for a writer; the checks below are
  // made on what was opened, so nothing can be swapped in between.
  const TDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) RaiseOpenError(fileName, SystemErrorText(errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) RaiseOpenError(fileName, SystemErrorText(errno));
  if (!S_ISREG(st.st_mode)) RaiseOpenError(fileName, "not a regular file");
  if (st.st_size > kMaxModelFileBytes) RaiseOpenError(fileName, "the file is larger than 128 MiB");
  if (!read) return;

  memory.SetSize(st.st_size);
  int64_t got = 0;
  while (got < st.st_size) {
    const ssize_t n = ::read(fd.Get(), memory.Memory() + got, size_t(st.st_size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(LoadMessage(fileName, SystemErrorText(errno), "Stream read error"));
    if (n == 0) break;  // the file shrank since fstat: what is there is the file
    got += n;
  }
  memory.SetSize(got);
  memory.SetPosition(0);
}

TModelImport ImportModelFile(const std::string& fileName, TdxBitmapList* bitmapList, TdxVisualObject& modelGroup) {
  const TModelImport kind = ModelImportFor(fileName);
  // The model shown may be about to go; while the new one is read and built its GPU copies
  // would be held beside it (in main memory with a software renderer). They are made again
  // at the next frame if it stays.
  if (kind != TModelImport::None) ReleaseGpuCopies();
  TMemoryStream memory;
  try {
    ReadModelFile(fileName, memory, kind != TModelImport::None);
  } catch (const std::bad_alloc&) {
    throw Exception(LoadMessage(fileName, "not enough memory"));
  }
  try {
    return ImportModelStream(fileName, memory, bitmapList, modelGroup);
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
