/*
 * Tests the icon writer at two levels: single elements built in memory by BuildIcnsElement, and
 * whole files written by SaveIcns. Expected bytes are spelled out for flat pictures, where the
 * packed form can be worked out by hand; for varied pictures the tests walk the elements by their
 * length fields and decode them back to straight pixels. Colour is stored as three packed channels
 * with a separate unpacked alpha mask, except at 256, where a single JPEG 2000 element is
 * expected. The last test hands the file to external readers, so an error shared by writer and
 * local decoder would still be noticed.
 */
#include "icons/icns.h"

#include <gtest/gtest.h>

#include "icon_test_support.h"
#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace {

using namespace testing_icons;

std::vector<uint8_t> BytesOf(const TMemoryStream& s) { return s.Bytes(); }

// Decodes one channel and leaves at on the byte after it. The packed channels carry no length of
// their own, so decoding one is how the start of the next, or of the mask, is found. Reading past
// the end throws through b.at and fails the test.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& b, size_t& at, size_t count) {
  std::vector<uint8_t> out;
  while (out.size() < count) {
    uint8_t c = b.at(at++);
    if (c < 0x80) {
      for (int k = 0; k <= c; ++k) out.push_back(b.at(at++));
    } else {
      out.insert(out.end(), size_t(c - 125), b.at(at++));
    }
  }
  return out;
}

// Gives each test its own scratch folder, named after the process and the test, so that parallel
// runs do not share files.
class Icns : public IconFileTest {};

TEST_F(Icns, TransparentElements) {
  // 16: each channel is 256 zeros packed as a run of 130 and a run of 126.
  const std::vector<uint8_t> e16 = BytesOf(*BuildIcnsElement(TvxBitmap(16, 16), 16));
  // The colour element takes 8 header bytes plus 3 channels of 4 bytes, 20 in all; the mask takes
  // 8 plus 256 unpacked bytes, 264.
  ASSERT_EQ(e16.size(), 20u + 264u);
  EXPECT_EQ(Text(e16, 0, 4), "is32");
  EXPECT_EQ(BE32(e16, 4), 20u);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(BE32(e16, 8 + 4 * ch), 0xFF00FB00u);
  EXPECT_EQ(Text(e16, 20, 4), "s8mk");
  EXPECT_EQ(BE32(e16, 24), 264u);
  EXPECT_TRUE(std::all_of(e16.begin() + 28, e16.end(), [](uint8_t b) { return b == 0; }));

  // 128: four zero bytes, then three channels of 126 runs of 130 and one run of 4.
  const std::vector<uint8_t> e128 = BytesOf(*BuildIcnsElement(TvxBitmap(128, 128), 128));
  EXPECT_EQ(Text(e128, 0, 4), "it32");
  // One channel is 127 code pairs, 254 bytes, since 126 * 130 + 4 = 16384. With the header and the
  // four zero bytes that makes 12 + 3 * 254 = 774.
  EXPECT_EQ(BE32(e128, 4), 774u);
  EXPECT_EQ(BE32(e128, 8), 0u);
  std::vector<uint8_t> channel;
  for (int i = 0; i < 126; ++i) channel.insert(channel.end(), {0xFF, 0x00});
  channel.insert(channel.end(), {0x81, 0x00});
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_EQ(std::vector<uint8_t>(e128.begin() + 12 + 254 * ch, e128.begin() + 12 + 254 * (ch + 1)), channel);
  EXPECT_EQ(Text(e128, 774, 4), "t8mk");
  EXPECT_EQ(BE32(e128, 778), 16392u);
  EXPECT_EQ(e128.size(), 774u + 16392u);
}

TEST_F(Icns, StraightAlphaAndScaling) {
  // The half-transparent example pixel is stored straight: red 0x80, green 0x40, blue 0x20.
  const std::vector<uint8_t> e = BytesOf(*BuildIcnsElement(Filled(16, 0x80402010), 16));
  // Dividing by alpha has to round to nearest: red 0x40 at alpha 0x80 is 64 * 255 / 128 = 127.5,
  // stored as 0x80, where truncation would give 0x7F.
  EXPECT_EQ(BE32(e, 8), 0xFF80FB80u);
  EXPECT_EQ(BE32(e, 12), 0xFF40FB40u);
  EXPECT_EQ(BE32(e, 16), 0xFF20FB20u);
  EXPECT_EQ(e.at(28), 0x80);
  // A source of another size and shape fills the element: an opaque 40 x 20 source gives
  // a mask of 48 x 48 opaque bytes.
  TvxBitmap wide(40, 20);
  wide.Clear(0xFF102030);
  const std::vector<uint8_t> w = BytesOf(*BuildIcnsElement(wide, 48));
  size_t at = 8;
  // The packed size depends on the scaled pixels, so the channels are decoded merely to move at to
  // the mask header.
  for (int ch = 0; ch < 3; ++ch) Unpack(w, at, 48 * 48);
  EXPECT_EQ(Text(w, at, 4), "h8mk");
  EXPECT_EQ(BE32(w, at + 4), 8u + 48 * 48);
  EXPECT_TRUE(std::all_of(w.begin() + long(at) + 8, w.end(), [](uint8_t b) { return b == 0xFF; }));
  // No element exists for 64, and the size is refused instead of being mapped to a neighbour.
  EXPECT_THROW(BuildIcnsElement(wide, 64), EArgumentError);
}

TEST_F(Icns, FileLayout) {
  const TvxBitmap b16 = Picture(16), b32 = Picture(32), b48 = Picture(48), b128 = Picture(128), b256 = Picture(256);
  SaveIcns(b16, b32, b48, b128, b256, Path("a.icns"));
  const std::vector<uint8_t> f = ReadFile(Path("a.icns"));
  ASSERT_GE(f.size(), 8u);
  EXPECT_EQ(Text(f, 0, 4), "icns");
  // The length in the file header counts the whole file, its own 8 bytes included; element lengths
  // count their headers in the same way.
  EXPECT_EQ(BE32(f, 4), f.size());
  const struct {
    const char* code;
    int n;
    const TvxBitmap* source;
  } order[] = {{"is32", 16, &b16}, {"s8mk", 16, &b16}, {"il32", 32, &b32},   {"l8mk", 32, &b32}, {"ih32", 48, &b48},
               {"h8mk", 48, &b48}, {"it32", 128, &b128}, {"t8mk", 128, &b128}, {"ic08", 256, &b256}};
  size_t at = 8;
  for (const auto& e : order) {
    SCOPED_TRACE(e.code);
    ASSERT_LE(at + 8, f.size());
    EXPECT_EQ(Text(f, at, 4), e.code);
    const size_t length = BE32(f, at + 4), end = at + length;
    ASSERT_LE(end, f.size());
    const std::vector<uint32_t> pixels = StraightPixels(*e.source);
    size_t p = at + 8;
    if (std::string(e.code) == "it32") {
      EXPECT_EQ(BE32(f, p), 0u);
      p += 4;
    }
    // The code's ending selects the check: "32" for packed colour, "mk" for a mask, and ic08 falls
    // through to the last branch, which looks at the signature alone and leaves the pixels to the
    // external readers.
    if (std::string(e.code).ends_with("32")) {
      // Three packed channels that end exactly at the element's end.
      for (int shift : {16, 8, 0}) {
        std::vector<uint8_t> channel = Unpack(f, p, pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(channel[i], uint8_t(pixels[i] >> shift)) << i;
      }
      EXPECT_EQ(p, end);
    } else if (std::string(e.code).ends_with("mk")) {
      ASSERT_EQ(length, 8 + pixels.size());
      for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(f[p + i], AlphaOf(pixels[i])) << i;
    } else {
      EXPECT_EQ(BE32(f, p), 12u);  // the JP2 signature box
      EXPECT_EQ(BE32(f, p + 4), 0x6A502020u);
    }
    at = end;
  }
  EXPECT_EQ(at, f.size());
}

TEST_F(Icns, FailuresAndReplacement) {
  const TvxBitmap b = Picture(16);
  const std::string bad = Path("missing/a.icns");
  try {
    SaveIcns(b, b, b, b, b, bad);
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    // The message names the bare file first and gives the full path in the inner error.
    EXPECT_EQ(e.Message, "Cannot save \"a.icns\": No such file or directory (Unable to create file \"" + bad + "\")");
  }
  {
    // The inner block closes the stream, so the old content is on disk before SaveIcns runs.
    // Should the old file be the longer one, a leftover tail would make the size differ from the
    // header.
    std::ofstream old(Path("a.icns"), std::ios::binary);
    old << std::string(300000, 'x');
  }
  SaveIcns(b, b, b, b, b, Path("a.icns"));
  const std::vector<uint8_t> f = ReadFile(Path("a.icns"));
  EXPECT_EQ(Text(f, 0, 4), "icns");
  EXPECT_EQ(BE32(f, 4), f.size());
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

// An independent reader (icns2png of icnsutils, and Pillow) decodes the pixels we wrote.
TEST_F(Icns, IndependentReadersDecodeOurPixels) {
  if (!HaveTool("icns2png")) GTEST_SKIP() << "icns2png is not installed";
  const TvxBitmap b16 = Picture(16), b32 = Picture(32), b48 = Picture(48), b128 = Picture(128), b256 = Picture(256);
  SaveIcns(b16, b32, b48, b128, b256, Path("t.icns"));
  // The PNG files are looked up in the scratch folder, hence the change of directory before the
  // tool runs.
  ASSERT_EQ(RunQuietly("cd '" + dir_.string() + "' && icns2png -x t.icns"), 0);
  const struct {
    int n;
    const TvxBitmap* source;
  } sizes[] = {{16, &b16}, {32, &b32}, {48, &b48}, {128, &b128}, {256, &b256}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.n);
    ExpectPngOf(Path(Format("t_%dx%dx32.png", s.n, s.n)), *s.source);
  }
  // A skip here leaves the icns2png checks above already done.
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  // The third number in im.size is the scale factor; 1 asks for the plain n x n picture.
  // Converting to RGBA keeps alpha in the PNG for the comparison.
  ASSERT_EQ(RunPillow("for n in (16, 32, 48, 128, 256):\n  im = Image.open(sys.argv[1])\n  im.size = (n, n, 1)\n"
                      "  im.load()\n  im.convert('RGBA').save(sys.argv[2] + '/pil_%d.png' % n)\n",
                      Path("t.icns"), dir_.string()),
            0);
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << "Pillow " << s.n);
    ExpectPngOf(Path(Format("pil_%d.png", s.n)), *s.source);
  }
}

}  // namespace
}  // namespace pictorra
