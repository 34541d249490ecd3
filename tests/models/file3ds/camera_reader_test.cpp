/*
 * Writes scenes with cameras into a memory stream, reads them back and checks the camera records,
 * first through the free functions and then through the object list of TFile3DS. The two differ on
 * a bad index: CameraAt gives a zeroed record, while the loaded object list raises. A last test
 * reads a model from the shared folder, when it is there, and follows its camera into the
 * keyframer's motion tracks.
 */
#include "models/file3ds/camera_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "models/chunks/errors3ds.h"
#include "models/chunks/read.h"
#include "models/file3ds/file3ds.h"
#include "models/file3ds/keyframer.h"
#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/loaded3ds.h"

namespace pictorra {
namespace {

// Writes a named object holding an N_CAMERA whose own data is position, target, roll and focal
// length, in that order. Sub-chunks written by body must come after these 32 bytes.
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
      // A mesh between the cameras shows that camera indexes skip other objects: Cam2400 is index
      // 1, not 2.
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
  // The file holds a focal length and the record a field of view, 2400 / focal: 48 gives 50, 2400
  // gives 1, and 0 gives positive infinity rather than an error.
  EXPECT_EQ(a.FieldOfView, 50.0f);
  EXPECT_FALSE(a.ShowCone);
  // Cam48 has no CAM_RANGES, so near and far come out as 10 and 1000.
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
  // The valid indexes are 0 to 2, so these two lie just outside either end. The stale name shows
  // that the record is cleared, not left as it was.
  for (int32_t index : {-1, 3}) {
    TCamera3DS c;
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
  // LoadCamera raises when handed the N_CAMERA body itself instead of the named object around it,
  // and likewise for a mesh body.
  EXPECT_THROW(LoadCamera(l.source, FindChunk(l.db.TopChunk.get(), N_CAMERA), c), E3DSError);
  EXPECT_THROW(LoadCamera(l.source, FindChunk(l.db.TopChunk.get(), N_TRI_OBJECT), c), E3DSError);
  TCamera3DS d;
  // The starting record differs from the zeroed one above: its target is (1, 1, 1) and its field
  // of view 45.
  InitCamera(d);
  EXPECT_EQ(d.Target, (TPoint3DS{1, 1, 1}));
  EXPECT_EQ(d.FieldOfView, 45);
  EXPECT_EQ(d.Ranges.Far, 1000);
}

TEST(Cameras, FileObjectList) {
  TFixture3DS f;
  Scene(f);
  TFile3DS file;
  EXPECT_EQ(file.Objects.CameraCount(), 0);  // nothing loaded
  // Before a load any index gives null; once a file is loaded, an index past the end raises
  // EListError.
  EXPECT_EQ(file.Objects.Camera(5), nullptr);
  file.LoadFromStream(f.Stream());
  ASSERT_EQ(file.Objects.CameraCount(), 3);
  TCamera3DS* c = file.Objects.Camera(1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Name, "Cam2400");
  // Asking again returns the same record, not a fresh one.
  EXPECT_EQ(file.Objects.Camera(1), c);
  EXPECT_THROW(file.Objects.Camera(3), EListError);
  file.LoadFromStream(f.Stream());
  // The record is fetched anew after the reload instead of through c, which came from the earlier
  // load.
  EXPECT_EQ(file.Objects.Camera(1)->Name, "Cam2400");
}

// A file that holds a camera, its target and key tracks, and an object whose parent is the
// camera.
TEST(Cameras, SharedModelCameraAndMotions) {
  const std::string path = std::string(PICTORRA_SHARED_MODELS) + "/3ds/camera-roll-anim.3ds";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared models";
  TMemoryStream s;
  s.LoadFromFile(path);
  TFile3DS file;
  file.LoadFromStream(s);
  ASSERT_EQ(file.Objects.CameraCount(), 1);
  const TCamera3DS& c = *file.Objects.Camera(0);
  EXPECT_EQ(c.Name, "Camera01");
  EXPECT_NEAR(c.Position.X, -152.362564, 1e-4);
  EXPECT_NEAR(c.Position.Z, 22.791485, 1e-4);
  EXPECT_NEAR(c.Target.X, -36.513363, 1e-4);
  EXPECT_EQ(c.Roll, 0);
  EXPECT_NEAR(c.FieldOfView, 45, 1e-3);
  EXPECT_FALSE(c.ShowCone);
  EXPECT_EQ(c.Ranges.Near, 0);
  EXPECT_EQ(c.Ranges.Far, 1000);

  TKeyFramer& kf = file.KeyFramer;
  TKFSets3DS sets = kf.Settings();
  EXPECT_EQ(sets.KeyInfo.AnimLength, 300);
  EXPECT_TRUE(sets.Segment.Active);
  EXPECT_EQ(sets.Segment.LastFrame, 300);
  ASSERT_EQ(kf.CameraMotionCount(), 1);
  const TKFCamera3DS& cm = *kf.CameraMotion(0);
  EXPECT_EQ(cm.Name, "Camera01");
  EXPECT_EQ(cm.NodeFlags1, 0x4000);
  EXPECT_EQ(cm.Fov.Values, std::vector<float>{45});
  ASSERT_EQ(cm.Roll.KeyCount, 2);
  // Keys and Values run in parallel: key 1 stands at frame 120 and its roll is Values[1].
  EXPECT_EQ(cm.Roll.Keys[1].Frame, 120);
  EXPECT_NEAR(cm.Roll.Values[1], -77.25, 0.01);
  ASSERT_EQ(cm.Target.KeyCount, 2);
  EXPECT_EQ(cm.Target.Keys[1].Frame, 100);
  EXPECT_NEAR(cm.Target.Values[1].Z, 46.08, 0.01);

  ASSERT_EQ(kf.MeshMotionCount(), 2);
  const TKFMesh3DS& box2 = *kf.MeshMotion(1);
  EXPECT_EQ(box2.Name, "Box02");
  // A parent is looked up among all nodes, not just meshes, so a mesh can hang from a camera.
  // Without a parent the name is empty.
  EXPECT_EQ(box2.ParentName, "Camera01");
  EXPECT_EQ(box2.Pos.KeyCount, 119);
  EXPECT_EQ(kf.MeshMotion(0)->ParentName, "");
  EXPECT_EQ(kf.OmniMotionCount(), 0);
  EXPECT_EQ(kf.SpotMotionCount(), 0);
}

}  // namespace
}  // namespace pictorra
