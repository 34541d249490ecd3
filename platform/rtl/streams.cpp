/*
 * Implements byte streams over memory and over POSIX file descriptors. Read and Write may move
 * fewer bytes than asked, and ReadBuffer, WriteBuffer and CopyFrom build on them to turn a
 * shortfall into an exception. The atomic stream inherits the file stream's descriptor handling
 * but points it at a temporary file, which replaces the target only when Commit succeeds.
 */
#include "platform/rtl/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

// Writes until all of Count is written or the system refuses; Error then holds its errno.
int64_t WriteFully(int fd, const void* buffer, int64_t count, int& error) {
  int64_t done = 0;
  while (done < count) {
    // write may take only part of the data, so each round goes on from what is done. An
    // interrupted call is repeated.
    ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands in to give the caller a reason.
      error = n < 0 ? errno : EIO;
      break;
    }
    done += n;
  }
  return done;
}

[[noreturn]] void RaiseSaveWriteError(const std::string& fileName, int error) {
  throw EWriteError(FileErrorMessage("save", fileName, SystemErrorText(error), "Stream write error"));
}

}  // namespace

int64_t TStream::Remaining() const { return std::max<int64_t>(0, Size() - Position()); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A count of 0 never reaches Read, so the buffer may then be null. After a short read the
  // position has already moved by the bytes that were read.
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) RaiseReadError();
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) RaiseWriteError();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 1 << 20;
  // The buffer is no larger than the copy needs, at most 1 MiB. A copy of 2.5 MiB runs as 1, 1 and
  // 0.5 MiB; if a later chunk throws, the earlier ones stay written.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// --- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= Size()) return 0;
  int64_t n = std::min(count, Size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // The position may lie past the end, and resize fills the gap with zeros: with size 4 and
  // position 10, writing 2 bytes gives size 12 with bytes 4 to 9 zero.
  if (pos_ + count > Size()) {
    // Grow geometrically so that many small writes stay linear.
    if (static_cast<size_t>(pos_ + count) > data_.capacity())
      data_.reserve(std::max<size_t>(static_cast<size_t>(pos_ + count), data_.capacity() * 2));
    data_.resize(static_cast<size_t>(pos_ + count));
  }
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
  // A position before the start becomes 0. One past the end is kept, and the data grows only when
  // something is written there.
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  // Shrinking pulls the position back to the new end; growing adds zero bytes and leaves it alone.
  pos_ = std::min(pos_, Size());
}

void TMemoryStream::Clear() {
  data_.clear();
  // clear alone keeps the capacity, so this asks for the memory to be given back.
  data_.shrink_to_fit();
  pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  // Opened before Clear, so a file that cannot be opened leaves the present contents untouched.
  TFileStream file(fileName, TFileMode::fmOpenRead);
  Clear();
  SetSize(file.Size());
  file.ReadBuffer(data_.data(), Size());
  pos_ = 0;
}

// --- TFileStream

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
  if (mode == TFileMode::fmCreate) {
    // The descriptor is write-only, so Read on a created file returns 0. The umask narrows the
    // 0666.
    fd_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EFCreateError(fileName);
  } else {
    int flags = mode == TFileMode::fmOpenRead ? O_RDONLY : O_RDWR;
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0) throw EFOpenError(fileName);
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // The end of the file and an error both end the loop and look alike to the caller; ReadBuffer
    // raises for either.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int error = 0;
  // The reason for a failure is dropped here and shows only as a short count.
  return WriteFully(fd_, buffer, count, error);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  // A failed lseek leaves the position where it was, so that is returned. A seek to before the
  // start thus does not move, where TMemoryStream goes to 0.
  return r < 0 ? ::lseek(fd_, 0, SEEK_CUR) : r;
}

int64_t TFileStream::Size() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? st.st_size : 0;
}

void TFileStream::SetSize(int64_t size) {
  // The position stays as it is, even when the file becomes shorter than that.
  if (::ftruncate(fd_, size) != 0) RaiseWriteError();
}

// --- TAtomicFileStream

TAtomicFileStream::TAtomicFileStream(const std::string& fileName) {
  // The base's default constructor opens nothing, so the target is only named here and not
  // touched.
  fileName_ = fileName;
  // A short name of our own: the target's name may take all of the folder's 255 bytes.
  const std::string dir = ExtractFilePath(fileName);
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  std::string name = (dir.empty() ? std::string("./") : dir) + ".pictorra-XXXXXX";
  // mkostemp writes the chosen name over the X characters, so the name is saved only afterwards.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) throw EFCreateError(fileName, errno);
  tempName_ = name;
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0) {
    // Replacing a file keeps its owner and group where we may give them away (as root, or
    // the group alone when we belong to it), then its permissions: chown clears set-id bits.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0 && ::fchown(fd_, uid_t(-1), st.st_gid) != 0) {
      // Neither: the file becomes ours, as a new file would.
    }
    ::fchmod(fd_, st.st_mode & 07777);
  } else {
    // What an ordinary create would give (mkstemp makes it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
}

TAtomicFileStream::~TAtomicFileStream() {
  // Also runs after a failed Commit, which has already set fd_ to -1, so only the unlink is left
  // to do. Setting it to -1 here keeps the base destructor from closing it twice.
  if (!committed_) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(tempName_.c_str());
  }
}

int64_t TAtomicFileStream::Write(const void* buffer, int64_t count) {
  int error = 0;
  const int64_t n = WriteFully(fd_, buffer, count, error);
  // Throws instead of returning a short count, so WriteBuffer's general error gives way to one
  // that names the file and the reason.
  if (n != count) RaiseSaveWriteError(fileName_, error);
  return n;
}

void TAtomicFileStream::Commit() {
  if (committed_) return;
  // A full disk may show only here, when the file system writes what it held back.
  int error = ::fsync(fd_) == 0 ? 0 : errno;
  // The file is closed even when fsync failed, and the first error is the one reported.
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) RaiseSaveWriteError(fileName_, error);
  // Until this rename the old target is whole, and the rename swaps it in one step.
  if (::rename(tempName_.c_str(), fileName_.c_str()) != 0) throw EFCreateError(fileName_, errno);
  // Set last, so that a failed rename still leaves the temporary file for the destructor to
  // remove.
  committed_ = true;
}

void WriteFileAtomic(const std::string& fileName, const void* bytes, int64_t count) {
  // If the write or the commit throws, unwinding destroys the stream and removes the temporary
  // file.
  TAtomicFileStream file(fileName);
  file.WriteBuffer(bytes, count);
  file.Commit();
}

}  // namespace pictorra
