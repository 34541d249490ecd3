/*
 * Checks memory and file streams, descriptor ownership, the opening of regular files, atomic
 * saving, and a few string and file name helpers, against real files in fresh folders under /tmp.
 * The saving tests run the save in a forked child, because a dropped user ID, a mount or a file
 * size limit must not stay with the test runner; the child hands its outcome back as one string
 * through a pipe. Around the child, the parent builds the target and compares the folder before
 * and after. Cases that need root, or a user the system lacks, are skipped with a printed note.
 */
#include "platform/rtl/streams.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

using namespace pictorra;

namespace {
// The trailing slash lets callers append a name directly. mkdtemp replaces the X's in the array,
// which is why it is not a string literal, and makes the folder with mode 0700.
std::string TempDir() {
  char tmpl[] = "/tmp/pictorra-rtl-XXXXXX";
  return std::string(::mkdtemp(tmpl)) + "/";
}
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Hidden names count and "." and ".." do not, so a temporary file left behind raises the number
// whatever it is called.
int Entries(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}
// The message of what Save raises, or "" when it raises nothing.
std::string SaveError(const std::function<void()>& save) {
  // Only the library's own Exception is turned into text; anything else passes through to the
  // caller.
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
  // The pipe must exist before the fork so that both processes hold its ends. A child that dies
  // before writing yields an empty string, so a body should return something else for success.
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      out = body();
    } catch (const std::exception& e) {  // never back into the test runner in the child
      out = std::string("uncaught: ") + e.what();
    }
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent, which would otherwise print the runner's pending output twice.
    if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  // read returns 0 only when no write end is open any more: the parent closed its own just above,
  // and the child's goes when it exits. With the parent's left open this loop would never end.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  ::close(fds[0]);
  // The child is waited for after the pipe is drained. The other way round, a child with more
  // output than the pipe holds would block in write while the parent blocked here.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

// Who saves: root, or the user the fixtures belong to (uid 65534 when the tests run as
// root, else whoever runs them).
struct TIds {
  uid_t uid;
  gid_t gid;
};
// The user and group numbers of kOther differ from each other, so a mix-up of the two would show
// in what Tree lists. Neither needs an account on the system.
const TIds kRoot{0, 0}, kOther{4321, 8765};
TIds FixtureUser() { return ::geteuid() == 0 ? TIds{65534, 65534} : TIds{::geteuid(), ::getegid()}; }

// In a child: drops to Who, as setpriv --clear-groups does; "" when done, else "skip ..."
// (a container may have no such user).
std::string Become(TIds who) {
  // A process that already is this user stops here, since setgroups below needs privilege even
  // when nothing would change.
  if (who.uid == ::geteuid()) return "";
  // The order matters: groups first, then the group ID, the user ID last, because once the user ID
  // is no longer root's the process may not change the others. Real, effective and saved IDs are
  // all set, so there is no way back; callers therefore do this in a child.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(who.gid, who.gid, who.gid) != 0 ||
      ::setresuid(who.uid, who.uid, who.uid) != 0)
    return "skip cannot become uid " + std::to_string(who.uid);
  return "";
}

// Every entry under Dir, with its type, mode, owner and bytes (a link: where it leads).
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // lstat describes a link itself, so a dangling link can be listed too and a replaced link is
    // noticed.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    // A file reads like "f 0644 65534:65534 old" once its bytes are added below. The mask 07777
    // keeps the set-ID and sticky bits, and anything that is not a file, folder or FIFO is shown
    // as 'c'.
    std::string what = S_ISLNK(st.st_mode) ? "link to " + std::filesystem::read_symlink(e.path()).string()
                                           : Format("%c %04o %u:%u", S_ISREG(st.st_mode)   ? 'f'
                                                                     : S_ISDIR(st.st_mode) ? 'd'
                                                                     : S_ISFIFO(st.st_mode) ? 'p'
                                                                                            : 'c',
                                                    st.st_mode & 07777, st.st_uid, st.st_gid);
    // Only regular files are opened: reading a FIFO without a writer would hang.
    if (S_ISREG(st.st_mode)) what += " " + ReadAll(e.path());
    tree[e.path().lexically_relative(dir).string()] = what;
  }
  return tree;
}

void RemoveTree(const std::string& dir) {
  // A folder left at 0555 would stop a normal user from deleting what is in it, so write
  // permission is given back first. Links are passed over because chmod would follow them and
  // change their target.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_directory() && !e.is_symlink()) ::chmod(e.path().c_str(), 0755);
  std::filesystem::remove_all(dir);
}

// True when the setting is 1 or more. On a kernel without it the file cannot be opened, the read
// fails and the answer is false.
bool ProtectedSysctl(const char* name) {
  std::ifstream in(std::string("/proc/sys/fs/") + name);
  int value = 0;
  return (in >> value) && value > 0;
}

// The user's folder, where each case builds its target.
struct TTargetFolder {
  // The helpers return false when a step fails, such as giving a file away without root. Cases
  // chain them with &&, so building stops at the first failure and the case is skipped.
  std::string dir;
  TIds user;
  std::string Path(const std::string& name) const { return dir + name; }
  bool Own(const std::string& name, TIds owner) const {
    // lchown changes the owner of a link itself and not of the file it leads to.
    return ::lchown(Path(name).c_str(), owner.uid, owner.gid) == 0;
  }
  bool Folder(const std::string& name, mode_t mode, TIds owner) const {
    // The mode passed to mkdir is cut by the umask, so the exact one, sticky bit included, is set
    // by chmod at the end.
    return ::mkdir(Path(name).c_str(), 0700) == 0 && Own(name, owner) && ::chmod(Path(name).c_str(), mode) == 0;
  }
  bool File(const std::string& name, mode_t mode, TIds owner) const {  // holding "old"
    // The unnamed stream closes at the end of this statement, so the bytes are written before the
    // owner and mode change.
    std::ofstream(Path(name)) << "old";
    return Own(name, owner) && ::chmod(Path(name).c_str(), mode) == 0;  // chown clears set-id bits
  }
  bool Link(const std::string& name, const std::string& to, TIds owner) const {
    // The link's text is stored as given, and a relative one is resolved from the folder the link
    // lies in, not from Dir.
    return ::symlink(to.c_str(), Path(name).c_str()) == 0 && Own(name, owner);
  }
};

}  // namespace

TEST(MemoryStream, WriteReadSeekAndCopy) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Position(), 6);
  s.SetPosition(2);
  char buf[4] = {};
  // Read may give less than asked: from position 2 four of the six bytes are left, which is also
  // all that buf can hold.
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(s.Remaining(), 0);
  s.SetPosition(5);
  // ReadBuffer wants the full count, so one byte left for two raises where Read would have
  // returned 1.
  EXPECT_THROW(s.ReadBuffer(buf, 2), EReadError);

  TMemoryStream t;
  t.WriteBuffer("x", 1);
  t.CopyFrom(s, 0);  // whole source from its start
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Memory()), t.Size()), "xabcdef");
  // With a count other than 0 the copy starts at the source's position: two bytes from 1 are "bc".
  // That leaves the source at 3, with three bytes for the ten asked for last.
  s.SetPosition(1);
  t.Clear();
  t.CopyFrom(s, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Memory()), t.Size()), "bc");
  EXPECT_THROW(t.CopyFrom(s, 10), EReadError);
}

// A memory stream shows its bytes where they lie, as they stand after each write; a file
// stream has none to show.
TEST(MemoryStream, BytesInPlace) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  // Writing three bytes at position 1 of "abc" covers "bc" and adds one more, giving a size of 4.
  s.SetPosition(1);
  s.WriteBuffer("XYZ", 3);
  const auto bytes = s.MemoryBytes();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->data(), s.Memory());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "aXYZ");

  const std::string path = TempDir() + "f.bin";
  WriteFileAtomic(path, "abc", 3);
  EXPECT_FALSE(TFileStream(path, TFileMode::fmOpenRead).MemoryBytes());
}

TEST(FileStream, CreateOpenAndErrors) {
  std::string dir = TempDir();
  {
    // The inner block closes the file before it is opened again for reading.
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

namespace {
// A descriptor still open in this process.
bool IsOpenHere(int fd) { return ::fcntl(fd, F_GETFD) != -1; }
}  // namespace

TEST(Descriptor, ClosesWithItsLastOwner) {
  const std::string dir = TempDir();
  // Two descriptors for the same folder have different numbers, so the checks can tell which one
  // was closed.
  const int a = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC), b = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC);
  {
    TDescriptor first(a);
    TDescriptor second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Get(), a);
    // The assignment closes a, which second held, and takes b over from the temporary; the
    // temporary's end must then leave b open.
    second = TDescriptor(b);  // lets go of the first
    EXPECT_FALSE(IsOpenHere(a));
    EXPECT_TRUE(IsOpenHere(b));
  }
  EXPECT_FALSE(IsOpenHere(b));
}

TEST(RegularFile, OpensOnlyARegularFileAndSaysWhyNot) {
  const std::string dir = TempDir();
  std::ofstream(dir + "model.3ds") << "hello";
  std::filesystem::create_directory(dir + "folder");
  ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0644), 0);  // without a writer: an open that waited would hang
  std::filesystem::create_symlink("model.3ds", dir + "link");
  std::filesystem::create_symlink("/dev/zero", dir + "zero");
  struct stat model {};
  // Device and inode identify the file itself, so a link that was followed must report those of
  // model.3ds and not its own.
  ASSERT_EQ(::stat((dir + "model.3ds").c_str(), &model), 0);
  // ELOOP is what open gives for a link it was told not to follow. The link to /dev/zero gets this
  // reason too when links are refused, before it matters that it leads to a device.
  const std::string loop = SystemErrorText(ELOOP);
  const struct {
    const char* name;
    TLinks links;
    std::string failure;
  } cases[] = {
      {"model.3ds", TLinks::Follow, ""},
      {"model.3ds", TLinks::Refuse, ""},
      {"link", TLinks::Follow, ""},
      {"link", TLinks::Refuse, loop},
      {"gone", TLinks::Follow, SystemErrorText(ENOENT)},
      {"folder", TLinks::Follow, "not a regular file"},
      {"fifo", TLinks::Follow, "not a regular file"},
      {"fifo", TLinks::Refuse, "not a regular file"},
      {"zero", TLinks::Follow, "not a regular file"},
      {"zero", TLinks::Refuse, loop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.links == TLinks::Follow ? " following links" : " without links"));
    const TRegularFile file = OpenRegularFile(dir + c.name, c.links);
    EXPECT_EQ(file.Failure, c.failure);
    // An open descriptor and a reason for failure exclude each other, and one of the two must be
    // there.
    EXPECT_EQ(file.Fd.IsOpen(), c.failure.empty());
    if (!file.Fd.IsOpen()) continue;
    EXPECT_EQ(file.Size, 5);
    EXPECT_EQ(file.Device, uint64_t(model.st_dev));
    EXPECT_EQ(file.Inode, uint64_t(model.st_ino));
    char bytes[5] = {};
    EXPECT_EQ(::pread(file.Fd.Get(), bytes, 5, 0), 5);
    EXPECT_EQ(std::string(bytes, 5), "hello");
    // Close-on-exec keeps the descriptor from being inherited by programs this process starts.
    EXPECT_NE(::fcntl(file.Fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
  }
}

TEST(AtomicFileStream, ReplacesOnlyOnCommit) {
  std::string dir = TempDir(), path = dir + "icon.ico";
  WriteFileAtomic(path, "old", 3);
  {
    // Leaving this block without Commit must drop the new bytes.
    TAtomicFileStream f(path);
    f.WriteBuffer("new content", 11);
    EXPECT_EQ(ReadAll(path), "old");  // untouched until complete
  }  // no Commit: abandoned
  EXPECT_EQ(ReadAll(path), "old");
  WriteFileAtomic(path, "new", 3);
  EXPECT_EQ(ReadAll(path), "new");  // replaced, not appended to
  // No temporary file stays behind.
  int files = 0;
  // ls -A lists hidden names but not "." and "..", so the count of 1 is icon.ico alone.
  FILE* p = ::popen(("ls -A " + dir + " | wc -l").c_str(), "r");
  ASSERT_TRUE(p);
  EXPECT_EQ(std::fscanf(p, "%d", &files), 1);
  ::pclose(p);
  EXPECT_EQ(files, 1);
  EXPECT_THROW(TAtomicFileStream(dir + "no/such/dir.ico"), EFCreateError);
}

TEST(AtomicFileStream, SavesNamesUpToTheFolderLimit) {
  // 255 bytes is the usual Linux limit for one name. A temporary name made by adding more than a
  // few characters to the target's would pass it in both cases, though the target itself is
  // allowed.
  for (size_t length : {248, 255}) {
    SCOPED_TRACE(length);
    // ".icns" takes 5 of the length, so 255 means 250 times 'n' and the extension.
    const std::string dir = TempDir(), path = dir + std::string(length - 5, 'n') + ".icns";
    WriteFileAtomic(path, "old", 3);
    // The first save makes the file and this one replaces it, so both ways are tried with the long
    // name.
    WriteFileAtomic(path, "new", 3);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(Entries(dir), 1);
  }
}

TEST(AtomicFileStream, FailuresNameTheFileAndTheReason) {
  // 252 times 'n' and ".ico" make 256 bytes, one more than a name may have.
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
    // The message starts with the bare name and ends with the full path: for missing/x.ico it says
    // "x.ico" first and then the path with the temporary folder in it.
    EXPECT_EQ(SaveError([&] { WriteFileAtomic(path, "new", 3); }),
              "Cannot save \"" + ExtractFileName(c.name) + "\": " + c.reason + " (Unable to create file \"" + path +
                  "\")");
    try {
      WriteFileAtomic(path, "new", 3);
    } catch (const EFCreateError&) {  // the class callers catch
    }
    // The two entries are folder.ico and kept, both made before the loop.
    EXPECT_EQ(Entries(dir), 2);  // no temporary file stays behind
  }
  EXPECT_EQ(ReadAll(dir + "kept"), "old");
}

TEST(AtomicFileStream, FullDiskKeepsTheOldFile) {
  // A 64 KiB file system (as root, in a mount namespace of the child's own) and a 64 KiB
  // file size limit: a 1 MiB save fails part-way in both, beside the file and in place (the
  // user's file in a folder the user may not write).
  const struct {
    const char* how;
    std::function<std::string(const std::string& dir)> limit;  // "" when set, else why not
    std::string reason;
  } cases[] = {
      {"tmpfs",
       [](const std::string& dir) -> std::string {
         if (::geteuid() != 0) return "not root";
         // The child gets a mount namespace of its own, and its mounts are made private, since
         // shared ones would carry the tmpfs back to the rest of the system. Then the tmpfs is
         // laid over the test's folder.
         if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("none", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
           return "no mount namespace";
         return "";
       },
       "No space left on device"},
      {"RLIMIT_FSIZE",
       [](const std::string&) -> std::string {
         // Passing the limit raises SIGXFSZ, which kills the process by default. With the signal
         // ignored, write fails with EFBIG instead and the save can report it.
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{64 << 10, 64 << 10};
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : "setrlimit failed";
       },
       "File too large"},
  };
  const TIds user = FixtureUser();
  for (const auto& c : cases) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.how) + (inPlace ? ", in place" : ""));
      const std::string dir = TempDir(), folder = inPlace ? dir + "locked/" : dir, path = folder + "icon.icns";
      ::chmod(dir.c_str(), 0755);
      const std::string out = InChild([&]() -> std::string {
        // The limit comes first because the tmpfs hides whatever the folder held before; the
        // locked folder and the old file must be made on it.
        if (std::string why = c.limit(dir); !why.empty()) return "skip " + why;
        if (inPlace && ::mkdir(folder.c_str(), 0755) != 0) return "mkdir failed";
        WriteFileAtomic(path, "old", 3);
        // The folder loses its write permission last, after the old file is in it. From then on
        // the user can write the file but cannot add a temporary one beside it.
        if (inPlace && (::chown(folder.c_str(), user.uid, user.gid) != 0 ||
                        ::chown(path.c_str(), user.uid, user.gid) != 0 || ::chmod(folder.c_str(), 0555) != 0))
          return "chown failed";
        auto save = [&]() -> std::string {
          // Only the in-place case changes user. It runs in a second child, which inherits the
          // mount and the limit from the first.
          if (std::string why = inPlace ? Become(user) : ""; !why.empty()) return why;
          const std::string big(1 << 20, 'x');
          // 1 MiB is 16 times the 64 KiB limit, so the save is sure to run out part-way.
          std::string message = SaveError([&] { WriteFileAtomic(path, big.data(), int64_t(big.size())); });
          try {
            WriteFileAtomic(path, big.data(), int64_t(big.size()));
          } catch (const EWriteError&) {  // the class callers catch
            message += "|EWriteError";
          }
          // The outcome goes back as text because a failed expectation in a child would not reach
          // the parent's test result. The old bytes and a count of 1 show that the target survived
          // and nothing was left beside it.
          return message + "|" + ReadAll(path) + "|" + std::to_string(Entries(folder));
        };
        return inPlace ? InChild(save) : save();
      });
      // The tmpfs went away with the child's namespace; what is removed here is the folder beneath
      // it.
      RemoveTree(dir);
      if (out.starts_with("skip ")) {
        std::printf("skipped the %s case: %s\n", c.how, out.c_str() + 5);
        continue;
      }
      EXPECT_EQ(out, "Cannot save \"icon.icns\": " + c.reason + " (Stream write error)|EWriteError|old|1");
    }
  }
}

TEST(AtomicFileStream, SavesWhatAPlainCreateWouldAndRefusesTheRest) {
  // Each target saved to as the user and as root: the name saved to, the file the save
  // writes and its mode afterwards, and the reason of a refusal ("" when it saves). A
  // refusal leaves every entry as it was; a save changes only that file, keeps its owner
  // (a new one is the saver's), and no temporary file stays behind.
  const bool regularProtected = ProtectedSysctl("protected_regular");
  const bool linksProtected = ProtectedSysctl("protected_symlinks");
  const std::string denied = "Permission denied", notRegular = "not a regular file";
  const struct {
    const char* what;
    std::string name;
    std::function<bool(const TTargetFolder&)> make;  // false: cannot be made here (needs root)
    std::string file;
    mode_t mode;
    std::string asUser, asRoot;
  } cases[] = {
      {"a chain of links (absolute, then relative) to a file in another folder", "icon.ico",
       [](const TTargetFolder& t) {
         // icon.ico leads by an absolute path to hop, and hop by a relative one to other/real.ico.
         // Both links must still be there afterwards, and the file keeps its 0640.
         return t.Folder("other", 0755, t.user) && t.File("other/real.ico", 0640, t.user) &&
                t.Link("hop", "other/real.ico", t.user) && t.Link("icon.ico", t.Path("hop"), t.user);
       },
       "other/real.ico", 0640, "", ""},
      {"a dangling link: the file it names is made", "icon.ico",
       [](const TTargetFolder& t) {
         return t.Folder("other", 0755, t.user) && t.Link("icon.ico", "other/new.ico", t.user);
       },
       "other/new.ico", 0644, "", ""},
      {"a dangling link into a missing folder", "icon.ico",
       [](const TTargetFolder& t) { return t.Link("icon.ico", "none/new.ico", t.user); }, "", 0,
       "No such file or directory", "No such file or directory"},
      {"a FIFO", "icon.ico",
       [](const TTargetFolder& t) {
         return ::mkfifo(t.Path("icon.ico").c_str(), 0644) == 0 && t.Own("icon.ico", t.user);
       },
       "", 0, notRegular, notRegular},
      {"a device (a null device of our own, else a link to the system's)", "icon.ico",
       [](const TTargetFolder& t) {
         // Device 1, 3 is the null device on Linux. Making one needs privilege, so a normal user's
         // run falls back on the link.
         return ::mknod(t.Path("icon.ico").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
                t.Link("icon.ico", "/dev/null", t.user);
       },
       "", 0, notRegular, notRegular},
      {"a read-only file, which root may write", "icon.ico",
       [](const TTargetFolder& t) { return t.File("icon.ico", 0444, t.user); }, "icon.ico", 0444, denied, ""},
      {"another user's file in the user's folder", "icon.ico",
       [](const TTargetFolder& t) { return t.File("icon.ico", 0644, kOther); }, "icon.ico", 0644, denied, ""},
      {"a writable file in a folder the user may not write: written in place", "locked/icon.ico",
       [](const TTargetFolder& t) {
         // The file is made while the folder is still 0755; in a 0555 folder a normal user could
         // not create it.
         return t.Folder("locked", 0755, t.user) && t.File("locked/icon.ico", 0644, t.user) &&
                ::chmod(t.Path("locked").c_str(), 0555) == 0;
       },
       "locked/icon.ico", 0644, "", ""},
      {"a set-user-ID and set-group-ID file", "icon.ico",
       [](const TTargetFolder& t) { return t.File("icon.ico", 06755, t.user); }, "icon.ico", 0755, "", ""},
      {"another user's writable file in that user's sticky folder: written in place", "shared/icon.ico",
       [](const TTargetFolder& t) {
         // In a sticky folder a user may not rename over another's file, but mode 0666 lets anyone
         // write into it. Folder and file have the same owner here, which fs.protected_regular
         // lets through.
         return t.Folder("shared", 01777, kOther) && t.File("shared/icon.ico", 0666, kOther);
       },
       "shared/icon.ico", 0666, "", ""},
      {"another user's writable file in root's sticky folder, which the system may protect", "shared/icon.ico",
       [](const TTargetFolder& t) {
         // Here the file's owner is neither the folder's owner nor the saver. With
         // fs.protected_regular on, the kernel then refuses an open that may create the file, even
         // to root.
         return t.Folder("shared", 01777, kRoot) && t.File("shared/icon.ico", 0666, kOther);
       },
       "shared/icon.ico", 0666, regularProtected ? denied : "", regularProtected ? denied : ""},
      {"another user's link in root's sticky folder, which the system may not follow", "shared/icon.ico",
       [](const TTargetFolder& t) {
         // With fs.protected_symlinks on, a link in a sticky, world-writable folder is followed
         // only if it belongs to the one following it or to the folder's owner. This one belongs
         // to neither, so root is refused as well.
         return t.Folder("shared", 01777, kRoot) && t.File("real.ico", 0644, t.user) &&
                t.Link("shared/icon.ico", "../real.ico", kOther);
       },
       "real.ico", 0644, linksProtected ? denied : "", linksProtected ? denied : ""},
  };
  const TIds user = FixtureUser();
  // A create asking for 0666 gives 0644 under this mask, which is the mode expected of the file
  // made through the dangling link.
  const mode_t mask = ::umask(022);
  for (const auto& c : cases) {
    for (const TIds saver : {user, kRoot}) {
      const bool asRoot = saver.uid == 0;
      SCOPED_TRACE(std::string(c.what) + (asRoot ? ", as root" : ", as the user"));
      if (asRoot && ::geteuid() != 0) continue;  // a run as a normal user has only the user's side
      const std::string dir = TempDir();
      // mkdtemp made the folder for the runner alone, so it is handed to the user and opened for
      // others to enter.
      ASSERT_EQ(::chown(dir.c_str(), user.uid, user.gid), 0);
      ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
      if (!c.make(TTargetFolder{dir, user})) {
        std::printf("skipped, needs root: %s\n", c.what);
        RemoveTree(dir);
        continue;
      }
      // The expected listing starts as the folder stands before the save. For a refusal it stays
      // so; for a save just one entry is set.
      auto expected = Tree(dir);
      const std::string path = dir + c.name, reason = asRoot ? c.asRoot : c.asUser;
      if (reason.empty()) {
        struct stat st {};
        const bool existed = ::lstat((dir + c.file).c_str(), &st) == 0;
        expected[c.file] = Format("f %04o %u:%u new", c.mode, existed ? st.st_uid : saver.uid,
                                  existed ? st.st_gid : saver.gid);
      }
      const std::string outcome = InChild([&] {
        if (std::string why = Become(saver); !why.empty()) return why;
        const std::string message = SaveError([&] { WriteFileAtomic(path, "new", 3); });
        // "saved" stands for success because a child that died would give an empty string, which
        // must not pass.
        return message.empty() ? std::string("saved") : message;
      });
      if (outcome.starts_with("skip ")) {
        std::printf("skipped: %s\n", outcome.c_str() + 5);
        RemoveTree(dir);
        continue;
      }
      EXPECT_EQ(outcome, reason.empty() ? "saved"
                                        : "Cannot save \"icon.ico\": " + reason + " (Unable to create file \"" +
                                              path + "\")");
      // Comparing the whole listing catches a temporary file left over, a link replaced by a file,
      // and a changed owner or mode.
      EXPECT_EQ(Tree(dir), expected);
      RemoveTree(dir);
    }
  }
  ::umask(mask);
}

TEST(SysUtils, StringFromBuffer) {
  // The explicit length 5 keeps the zero and the bytes after it in the string; the result must end
  // at the first zero.
  EXPECT_EQ(StringFromBuffer(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(StringFromBuffer("abc"), "abc");
  EXPECT_EQ(StringFromBuffer(""), "");
  const std::array<char, 4> full = {'n', 'a', 'm', 'e'};  // fills its field: no zero
  EXPECT_EQ(StringFromBuffer({full.data(), full.size()}), "name");
}

TEST(SysUtils, FileNames) {
  // An extension starts at the last dot of the name part, so the dot in the folder a.b does not
  // count. Path and name together give back the input.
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
  // Case is ignored in ordering too: as plain bytes 'a' (97) would come after 'B' (66).
  EXPECT_LT(CompareText("a", "B"), 0);
  // A folder exists but is not a file.
  EXPECT_FALSE(FileExists("/tmp"));
  EXPECT_EQ(Format("%s=%d", "n", 5), "n=5");
}
