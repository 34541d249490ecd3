/*
 * Checks how the body of a single 3DS chunk becomes a typed record, and how that record is created
 * empty, freed and handed over. Most tests describe a chunk with the fixture's writer and give it
 * to Loaded, which reads the header and calls LoadChunkData; the tag then decides which type sits
 * in the chunk's Data. As fetches the record by type, and the used count shows how far the loader
 * read. Bodies mostly hold distinct values, so that fields read in the wrong order or width show
 * up.
 */
#include "models/chunks/data.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "models/chunks/errors3ds.h"
#include "models/chunks/tags.h"
#include "platform/rtl/exceptions.h"
#include "tests/fixtures/fixture3ds.h"

namespace pictorra {
namespace {

// One chunk written by Build after a 3-byte prefix (so its position is not 0), its header
// read back into a chunk record, its data loaded. Used reports the bytes read from the
// chunk's data start.
struct Loaded {
  TFixture3DS file;
  std::unique_ptr<TChunk3DS> chunk = InitChunk();
  int64_t used = 0;

  // With load false only the header is read, so that a test can call Load itself and catch what it
  // throws; an exception out of the constructor would leave no chunk to look at.
  explicit Loaded(const std::function<void(TFixture3DS&)>& build, bool load = true) {
    file.Byte(1).Byte(2).Byte(3);
    build(file);
    file.Byte(0xEE);  // a byte after the chunk
    TMemoryStream& s = file.Stream();
    s.SetPosition(3);
    chunk->Position = 3;
    ReadHeader(s, chunk->Tag, chunk->Size);
    if (load) Load();
  }
  void Load() {
    TMemoryStream& s = file.Stream();
    LoadChunkData(s, chunk.get());
    // The data starts at 9: the 3-byte prefix and the 6-byte chunk header.
    used = s.Position() - 9;
  }
  // Fails the test, naming the tag, when the chunk holds no record of type T, but still returns an
  // empty one, so the checks that follow do not go through a null pointer. The fallback is static
  // because a reference to it leaves the method.
  template <class T>
  const T& As() const {
    const T* p = ChunkDataAs<T>(chunk.get());
    EXPECT_TRUE(p) << ChunkTagName(chunk->Tag);
    static const T none{};
    return p ? *p : none;
  }
};

TEST(ChunkData, LoadedDataIsNotReadAgain) {
  Loaded c([](TFixture3DS& f) { f.Chunk(MASTER_SCALE, [&] { f.Single(2); }); });
  EXPECT_EQ(c.As<float>(), 2.0f);
  TMemoryStream& s = c.file.Stream();
  // Position 1 is outside the chunk's data, so a second read would have to move the stream.
  // Finding it still at 1 shows that the call returned without reading.
  s.SetPosition(1);
  LoadChunkData(s, c.chunk.get());
  EXPECT_EQ(s.Position(), 1);
  FreeChunkData(c.chunk.get());
  EXPECT_EQ(c.chunk->Data, nullptr);
  // The stream still stands at 1 here, so the loader has to find the data from the chunk's own
  // Position, not from where the stream happens to be.
  c.Load();
  EXPECT_EQ(c.As<float>(), 2.0f);
}

TEST(ChunkData, Arrays) {
  Loaded points([](TFixture3DS& f) { f.PointArray({{1, 2, 3}, {4, 5, 6}}); });
  EXPECT_EQ(points.As<TPointArray>().Count, 2);
  EXPECT_EQ(points.As<TPointArray>().Points, (std::vector<TPoint3DS>{{1, 2, 3}, {4, 5, 6}}));
  // A 2-byte count, then two points of three 4-byte floats.
  EXPECT_EQ(points.used, 2 + 24);

  Loaded none([](TFixture3DS& f) { f.PointArray({}); });
  EXPECT_EQ(none.As<TPointArray>().Count, 0);
  EXPECT_TRUE(none.As<TPointArray>().Points.empty());

  Loaded faces([](TFixture3DS& f) { f.FaceArray({{0, 1, 2, 7}, {2, 1, 3, 0}}, [&] { f.MatGroup("red", {1}); }); });
  EXPECT_EQ(faces.As<TFaceArray>().Faces, (std::vector<TFace3DS>{{0, 1, 2, 7}, {2, 1, 3, 0}}));
  EXPECT_EQ(faces.used, 2 + 16);  // the sub-chunk is not part of the record

  // The first word is the count and does not appear in the list. 0xFFFF shows that flags are
  // unsigned.
  Loaded flags([](TFixture3DS& f) { f.Chunk(POINT_FLAG_ARRAY, [&] { f.Word(2).Word(5).Word(0xFFFF); }); });
  EXPECT_EQ(flags.As<TPointFlagArray>().FlagList, (std::vector<uint16_t>{5, 0xFFFF}));

  Loaded uv([](TFixture3DS& f) { f.TexVerts({{0.5f, 1}}); });
  EXPECT_EQ(uv.As<TTexVerts>().TexVerts, (std::vector<TTexVert3DS>{{0.5f, 1}}));
}

// Header writes whatever size it is given, so a case can declare a chunk shorter than the array in
// it. For the flags, size 8 is the header and the count alone: four flags run 8 bytes past the
// end, which equals the chunk's length and reads, while five run 10 past and are refused.
TEST(ChunkData, ArraysRunPastTheirChunkByAtMostItsLength) {
  // Counts are trusted, so an array may take the bytes after its chunk, but a chunk that the
  // tree passes over whole gives it no more than its own length: else many small chunks, each
  // claiming one large array after them, would each read it.
  const struct {
    const char* what;
    std::function<void(TFixture3DS&)> build;
    int past;  // the bytes the message names; 0 when the record reads
  } cases[] = {
      {"a point more than the chunk holds",
       [](TFixture3DS& f) { f.Header(POINT_ARRAY, 20).Word(2).Singles({1, 2, 3}).Singles({4, 5, 6}); }, 0},
      {"flags that run the chunk's length past it",
       [](TFixture3DS& f) { f.Header(POINT_FLAG_ARRAY, 8).Word(4).Word(1).Word(2).Word(3).Word(4); }, 0},
      {"flags that run two bytes further",
       [](TFixture3DS& f) { f.Header(POINT_FLAG_ARRAY, 8).Word(5).Word(1).Word(2).Word(3).Word(4).Word(5); }, 10},
      {"texture vertices up to the edge",
       [](TFixture3DS& f) { f.Header(TEX_VERTS, 16).Word(3).Singles({1, 2, 3, 4, 5, 6}); }, 0},
      {"texture vertices past the edge",
       [](TFixture3DS& f) { f.Header(TEX_VERTS, 16).Word(4).Singles({1, 2, 3, 4, 5, 6, 7, 8}); }, 24},
      {"face indices up to the edge",
       [](TFixture3DS& f) { f.Header(MSH_MAT_GROUP, 10).String("m").Word(5).Word(0).Word(1).Word(2).Word(3).Word(4); },
       0},
      {"face indices past the edge",
       [](TFixture3DS& f) {
         // The header, "m" with its closing zero and the count fill the 10 bytes, so six 2-byte
         // indices run 12 past. The five of the case before run exactly 10 and read.
         f.Header(MSH_MAT_GROUP, 10).String("m").Word(6).Word(0).Word(1).Word(2).Word(3).Word(4).Word(5);
       },
       12},
      {"a key after its track",
       [](TFixture3DS& f) { f.Header(POS_TRACK_TAG, 20).TrackHeader({0, 0, 0, 1}).KeyHeader({0, 0}).Singles({1, 2, 3}); },
       0},
      {"two keys after their track, refused before they are read",
       [](TFixture3DS& f) {
         // The header and the 14-byte track header fill the 20 bytes, and a key without spline
         // values takes 6 + 12 = 18. The message names 36, the sum for both keys, although the
         // first alone would fit: the count is checked as a whole.
         f.Header(POS_TRACK_TAG, 20).TrackHeader({0, 0, 0, 2}).KeyHeader({0, 0}).Singles({1, 2, 3});
         f.KeyHeader({1, 0}).Singles({4, 5, 6});
       },
       36},
      {"a key whose spline value takes it past the edge",
       [](TFixture3DS& f) {
         // By the count alone this key would run 18 bytes past and pass. Its tension flag adds a
         // 4-byte float, making 6 + 4 + 12 = 22, more than the 20 allowed, so the limit has to
         // take the key's flags into account as well.
         f.Header(POS_TRACK_TAG, 20).TrackHeader({0, 0, 0, 1}).KeyHeader({0, kKeyUsesTension, 0.5f}).Singles({1, 2, 3});
       },
       22},
      {"faces: the tree passes over them by their count, so they are the face array's own",
       [](TFixture3DS& f) { f.Header(FACE_ARRAY, 8).Word(3).Face({0, 1, 2, 0}).Face({0, 1, 2, 0}).Face({0, 1, 2, 0}); },
       0},
      {"fixed fields", [](TFixture3DS& f) { f.Header(MESH_MATRIX, 6).Singles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading is put off so that the throw can be caught below while the chunk stays available for
    // the checks.
    Loaded l(c.build, false);
    if (c.past == 0) {
      EXPECT_NO_THROW(l.Load());
      EXPECT_NE(l.chunk->Data, nullptr);
      continue;
    }
    try {
      l.Load();
      ADD_FAILURE() << "read";
    } catch (const E3DSError& e) {
      EXPECT_EQ(e.Message, "Array past its chunk: the model has a " + ChunkTagName(l.chunk->Tag) +
                               " chunk whose array runs " + std::to_string(c.past) + " bytes past its end, at most " +
                               std::to_string(l.chunk->Size) + " can be loaded");
    }
    // A refused array leaves no partly filled record behind.
    EXPECT_EQ(l.chunk->Data, nullptr);
  }
  // The first case again, now for its values: the second point lies wholly after the declared end
  // and still arrives intact.
  Loaded points([](TFixture3DS& f) { f.Header(POINT_ARRAY, 20).Word(2).Singles({1, 2, 3}).Singles({4, 5, 6}); });
  EXPECT_EQ(points.As<TPointArray>().Points, (std::vector<TPoint3DS>{{1, 2, 3}, {4, 5, 6}}));
}

TEST(ChunkData, SmoothGroupCountComesFromSize) {
  // Size 18: three masks, whatever the first bytes say.
  Loaded c([](TFixture3DS& f) { f.Chunk(SMOOTH_GROUP, [&] { f.Cardinal(0xFFFFFFFF).Cardinal(2).Cardinal(4); }); });
  EXPECT_EQ(c.chunk->Size, 18u);
  // 18 bytes less the 6 of the header, divided by 4 bytes a mask. A loader that took a count from
  // the data would find 0xFFFFFFFF here.
  EXPECT_EQ(c.As<TSmoothGroup>().Count, 3);
  EXPECT_EQ(c.As<TSmoothGroup>().Groups, (std::vector<uint32_t>{0xFFFFFFFF, 2, 4}));
}

TEST(ChunkData, MaterialGroup) {
  Loaded empty([](TFixture3DS& f) { f.MatGroup("brick", {}); });
  EXPECT_EQ(empty.As<TMshMatGroup>().MatName, "brick");
  EXPECT_EQ(empty.As<TMshMatGroup>().Count, 0);
  EXPECT_TRUE(empty.As<TMshMatGroup>().FaceIndices.empty());
  // "brick" with its closing zero, then the 2-byte count, which is present even when the group has
  // no faces.
  EXPECT_EQ(empty.used, 6 + 2);
  Loaded two([](TFixture3DS& f) { f.MatGroup("glass", {4, 9}); });
  EXPECT_EQ(two.As<TMshMatGroup>().FaceIndices, (std::vector<uint16_t>{4, 9}));
}

TEST(ChunkData, FieldOrderOfViewsAndRecords) {
  // The width is stored before the target; reading the point first would give 10 as its X.
  Loaded top([](TFixture3DS& f) { f.Chunk(VIEW_TOP, [&] { f.Singles({10, 1, 2, 3}); }); });
  EXPECT_EQ(top.As<TViewStandard>().ViewWidth, 10);
  EXPECT_EQ(top.As<TViewStandard>().Target, (TPoint3DS{1, 2, 3}));

  Loaded user([](TFixture3DS& f) { f.Chunk(VIEW_USER, [&] { f.Singles({10, 20, 30, 40, 1, 2, 3}); }); });
  EXPECT_EQ(user.As<TViewUser>().BankAngle, 40);
  EXPECT_EQ(user.As<TViewUser>().Target, (TPoint3DS{1, 2, 3}));

  Loaded box([](TFixture3DS& f) {
    f.Chunk(MSH_BOXMAP, [&] {
      for (const char* n : {"front", "back", "left", "right", "top", "bottom"}) f.String(n);
    });
  });
  EXPECT_EQ(box.As<TMshBoxmap>().Names[0], "front");
  EXPECT_EQ(box.As<TMshBoxmap>().Names[5], "bottom");

  // Seven words come first, View being the last of them, then six floats and the camera's name.
  // The name has no fixed length, so it is right only if everything before it was read at its
  // proper width.
  Loaded vp([](TFixture3DS& f) {
    f.Chunk(VIEWPORT_DATA_3, [&] {
      for (uint16_t v = 1; v <= 7; ++v) f.Word(v);
      f.Singles({1.5f, 1, 2, 3, 45, 30}).String("Camera01");
    });
  });
  EXPECT_EQ(vp.As<TViewportData>().View, 7);
  EXPECT_EQ(vp.As<TViewportData>().Center, (TPoint3DS{1, 2, 3}));
  EXPECT_EQ(vp.As<TViewportData>().VertAngle, 30);
  EXPECT_EQ(vp.As<TViewportData>().CameraName, "Camera01");

  Loaded acubic([](TFixture3DS& f) { f.Chunk(MAT_ACUBIC, [&] { f.Byte(1).Byte(2).SmallInt(-3).Cardinal(4).Cardinal(5); }); });
  EXPECT_EQ(acubic.As<TMatAcubic>().Flags, -3);
  EXPECT_EQ(acubic.As<TMatAcubic>().FrameSkip, 5u);

  Loaded info([](TFixture3DS& f) {
    f.Chunk(MESH_TEXTURE_INFO, [&] {
      f.Word(4).Singles({1, 2, 3, 4, 5, 6});
      for (int i = 0; i < 12; ++i) f.Single(static_cast<float>(i));
      f.Singles({7, 8, 9});
    });
  });
  // 2 for the word, 24 for six floats, 48 for the twelve of the matrix and 12 for the last three.
  EXPECT_EQ(info.used, 86);
  EXPECT_EQ(info.As<TMeshTextureInfo>().Scaling, 6);
  EXPECT_EQ(info.As<TMeshTextureInfo>().Matrix[11], 11);
  EXPECT_EQ(info.As<TMeshTextureInfo>().CylinderIconHeight, 9);

  // The record keeps the focal length as stored; turning it into a field of view is left to the
  // camera reader.
  Loaded cam([](TFixture3DS& f) { f.Chunk(N_CAMERA, [&] { f.Point({1, 2, 3}).Point({4, 5, 6}).Single(7).Single(35); }); });
  EXPECT_EQ(cam.As<TNCamera>().TargetPos, (TPoint3DS{4, 5, 6}));
  EXPECT_EQ(cam.As<TNCamera>().FocalLength, 35);
}

// As has to name exactly the type the loader chose for the tag. Two tags with 2-byte bodies differ
// in sign: MAT_SHADING gives an int16_t and MAT_MAP_TILING a uint16_t, where 0x8001 would come out
// negative if it were read as signed.
TEST(ChunkData, ValueKindsByTag) {
  Loaded color([](TFixture3DS& f) { f.Chunk(LIN_COLOR_24, [&] { f.Byte(1).Byte(2).Byte(3); }); });
  EXPECT_EQ(color.As<TColor24>().Blue, 3);
  Loaded shading([](TFixture3DS& f) { f.Chunk(MAT_SHADING, [&] { f.SmallInt(-2); }); });
  EXPECT_EQ(shading.As<int16_t>(), -2);
  Loaded tiling([](TFixture3DS& f) { f.Chunk(MAT_MAP_TILING, [&] { f.Word(0x8001); }); });
  EXPECT_EQ(tiling.As<uint16_t>(), 0x8001);
  Loaded index([](TFixture3DS& f) { f.Chunk(MESH_COLOR, [&] { f.Byte(200); }); });
  EXPECT_EQ(index.As<uint8_t>(), 200);
  Loaded version([](TFixture3DS& f) { f.Chunk(M3D_VERSION, [&] { f.Integer(3); }); });
  EXPECT_EQ(version.As<int32_t>(), 3);
  Loaded name([](TFixture3DS& f) { f.TextChunk(MAT_NAME, "Brick Wall"); });
  EXPECT_EQ(name.As<std::string>(), "Brick Wall");
  Loaded proc([](TFixture3DS& f) { f.Chunk(PROC_DATA, [&] { f.Bytes({9, 8, 7}); }); });
  // No count is stored: the size is the chunk's 9 bytes less its header.
  EXPECT_EQ(proc.As<TIpasData>().Size, 3);
  EXPECT_EQ(proc.As<TIpasData>().Data, (std::vector<uint8_t>{9, 8, 7}));
  Loaded matrix([](TFixture3DS& f) { f.MeshMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); });
  EXPECT_EQ(matrix.As<TMeshMatrix>()[0], 1);
  EXPECT_EQ(matrix.As<TMeshMatrix>()[11], 12);
}

TEST(ChunkData, ChunksWithoutDataAndRawBlocks) {
  // Each of these chunks has a 4-byte body, yet loading gives no record, so callers have to expect
  // a null Data after a successful load.
  for (uint16_t tag : {MDATA, M3DMAGIC, MAT_ENTRY, MAT_DIFFUSE, KFDATA, OBJECT_NODE_TAG, AMBIENT_NODE_TAG,
                       XDATA_SECTION, PARENT_NAME}) {
    SCOPED_TRACE(ChunkTagName(tag));
    Loaded c([&](TFixture3DS& f) { f.Chunk(tag, [&] { f.Bytes({1, 2, 3, 4}); }); });
    EXPECT_EQ(c.chunk->Data, nullptr);
  }
  // A tag without a record type of its own gives raw data only if there is a body: an empty chunk
  // stays without Data, and four bytes are kept as they are.
  Loaded bare([](TFixture3DS& f) { f.Chunk(0x1234); });
  EXPECT_EQ(bare.chunk->Data, nullptr);
  Loaded raw([](TFixture3DS& f) { f.Chunk(0x1234, [&] { f.Bytes({1, 2, 3, 4}); }); });
  EXPECT_EQ(raw.As<TRawData>().Bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
  // A known tag without a record keeps its whole body, sub-chunks included.
  Loaded hidden([](TFixture3DS& f) { f.Chunk(OBJ_HIDDEN, [&] { f.Chunk(0x1111); }); });
  // The body is just the 6-byte header of the empty sub-chunk, kept as bytes and not parsed.
  EXPECT_EQ(hidden.As<TRawData>().Bytes.size(), 6u);
}

TEST(ChunkData, KeyframerRecords) {
  // A parent index of -1 has to survive as a signed value, while the flags are kept as two
  // separate words.
  Loaded hdr([](TFixture3DS& f) { f.NodeHdr("box", -1, 0x4000, 3); });
  EXPECT_EQ(hdr.As<TNodeHdr>().ObjName, "box");
  EXPECT_EQ(hdr.As<TNodeHdr>().Flags1, 0x4000);
  EXPECT_EQ(hdr.As<TNodeHdr>().Flags2, 3);
  EXPECT_EQ(hdr.As<TNodeHdr>().ParentIndex, -1);

  Loaded kfhdr([](TFixture3DS& f) { f.Chunk(KFHDR, [&] { f.SmallInt(5).String("scene").Integer(100); }); });
  EXPECT_EQ(kfhdr.As<TKFHdr>().FileName, "scene");
  EXPECT_EQ(kfhdr.As<TKFHdr>().AnimLength, 100);

  Loaded seg([](TFixture3DS& f) { f.Chunk(KFSEG, [&] { f.Integer(5).Integer(50); }); });
  EXPECT_EQ(seg.As<TKFSeg>().SegEnd, 50);
  Loaded bbox([](TFixture3DS& f) { f.Chunk(BOUNDBOX, [&] { f.Point({-1, -1, -1}).Point({1, 1, 1}); }); });
  EXPECT_EQ(bbox.As<TBoundBox>().Max, (TPoint3DS{1, 1, 1}));
  Loaded id([](TFixture3DS& f) { f.NodeId(7); });
  EXPECT_EQ(id.As<int16_t>(), 7);

  Loaded xdata([](TFixture3DS& f) { f.Chunk(XDATA_ENTRY, [&] { f.TextChunk(XDATA_STRING, "abcdefg"); }); });
  EXPECT_EQ(xdata.chunk->Size, 20u);
  // The text takes 7 characters and a closing zero, and its sub-chunk header 6 more: 14, or the
  // chunk's 20 less its own header.
  EXPECT_EQ(xdata.As<TXDataEntry>().Size, 14);
  EXPECT_EQ(xdata.As<TXDataEntry>().Data.size(), 14u);
  // The data begins with the sub-chunk's header, whose tag is stored low byte first.
  EXPECT_EQ(xdata.As<TXDataEntry>().Data[0], XDATA_STRING & 0xFF);
}

TEST(ChunkData, Tracks) {
  Loaded pos([](TFixture3DS& f) {
    f.Chunk(POS_TRACK_TAG, [&] {
      f.TrackHeader({0, 0, 0, 2});
      f.KeyHeader({0, 0}).Point({1, 2, 3});
      f.KeyHeader({10, kKeyUsesTension, 0.5f}).Point({4, 5, 6});
    });
  });
  // The track header takes 14 bytes. The first key is a 6-byte key header and a 12-byte point; the
  // second key header is 10 bytes because its flag announces a tension value.
  EXPECT_EQ(pos.used, 14 + 6 + 12 + 10 + 12);
  const auto& p = pos.As<TPosTrackTag>();
  ASSERT_EQ(p.KeyHdrList.size(), 2u);
  EXPECT_EQ(p.KeyHdrList[1], (TKeyHeader3DS{10, kKeyUsesTension, 0.5f}));
  // A key with no spline flags reads as zeros for all of them. Key headers and values alternate in
  // the file but land in two lists, matched by index.
  EXPECT_EQ(p.KeyHdrList[0], (TKeyHeader3DS{}));
  EXPECT_EQ(p.PositionList, (std::vector<TPoint3DS>{{1, 2, 3}, {4, 5, 6}}));

  Loaded hide([](TFixture3DS& f) {
    f.Chunk(HIDE_TRACK_TAG, [&] {
      f.TrackHeader({0, 0, 0, 3});
      for (int i = 0; i < 3; ++i) f.KeyHeader({i * 10, 0});
    });
  });
  // Hide keys have no value after them: three key headers of 6 bytes each.
  EXPECT_EQ(hide.used, 14 + 18);
  EXPECT_EQ(hide.As<THideTrackTag>().KeyHdrList[2].Frame, 20);

  Loaded empty([](TFixture3DS& f) { f.Chunk(ROT_TRACK_TAG, [&] { f.TrackHeader({0, 0, 0, 0}); }); });
  EXPECT_EQ(empty.used, 14);
  EXPECT_TRUE(empty.As<TRotTrackTag>().RotationKeys.empty());

  // The angle comes first, then the three parts of the axis.
  Loaded rot([](TFixture3DS& f) {
    f.Chunk(ROT_TRACK_TAG, [&] { f.TrackHeader({0, 0, 0, 1}).KeyHeader({0, 0}).Singles({90, 0, 0, 1}); });
  });
  EXPECT_EQ(rot.As<TRotTrackTag>().RotationKeys[0].Angle, 90);
  EXPECT_EQ(rot.As<TRotTrackTag>().RotationKeys[0].Z, 1);

  Loaded morph([](TFixture3DS& f) {
    // Names of different lengths show that each key starts right after the closing zero of the
    // name before it.
    f.Chunk(MORPH_TRACK_TAG, [&] { f.TrackHeader({0, 0, 0, 2}).KeyHeader({0, 0}).String("a").KeyHeader({5, 0}).String("bb"); });
  });
  EXPECT_EQ(morph.As<TMorphTrackTag>().MorphList, (std::vector<std::string>{"a", "bb"}));

  Loaded col([](TFixture3DS& f) {
    f.Chunk(COL_TRACK_TAG, [&] { f.TrackHeader({0, 0, 0, 1}).KeyHeader({0, 0}).Singles({0.1f, 0.2f, 0.3f}); });
  });
  EXPECT_EQ(col.As<TColTrackTag>().ColorList[0].Blue, 0.3f);
  Loaded fov([](TFixture3DS& f) {
    f.Chunk(FOV_TRACK_TAG, [&] { f.TrackHeader({0, 0, 0, 1}).KeyHeader({0, 0}).Single(45); });
  });
  EXPECT_EQ(fov.As<TFovTrackTag>().FOVList, (std::vector<float>{45}));
}

// InitChunkData makes a record from the tag and size alone, with no stream. MAT_NAME gets none
// here, although loading one gives a string, and an unknown tag gets one only when its size leaves
// room for a body: 10 does, 6 is just the header.
TEST(ChunkData, InitChunkDataGivesEmptyRecords) {
  auto c = InitChunk();
  const struct {
    uint16_t tag;
    uint32_t size;
    bool hasData;
  } cases[] = {{MAT_NAME, 20, false}, {MDATA, 20, false}, {PARENT_NAME, 20, false}, {0x1234, 6, false},
               {0x1234, 10, true},   {POINT_ARRAY, 50, true}, {XDATA_ENTRY, 20, true}, {NODE_HDR, 20, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(ChunkTagName(k.tag));
    c->Tag = k.tag;
    c->Size = k.size;
    InitChunkData(c.get());
    EXPECT_EQ(c->Data != nullptr, k.hasData);
  }
  c->Tag = 0x1234;
  c->Size = 10;
  InitChunkData(c.get());
  // Raw data is sized from the chunk, 10 - 6 = 4 bytes, and filled with zeros. The same chunk is
  // reused throughout, so each call has to replace the record left by the one before.
  EXPECT_EQ(ChunkDataAs<TRawData>(c.get())->Bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  c->Tag = POINT_ARRAY;
  InitChunkData(c.get());
  EXPECT_EQ(ChunkDataAs<TPointArray>(c.get())->Count, 0);
  // Size is still 10, which on loading would mean one mask, but a new record starts with none. The
  // same holds for the XDATA_ENTRY below, whose Size is 0 and not 4.
  c->Tag = SMOOTH_GROUP;
  InitChunkData(c.get());
  EXPECT_EQ(ChunkDataAs<TSmoothGroup>(c.get())->Count, 0);
  c->Tag = XDATA_ENTRY;
  InitChunkData(c.get());
  EXPECT_EQ(ChunkDataAs<TXDataEntry>(c.get())->Size, 0);
}

TEST(ChunkData, TakeChunkDataDetaches) {
  Loaded c([](TFixture3DS& f) { f.PointArray({{1, 2, 3}}); });
  // The caller now owns the points and the chunk no longer has Data. Taking again, even as another
  // type, gives an empty record instead of failing.
  TPointArray points = TakeChunkData<TPointArray>(c.chunk.get());
  EXPECT_EQ(points.Count, 1);
  EXPECT_EQ(c.chunk->Data, nullptr);
  EXPECT_EQ(TakeChunkData<TFaceArray>(c.chunk.get()).Count, 0);
}

}  // namespace
}  // namespace pictorra
