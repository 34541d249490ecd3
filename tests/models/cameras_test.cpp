/*
 * Builds small 3DS scenes in memory, reads them into a database and checks the camera records
 * fetched from it by index. Scene writes its chunks through Camera, TLoaded turns the fixture into
 * a stream and a TDatabase3DS, and the tests pass that pair to CameraCount and CameraAt, or a
 * chunk of its tree to LoadCamera. The fixture has to outlive the TLoaded, which only refers to
 * its stream.
 */
#include "models/camera_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "models/chunk_read.h"
#include "models/errors3ds.h"
#include "tests/models/fixture3ds.h"

namespace pictorra {
namespace {

struct TLoaded {
  explicit TLoaded(TFixture3DS& f) : source(f.Stream()) {
    db.ObjListDirty = db.MatListDirty = db.NodeListDirty = true;
    ReadDatabase(source, db);
  }
  TStream& source;
  TDatabase3DS db;
};

void Camera(TFixture3DS& f, const std::string& name, float focal, const std::function<void()>& body = {}) {
  f.NamedObject(name, [&] {
    f.Chunk(N_CAMERA, [&] {
      f.Point({1, 2, 3}).Point({4, 5, 6}).Single(12.5f).Single(focal);
      if (body) body();
    });
  });
}

void Scene(TFixture3DS& f) {
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(MDATA, [&] {
      Camera(f, "Cam48", 48);
      // A mesh between two cameras: the index counts cameras alone, so index 1 is Cam2400 and not
      // Box.
      f.NamedObject("Box", [&] { f.Chunk(N_TRI_OBJECT); });
      Camera(f, "Cam2400", 2400, [&] {
        f.Chunk(CAM_SEE_CONE);
        f.Chunk(CAM_RANGES, [&] { f.Single(2).Single(200); });
      });
      Camera(f, "Zero", 0);
    });
  });
}

TEST(Cameras, Records) {
  TFixture3DS f;
  Scene(f);
  TLoaded l(f);
  ASSERT_EQ(CameraCount(l.source, l.db), 3);
  TCamera3DS a, b, z;
  CameraAt(l.source, l.db, 0, a);
  CameraAt(l.source, l.db, 1, b);
  CameraAt(l.source, l.db, 2, z);
  EXPECT_EQ(a.Name, "Cam48");
  EXPECT_EQ(a.Position, (TPoint3DS{1, 2, 3}));
  EXPECT_EQ(a.Target, (TPoint3DS{4, 5, 6}));
  EXPECT_EQ(a.Roll, 12.5f);
  // The field of view is 2400 divided by the focal length: 2400 / 48 = 50 here, 2400 / 2400 = 1
  // for the second camera, and a focal length of 0 gives positive infinity instead of an error.
  EXPECT_EQ(a.FieldOfView, 50.0f);
  EXPECT_FALSE(a.ShowCone);
  // Cam48 has no CAM_RANGES chunk, so these two are defaults.
  EXPECT_EQ(a.Ranges.Near, 10);
  EXPECT_EQ(a.Ranges.Far, 1000);
  EXPECT_EQ(b.Name, "Cam2400");
  EXPECT_EQ(b.FieldOfView, 1.0f);
  EXPECT_TRUE(b.ShowCone);
  EXPECT_EQ(b.Ranges.Near, 2);
  EXPECT_EQ(b.Ranges.Far, 200);
  EXPECT_TRUE(std::isinf(z.FieldOfView) && z.FieldOfView > 0);
}

TEST(Cameras, MissingCamerasGiveTheZeroRecord) {
  TFixture3DS f;
  Scene(f);
  TLoaded l(f);
  for (int32_t index : {-1, 3}) {
    TCamera3DS c;
    // A leftover name shows that an index outside 0..2 clears the record instead of leaving it as
    // it was.
    c.Name = "stale";
    CameraAt(l.source, l.db, index, c);
    EXPECT_EQ(c.Name, "");
    EXPECT_EQ(c.FieldOfView, 0);
    EXPECT_EQ(c.Target, (TPoint3DS{}));
  }
  // A material library, or no database at all, simply has no cameras.
  TFixture3DS lib;
  lib.Chunk(MLIBMAGIC, [&] { lib.MatEntry("brick"); });
  TLoaded ll(lib);
  TCamera3DS c;
  EXPECT_NO_THROW(CameraAt(ll.source, ll.db, 0, c));
  EXPECT_EQ(c.Name, "");
  TDatabase3DS none;
  EXPECT_NO_THROW(CameraAt(ll.source, none, 0, c));
}

TEST(Cameras, LoadCameraChecksTheObject) {
  TFixture3DS f;
  Scene(f);
  TLoaded l(f);
  TCamera3DS c;
  // Both chunks lie inside a named object. The camera's own chunk is refused just as the mesh's
  // is.
  EXPECT_THROW(LoadCamera(l.source, FindChunk(l.db.TopChunk.get(), N_CAMERA), c), E3DSError);
  EXPECT_THROW(LoadCamera(l.source, FindChunk(l.db.TopChunk.get(), N_TRI_OBJECT), c), E3DSError);
  TCamera3DS d;
  InitCamera(d);
  EXPECT_EQ(d.Target, (TPoint3DS{1, 1, 1}));
  EXPECT_EQ(d.FieldOfView, 45);
  EXPECT_EQ(d.Ranges.Far, 1000);
}

}  // namespace
}  // namespace pictorra
