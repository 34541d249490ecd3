// Real files, when the shared model folder is there: each reads, and every chunk's data
// loads, without an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/name_lists.h"
#include "models/chunks/read.h"
#include "models/chunks/tags.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {
namespace {

// Each model must read, have every chunk's data load, and then yield its name lists. A failed
// ASSERT returns from the whole test, so files later in the folder walk go unchecked after it.
TEST(ChunkModels, SharedFilesRead) {
  namespace fs = std::filesystem;
  const fs::path root = PICTORRA_SHARED_MODELS;
  std::error_code ec;
  // With the error code argument, a missing folder gives false instead of an exception, and the
  // test is skipped.
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << "no shared models";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || LowerCase(entry.path().extension().string()) != ".3ds") continue;
    SCOPED_TRACE(entry.path().string());
    ++files;
    TMemoryStream s;
    s.LoadFromFile(entry.path().string());
    TDatabase3DS db;
    db.MatListDirty = db.ObjListDirty = db.NodeListDirty = true;
    ASSERT_NO_THROW(ReadDatabase(s, db));
    const uint16_t top = db.TopChunk->Tag;
    EXPECT_TRUE(top == M3DMAGIC || top == CMAGIC || top == MLIBMAGIC);
    // Raw pointers suffice here because db owns the tree throughout the walk. The explicit stack
    // handles any nesting, and the visiting order does not matter.
    std::vector<TChunk3DS*> work{db.TopChunk.get()};
    int chunks = 0;
    while (!work.empty()) {
      TChunk3DS* c = work.back();
      work.pop_back();
      ++chunks;
      ASSERT_NO_THROW(LoadChunkData(s, c)) << ChunkTagName(c->Tag);
      for (TChunk3DS* k = c->Children.get(); k; k = k->Sibling.get()) work.push_back(k);
    }
    // The top chunk counts itself, so more than 1 means at least one sub-chunk was found.
    EXPECT_GT(chunks, 1);
    EXPECT_NO_THROW(RefreshMatList(s, db));
    EXPECT_NO_THROW(RefreshObjList(s, db));
    EXPECT_NO_THROW(RefreshNodeList(s, db));
    ASSERT_TRUE(db.ObjList);
    EXPECT_GT(db.ObjList->Count, 0);
  }
  RecordProperty("files", files);
  if (files == 0) GTEST_SKIP() << "no .3ds files";
}

}  // namespace
}  // namespace pictorra
