/*
 * Checks the MD3 reader on small files built in memory by the fixture, some of them then patched
 * at known offsets. Load and Fill carry a byte vector through a memory stream into a TFileMD3, and
 * the tests compare its records with the numbers they put in. Damaged files must raise EMD3Error
 * with a message that names the problem. The last two tests read the same bytes through
 * LoadInPlace and LoadFromStream, from a memory stream and a plain one, and expect equal vertices
 * from a good file and an equal message from a bad one.
 */
#include "models/md3/file_md3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/rtl/streams.h"
#include "tests/fixtures/md3_fixture.h"
#include "tests/fixtures/plain_stream.h"  // the reader copies what it keeps from one

using namespace pictorra;
namespace fx = pictorra::md3_fixture;

namespace {

// Rewinds after writing, because the reader starts at the stream's position. An empty vector skips
// the write, since its data() may be null, and leaves an empty stream.
void Fill(TMemoryStream& s, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
}

TFileMD3 Load(const std::vector<uint8_t>& bytes) {
  TMemoryStream s;
  Fill(s, bytes);
  TFileMD3 file;
  file.LoadFromStream(s);
  return file;
}

// Keeps the whole fixed-size field, zeros included. Callers therefore cut it with substr and
// compare with a string of explicit length, as in std::string("frame\0", 6), which also proves the
// terminating zero.
std::string Text(const auto& chars) { return std::string(chars.data(), chars.size()); }

// The ASSERTs return from this helper only, so after a size mismatch the calling test carries on
// with its next line.
void ExpectSameVertices(const TFileMD3& a, const TFileMD3& b) {
  ASSERT_EQ(a.MeshData.size(), b.MeshData.size());
  for (size_t i = 0; i < a.MeshData.size(); ++i) {
    SCOPED_TRACE(i);
    const TMD3FrameVertices& va = a.MeshData[i].FrameVertices;
    const TMD3FrameVertices& vb = b.MeshData[i].FrameVertices;
    ASSERT_EQ(va.size(), vb.size());
    // The index is unsigned, so it is tested before it is decremented: the loop ends after j = 0
    // without wrapping, and an empty surface runs no pass.
    for (size_t j = va.size(); j-- > 0;) {  // the last frame first
      EXPECT_EQ(va[j].XYZ, vb[j].XYZ) << j;
      EXPECT_EQ(va[j].Normal, vb[j].Normal) << j;
    }
  }
}

}  // namespace

TEST(FileMD3, ReadsEveryRecordInFileOrder) {
  fx::Surface s;
  s.name = std::string(64, 'n');  // fills the field: no terminating zero
  s.frames = {{{64, -64, 32767, 1, 2}, {1, 2, 3, 4, 5}, {-1, -2, -3, 250, 251}},
              {{7, 7, 7, 9, 9}, {8, 8, 8, 9, 9}, {9, 9, 9, 9, 9}}};
  s.triangles = {{0, 1, 2}, {2, 1, 0}};
  s.texCoords = {{0.25f, 0.75f}, {1, 2}, {-3, 4}};
  s.skins = 2;
  fx::File f = fx::Build({s, fx::Strip("second", 3)}, /*frames=*/2, /*tags=*/3);
  f.Put32(100, 999999);  // the header's surface offset is not used

  TFileMD3 file = Load(f.bytes);
  EXPECT_EQ(Text(file.ModelHeader.Ident), "IDP3");
  EXPECT_EQ(file.ModelHeader.Version, 15);
  EXPECT_EQ(file.ModelHeader.FrameCount, 2);
  ASSERT_EQ(file.Frames.size(), 2u);
  EXPECT_EQ(file.Frames[1].MinBounds[0], 1.0f);
  EXPECT_EQ(file.Frames[1].Radius, 10.0f);
  EXPECT_EQ(Text(file.Frames[1].Name).substr(0, 6), std::string("frame\0", 6));
  // Tags are stored per frame: 2 frames of 3 tags make 6, and index 5 is the last tag of the last
  // frame.
  ASSERT_EQ(file.Tags.size(), 6u);
  EXPECT_EQ(file.Tags[5].Name[4], '5');
  EXPECT_EQ(file.Tags[5].Axes[8], 5.0f);

  ASSERT_EQ(file.MeshData.size(), 2u);
  const TMD3MeshData& m = file.MeshData[0];
  EXPECT_EQ(Text(m.Header.Name), std::string(64, 'n'));
  EXPECT_EQ(m.Header.FrameCount, 2);
  ASSERT_EQ(m.Skins.size(), 2u);
  EXPECT_EQ(m.Skins[1].ShaderIndex, 1);
  ASSERT_EQ(m.Faces.size(), 2u);
  EXPECT_EQ(m.Faces[1].Corners, (std::array<int32_t, 3>{2, 1, 0}));
  ASSERT_EQ(m.TexCoords.size(), 3u);
  EXPECT_EQ(m.TexCoords[0].ST, (std::array<float, 2>{0.25f, 0.75f}));
  EXPECT_EQ(m.TexCoords[2].ST, (std::array<float, 2>{-3, 4}));
  // Vertices lie frame after frame, so vertex j of frame f is at f * 3 + j. Index 3 is then the
  // first vertex of frame 1, whose x is 7.
  ASSERT_EQ(m.FrameVertices.size(), 6u);  // frame 0's three first
  EXPECT_EQ(m.FrameVertices[0].XYZ, (std::array<int16_t, 3>{64, -64, 32767}));
  EXPECT_EQ(m.FrameVertices[2].XYZ, (std::array<int16_t, 3>{-1, -2, -3}));
  EXPECT_EQ(m.FrameVertices[2].Normal, (std::array<uint8_t, 2>{250, 251}));
  EXPECT_EQ(m.FrameVertices[3].XYZ[0], 7);

  const TMD3MeshData& second = file.MeshData[1];  // found at the first one's end
  EXPECT_EQ(Text(second.Header.Name).substr(0, 7), std::string("second\0", 7));
  // The surface's own frame count decides here: one frame of 3 vertices, although the file's
  // header says 2 frames.
  EXPECT_EQ(second.FrameVertices.size(), 3u);
}

TEST(FileMD3, StartsAtTheStreamPosition) {
  fx::File f = fx::Build({fx::Strip("a", 4)}, /*frames=*/0);
  // Offsets in the file count from its own start. Taken from the start of the stream, they would
  // land 5 bytes early, in the filler or in the wrong field.
  std::vector<uint8_t> bytes(5 + f.bytes.size(), 0xEE);
  std::copy(f.bytes.begin(), f.bytes.end(), bytes.begin() + 5);
  TMemoryStream s;
  Fill(s, bytes);
  s.SetPosition(5);
  TFileMD3 file;
  file.LoadFromStream(s);
  ASSERT_EQ(file.MeshData.size(), 1u);
  EXPECT_EQ(file.MeshData[0].FrameVertices[3].XYZ[2], 9);
}

TEST(FileMD3, OnlyAWholeHeaderOfVersion15IsRead) {
  const std::vector<uint8_t> md3 = fx::Build({fx::Strip("a", 3)}).bytes;
  auto cut = [&](size_t n) { return std::vector<uint8_t>(md3.begin(), md3.begin() + ptrdiff_t(n)); };
  // Index 3 is the last byte of the identifier. Index 4 is the low byte of the little-endian
  // version, so writing 14 there turns version 15 into 14.
  auto patched = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = md3;
    b[at] = value;
    return b;
  };
  const std::string text = "Not a model, just a line of text long enough to fill an MD3 header.......................\n";
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "the file is empty"},
      {"text", std::vector<uint8_t>(text.begin(), text.end()), "the identifier is not \"IDP3\""},
      {"other identifier", patched(3, '4'), "the identifier is not \"IDP3\""},
      {"two bytes of the identifier", cut(2), "the header is cut short (2 of 108 bytes)"},
      {"no version", cut(6), "the header is cut short (6 of 108 bytes)"},
      {"cut to 60 bytes", cut(60), "the header is cut short (60 of 108 bytes)"},
      {"one byte short", cut(107), "the header is cut short (107 of 108 bytes)"},
      {"version 14", patched(4, 14), "version 14, not 15"},
  };
  // A file cut within its identifier is reported as cut short, not as having a wrong identifier,
  // and an empty one has a message of its own. ADD_FAILURE is not fatal, so the remaining cases
  // still run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Load(c.bytes);
      ADD_FAILURE() << "no exception";
    } catch (const EMD3Error& e) {
      EXPECT_EQ(e.Message, std::string("Invalid MD3 file: ") + c.message);
    }
  }
  // The unchanged bytes load, so each failure above comes from the change made to them.
  EXPECT_EQ(Load(md3).MeshData.size(), 1u);
}

TEST(FileMD3, LastSurfaceMayEndPastTheFile) {
  fx::File f = fx::Build({fx::Strip("a", 3), fx::Strip("b", 4)});
  // The end offset serves to find the next surface, and the last one has none. The same value in
  // the first of two surfaces is an error, as the table in the next test shows.
  f.Put32(f.surfaceStarts[1] + fx::at::kSurfEndOffset, INT32_MAX);  // nothing is read there
  TFileMD3 file = Load(f.bytes);
  ASSERT_EQ(file.MeshData.size(), 2u);
  EXPECT_EQ(file.MeshData[1].FrameVertices[3].XYZ[2], 9);
}

TEST(FileMD3, CorruptFilesRaiseNamingTheProblem) {
  using Patch = std::function<void(fx::File&)>;
  // Patches a field of the second surface, index 1, which the messages call surface 2 as they
  // count from one. The inner lambda must capture by value: it runs after surf has returned, when
  // field and value no longer exist.
  auto surf = [](size_t field, int32_t value) -> Patch {
    return [=](fx::File& f) { f.Put32(f.surfaceStarts[1] + field, value); };
  };
  // Each message is a part of the expected text, without the common prefix. In the overflow row,
  // 0x40000000 tags of 112 bytes for one frame come to 28 * 2^32 bytes, which is 0 in 32 bits: a
  // size computed that narrowly would pass as no tags at all.
  const struct {
    const char* name;
    Patch patch;
    const char* message;
  } cases[] = {
      {"negative frames", [](fx::File& f) { f.Put32(fx::at::kFrameCount, -1); }, "negative frame count"},
      {"negative tags", [](fx::File& f) { f.Put32(fx::at::kTagCount, -5); }, "negative tag count"},
      {"negative surfaces", [](fx::File& f) { f.Put32(fx::at::kSurfaceCount, INT32_MIN); }, "negative surface count"},
      {"frames past end", [](fx::File& f) { f.Put32(fx::at::kFrameCount, 1000); }, "the frames run past the end of the file"},
      {"tags past end", [](fx::File& f) { f.Put32(fx::at::kTagCount, INT32_MAX); }, "the tags run past the end of the file"},
      {"frames x tags overflow", [](fx::File& f) { f.Put32(fx::at::kTagCount, 0x40000000); }, "the tags run past"},
      {"too many surfaces", [](fx::File& f) { f.Put32(fx::at::kSurfaceCount, 100000); }, "100000 surfaces do not fit in the file"},
      {"third surface missing", [](fx::File& f) { f.Put32(fx::at::kSurfaceCount, 3); }, "surface 3 points outside the file"},
      {"end offset zero", surf(fx::at::kSurfEndOffset, 0), "surface 2 ends inside its own header"},
      {"end offset negative", surf(fx::at::kSurfEndOffset, -108), "surface 2 ends inside its own header"},
      {"end offset huge", [](fx::File& f) { f.Put32(f.surfaceStarts[0] + fx::at::kSurfEndOffset, INT32_MAX); },
       "surface 2 points outside the file"},
      {"negative skins", surf(fx::at::kSurfSkinCount, -1), "surface 2 has a negative skin count"},
      {"negative triangles", surf(fx::at::kSurfTriangleCount, -1), "surface 2 has a negative triangle count"},
      {"negative vertices", surf(fx::at::kSurfVertexCount, -2), "surface 2 has a negative vertex count"},
      {"negative surface frames", surf(fx::at::kSurfFrameCount, -1), "surface 2 has a negative frame count"},
      {"vertices without frames", surf(fx::at::kSurfFrameCount, 0), "surface 2 has vertices but no frames"},
      {"skins past end", surf(fx::at::kSurfSkinCount, 1000), "surface 2 skins run past the end of the file"},
      {"triangles past end", surf(fx::at::kSurfTriangleCount, 0x7fffffff), "surface 2 triangles run past the end of the file"},
      {"triangles before file", surf(fx::at::kSurfTrianglesOffset, -100000), "surface 2 triangles point outside the file"},
      {"triangles after file", surf(fx::at::kSurfTrianglesOffset, 100000), "surface 2 triangles point outside the file"},
      {"tex coords after file", surf(fx::at::kSurfTexCoordsOffset, INT32_MAX), "surface 2 texture coordinates point outside the file"},
      {"tex coords past end", surf(fx::at::kSurfVertexCount, 5000), "surface 2 texture coordinates run past the end of the file"},
      {"vertices before file", surf(fx::at::kSurfVerticesOffset, INT32_MIN), "surface 2 vertices point outside the file"},
      {"vertex frames past end", surf(fx::at::kSurfFrameCount, INT32_MAX), "surface 2 vertices run past the end of the file"},
      {"arrays overlapping",
       [](fx::File& f) {  // the second surface's frames span the whole file from its start
         // Array offsets count from the surface's start, so the negated start points at byte 0 of
         // the file. A frame takes 4 vertices of 8 bytes, and the division rounds down: a file of
         // 1000 bytes would get 31 frames, or 992 bytes. The array thus stays within the file and
         // only the overlap can be refused.
         f.Put32(f.surfaceStarts[1] + fx::at::kSurfVerticesOffset, -int32_t(f.surfaceStarts[1]));
         f.Put32(f.surfaceStarts[1] + fx::at::kSurfFrameCount, int32_t(f.bytes.size() / (8 * 4)));
       },
       "surface 2 vertices overlap data of other arrays"},
      {"cut inside vertices", [](fx::File& f) { f.bytes.resize(f.bytes.size() - 1); }, "surface 2 vertices run past the end of the file"},
      {"corner too large", [](fx::File& f) { f.Put32(f.surfaceStarts[1] + 108 + 12 + 4, 4); }, "surface 2 triangle 2 uses vertex 4 of 4"},
      {"corner negative", [](fx::File& f) { f.Put32(f.surfaceStarts[1] + 108 + 8, -1); }, "surface 2 triangle 1 uses vertex -1 of 4"},
  };
  // The corner rows above count from the surface's start: 108 bytes of header, then 12 bytes a
  // triangle and 4 a corner. So 108 + 12 + 4 is the second corner of triangle 2, and 108 + 8 the
  // third corner of triangle 1. Vertex 4 is the first one out of range, as the surface has 0 to 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that patches do not add up.
    fx::File f = fx::Build({fx::Strip("first", 3), fx::Strip("second", 4)}, /*frames=*/1, /*tags=*/1);
    c.patch(f);
    try {
      Load(f.bytes);
      ADD_FAILURE() << "no exception";
    } catch (const EMD3Error& e) {
      // rfind with position 0 can match only at the start, so this checks the prefix.
      EXPECT_EQ(e.Message.rfind("Invalid MD3 file: ", 0), 0u) << e.Message;
      EXPECT_NE(e.Message.find(c.message), std::string::npos) << e.Message;
    }
  }
}

TEST(FileMD3, EveryWayOfReadingGivesTheSameFrames) {
  fx::Surface s = fx::Strip("a", 5);
  s.frames.push_back(s.frames[0]);
  s.frames.push_back(s.frames[0]);
  // Gives every vertex of frames 1 and 2 values of its own, so that a mixed-up frame or vertex
  // shows. Frame 2, vertex 3 becomes 203, -2, 7 with normal bytes 2 and 3.
  for (size_t f = 1; f < 3; ++f)
    for (size_t j = 0; j < 5; ++j) s.frames[f][j] = {int16_t(100 * f + j), int16_t(-int(f)), 7, uint8_t(f), uint8_t(j)};
  // The surface without vertices stands between two others, so the one after it must still be
  // found.
  const fx::File f = fx::Build({s, fx::Surface{"empty", {}, {}, {}}, fx::Strip("b", 3)}, /*frames=*/3, /*tags=*/1);

  // An odd shift also puts the 16-bit coordinates at odd offsets in the stream.
  std::vector<uint8_t> shifted(3 + f.bytes.size(), 0xEE);  // the file starts at the stream's position
  std::copy(f.bytes.begin(), f.bytes.end(), shifted.begin() + 3);
  TMemoryStream memory;
  Fill(memory, shifted);
  memory.SetPosition(3);
  // The stream outlives this object and is not written to again, so the comparisons below hold
  // even where vertices are read from the stream's own buffer.
  TFileMD3 inPlace;
  inPlace.LoadInPlace(memory);
  TPlainStream plain(f.bytes);
  TFileMD3 copied;
  copied.LoadFromStream(plain);
  ExpectSameVertices(inPlace, copied);
  ExpectSameVertices(inPlace, Load(f.bytes));
  TPlainStream notInMemory(f.bytes);  // read as LoadFromStream reads it
  TFileMD3 copiedInPlace;
  copiedInPlace.LoadInPlace(notInMemory);
  ExpectSameVertices(inPlace, copiedInPlace);

  const TMD3FrameVertices& v = copied.MeshData[0].FrameVertices;
  ASSERT_EQ(v.size(), 15u);
  // Index 13 is 2 * 5 + 3: frame 2, vertex 3.
  EXPECT_EQ(v[13].XYZ, (std::array<int16_t, 3>{203, -2, 7}));
  EXPECT_EQ(v[13].Normal, (std::array<uint8_t, 2>{2, 3}));
  const std::span<const TMD3Triangle> frame1 = v.Frame(1);
  ASSERT_EQ(frame1.size(), 5u);
  // Frame 1 covers items 5 to 9. Comparing addresses shows that Frame gives a view of the stored
  // vertices, not a copy.
  EXPECT_EQ(&frame1[4], &v[9]);
  EXPECT_EQ(frame1[4].XYZ[0], 104);
  EXPECT_TRUE(copied.MeshData[1].FrameVertices.empty());
  // Asking for frame 0 is allowed even when the surface has no vertices, and gives an empty span.
  EXPECT_TRUE(copied.MeshData[1].FrameVertices.Frame(0).empty());
}

TEST(FileMD3, EveryWayOfReadingChecksTheFile) {
  fx::File f = fx::Build({fx::Strip("a", 3), fx::Strip("b", 4)});
  // The second surface's vertices end the file and hold one frame of 4 * 8 = 32 bytes, so a second
  // frame has no bytes left.
  f.Put32(f.surfaceStarts[1] + fx::at::kSurfFrameCount, 2);  // frame 1 would run past the end
  TMemoryStream memory;
  Fill(memory, f.bytes);
  TPlainStream plain(f.bytes);
  // The order matters: the second load takes the plain stream where it stands, at its start, and
  // the third rewinds it because the second has moved it.
  const std::function<void()> loads[] = {[&] { TFileMD3().LoadInPlace(memory); },
                                         [&] { TFileMD3().LoadFromStream(plain); },
                                         [&] {
                                           plain.SetPosition(0);
                                           TFileMD3().LoadInPlace(plain);
                                         }};
  for (const auto& load : loads) {
    try {
      load();
      ADD_FAILURE() << "no exception";
    } catch (const EMD3Error& e) {
      EXPECT_EQ(e.Message, "Invalid MD3 file: surface 2 vertices run past the end of the file");
    }
  }
}
