/*
 * Runs the memory, file and atomic streams and the file-name helpers against real files, each file
 * test working in a fresh directory under /tmp. The atomic tests share one pattern: save "old",
 * save again in a way that succeeds or fails, then read the target and count the directory's
 * entries from outside the stream. A failed save must leave the old bytes, leave no extra entry
 * and raise an error that names the file and the reason. Cases that need resource limits or mounts
 * run in a forked child, which reports back as one line of text.
 */
#include "platform/rtl/streams.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

using namespace pictorra;

namespace {
// mkdtemp writes the chosen name over the X's, so the template has to be a writable array. The
// trailing slash lets tests append a file name directly.
std::string TempDir() {
  char tmpl[] = "/tmp/pictorra-rtl-XXXXXX";
  return std::string(::mkdtemp(tmpl)) + "/";
}
// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Counts hidden names and subfolders too, but not "." and "..", and does not descend. A leftover
// temporary file therefore shows up even when its name starts with a dot.
int Entries(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}
// The message of what Save raises, or "" when it raises nothing.
std::string SaveError(const std::function<void()>& save) {
  // Only Exception and its descendants become text; anything else passes through and fails the
  // test.
  try {
    save();
  } catch (const Exception& e) {
    return e.Message;
  }
  return "";
}
// Runs Body in a child process (for limits and mounts that must not outlive it) and
// returns what it returned.
std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // Body works on the child's copy of memory, so the text sent through the pipe is all the
    // parent learns. A failed EXPECT in here would not reach the parent's test result.
    const std::string out = body();
    // _exit skips exit handlers and the flushing of stdio buffers copied by fork, so the parent's
    // pending output is not printed twice.
    if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent's write end is closed by now. While it stayed open, read would never report the end
  // and the loop below would hang.
  std::string out;
  char buf[512];
  // Reads to the end before waiting: a child with more text than the pipe holds would otherwise
  // block in write while the parent blocks in waitpid.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  ::close(fds[0]);
  // The wait reaps the child. A child that dies early simply yields short or empty text, which
  // fails the caller's comparison.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}
}  // namespace

TEST(MemoryStream, WriteReadSeekAndCopy) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Position(), 6);
  s.SetPosition(2);
  char buf[4] = {};
  // Read stops at the end: from position 2 of 6 only 4 bytes are left, which is also all that buf
  // can hold.
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(s.Remaining(), 0);
  s.SetPosition(5);
  // ReadBuffer demands the full count, and only one byte remains after position 5.
  EXPECT_THROW(s.ReadBuffer(buf, 2), EReadError);

  TMemoryStream t;
  t.WriteBuffer("x", 1);
  t.CopyFrom(s, 0);  // whole source from its start
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Memory()), t.Size()), "xabcdef");
  s.SetPosition(1);
  t.Clear();
  // A count other than 0 copies from the source's current position, here 1, giving "bc".
  t.CopyFrom(s, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Memory()), t.Size()), "bc");
  EXPECT_THROW(t.CopyFrom(s, 10), EReadError);
}

TEST(FileStream, CreateOpenAndErrors) {
  std::string dir = TempDir();
  {
    TFileStream f(dir + "a.bin", TFileMode::fmCreate);
    f.WriteBuffer("hello", 5);
  }
  {
    TFileStream f(dir + "a.bin", TFileMode::fmOpenRead);
    EXPECT_EQ(f.Size(), 5);
    TMemoryStream m;
    m.CopyFrom(f, f.Size());
    EXPECT_EQ(m.Size(), 5);
  }
  try {
    // The folder is missing, so the constructor must raise. If it returned, FAIL would end the
    // test.
    TFileStream f(dir + "missing/x", TFileMode::fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message, "Unable to create file \"" + dir + "missing/x\"");
    EXPECT_FALSE(e.BackTrace.empty());
  }
  try {
    TFileStream f(dir + "nothere", TFileMode::fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message, "Unable to open file \"" + dir + "nothere\"");
  }
}

TEST(AtomicFileStream, ReplacesOnlyOnCommit) {
  std::string dir = TempDir(), path = dir + "icon.ico";
  WriteFileAtomic(path, "old", 3);
  {
    // The target is replaced only by a commit, so leaving this scope without one has to discard
    // what was written.
    TAtomicFileStream f(path);
    f.WriteBuffer("new content", 11);
    EXPECT_EQ(ReadAll(path), "old");  // untouched until complete
  }  // no Commit: abandoned
  EXPECT_EQ(ReadAll(path), "old");
  WriteFileAtomic(path, "new", 3);
  EXPECT_EQ(ReadAll(path), "new");  // replaced, not appended to
  // No temporary file stays behind.
  int files = 0;
  // The -A option lists dot files as well, so a hidden temporary file would raise the count above
  // 1.
  FILE* p = ::popen(("ls -A " + dir + " | wc -l").c_str(), "r");
  ASSERT_TRUE(p);
  EXPECT_EQ(std::fscanf(p, "%d", &files), 1);
  ::pclose(p);
  EXPECT_EQ(files, 1);
  EXPECT_THROW(TAtomicFileStream(dir + "no/such/dir.ico"), EFCreateError);
}

TEST(AtomicFileStream, SavesNamesUpToTheFolderLimit) {
  // Linux file systems commonly allow 255 bytes in a name. At 248 a suffix of up to 7 characters
  // still fits, at 255 none does, so a temporary name made by lengthening the target's would fail.
  for (size_t length : {248, 255}) {
    SCOPED_TRACE(length);
    const std::string dir = TempDir(), path = dir + std::string(length - 5, 'n') + ".icns";
    WriteFileAtomic(path, "old", 3);
    WriteFileAtomic(path, "new", 3);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(Entries(dir), 1);
  }
}

TEST(AtomicFileStream, FailuresNameTheFileAndTheReason) {
  // 252 letters plus ".ico" make 256 characters, one over the usual limit.
  const std::string dir = TempDir(), tooLong = std::string(256 - 4, 'n') + ".ico";
  ::mkdir((dir + "folder.ico").c_str(), 0755);
  WriteFileAtomic(dir + "kept", "old", 3);
  const struct {
    std::string name, reason;
  } cases[] = {
      {"missing/x.ico", "No such file or directory"},  // no temporary file can be made
      {"folder.ico", "Is a directory"},                // the rename fails
      {tooLong, "File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + c.name;
    // The message gives the bare file name first and the full path in the inner error:
    // "missing/x.ico" is reported as "x.ico".
    EXPECT_EQ(SaveError([&] { WriteFileAtomic(path, "new", 3); }),
              "Cannot save \"" + ExtractFileName(c.name) + "\": " + c.reason + " (Unable to create file \"" + path +
                  "\")");
    // SaveError drops the exception's class, so the save is repeated to check it; another class
    // would escape and fail the test.
    try {
      WriteFileAtomic(path, "new", 3);
    } catch (const EFCreateError&) {  // the class callers catch
    }
    // The two entries are folder.ico and kept.
    EXPECT_EQ(Entries(dir), 2);  // no temporary file stays behind
  }
  EXPECT_EQ(ReadAll(dir + "kept"), "old");
}

TEST(AtomicFileStream, FullDiskKeepsTheOldFile) {
  // A 64 KiB file system (as root, in a mount namespace of the child's own) and a 64 KiB
  // file size limit: a 1 MiB save fails part-way in both.
  const struct {
    const char* how;
    std::function<std::string(const std::string& dir)> limit;  // "" when set, else why not
    std::string reason;
  } cases[] = {
      {"tmpfs",
       [](const std::string& dir) -> std::string {
         if (::geteuid() != 0) return "not root";
         // The order matters: unshare gives the child its own mount table, and making it private
         // keeps the tmpfs from spreading back to the parent's. The small file system then covers
         // dir for this child only.
         if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("none", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
           return "no mount namespace";
         return "";
       },
       "No space left on device"},
      {"RLIMIT_FSIZE",
       [](const std::string&) -> std::string {
         // By default SIGXFSZ kills the process. Once it is ignored, the write past the limit
         // fails with an error that the stream can report.
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{64 << 10, 64 << 10};
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : "setrlimit failed";
       },
       "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string dir = TempDir(), path = dir + "icon.icns";
    // Saving and checking both happen in the child, because in the tmpfs case the files exist only
    // under its mount.
    const std::string out = InChild([&]() -> std::string {
      if (std::string why = c.limit(dir); !why.empty()) return "skip " + why;
      WriteFileAtomic(path, "old", 3);
      const std::string big(1 << 20, 'x');
      // The first save gives the text and the second the class. With the file's content and the
      // entry count appended, a good run ends in "|EWriteError|old|1".
      std::string message = SaveError([&] { WriteFileAtomic(path, big.data(), int64_t(big.size())); });
      try {
        WriteFileAtomic(path, big.data(), int64_t(big.size()));
      } catch (const EWriteError&) {  // the class callers catch
        message += "|EWriteError";
      }
      return message + "|" + ReadAll(path) + "|" + std::to_string(Entries(dir));
    });
    if (out.starts_with("skip ")) {
      std::printf("skipped the %s case: %s\n", c.how, out.c_str() + 5);
      continue;
    }
    EXPECT_EQ(out, "Cannot save \"icon.icns\": " + c.reason + " (Stream write error)|EWriteError|old|1");
  }
}

TEST(AtomicFileStream, KeepsOwnerGroupAndMode) {
  const std::string dir = TempDir(), path = dir + "icon.ico";
  // The umask belongs to the whole process, so the old one is kept and put back. Under 022 an
  // ordinary create gives 0666 less 022, which is 0644.
  const mode_t mask = ::umask(022);
  WriteFileAtomic(path, "old", 3);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // a new file: as an ordinary create under the umask
  // As root (where the ids exist), another user's file, with a set-group-id bit that a
  // chown after the chmod would clear; otherwise one of ours.
  const bool root = ::geteuid() == 0 && ::chown(path.c_str(), 4321, 8765) == 0;
  const uid_t uid = root ? 4321 : ::geteuid();
  const gid_t gid = root ? 8765 : ::getegid();
  // Both modes differ from the 0644 of a new file, so a save that failed to carry the mode over
  // would be noticed.
  const mode_t mode = root ? 02750 : 0640;
  ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  WriteFileAtomic(path, "new", 3);
  ::umask(mask);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(st.st_mode & 07777, mode);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, gid);
  if (!root) std::printf("not root, or no other ids: only a file of our own was replaced\n");
}

TEST(SysUtils, FileNames) {
  // The extension runs from the last dot after the last slash, so the dot in "/a.b/model" does not
  // count. The path keeps its trailing slash, and path plus file gives back the name.
  const struct { const char *name, *ext, *path, *file; } cases[] = {
      {"/a/b/model.3DS", ".3DS", "/a/b/", "model.3DS"},
      {"model", "", "", "model"},
      {"/a.b/model", "", "/a.b/", "model"},
      {"x.tar.gz", ".gz", "", "x.tar.gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtractFileExt(c.name), c.ext);
    EXPECT_EQ(ExtractFilePath(c.name), c.path);
    EXPECT_EQ(ExtractFileName(c.name), c.file);
  }
  EXPECT_EQ(LowerCase(".MD3"), ".md3");
  EXPECT_EQ(CompareText("Brick", "bRICK"), 0);
  // By character code "a" comes after "B"; it comes first only when case is ignored.
  EXPECT_LT(CompareText("a", "B"), 0);
  // A directory does not count as an existing file.
  EXPECT_FALSE(FileExists("/tmp"));
  EXPECT_EQ(Format("%s=%d", "n", 5), "n=5");
}
