#include "platform/rtl/streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

using namespace pictorra;

namespace {
std::string TempDir() {
  char tmpl[] = "/tmp/pictorra-rtl-XXXXXX";
  return std::string(::mkdtemp(tmpl)) + "/";
}
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(MemoryStream, WriteReadSeekAndCopy) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Position(), 6);
  s.SetPosition(2);
  char buf[4] = {};
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(s.Remaining(), 0);
  s.SetPosition(5);
  EXPECT_THROW(s.ReadBuffer(buf, 2), EReadError);

  TMemoryStream t;
  t.WriteBuffer("x", 1);
  t.CopyFrom(s, 0);  // whole source from its start
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Memory()), t.Size()), "xabcdef");
  s.SetPosition(1);
  t.Clear();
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
    TAtomicFileStream f(path);
    f.WriteBuffer("new content", 11);
    EXPECT_EQ(ReadAll(path), "old");  // untouched until complete
  }  // no Commit: abandoned
  EXPECT_EQ(ReadAll(path), "old");
  WriteFileAtomic(path, "new", 3);
  EXPECT_EQ(ReadAll(path), "new");  // replaced, not appended to
  // No temporary file stays behind.
  int files = 0;
  FILE* p = ::popen(("ls -A " + dir + " | wc -l").c_str(), "r");
  ASSERT_TRUE(p);
  EXPECT_EQ(std::fscanf(p, "%d", &files), 1);
  ::pclose(p);
  EXPECT_EQ(files, 1);
  EXPECT_THROW(TAtomicFileStream(dir + "no/such/dir.ico"), EFCreateError);
}

TEST(SysUtils, FileNames) {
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
  EXPECT_LT(CompareText("a", "B"), 0);
  EXPECT_FALSE(FileExists("/tmp"));
  EXPECT_EQ(Format("%s=%d", "n", 5), "n=5");
}
