/*
 * Compresses a bitmap into a complete JP2 file in memory with OpenJPEG, then copies that file to
 * the caller's stream in one write. The library sends its output through three callbacks that
 * share one OutputBuffer, whose position can move back so that earlier bytes are overwritten. The
 * target stream is touched only after compression has ended, so a failed encode leaves it as it
 * was.
 */
#include "icons/jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtl/streams.h"
#include "platform/vx/bitmap.h"
#include "platform/vx/color.h"

namespace pictorra {

namespace {

constexpr int kComponents = 4;

// The last component is opacity; the others are red, green and blue.
OPJ_COMPONENT_TYPE ComponentTypeOf(int index) {
  // Index must be 0 to 3: 3 is answered here, and the table below holds just 0 to 2.
  if (index == kComponents - 1) return COMPTYPE_OPACITY;
  static constexpr OPJ_COMPONENT_TYPE kColour[] = {COMPTYPE_R, COMPTYPE_G, COMPTYPE_B};
  return kColour[index];
}

// The library marks a component as opacity with its alpha flag and then writes the
// channel definitions (0,0,1) (1,0,2) (2,0,3) (3,1,0) for an sRGB image.
OPJ_UINT16 AlphaFlagOf(OPJ_COMPONENT_TYPE type) { return type == COMPTYPE_OPACITY ? 1 : 0; }

// A growable output buffer for the library's stream callbacks; the JP2 writer seeks back to
// fill in box lengths.
struct OutputBuffer {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

// Overwrites first and grows only for the rest: with 100 bytes held, 4 bytes written at position
// 98 make the size 102, while at position 20 the size stays 100.
OPJ_SIZE_T WriteToBuffer(void* data, OPJ_SIZE_T count, void* user) {
  auto* out = static_cast<OutputBuffer*>(user);
  if (out->position + count > out->bytes.size()) out->bytes.resize(out->position + count);
  std::memcpy(out->bytes.data() + out->position, data, count);
  out->position += count;
  return count;
}

OPJ_OFF_T SkipInBuffer(OPJ_OFF_T count, void* user) {
  auto* out = static_cast<OutputBuffer*>(user);
  // A move to before the start is refused with -1, the library's failure value, and the position
  // stays put.
  if (count < 0 && OPJ_OFF_T(out->position) < -count) return -1;
  out->position = size_t(OPJ_OFF_T(out->position) + count);
  // Growing here, as the seek does, keeps the position within the buffer; the gap is filled with
  // zeros.
  if (out->position > out->bytes.size()) out->bytes.resize(out->position);
  return count;
}

OPJ_BOOL SeekInBuffer(OPJ_OFF_T position, void* user) {
  auto* out = static_cast<OutputBuffer*>(user);
  if (position < 0) return OPJ_FALSE;
  out->position = size_t(position);
  if (out->position > out->bytes.size()) out->bytes.resize(out->position);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

struct ImageDeleter {
  void operator()(opj_image_t* p) const { opj_image_destroy(p); }
};
struct CodecDeleter {
  void operator()(opj_codec_t* p) const { opj_destroy_codec(p); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* p) const { opj_stream_destroy(p); }
};

}  // namespace

bool EncodeJpeg2000(const TvxBitmap& bitmap, TStream& stream) {
  if (bitmap.IsEmpty()) return false;
  const OPJ_UINT32 width = OPJ_UINT32(bitmap.Width()), height = OPJ_UINT32(bitmap.Height());

  opj_image_cmptparm_t parms[kComponents];
  std::memset(parms, 0, sizeof parms);
  for (auto& c : parms) {
    c.dx = c.dy = 1;
    c.w = width, c.h = height;
    c.x0 = c.y0 = 0;
    c.prec = 8;
    c.sgnd = 0;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(opj_image_create(kComponents, parms, OPJ_CLRSPC_SRGB));
  if (!image) {
    std::fputs("Unable to allocate memory for image.\n", stderr);
    return false;
  }
  // The image area must match the component sizes; with dx and dy of 1 each component has one
  // sample a pixel.
  image->x0 = image->y0 = 0;
  image->x1 = width, image->y1 = height;
  // The flags must be set before opj_setup_encoder, which derives the channel definitions from
  // them.
  for (int i = 0; i < kComponents; ++i) image->comps[i].alpha = AlphaFlagOf(ComponentTypeOf(i));

  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec) return false;
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_error_handler(codec.get(), Quiet, nullptr);

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.cod_format = 1;  // JP2
  // Six resolutions are five halvings: a side of 256 goes down to 8.
  parameters.numresolution = 6;
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  parameters.tcp_rates[0] = 0;  // no rate limit: lossless with the reversible wavelet
  parameters.tcp_mct = 0;       // the four components are coded independently
  if (!opj_setup_encoder(codec.get(), &parameters, image.get())) return false;

  // The samples must be in place before opj_start_compress; one index serves the pixel and its
  // sample in all four planes.
  const std::vector<uint32_t> pixels = StraightPixels(bitmap);
  for (size_t p = 0; p < pixels.size(); ++p) {
    image->comps[0].data[p] = RedOf(pixels[p]);
    image->comps[1].data[p] = GreenOf(pixels[p]);
    image->comps[2].data[p] = BlueOf(pixels[p]);
    image->comps[3].data[p] = AlphaOf(pixels[p]);
  }

  OutputBuffer out;
  std::unique_ptr<opj_stream_t, StreamDeleter> output(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!output) return false;
  // The buffer is a local, so the library gets no function to free it; declared before the stream,
  // it also outlives it.
  opj_stream_set_user_data(output.get(), &out, nullptr);
  opj_stream_set_write_function(output.get(), WriteToBuffer);
  opj_stream_set_skip_function(output.get(), SkipInBuffer);
  opj_stream_set_seek_function(output.get(), SeekInBuffer);
  if (!opj_start_compress(codec.get(), image.get(), output.get()) || !opj_encode(codec.get(), output.get()) ||
      !opj_end_compress(codec.get(), output.get()))
    return false;
  output.reset();  // flushes what the library still buffers
  stream.WriteBuffer(out.bytes.data(), int64_t(out.bytes.size()));
  return true;
}

}  // namespace pictorra
