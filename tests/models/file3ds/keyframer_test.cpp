/*
 * Builds small 3DS files in memory, chunk by chunk, and checks what the keyframe readers make of
 * their nodes and tracks. MeshScene and LightScene write the two shared scenes, with Node and
 * Track as their building blocks. TLoaded then turns a fixture into the source and database that
 * the reader functions take. Expected indices, counts and parent names follow the order and ids
 * the scenes give their nodes, so adding or moving a node there shifts the numbers in several
 * tests. The last test goes through TFile3DS instead and loads both scenes into one object.
 */
#include "models/file3ds/keyframer.h"

#include <gtest/gtest.h>

#include "models/chunks/errors3ds.h"
#include "models/chunks/name_lists.h"
#include "models/chunks/read.h"
#include "models/file3ds/file3ds.h"
#include "tests/fixtures/fixture3ds.h"
#include "tests/fixtures/loaded3ds.h"

namespace pictorra {
namespace {

// A track chunk: its header, then each key header followed by what Value writes for it.
void Track(TFixture3DS& f, uint16_t tag, uint16_t flags, const std::vector<TKeyHeader3DS>& keys,
           const std::function<void(size_t)>& value = {}) {
  f.Chunk(tag, [&] {
    // The count comes from the keys themselves, so header and data agree here. BadTracksAreRefused
    // needs a wrong count and writes its header by hand.
    f.TrackHeader({flags, 0, 0, static_cast<int32_t>(keys.size())});
    for (size_t i = 0; i < keys.size(); ++i) {
      f.KeyHeader(keys[i]);
      // Without a value function the track is bare key headers, which is how the hide track is
      // written.
      if (value) value(i);
    }
  });
}

// Writes a node chunk: id, header, then whatever body adds. A parent of -1 means none; any other
// value is the id of the parent node, so Child with parent 0 hangs under Box, whose id is 0.
void Node(TFixture3DS& f, uint16_t tag, const std::string& name, int16_t id, int16_t parent,
          const std::function<void()>& body = {}, uint16_t flags1 = 0, uint16_t flags2 = 0) {
  f.Chunk(tag, [&] {
    f.NodeId(id);
    f.NodeHdr(name, parent, flags1, flags2);
    if (body) body();
  });
}

const TKeyHeader3DS kKey0{0, 0};
// Differs from kKey0 in its frame, flags and float, so a test can tell the second key of a track
// from the first.
const TKeyHeader3DS kKey10{10, 0x01, 0.5f};

// Three object nodes: Box carries the full set of chunks and tracks, Child has only an id and a
// header, and Loose brings its own parent name. Their order gives the indices 0, 1 and 2 used by
// the tests.
void MeshScene(TFixture3DS& f) {
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(KFDATA, [&] {
      f.Chunk(KFHDR, [&] { f.SmallInt(3).String("scene").Integer(100); });
      Node(f, OBJECT_NODE_TAG, "Box", 0, -1, [&] {
        f.TextChunk(INSTANCE_NAME, "A");
        f.Chunk(PIVOT, [&] { f.Point({1, 2, 3}); });
        f.Chunk(BOUNDBOX, [&] { f.Point({-1, -1, -1}).Point({1, 1, 1}); });
        f.Chunk(MORPH_SMOOTH, [&] { f.Single(30); });
        // The value is made from the key's index: key 0 gets {0, 0, 0} and key 1 gets {1, 0, 0},
        // so a value paired with the wrong key shows up.
        Track(f, POS_TRACK_TAG, 0x0003, {kKey0, kKey10}, [&](size_t i) { f.Point({float(i), 0, 0}); });
        // The angle goes first and the axis after it: 90 is read back as Angle, 0.1 as X and 0.3
        // as Z.
        Track(f, ROT_TRACK_TAG, 0, {kKey0}, [&](size_t) { f.Singles({90, 0.1f, 0.2f, 0.3f}); });
        // A header with a count of 0 and nothing after it; it has to read as an empty track, not
        // as an error.
        Track(f, SCL_TRACK_TAG, 0, {}, {});
        Track(f, MORPH_TRACK_TAG, 0, {kKey0}, [&](size_t) { f.String("Box2"); });
        Track(f, HIDE_TRACK_TAG, 8, {kKey0, kKey10, kKey0});
      }, 0x4000, 0x0003);
      Node(f, OBJECT_NODE_TAG, "Child", 1, 0);
      // Written out instead of calling Node, because the PARENT_NAME chunk has to sit inside the
      // node header and Node's body can only add chunks after it.
      f.Chunk(OBJECT_NODE_TAG, [&] {
        f.NodeId(2);
        // A parent name that came with the file carries no text, though the node has a parent.
        f.Chunk(NODE_HDR, [&] {
          f.String("Loose").Word(0).Word(0).SmallInt(0);
          f.TextChunk(PARENT_NAME, "From file");
        });
      });
    });
  });
}

// Each row gives the chunks below the top chunk and the settings expected from them. Values that
// no chunk supplies stay at their defaults: length 30, current frame 0, no active segment, and a
// segment of 0 to 30.
TEST(Keyframer, Settings) {
  const struct {
    const char* name;
    std::function<void(TFixture3DS&)> body;
    int32_t length, current;
    bool active;
    int32_t first, last;
  } cases[] = {
      {"no keyframer", [](TFixture3DS&) {}, 30, 0, false, 0, 30},
      {"header only",
       [](TFixture3DS& f) { f.Chunk(KFDATA, [&] { f.Chunk(KFHDR, [&] { f.SmallInt(3).String("x").Integer(75); }); }); },
       75, 0, false, 0, 30},
      {"all three",
       [](TFixture3DS& f) {
         // There is no KFHDR in this row, so the length stays 30, while the segment and the
         // current frame come from their own chunks. The mere presence of KFSEG makes the segment
         // active.
         f.Chunk(KFDATA, [&] {
           f.Chunk(KFSEG, [&] { f.Integer(5).Integer(50); });
           f.Chunk(KFCURTIME, [&] { f.Integer(7); });
         });
       },
       30, 7, true, 5, 50},
      {"nested keyframer is not used",
       [](TFixture3DS& f) { f.Chunk(MDATA, [&] { f.Chunk(KFDATA, [&] { f.Chunk(KFCURTIME, [&] { f.Integer(7); }); }); }); },
       30, 0, false, 0, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] { c.body(f); });
    TLoaded l(f);
    TKFSets3DS s;
    KeyframeSettings(l.source, l.db, s);
    EXPECT_EQ(s.KeyInfo.AnimLength, c.length);
    EXPECT_EQ(s.KeyInfo.CurrentFrame, c.current);
    EXPECT_EQ(s.Segment.Active, c.active);
    EXPECT_EQ(s.Segment.FirstFrame, c.first);
    EXPECT_EQ(s.Segment.LastFrame, c.last);
    // A missing keyframer section is added once, empty.
    TChunk3DS* kf = FindSibling(l.db.TopChunk->Children.get(), KFDATA);
    ASSERT_TRUE(kf);
    KeyframeSettings(l.source, l.db, s);
    // The search starts behind the section already found, so a hit would mean that the second
    // KeyframeSettings call had added another one.
    EXPECT_EQ(FindSibling(kf->Sibling.get(), KFDATA), nullptr);
  }
}

TEST(Keyframer, SettingsRefuseOtherDatabases) {
  TFixture3DS f;
  f.Chunk(MLIBMAGIC, [&] { f.MatEntry("m"); });
  TLoaded l(f);
  TKFSets3DS s;
  s.KeyInfo.AnimLength = 5;
  EXPECT_THROW(KeyframeSettings(l.source, l.db, s), E3DSError);
  // The record is cleared before the database is refused, so the 5 set above does not survive the
  // exception.
  EXPECT_EQ(s.KeyInfo.AnimLength, 0);
  TDatabase3DS none;
  EXPECT_THROW(KeyframeSettings(l.source, none, s), E3DSError);
}

TEST(Keyframer, MeshMotion) {
  TFixture3DS f;
  MeshScene(f);
  TLoaded l(f);
  ASSERT_EQ(MeshNodeCount(l.source, l.db), 3);
  TStringList names;
  MeshNodeNames(l.source, l.db, names);
  // A node with an instance name is listed as name, dot, instance name; the others are listed by
  // their plain name.
  EXPECT_EQ(names.Text(), "Box.A\nChild\nLoose\n");

  TKFMesh3DS m;
  MeshMotionAt(l.source, l.db, 0, m);
  EXPECT_EQ(m.Name, "Box.A");
  EXPECT_EQ(m.InstanceName, "A");
  // Box has parent -1, which reads as an empty name.
  EXPECT_EQ(m.ParentName, "");
  EXPECT_EQ(m.NodeFlags1, 0x4000);
  EXPECT_EQ(m.NodeFlags2, 0x0003);
  EXPECT_EQ(m.Pivot, (TPoint3DS{1, 2, 3}));
  EXPECT_EQ(m.BoundMin, (TPoint3DS{-1, -1, -1}));
  EXPECT_EQ(m.BoundMax, (TPoint3DS{1, 1, 1}));
  EXPECT_EQ(m.MorphSmoothAngle, 30);
  EXPECT_EQ(m.Pos.KeyCount, 2);
  EXPECT_EQ(m.Pos.TrackFlags, 3);
  ASSERT_EQ(m.Pos.Keys.size(), 2u);
  EXPECT_EQ(m.Pos.Keys[1], kKey10);
  EXPECT_EQ(m.Pos.Values[1], (TPoint3DS{1, 0, 0}));
  ASSERT_EQ(m.Rot.Values.size(), 1u);
  EXPECT_EQ(m.Rot.Values[0].Angle, 90);
  EXPECT_EQ(m.Rot.Values[0].X, 0.1f);
  EXPECT_EQ(m.Rot.Values[0].Z, 0.3f);
  EXPECT_EQ(m.Scale.KeyCount, 0);  // a track with no keys is empty
  EXPECT_EQ(m.Scale.TrackFlags, 0);
  EXPECT_TRUE(m.Scale.Keys.empty());
  ASSERT_EQ(m.Morph.Values.size(), 1u);
  EXPECT_EQ(m.Morph.Values[0], "Box2");
  EXPECT_EQ(m.Hide.KeyCount, 3);
  EXPECT_EQ(m.Hide.TrackFlags, 8);

  // The node's chunk data is released again after the read.
  TChunk3DS* box = NodeByIndexAndTag(l.source, l.db, 0, OBJECT_NODE_TAG);
  // The tree itself stays and only the loaded data goes, so the chunks can still be found here and
  // a later read loads them again.
  EXPECT_FALSE(FindChunk(box, POS_TRACK_TAG)->Data);
  EXPECT_FALSE(FindChunk(box, NODE_HDR)->Data);

  TKFMesh3DS byName;
  MeshMotionNamed(l.source, l.db, "Box.A", byName);
  EXPECT_EQ(byName.Pos.Values, m.Pos.Values);
  // The lookup wants the full listed name, so "Box" alone finds nothing. The record still holds
  // Box.A from the call before, so the empty name also shows that a miss clears it.
  MeshMotionNamed(l.source, l.db, "Box", byName);
  EXPECT_EQ(byName.Name, "");

  // One below and one past the valid indices 0 to 2: neither throws, and both leave a cleared
  // record.
  for (int32_t index : {-1, 3}) {
    TKFMesh3DS none;
    none.Name = "stale";
    MeshMotionAt(l.source, l.db, index, none);
    EXPECT_EQ(none.Name, "");
  }
}

TEST(Keyframer, ParentNames) {
  TFixture3DS f;
  MeshScene(f);
  TLoaded l(f);
  // The name the tree reader gave the child stays for every later read.
  for (int pass = 0; pass < 2; ++pass) {
    TKFMesh3DS child;
    MeshMotionAt(l.source, l.db, 1, child);
    EXPECT_EQ(child.ParentName, "Box.A");
  }
  TKFMesh3DS loose;
  MeshMotionAt(l.source, l.db, 2, loose);
  EXPECT_EQ(loose.Name, "Loose");
  EXPECT_EQ(loose.ParentName, "");
  // A null node is allowed and has no parent name.
  EXPECT_EQ(NodeParentName(l.source, nullptr), "");
}

// LoadMeshMotion is handed a chunk directly, with no search by tag before it, so it has to check
// the node kind itself.
TEST(Keyframer, LoadMeshMotionRefusesOtherNodes) {
  TFixture3DS f;
  f.Chunk(M3DMAGIC, [&] { f.Chunk(KFDATA, [&] { Node(f, CAMERA_NODE_TAG, "Cam", 0, -1); }); });
  TLoaded l(f);
  TKFMesh3DS m;
  EXPECT_THROW(LoadMeshMotion(l.source, FindChunk(l.db.TopChunk.get(), CAMERA_NODE_TAG), m), E3DSError);
}

TEST(Keyframer, Allocation) {
  TKFMesh3DS m;
  m.Name = "old";
  AllocMeshMotion(m, 3, 3, 3, 3, 3);
  EXPECT_EQ(m.Name, "");
  EXPECT_EQ(m.MorphSmoothAngle, 24);
  EXPECT_EQ(m.Pos.Keys, std::vector<TKeyHeader3DS>(3));
  EXPECT_EQ(m.Pos.Values, std::vector<TPoint3DS>(3));
  // The default rotation is an angle of 0 with 1 in Z, so the axis is not a zero vector.
  EXPECT_EQ(m.Rot.Values[2].Z, 1);
  EXPECT_EQ(m.Rot.Values[2].Angle, 0);
  EXPECT_EQ(m.Scale.Values[0], (TPoint3DS{1, 1, 1}));
  // Default morph names are a single space, not an empty string.
  EXPECT_EQ(m.Morph.Values, std::vector<std::string>(3, " "));
  EXPECT_EQ(m.Hide.Keys.size(), 3u);
  // One negative count is enough for a refusal, even with the others at zero.
  EXPECT_THROW(AllocMeshMotion(m, 0, -1, 0, 0, 0), E3DSError);

  TKFSpot3DS s;
  AllocSpotMotion(s, 2, 2, 2, 2, 2, 2);
  // Spot colours start at 0, while the ambient and omni colours checked below start at 1.
  EXPECT_EQ(s.Color.Values[1].Red, 0);
  EXPECT_EQ(s.Hotspot.Values, std::vector<float>(2, 90));
  EXPECT_EQ(s.Falloff.Values, std::vector<float>(2, 90));
  EXPECT_EQ(s.Roll.Values, std::vector<float>(2, 0));
  EXPECT_EQ(s.Target.Keys.size(), 2u);
  TKFCamera3DS c;
  // Each track has its own count: the 3 in second place gives three field of view values and
  // leaves the position track empty.
  AllocCameraMotion(c, 0, 3, 0, 0);
  EXPECT_EQ(c.Fov.Values, std::vector<float>(3, 60));
  EXPECT_TRUE(c.Pos.Keys.empty());
  TKFAmbient3DS a;
  AllocAmbientMotion(a, 1);
  EXPECT_EQ(a.Color.Values[0].Green, 1);
  TKFOmni3DS o;
  AllocOmniMotion(o, 1, 1);
  EXPECT_EQ(o.Color.Values[0].Blue, 1);
}

// One scene for cameras, lights and ambient light. A camera or spot and its target are separate
// nodes that belong together by having the same name; Lonely and Aimless have no such partner, to
// test that case.
void LightScene(TFixture3DS& f) {
  f.Chunk(M3DMAGIC, [&] {
    f.Chunk(KFDATA, [&] {
      Node(f, AMBIENT_NODE_TAG, "$AMBIENT$", 0, -1, [&] {
        Track(f, COL_TRACK_TAG, 5, {kKey0}, [&](size_t) { f.Singles({0.5f, 0.5f, 0.5f}); });
      }, 0, 7);
      Node(f, CAMERA_NODE_TAG, "Cam", 1, -1, [&] {
        Track(f, POS_TRACK_TAG, 0, {kKey0}, [&](size_t) { f.Point({1, 2, 3}); });
        Track(f, FOV_TRACK_TAG, 0, {kKey0, kKey10}, [&](size_t i) { f.Single(40 + float(i)); });
        Track(f, ROLL_TRACK_TAG, 0, {kKey0}, [&](size_t) { f.Single(5); });
      }, 0x10, 0x20);
      Node(f, TARGET_NODE_TAG, "Cam", 2, -1, [&] {
        Track(f, POS_TRACK_TAG, 9, {kKey0}, [&](size_t) { f.Point({4, 5, 6}); });
      }, 0x30, 0x40);
      Node(f, CAMERA_NODE_TAG, "Cam", 3, -1);  // named alike: the first one is read
      Node(f, CAMERA_NODE_TAG, "Lonely", 4, -1);
      // Parent 1 is the id of the first Cam, which LightMotions expects as the parent name.
      Node(f, LIGHT_NODE_TAG, "Omni", 5, 1, [&] {
        Track(f, COL_TRACK_TAG, 6, {kKey0}, [&](size_t) { f.Singles({1, 0, 0}); });
      });
      Node(f, SPOTLIGHT_NODE_TAG, "Spot", 6, -1, [&] {
        Track(f, HOT_TRACK_TAG, 0, {kKey0}, [&](size_t) { f.Single(30); });
        Track(f, FALL_TRACK_TAG, 0, {kKey0}, [&](size_t) { f.Single(40); });
      });
      Node(f, L_TARGET_NODE_TAG, "Spot", 7, -1, [&] {
        Track(f, POS_TRACK_TAG, 0, {kKey0}, [&](size_t) { f.Point({7, 8, 9}); });
      });
      Node(f, SPOTLIGHT_NODE_TAG, "Aimless", 8, -1, [&] {
        Track(f, POS_TRACK_TAG, 0, {kKey0}, [&](size_t) { f.Point({1, 1, 1}); });
      });
      // A second ambient node with two keys instead of one, so the key count tells which of the
      // nodes was read.
      Node(f, AMBIENT_NODE_TAG, "$AMBIENT$", 9, -1, [&] {
        Track(f, COL_TRACK_TAG, 0, {kKey0, kKey0}, [&](size_t) { f.Singles({1, 1, 1}); });
      });
    });
  });
}

TEST(Keyframer, CameraMotions) {
  TFixture3DS f;
  LightScene(f);
  TLoaded l(f);
  // Cam twice and Lonely; the target node is not counted.
  ASSERT_EQ(CameraNodeCount(l.source, l.db), 3);
  TKFCamera3DS c;
  CameraMotionAt(l.source, l.db, 0, c);
  EXPECT_EQ(c.Name, "Cam");
  EXPECT_EQ(c.NodeFlags1, 0x10);
  EXPECT_EQ(c.NodeFlags2, 0x20);
  EXPECT_EQ(c.Pos.Values, std::vector<TPoint3DS>{(TPoint3DS{1, 2, 3})});
  EXPECT_EQ(c.Fov.Values, (std::vector<float>{40, 41}));
  EXPECT_EQ(c.Roll.Values, std::vector<float>{5});
  EXPECT_EQ(c.Target.Values, std::vector<TPoint3DS>{(TPoint3DS{4, 5, 6})});
  EXPECT_EQ(c.Target.TrackFlags, 9);
  EXPECT_EQ(c.TargetFlags1, 0x30);
  EXPECT_EQ(c.TargetFlags2, 0x40);

  TKFCamera3DS alike;
  CameraMotionAt(l.source, l.db, 1, alike);
  // The second Cam has no tracks of its own, so getting 40 and 41 here shows that the index is
  // turned into a name and the first node of that name is read.
  EXPECT_EQ(alike.Fov.Values, c.Fov.Values);

  TKFCamera3DS lonely;
  CameraMotionAt(l.source, l.db, 2, lonely);
  EXPECT_EQ(lonely.Name, "Lonely");
  EXPECT_EQ(lonely.TargetParentName, "");
  // A camera without a target node is still read; only its target part stays empty.
  EXPECT_EQ(lonely.Target.KeyCount, 0);
  EXPECT_EQ(lonely.TargetFlags1, 0);

  TKFCamera3DS past;
  past.Name = "stale";
  CameraMotionAt(l.source, l.db, 3, past);
  EXPECT_EQ(past.Name, "");
  // The two ends differ: index 3, one past the last camera, gives a cleared record, but a negative
  // index throws. The mesh, omni and spot readers clear the record in both cases.
  EXPECT_THROW(CameraMotionAt(l.source, l.db, -1, past), EListError);
}

TEST(Keyframer, LightMotions) {
  TFixture3DS f;
  LightScene(f);
  TLoaded l(f);
  ASSERT_EQ(OmniNodeCount(l.source, l.db), 1);
  ASSERT_EQ(SpotNodeCount(l.source, l.db), 2);

  TKFOmni3DS o;
  OmniMotionAt(l.source, l.db, 0, o);
  EXPECT_EQ(o.Name, "Omni");
  EXPECT_EQ(o.ParentName, "Cam");
  EXPECT_EQ(o.Color.TrackFlags, 6);  // the colour track's own flags
  EXPECT_EQ(o.Color.Values[0].Red, 1);
  // The Omni node has no position track, which reads as one without keys.
  EXPECT_EQ(o.Pos.KeyCount, 0);
  TKFOmni3DS byName;
  OmniMotionNamed(l.source, l.db, "Omni", byName);
  EXPECT_EQ(byName.Color.Values[0].Red, 1);

  TKFSpot3DS s;
  SpotMotionAt(l.source, l.db, 0, s);
  EXPECT_EQ(s.Name, "Spot");
  EXPECT_EQ(s.Hotspot.Values, std::vector<float>{30});
  EXPECT_EQ(s.Falloff.Values, std::vector<float>{40});
  EXPECT_EQ(s.Target.Values, std::vector<TPoint3DS>{(TPoint3DS{7, 8, 9})});

  // Without a target node the read by index gives nothing, the read by name the spot.
  TKFSpot3DS aimless;
  SpotMotionAt(l.source, l.db, 1, aimless);
  EXPECT_EQ(aimless.Name, "");
  // The same node that index 1 just refused. Callers that need spots without a target have to ask
  // by name.
  SpotMotionNamed(l.source, l.db, "Aimless", aimless);
  EXPECT_EQ(aimless.Name, "Aimless");
  EXPECT_EQ(aimless.Pos.KeyCount, 1);
  EXPECT_EQ(aimless.Target.KeyCount, 0);

  // With one omni and two spots, index 2 is past the end of both lists.
  for (int32_t index : {-1, 2}) {
    TKFSpot3DS none;
    none.Name = "stale";
    SpotMotionAt(l.source, l.db, index, none);
    EXPECT_EQ(none.Name, "");
    TKFOmni3DS noOmni;
    noOmni.Name = "stale";
    OmniMotionAt(l.source, l.db, index, noOmni);
    EXPECT_EQ(noOmni.Name, "");
  }
}

TEST(Keyframer, AmbientMotion) {
  TFixture3DS f;
  LightScene(f);
  TLoaded l(f);
  TKFAmbient3DS a;
  AmbientMotion(l.source, l.db, a);
  EXPECT_EQ(a.NodeFlags2, 7);
  EXPECT_EQ(a.Color.KeyCount, 1);  // the first ambient node only
  EXPECT_EQ(a.Color.TrackFlags, 5);
  EXPECT_EQ(a.Color.Values[0].Green, 0.5f);
  try {
    // A null node is an invalid argument here, unlike in NodeParentName, which accepts it.
    LoadAmbientMotion(l.source, nullptr, a);
    FAIL();
  } catch (const E3DSError& e) {
    EXPECT_EQ(e.Message, error3ds_invalid_arg);
  }
  TFixture3DS bare;
  bare.Chunk(M3DMAGIC);
  TLoaded lb(bare);
  // A model with no ambient node, or even a keyframer section, gives an empty colour track and no
  // error.
  AmbientMotion(lb.source, lb.db, a);
  EXPECT_EQ(a.Color.KeyCount, 0);
}

TEST(Keyframer, BadTracksAreRefused) {
  const struct {
    const char* name;
    int32_t count;
  } cases[] = {{"negative count", -1}, {"more keys than bytes", 1 << 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture3DS f;
    f.Chunk(M3DMAGIC, [&] {
      f.Chunk(KFDATA, [&] {
        Node(f, OBJECT_NODE_TAG, "Box", 0, -1, [&] {
          // One key and one point follow, whatever the header claims: -1 keys in the first case, 1
          // << 30, or 1073741824, in the second.
          f.Chunk(POS_TRACK_TAG, [&] { f.TrackHeader({0, 0, 0, c.count}).KeyHeader({}).Point({}); });
        });
      });
    });
    TLoaded l(f);
    TKFMesh3DS m;
    m.Name = "stale";
    EXPECT_ANY_THROW(MeshMotionAt(l.source, l.db, 0, m));
    EXPECT_EQ(m.Name, "");
    // Nothing half-read is left on the chunk for a later reader to take.
    EXPECT_FALSE(FindChunk(l.db.TopChunk.get(), POS_TRACK_TAG)->Data);
    // The second read has to fail like the first. Data left on the chunk by the failed read could
    // be mistaken for a finished track.
    EXPECT_ANY_THROW(MeshMotionAt(l.source, l.db, 0, m));
  }
}

TEST(Keyframer, FileObjectLists) {
  TFixture3DS f;
  LightScene(f);
  TFile3DS file;
  TKFAmbient3DS* before = file.KeyFramer.AmbientLightMotion();
  ASSERT_TRUE(before);  // before any load: a cleared record
  EXPECT_EQ(before->Color.KeyCount, 0);
  file.LoadFromStream(f.Stream());
  TKFAmbient3DS* a = file.KeyFramer.AmbientLightMotion();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Color.KeyCount, 1);
  // Asking again gives the same record, so it is read once per load.
  EXPECT_EQ(file.KeyFramer.AmbientLightMotion(), a);
  EXPECT_EQ(file.KeyFramer.CameraMotionCount(), 3);
  EXPECT_EQ(file.KeyFramer.CameraMotion(2)->Name, "Lonely");
  EXPECT_EQ(file.KeyFramer.OmniMotion(0)->ParentName, "Cam");
  EXPECT_EQ(file.KeyFramer.SpotMotionCount(), 2);
  // The list counts this spot, yet its entry is a cleared record, as SpotMotionAt gives for it.
  // Callers get a valid pointer with an empty name, not null.
  EXPECT_EQ(file.KeyFramer.SpotMotion(1)->Name, "");  // no target node
  EXPECT_THROW(file.KeyFramer.SpotMotion(-1), EListError);
  EXPECT_EQ(file.KeyFramer.MeshMotionCount(), 0);
  // With no mesh nodes at all, index 0 gives null; it is not an EListError like the bad spot index
  // above.
  EXPECT_EQ(file.KeyFramer.MeshMotion(0), nullptr);

  // Another load reads everything anew.
  TFixture3DS g;
  MeshScene(g);
  file.LoadFromStream(g.Stream());
  // MeshScene has no ambient node, so a count of 1 here would be left over from the first scene.
  EXPECT_EQ(file.KeyFramer.AmbientLightMotion()->Color.KeyCount, 0);
  EXPECT_EQ(file.KeyFramer.CameraMotionCount(), 0);
  EXPECT_EQ(file.KeyFramer.MeshMotionCount(), 3);
  EXPECT_EQ(file.KeyFramer.Settings().KeyInfo.AnimLength, 100);
}

}  // namespace
}  // namespace pictorra
