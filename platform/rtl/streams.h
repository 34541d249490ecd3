#pragma once
// Byte streams: the abstract TStream, an in-memory stream and file streams; open files.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pictorra {

enum class TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads or writes up to Count bytes at the position; returns how many were moved.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new one. Positions past the end are allowed.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;
  virtual void SetSize(int64_t size) = 0;
  // All the stream's bytes where they lie in memory, for a reader that decodes them in place
  // instead of reading them; none for a stream that does not hold them so (a file). A stream
  // that reads otherwise than from these bytes must give none. Writing to the stream or
  // resizing it may move them.
  virtual std::optional<std::span<const uint8_t>> MemoryBytes() const { return std::nullopt; }

  int64_t Position() const { return const_cast<TStream*>(this)->Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  // Bytes between the position and the end (0 when the position is past the end).
  int64_t Remaining() const;

  // All or nothing: raise EReadError ("Stream read error") / EWriteError ("Stream write error").
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies Count bytes from Source's position; Count 0 copies all of Source from its start.
  // Returns the number of bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;
  std::optional<std::span<const uint8_t>> MemoryBytes() const override { return std::span<const uint8_t>(data_); }

  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }
  void Clear();  // empty, position 0
  void LoadFromFile(const std::string& fileName);

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// An open file descriptor, closed with the guard.
class TDescriptor {
 public:
  TDescriptor() = default;
  explicit TDescriptor(int fd) : fd_(fd) {}
  ~TDescriptor();
  TDescriptor(TDescriptor&& other) noexcept;
  TDescriptor& operator=(TDescriptor&& other) noexcept;
  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A file open for reading that is a regular file, and which file it is.
struct TRegularFile {
  TDescriptor Fd;  // not open when the file could not be opened or is no regular file
  int64_t Size = 0;
  uint64_t Device = 0, Inode = 0;
  std::string Failure;  // why Fd is not open: the system's text, or "not a regular file"
};

enum class TLinks { Follow, Refuse };

// Opens FileName read-only and keeps it open only if it is a regular file (not a FIFO, a
// device or a folder). The check is made on what was opened, so nothing can be swapped in
// between; the open does not wait for a FIFO's writer, takes no terminal as the process's
// own and does not pass on to programs started later. With TLinks::Refuse no symbolic link
// may be met on the way where the kernel can tell, else at least the last part may not be one.
TRegularFile OpenRegularFile(const std::string& fileName, TLinks links = TLinks::Follow);

enum class TFileMode { fmCreate, fmOpenRead, fmOpenReadWrite };

// A file stream. fmCreate creates the file or empties an existing one (EFCreateError on
// failure); fmOpenRead opens an existing file read-only (EFOpenError on failure).
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const { return fileName_; }

 protected:
  TFileStream() = default;
  int fd_ = -1;
  std::string fileName_;
};

// Writes a new file beside the target and renames it over the target on Commit, so a
// failed save never leaves a truncated file or destroys the old one. Without Commit the
// temporary file is removed. The target is what a plain create would write: a link is
// followed and the file it leads to is replaced in that file's folder (a dangling link's
// file is created there); a target that is not a regular file, or that this user may not
// write, is refused and left as it was. A file the user may write in a folder the user may
// not (or, in a sticky folder, may not replace) is written in place at Commit, from a copy
// made first. A replaced file keeps its permissions without the set-user-ID and set-group-ID
// bits, and its owner and group where the process may set them. Failures name the file and
// the system's reason: a file that cannot be created or replaced raises EFCreateError
// ("Cannot save "icon.icns": Permission denied (Unable to create file "<name>")"), a failed
// write EWriteError ("Cannot save "icon.icns": No space left on device (Stream write error)").
class TAtomicFileStream : public TFileStream {
 public:
  explicit TAtomicFileStream(const std::string& fileName);
  ~TAtomicFileStream() override;
  int64_t Write(const void* buffer, int64_t count) override;
  void Commit();

 private:
  // The file being replaced, held open for writing from the start.
  struct TTarget {
    TDescriptor fd;
    unsigned mode = 0;
  };
  void WriteInPlace();

  std::string path_;      // the file name with its links followed
  std::string tempName_;  // empty when the file is written in place
  TTarget target_;
  bool committed_ = false;
};

// Writes Bytes to FileName through a TAtomicFileStream.
void WriteFileAtomic(const std::string& fileName, const void* bytes, int64_t count);

}  // namespace pictorra
