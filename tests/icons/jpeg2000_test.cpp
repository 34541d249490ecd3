/*
 * Tests the JPEG 2000 encoder by reading its output back with OpenJPEG's decoder and by comparing
 * the leading boxes with fixed bytes. Encode collects the file in memory, and Decode feeds it to
 * the library through the ReadInput, SkipInput and SeekInput callbacks, which share one Input
 * position. The samples are copied into Decoded before the library's objects are destroyed, then
 * compared with the straight pixels of the source.
 */
#include "icons/jpeg2000.h"

#include <openjpeg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "icon_test_support.h"
#include "icons/icns.h"
#include "platform/rtl/streams.h"

namespace pictorra {
namespace {

using namespace testing_icons;

std::vector<uint8_t> Encode(const TvxBitmap& b) {
  TMemoryStream s;
  EXPECT_TRUE(EncodeJpeg2000(b, s));
  return s.Bytes();
}

TvxBitmap RandomPicture(int n) {
  // A fixed seed gives the same picture on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  TvxBitmap b(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint32_t a = rng() % 4 == 0 ? 255 : rng() % 256;
      // Premultiplying rounds the colours, so these straight values may not come back. The test
      // therefore takes its expected pixels from the finished bitmap.
      b.Scanline(y)[x] = ToPremultipliedAlpha(uint32_t(a) << 24 | (rng() & 0xFFFFFF));
    }
  return b;
}

struct Decoded {
  int components = 0;
  OPJ_COLOR_SPACE colorSpace = OPJ_CLRSPC_UNKNOWN;
  std::vector<int> alpha;
  // Indexed by component, then by pixel, row by row from the top.
  std::vector<std::vector<int32_t>> samples;
  int width = 0, height = 0;
};

// Only points at the bytes, so the vector must live as long as the stream that reads from it.
struct Input {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
};

OPJ_SIZE_T ReadInput(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* in = static_cast<Input*>(user);
  size_t left = in->bytes->size() - in->position;
  // OpenJPEG takes a size of -1 as the end of the stream; a short read is allowed, so the last
  // piece may be smaller than asked for.
  if (left == 0) return OPJ_SIZE_T(-1);
  count = std::min(count, left);
  std::memcpy(buffer, in->bytes->data() + in->position, count);
  in->position += count;
  return count;
}
OPJ_OFF_T SkipInput(OPJ_OFF_T count, void* user) {
  auto* in = static_cast<Input*>(user);
  // The sum is made in a signed type, so a negative count can move back, and the result is held
  // between 0 and the size.
  in->position = size_t(std::clamp<OPJ_OFF_T>(OPJ_OFF_T(in->position) + count, 0, OPJ_OFF_T(in->bytes->size())));
  return count;
}
OPJ_BOOL SeekInput(OPJ_OFF_T position, void* user) {
  auto* in = static_cast<Input*>(user);
  // A position equal to the size is accepted: it is the end, where the next read reports that
  // nothing is left.
  if (position < 0 || size_t(position) > in->bytes->size()) return OPJ_FALSE;
  in->position = size_t(position);
  return OPJ_TRUE;
}

// Decodes a JP2 file with OpenJPEG's own decoder.
bool Decode(const std::vector<uint8_t>& bytes, Decoded& out) {
  Input in{&bytes};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  // The null argument is the function that would free the user data; in is a local variable, so
  // there is nothing to free.
  opj_stream_set_user_data(stream, &in, nullptr);
  opj_stream_set_user_data_length(stream, bytes.size());
  opj_stream_set_read_function(stream, ReadInput);
  opj_stream_set_skip_function(stream, SkipInput);
  opj_stream_set_seek_function(stream, SeekInput);
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* image = nullptr;
  // The steps must run in this order, and the first failure stops the chain. The image is created
  // by opj_read_header, so it is not touched unless all of them succeed.
  bool ok = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
            opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
  if (ok) {
    out.components = int(image->numcomps);
    out.colorSpace = image->color_space;
    out.width = int(image->x1 - image->x0), out.height = int(image->y1 - image->y0);
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
      out.alpha.push_back(image->comps[c].alpha);
      out.samples.emplace_back(image->comps[c].data, image->comps[c].data + image->comps[c].w * image->comps[c].h);
    }
  }
  // Reached after success and failure alike, as nothing above returns early.
  opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return ok;
}

TEST(Jpeg2000, HeaderBoxes) {
  // The fixed part is 12 + 20 + 79 = 111 bytes, and the 79 are 8 + 22 + 15 + 34. The last box
  // lists channels 0 to 2 as colours 1 to 3 and channel 3 as opacity for the whole image.
  const std::vector<uint8_t> f = Encode(Picture(256));
  // clang-format off
  const std::vector<uint8_t> expected = {
      0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A,
      0, 0, 0, 20, 'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' ',
      0, 0, 0, 79, 'j', 'p', '2', 'h',
      0, 0, 0, 22, 'i', 'h', 'd', 'r', 0, 0, 1, 0, 0, 0, 1, 0, 0, 4, 7, 7, 0, 0,
      0, 0, 0, 15, 'c', 'o', 'l', 'r', 1, 0, 0, 0, 0, 0, 16,
      0, 0, 0, 34, 'c', 'd', 'e', 'f', 0, 4,
      0, 0, 0, 0, 0, 1,   0, 1, 0, 0, 0, 2,   0, 2, 0, 0, 0, 3,   0, 3, 0, 1, 0, 0,
  };
  // clang-format on
  ASSERT_EQ(expected.size(), 111u);
  ASSERT_GT(f.size(), 119u);
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 111), expected);
  // The code stream box is the last one, so its length must reach to the end of the file.
  EXPECT_EQ(BE32(f, 111), f.size() - 111);
  EXPECT_EQ(Text(f, 115, 4), "jp2c");
  EXPECT_EQ(BE16(f, 119), 0xFF4F);  // the code stream's start marker
}

TEST(Jpeg2000, LosslessWithOpacityChannel) {
  // A side of 37 does not divide evenly at any wavelet level, unlike 256.
  const struct {
    const char* name;
    TvxBitmap bitmap;
  } cases[] = {{"random", RandomPicture(256)},
               {"picture", Picture(256)},
               {"transparent", TvxBitmap(256, 256)},
               {"odd size", RandomPicture(37)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    ASSERT_TRUE(Decode(Encode(c.bitmap), d));
    ASSERT_EQ(d.components, 4);
    EXPECT_EQ(d.colorSpace, OPJ_CLRSPC_SRGB);
    EXPECT_EQ(d.alpha, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(d.width, c.bitmap.Width());
    const std::vector<uint32_t> expected = StraightPixels(c.bitmap);
    int mismatches = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      const uint32_t p = expected[i];
      // The colour is compared even where alpha is 0, which is stricter than ExpectSamePixels.
      mismatches += d.samples[0][i] != RedOf(p) || d.samples[1][i] != GreenOf(p) || d.samples[2][i] != BlueOf(p) ||
                    d.samples[3][i] != AlphaOf(p);
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(Jpeg2000, StraightAlphaAndFailure) {
  Decoded d;
  ASSERT_TRUE(Decode(Encode(Filled(32, 0x80402010)), d));
  EXPECT_EQ(d.samples[0][0], 0x80);
  EXPECT_EQ(d.samples[1][0], 0x40);
  EXPECT_EQ(d.samples[2][0], 0x20);
  EXPECT_EQ(d.samples[3][0], 0x80);
  // A failed encoding writes nothing and returns false: an empty image, and one too small
  // for five wavelet decompositions.
  for (int n : {0, 8}) {
    // A new stream for each size, so the check for zero bytes written sees only this call.
    TMemoryStream s;
    EXPECT_FALSE(EncodeJpeg2000(TvxBitmap(n, n), s));
    EXPECT_EQ(s.Size(), 0);
  }
  // The element wraps the JP2 file of the source scaled to 256.
  const std::vector<uint8_t> e = BuildIc08Element(Picture(64))->Bytes();
  EXPECT_EQ(Text(e, 0, 4), "ic08");
  EXPECT_EQ(BE32(e, 4), e.size());
  // After the element's 8 bytes come boxes of 12 and 20 bytes and two box headers of 8, 48 in all.
  // The value 256 shows that the 64 pixel source was scaled.
  EXPECT_EQ(BE32(e, 8 + 48), 256u);  // ihdr height
}

}  // namespace
}  // namespace pictorra
