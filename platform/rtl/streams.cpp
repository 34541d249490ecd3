#include "platform/rtl/streams.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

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

// --- Open files

TDescriptor::~TDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

TDescriptor::TDescriptor(TDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TDescriptor& TDescriptor::operator=(TDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

namespace {

constexpr const char* kNotRegular = "not a regular file";

// Where the kernel can, no link may be met on the way, so that nothing swapped in after the
// name was resolved is followed; else the last part at least must not be one.
int OpenWithoutLinks(const std::string& fileName, int flags) {
  open_how how{};
  how.flags = uint64_t(flags | O_NOFOLLOW);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, fileName.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd);
  return ::open(fileName.c_str(), flags | O_NOFOLLOW);
}

}  // namespace

TRegularFile OpenRegularFile(const std::string& fileName, TLinks links) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  TDescriptor fd(links == TLinks::Follow ? ::open(fileName.c_str(), kFlags) : OpenWithoutLinks(fileName, kFlags));
  TRegularFile file;
  struct stat st {};
  if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) {
    file.Failure = SystemErrorText(errno);
  } else if (!S_ISREG(st.st_mode)) {
    file.Failure = kNotRegular;
  } else {
    file.Fd = std::move(fd);
    file.Size = st.st_size;
    file.Device = uint64_t(st.st_dev);
    file.Inode = uint64_t(st.st_ino);
  }
  return file;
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

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows

std::string ReadLink(const std::string& fileName, const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) throw EFCreateError(fileName, errno);
    if (size_t(n) < target.size()) return target.substr(0, size_t(n));
    target.resize(target.size() * 2);
  }
}

// The name a save to FileName writes, with its links followed, and whether a file is there.
std::pair<std::string, bool> ResolveSaveTarget(const std::string& fileName) {
  // The kernel follows the links first, with the checks it makes for a plain create (a
  // protected link in a sticky folder, a folder we may not search). O_PATH opens no device.
  struct stat kernel {};
  bool exists = false;
  if (const int probe = ::open(fileName.c_str(), O_PATH | O_CLOEXEC); probe >= 0) {
    const int error = ::fstat(probe, &kernel) == 0 ? 0 : errno;
    ::close(probe);
    if (error != 0) throw EFCreateError(fileName, error);
    if (S_ISDIR(kernel.st_mode)) throw EFCreateError(fileName, EISDIR);
    if (!S_ISREG(kernel.st_mode)) throw EFCreateError(fileName, kNotRegular);
    exists = true;
  } else if (errno != ENOENT) {
    throw EFCreateError(fileName, errno);
  }
  // Then the name the links lead to: the new file goes into that file's folder.
  std::string path = fileName;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT && !exists) return {path, false};  // created as a plain create would
      throw EFCreateError(fileName, errno);
    }
    if (!S_ISLNK(st.st_mode)) {
      // Another file than the kernel found: the links changed meanwhile.
      if (!exists || st.st_dev != kernel.st_dev || st.st_ino != kernel.st_ino) throw EFCreateError(fileName, EAGAIN);
      return {path, true};
    }
    if (links == kMaxLinks) throw EFCreateError(fileName, ELOOP);
    const std::string link = ReadLink(fileName, path);
    path = link.starts_with('/') ? link : ExtractFilePath(path) + link;
  }
}

}  // namespace

TAtomicFileStream::TAtomicFileStream(const std::string& fileName) {
  fileName_ = fileName;
  bool exists = false;
  std::tie(path_, exists) = ResolveSaveTarget(fileName);
  struct stat st {};
  if (exists) {
    // Opened as a plain create opens it, without emptying it: whether this user may write
    // it is the system's answer (modes, ACLs, a read-only mount, a sticky folder's rules).
    constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    target_.fd = TDescriptor(::open(path_.c_str(), kFlags, 0666));
    if (!target_.fd.IsOpen()) throw EFCreateError(fileName, errno);
    if (::fstat(target_.fd.Get(), &st) != 0) throw EFCreateError(fileName, errno);
    if (!S_ISREG(st.st_mode)) throw EFCreateError(fileName, kNotRegular);
    target_.mode = st.st_mode & 07777;
  }
  // A short name of our own: the target's name may take all of the folder's 255 bytes.
  const std::string dir = ExtractFilePath(path_);
  std::string name = (dir.empty() ? std::string("./") : dir) + ".pictorra-XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    if (!exists || (error != EACCES && error != EPERM)) throw EFCreateError(fileName, error);
    // A file we may write in a folder we may not: the bytes are gathered in memory and
    // written over the file on Commit.
    fd_ = ::memfd_create("pictorra-save", MFD_CLOEXEC);
    if (fd_ < 0) throw EFCreateError(fileName, errno);
    return;
  }
  tempName_ = name;
  if (exists) {
    // Keep the owner and group where we may give them away (as root, or the group alone
    // when we belong to it), then the permissions: chown clears set-id bits, and a
    // program's rights do not pass to new bytes either.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0 && ::fchown(fd_, uid_t(-1), st.st_gid) != 0) {
      // Neither: the file becomes ours, as a new file would.
    }
    ::fchmod(fd_, target_.mode & ~mode_t(S_ISUID | S_ISGID));
  } else {
    // What an ordinary create would give (mkstemp makes it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
}

TAtomicFileStream::~TAtomicFileStream() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
}

int64_t TAtomicFileStream::Write(const void* buffer, int64_t count) {
  int error = 0;
  const int64_t n = WriteFully(fd_, buffer, count, error);
  // Throws instead of returning a short count, so WriteBuffer's general error gives way to one
  // that names the file and the reason.
  if (n != count) RaiseSaveWriteError(fileName_, error);
  return n;
}

// The old bytes cannot be kept aside here, so they are touched only once all the new ones
// are known and their space is reserved: a full disk then fails before the file changes.
// They are written from the start, and the file is cut to their length after. (A size
// limit needs no check of its own: it already stopped the copy that gathered the bytes.)
void TAtomicFileStream::WriteInPlace() {
  const int64_t size = Size();
  const int to = target_.fd.Get();
  if (size > 0 && ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP)
    RaiseSaveWriteError(fileName_, errno);
  std::vector<char> buffer(size_t(std::min<int64_t>(size, 1 << 20)));
  for (int64_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseSaveWriteError(fileName_, n < 0 ? errno : EIO);
    for (ssize_t put = 0; put < n;) {
      const ssize_t m = ::pwrite(to, buffer.data() + put, size_t(n - put), done + put);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) RaiseSaveWriteError(fileName_, m < 0 ? errno : EIO);
      put += m;
    }
    done += n;
  }
  if (::ftruncate(to, size) != 0) RaiseSaveWriteError(fileName_, errno);
  // The kernel drops set-id bits on a write only where the writer could not keep them.
  if (target_.mode & (S_ISUID | S_ISGID)) ::fchmod(to, target_.mode & ~mode_t(S_ISUID | S_ISGID));
  if (::fsync(to) != 0) RaiseSaveWriteError(fileName_, errno);
}

void TAtomicFileStream::Commit() {
  if (committed_) return;
  if (tempName_.empty()) {
    WriteInPlace();
    committed_ = true;
    return;
  }
  // A full disk may show only here, when the file system writes what it held back.
  int error = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) RaiseSaveWriteError(fileName_, error);
  if (::rename(tempName_.c_str(), path_.c_str()) != 0) {
    // A sticky folder lets us add a file but not replace another user's one, which we may
    // still write: that one is written in place.
    if (errno != EPERM || !target_.fd.IsOpen()) throw EFCreateError(fileName_, errno);
    fd_ = ::open(tempName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) throw EFCreateError(fileName_, errno);
    WriteInPlace();
    ::unlink(tempName_.c_str());
  }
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
