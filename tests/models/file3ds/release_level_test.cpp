/*
 * Builds one small file per table row and asks four release queries about it: for the database,
 * the file, the mesh data and the keyframer. The rows show which version chunk each answer comes
 * from, and that a version in the wrong place or outside the known range gives rlReleaseNotKnown.
 */
#include "models/file3ds/release_level.h"

#include <gtest/gtest.h>

#include "models/chunks/read.h"
#include "platform/rtl/exceptions.h"
#include "tests/fixtures/fixture3ds.h"

namespace pictorra {
namespace {

using R = TReleaseLevel;

TEST(ReleaseLevel, Queries) {
  const struct {
    const char* name;
    std::function<void(TFixture3DS&)> build;
    // Expected answers, in the order in which the loop asks for them.
    R database, fileLevel, mesh, keyframer;
  } cases[] = {
      {"mesh file 3",
       [](TFixture3DS& f) { f.Chunk(M3DMAGIC, [&] { f.Chunk(M3D_VERSION, [&] { f.Integer(3); }); }); },
       R::rlRelease3, R::rlRelease3, R::rlReleaseNotKnown, R::rlReleaseNotKnown},
      {"mesh file 4", [](TFixture3DS& f) { f.Chunk(M3DMAGIC, [&] { f.Chunk(M3D_VERSION, [&] { f.Integer(4); }); }); },
       R::rlReleaseNotKnown, R::rlReleaseNotKnown, R::rlReleaseNotKnown, R::rlReleaseNotKnown},
      {"mesh file 0", [](TFixture3DS& f) { f.Chunk(M3DMAGIC, [&] { f.Chunk(M3D_VERSION, [&] { f.Integer(0); }); }); },
       R::rlReleaseNotKnown, R::rlReleaseNotKnown, R::rlReleaseNotKnown, R::rlReleaseNotKnown},
      {"project file takes its mesh version",
       [](TFixture3DS& f) {
         // Three different versions keep the sources apart: the database answer is 2 from
         // MESH_VERSION, not 3 from M3D_VERSION, and the keyframer answer is 1 from its header.
         f.Chunk(CMAGIC, [&] {
           f.Chunk(M3D_VERSION, [&] { f.Integer(3); });
           f.Chunk(MDATA, [&] { f.Chunk(MESH_VERSION, [&] { f.Integer(2); }); });
           f.Chunk(KFDATA, [&] { f.Chunk(KFHDR, [&] { f.SmallInt(1).String("x").Integer(30); }); });
         });
       },
       R::rlRelease2, R::rlReleaseNotKnown, R::rlRelease2, R::rlRelease1},
      {"material library", [](TFixture3DS& f) { f.Chunk(MLIBMAGIC, [&] { f.Chunk(MESH_VERSION, [&] { f.Integer(1); }); }); },
       R::rlRelease3, R::rlReleaseNotKnown, R::rlReleaseNotKnown, R::rlReleaseNotKnown},
      {"keyframer header outside KFDATA",
       [](TFixture3DS& f) {
         // The header is well formed, but under MDATA it does not count for the keyframer.
         f.Chunk(M3DMAGIC, [&] { f.Chunk(MDATA, [&] { f.Chunk(KFHDR, [&] { f.SmallInt(3).String("").Integer(0); }); }); });
       },
       R::rlReleaseNotKnown, R::rlReleaseNotKnown, R::rlReleaseNotKnown, R::rlReleaseNotKnown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture3DS f;
    c.build(f);
    TDatabase3DS db;
    TStream& s = f.Stream();
    // A read error does not end the row: the queries are still put to whatever the read left in
    // db.
    try {
      ReadDatabase(s, db);
    } catch (const Exception&) {
    }
    EXPECT_EQ(DatabaseReleaseLevel(s, db), c.database);
    EXPECT_EQ(FileReleaseLevel(s, db), c.fileLevel);
    EXPECT_EQ(MeshReleaseLevel(s, db), c.mesh);
    EXPECT_EQ(KeyframerReleaseLevel(s, db), c.keyframer);
  }
  // Without a database that was read, the queries answer not known and raise nothing.
  TDatabase3DS none;
  TMemoryStream empty;
  EXPECT_EQ(DatabaseReleaseLevel(empty, none), R::rlReleaseNotKnown);
  EXPECT_EQ(KeyframerReleaseLevel(empty, none), R::rlReleaseNotKnown);
}

}  // namespace
}  // namespace pictorra
