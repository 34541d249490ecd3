/*
 * Follows the bytes of a PNG, JPEG, BMP or GIF as they go by, in pieces of any size, to tell
 * whether the image is complete. TWholeImage picks a state machine by type name and passes each
 * non-empty piece on; a type without one counts as whole. A machine consumes input until it runs
 * out or until it reaches kEnd or kBad, which are final. Fields that may be split between pieces
 * are put together by TGather, and bodies are crossed with Skip, so little is kept between calls.
 * Whole only reads the state reached so far and can be asked at any time.
 */
#include "models/import/image_whole.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/rtl/byte_order.h"

namespace pictorra {

// Each format walks its bytes as they come, with no more than a header kept.
class TWholeImage::TFormat {
 public:
  virtual ~TFormat() = default;
  // A piece may end anywhere, even inside a field, so whatever is needed later must be copied into
  // members before returning.
  virtual void Feed(const uint8_t* p, size_t n) = 0;
  virtual bool Whole() const = 0;
};

namespace {

uint32_t Be32(const uint8_t* p) { return LoadBE<uint32_t>(p); }
// Widened without a sign; a field that can be negative has to be cast to int16_t first, as the BMP
// height is.
uint32_t Le16(const uint8_t* p) { return LoadLE<uint16_t>(p); }
uint32_t Le32(const uint8_t* p) { return LoadLE<uint32_t>(p); }

// Gathers a fixed number of bytes across feeds.
template <size_t N>
struct TGather {
  std::array<uint8_t, N> Bytes{};
  size_t Want = 0, Have = 0;
  // want must not exceed N, which Take does not check. Have goes back to 0, so the next bytes
  // overwrite the old ones.
  void Start(size_t want) { Want = want, Have = 0; }
  // Takes what it still wants from P; true when it has all.
  bool Take(const uint8_t*& p, size_t& n) {
    // Moves p and n past what it took. When it returns false the input is used up, so n is 0 and
    // the caller's loop ends.
    const size_t m = std::min(n, Want - Have);
    std::memcpy(Bytes.data() + Have, p, m);
    Have += m, p += m, n -= m;
    return Have == Want;
  }
};

// Passes over as much of left as this piece holds and returns that amount: left 10 with 4 bytes
// available returns 4 and leaves 6 for the next feed.
size_t Skip(uint64_t& left, const uint8_t*& p, size_t& n) {
  const size_t m = size_t(std::min<uint64_t>(left, n));
  left -= m, p += m, n -= m;
  return m;
}

// Walks the signature and then head, data and CRC of each chunk up to IEND. CRCs are stepped over
// without being compared, and the IDAT bodies go to zlib as one continuous stream.
class TPng : public TWholeImage::TFormat {
 public:
  ~TPng() override {
    // Only a stream that inflateInit has set up may be ended; an image without IDAT never opens
    // one.
    if (zOpen_) inflateEnd(&z_);
  }

  void Feed(const uint8_t* p, size_t n) override {
    while (n > 0 && state_ != kEnd && state_ != kBad) switch (state_) {
        case kSignature:
          if (!gather_.Take(p, n)) break;
          if (std::memcmp(gather_.Bytes.data(), "\x89PNG\r\n\x1A\n", 8) != 0) return Bad();
          state_ = kChunkHead, gather_.Start(8);
          break;
        case kChunkHead: {
          if (!gather_.Take(p, n)) break;
          const uint32_t length = Be32(gather_.Bytes.data());
          type_ = Be32(gather_.Bytes.data() + 4);
          // expected_ is 0 until a header has been accepted, so this demands IHDR as the first
          // chunk and refuses a second one later.
          if (length > 0x7FFFFFFF || (expected_ == 0) != (type_ == kIhdr)) return Bad();
          left_ = length;
          if (type_ == kIhdr) {
            if (length != 13) return Bad();
            state_ = kHeader, gather_.Start(13);
          } else {
            state_ = kData;
          }
          break;
        }
        case kHeader:
          if (!gather_.Take(p, n)) break;
          if (!Header(gather_.Bytes.data())) return Bad();
          state_ = kCrc, left_ = 4;
          break;
        case kData: {
          // Kept because Skip moves p, while Inflate needs the start of the bytes just passed.
          const uint8_t* data = p;
          const size_t m = Skip(left_, p, n);
          if (type_ == kIdat && !Inflate(data, m)) return Bad();
          // An empty chunk such as IEND arrives here with left_ at 0, takes nothing and goes
          // straight on to its CRC.
          if (left_ == 0) state_ = kCrc, left_ = 4;
          break;
        }
        case kCrc:
          if (Skip(left_, p, n), left_ > 0) break;
          // The end is reached only after the CRC of IEND, so a file cut inside those four bytes
          // is not whole.
          state_ = type_ == kIend ? kEnd : kChunkHead;
          gather_.Start(8);
          break;
        default:
          return;
      }
  }

  bool Whole() const override { return state_ == kEnd && expected_ > 0 && raw_ >= expected_; }

 private:
  static constexpr uint32_t kIhdr = 0x49484452, kIdat = 0x49444154, kIend = 0x49454E44;

  // The bytes of the filtered rows the header asks for, each row led by its filter byte;
  // an interlaced image has a row set for each of its seven passes.
  bool Header(const uint8_t* h) {
    const uint64_t width = Be32(h), height = Be32(h + 4);
    const int depth = h[8], colour = h[9], interlace = h[12];
    // Samples per pixel for each colour type; a palette image has one, its index. 0 marks an
    // unknown type and is refused below.
    const int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    // The limit of 2^24 a side keeps the byte count far below 64 bits: at 64 bits a pixel it is
    // about 2^51.
    if (width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24) || channels == 0 || interlace > 1 ||
        (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
      return false;
    const uint64_t bits = uint64_t(depth) * uint64_t(channels);
    // Rows are padded to whole bytes: 10 pixels of 1 bit take 2 bytes, plus 1 for the filter. A
    // pass without pixels has no rows and so no filter bytes either.
    auto rows = [bits](uint64_t w, uint64_t h) { return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };
    if (interlace == 0) {
      expected_ = rows(width, height);
    } else {
      // First pixel and spacing of each pass, x before y.
      constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
      constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
      for (int i = 0; i < 7; ++i) {
        // Pixels of one pass along a side: for start 4 and step 8, a size of 5 gives (5 - 4 + 7) /
        // 8 = 1 and a size of 4 gives 0. The comparison also keeps the unsigned subtraction from
        // wrapping.
        auto count = [](uint64_t size, int start, int step) { return size > uint64_t(start) ? (size - start + step - 1) / step : 0; };
        expected_ += rows(count(width, kStart[i][0], kStep[i][0]), count(height, kStart[i][1], kStep[i][1]));
      }
    }
    return true;
  }

  // Counts what the compressed data gives, up to the rows asked for.
  bool Inflate(const uint8_t* data, size_t size) {
    if (!zOpen_) {
      if (inflateInit(&z_) != Z_OK) return false;
      zOpen_ = true;
    }
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = uInt(size);
    // Once all the rows are out, later IDAT bytes are accepted without being inflated.
    while (z_.avail_in > 0 && raw_ < expected_ && !zEnded_) {
      // No more out than the rows ask for; once they are all out, what the stream holds after
      // them is not judged, so the answer is the same however the bytes come.
      const uInt room = uInt(std::min<uint64_t>(out_.size(), expected_ - raw_));
      z_.next_out = out_.data();
      z_.avail_out = room;
      const int ret = inflate(&z_, Z_NO_FLUSH);
      // Counted before the result is judged, so output made by a call that also reports an error
      // still counts. Z_BUF_ERROR only means that no progress was possible, so the loop stops and
      // waits for the next bytes.
      raw_ += room - z_.avail_out;
      if (ret == Z_STREAM_END) zEnded_ = true;
      else if (raw_ >= expected_) break;
      else if (ret == Z_BUF_ERROR) break;
      else if (ret != Z_OK) return false;
    }
    return true;
  }

  void Bad() { state_ = kBad; }

  enum { kSignature, kChunkHead, kHeader, kData, kCrc, kEnd, kBad } state_ = kSignature;
  // Room for the 13 bytes of IHDR, but primed for the 8 of the signature, because the first state
  // calls Take without a Start.
  TGather<13> gather_ = [] {
    TGather<13> g;
    g.Start(8);
    return g;
  }();
  uint32_t type_ = 0;
  uint64_t left_ = 0, expected_ = 0, raw_ = 0;
  z_stream z_{};
  bool zOpen_ = false, zEnded_ = false;
  // Scratch output, overwritten by each inflate call; only the amount written matters.
  std::array<uint8_t, 32 * 1024> out_{};
};

class TJpeg : public TWholeImage::TFormat {
 public:
  void Feed(const uint8_t* p, size_t n) override {
    while (n > 0 && state_ != kEnd && state_ != kBad) switch (state_) {
        case kStart:
          if (!gather_.Take(p, n)) break;
          if (gather_.Bytes[0] != 0xFF || gather_.Bytes[1] != 0xD8) return Bad();
          state_ = kMarker;
          break;
        case kMarker:  // bytes before a marker's 0xFF are passed over, as decoders do
          if (*p++ == 0xFF) state_ = kCode;
          --n;
          break;
        case kCode:
          Code(*p++), --n;
          break;
        case kLength: {
          if (!gather_.Take(p, n)) break;
          const uint32_t length = uint32_t(gather_.Bytes[0]) << 8 | gather_.Bytes[1];
          // The length includes its own two bytes: 17 leaves 15 to skip, 2 is an empty segment and
          // anything less is malformed.
          if (length < 2) return Bad();
          left_ = length - 2;
          state_ = kSegment;
          break;
        }
        case kSegment:
          // The header of a scan is an ordinary segment; the coded data starts right after it.
          if (Skip(left_, p, n), left_ == 0) state_ = scan_ ? kEntropy : kMarker;
          break;
        case kEntropy:
          // Coded data, where 0xFF is followed by 0 (a data byte) or a restart: any other
          // code ends the scan.
          if (afterFF_) {
            const uint8_t c = *p++;
            --n;
            // A repeated 0xFF is fill and keeps waiting for the code: FF FF D9 still ends the
            // image.
            afterFF_ = c == 0xFF;
            if (c != 0 && c != 0xFF && (c < 0xD0 || c > 0xD7)) scan_ = false, Code(c);
          } else if (const void* ff = std::memchr(p, 0xFF, n)) {
            n -= size_t(static_cast<const uint8_t*>(ff) - p) + 1;
            p = static_cast<const uint8_t*>(ff) + 1;
            afterFF_ = true;
          } else {
            n = 0;
          }
          break;
        default:
          return;
      }
  }

  bool Whole() const override { return state_ == kEnd && scanned_; }

 private:
  // Sets the next state for a marker code, whether it was found between segments or inside coded
  // data.
  void Code(uint8_t c) {
    // The state stays as it is, so from kCode the next byte is tried as the code.
    if (c == 0xFF) return;  // fill
    if (c == 0xD9) {
      state_ = kEnd;
    } else if (c == 0x01 || (c >= 0xD0 && c <= 0xD8)) {
      state_ = kMarker;  // no segment
    } else {
      scan_ = c == 0xDA;
      // Stays set once a scan has begun, while scan_ follows the current segment; Whole needs it
      // after later segments have cleared scan_.
      scanned_ = scanned_ || scan_;
      state_ = kLength, gather_.Start(2);
    }
  }

  void Bad() { state_ = kBad; }

  enum { kStart, kMarker, kCode, kLength, kSegment, kEntropy, kEnd, kBad } state_ = kStart;
  TGather<2> gather_ = [] {
    TGather<2> g;
    g.Start(2);
    return g;
  }();
  uint64_t left_ = 0;
  bool scan_ = false, scanned_ = false, afterFF_ = false;
};

class TBmp : public TWholeImage::TFormat {
 public:
  void Feed(const uint8_t* p, size_t n) override {
    // Counted outside the loop because an uncompressed image is at kEnd right after its headers;
    // from there on only this total shows whether the rows arrived.
    fed_ += n;
    while (n > 0 && state_ != kEnd && state_ != kBad) switch (state_) {
        case kFileHeader:
          if (!gather_.Take(p, n)) break;
          if (gather_.Bytes[0] != 'B' || gather_.Bytes[1] != 'M') return Bad();
          offset_ = Le32(&gather_.Bytes[10]);
          infoSize_ = Le32(&gather_.Bytes[14]);
          if (infoSize_ < 12) return Bad();
          // Raises the goal without a Start, so the 18 bytes already held stay in place. An info
          // header of 40 bytes gives 34, the capacity of the gatherer, and one of 12 gives 26.
          gather_.Want = 14 + std::min<size_t>(infoSize_, 20);
          state_ = kInfoHeader;
          break;
        case kInfoHeader:
          if (!gather_.Take(p, n)) break;
          if (!Header(gather_.Bytes.data())) return Bad();
          // What still lies between the gathered bytes and the codes: offset 1078 with 34 gathered
          // leaves 1044. An offset inside the headers leaves 0.
          before_ = offset_ > gather_.Want ? offset_ - gather_.Want : 0;
          state_ = rle_ ? kBeforeCodes : kEnd;
          break;
        case kBeforeCodes:
          if (Skip(before_, p, n), before_ == 0) state_ = kCodes, gather_.Start(2);
          break;
        case kCodes: {
          // Pairs: a run, or 0 and an escape: end of line, end of bitmap, a move, or a
          // count of pixels given as they are (padded to 16 bits).
          if (!gather_.Take(p, n)) break;
          const uint8_t count = gather_.Bytes[0], escape = gather_.Bytes[1];
          gather_.Start(2);
          // Nothing follows these two: the value of a run is the second byte, already gathered,
          // and an end of line has no data.
          if (count != 0 || escape == 0) break;
          if (escape == 1) {
            state_ = kEnd;
          } else {
            // A move has two bytes. Five literal pixels take (5 + 3) / 4 * 2 = 4 bytes at 4 bits
            // each and (5 + 1) / 2 * 2 = 6 at 8 bits.
            left_ = escape == 2 ? 2 : rle4_ ? (escape + 3) / 4 * 2 : (escape + 1) / 2 * 2;
            state_ = kLiteral;
          }
          break;
        }
        case kLiteral:
          if (Skip(left_, p, n), left_ == 0) state_ = kCodes;
          break;
        default:
          return;
      }
  }

  // needed_ stays 0 for run-length images, so for them reaching the end code decides.
  bool Whole() const override { return state_ == kEnd && fed_ >= needed_; }

 private:
  // Reads the size and, for uncompressed rows, sets the file length needed. Ten pixels of 24 bits
  // are 240 bits, so a row takes (240 + 31) / 32 * 4 = 32 bytes.
  bool Header(const uint8_t* h) {
    // 64 bits wide so that negating the lowest 32-bit height does not overflow.
    int64_t width, height;
    uint32_t bits, compression = 0;
    if (infoSize_ == 12) {
      width = Le16(h + 18), height = int16_t(Le16(h + 20)), bits = Le16(h + 24);
    } else {
      // The bit count ends 16 bytes into the info header and the compression field 20 bytes in; a
      // header too short for the latter counts as uncompressed.
      if (infoSize_ < 16) return false;
      width = int32_t(Le32(h + 18)), height = int32_t(Le32(h + 22)), bits = Le16(h + 28);
      if (infoSize_ >= 20) compression = Le32(h + 30);
    }
    // A negative height is allowed and marks rows stored from the top down; its absolute value is
    // used for the size.
    if (width <= 0 || height == 0 || bits == 0 || bits > 32) return false;
    rle_ = compression == 1 || compression == 2;
    rle4_ = compression == 2;
    // Rows of whole 32-bit words; coded images are walked instead.
    if (compression == 0 || compression == 3 || compression == 6)
      needed_ = uint64_t(offset_) + (uint64_t(width) * bits + 31) / 32 * 4 * uint64_t(std::abs(height));
    return true;
  }

  void Bad() { state_ = kBad; }

  enum { kFileHeader, kInfoHeader, kBeforeCodes, kCodes, kLiteral, kEnd, kBad } state_ = kFileHeader;
  TGather<34> gather_ = [] {
    TGather<34> g;
    g.Start(18);
    return g;
  }();
  uint32_t offset_ = 0, infoSize_ = 0;
  uint64_t fed_ = 0, needed_ = 0, before_ = 0, left_ = 0;
  bool rle_ = false, rle4_ = false;
};

// Counts the pixels a frame's LZW codes give: only each table entry's length is kept.
class TLzwCount {
 public:
  bool Start(int minSize) {
    // With 11 the codes start at 12 bits, the widest there are, and the table still has room for
    // entries.
    if (minSize < 1 || minSize > 11) return false;
    // Everything is set afresh, so one object serves all the frames of a file in turn.
    min_ = minSize, clear_ = 1 << minSize, pixels_ = 0, ended_ = false, acc_ = 0, bits_ = 0;
    Reset();
    return true;
  }
  void Feed(const uint8_t* p, size_t n) {
    for (; n > 0 && !ended_; ++p, --n) {
      // Codes are packed from the lowest bit up. With 9-bit codes the first byte is not enough;
      // the second makes 16 bits, which give one code and leave 7. At most 11 bits wait here, so
      // acc_ cannot overflow.
      acc_ |= uint32_t(*p) << bits_;
      bits_ += 8;
      while (bits_ >= size_ && !ended_) {
        const int code = int(acc_ & ((1u << size_) - 1));
        acc_ >>= size_, bits_ -= size_;
        Code(code);
      }
    }
  }
  uint64_t Pixels() const { return pixels_; }

 private:
  // clear_ and clear_ + 1 are the clear and end codes, so the first free entry is clear_ + 2.
  void Reset() { next_ = clear_ + 2, size_ = min_ + 1, prev_ = -1; }
  void Code(int code) {
    if (code == clear_) return Reset();
    if (code == clear_ + 1) {
      ended_ = true;
      return;
    }
    if (prev_ < 0) {
      if (code > clear_) {
        ended_ = true;  // a code before any entry: the decoder stops
        return;
      }
      // The first code after a clear is a single pixel and adds no entry, as there is no previous
      // string to extend.
      pixels_ += 1;
      prev_ = code;
      return;
    }
    // A code equal to next_ is valid: it names the entry this very step adds. With a full table no
    // entry is added, so there it ends the count.
    if (code > next_ || (code == next_ && next_ == kEntries)) {
      ended_ = true;
      return;
    }
    // A new entry is the previous string plus one pixel. With minSize 2 the codes 4, 1, 6, 7 clear
    // the table and then give 1 + 2 + 3 = 6 pixels.
    const uint32_t grown = Length(prev_) + 1;
    pixels_ += code == next_ ? grown : Length(code);
    if (next_ < kEntries) {
      length_[size_t(next_++)] = uint16_t(grown);
      // Codes widen as soon as the next entry would not fit, and stay at 12 bits once there; a
      // full table is kept until a clear code.
      if (next_ == 1 << size_ && size_ < 12) ++size_;
    }
    prev_ = code;
  }
  uint32_t Length(int code) const { return code < clear_ ? 1 : length_[size_t(code)]; }

  static constexpr int kEntries = 4096;
  std::array<uint16_t, kEntries> length_{};
  int min_ = 0, clear_ = 0, next_ = 0, size_ = 0, prev_ = -1;
  uint64_t pixels_ = 0;
  bool ended_ = false;
  uint32_t acc_ = 0;
  int bits_ = 0;
};

class TGif : public TWholeImage::TFormat {
 public:
  void Feed(const uint8_t* p, size_t n) override {
    while (n > 0 && state_ != kEnd && state_ != kBad) switch (state_) {
        case kScreen:
          if (!gather_.Take(p, n)) break;
          if (std::memcmp(gather_.Bytes.data(), "GIF87a", 6) != 0 && std::memcmp(gather_.Bytes.data(), "GIF89a", 6) != 0) return Bad();
          left_ = Palette(gather_.Bytes[10]);
          state_ = kSkip;
          break;
        case kSkip:
          if (Skip(left_, p, n), left_ == 0) state_ = kBlock;
          break;
        case kBlock:
          // The separator is only looked at, not consumed, so it is the first of the 10 gathered
          // bytes: the width is at 5, the height at 7 and the flags at 9.
          if (*p == 0x2C) {
            state_ = kImage, gather_.Start(10);
          } else if (*p == 0x21) {
            state_ = kLabel;
            ++p, --n;
          } else if (*p == 0x3B) {
            state_ = kEnd;
          } else {
            return Bad();
          }
          break;
        case kLabel:
          ++p, --n;
          // The label's value is not used, as the extension's data is crossed as sub-blocks
          // whatever its kind. image_ keeps that data away from the LZW count.
          state_ = kSubBlock, image_ = false;
          break;
        case kImage:
          if (!gather_.Take(p, n)) break;
          pixels_ = uint64_t(Le16(&gather_.Bytes[5])) * Le16(&gather_.Bytes[7]);
          left_ = Palette(gather_.Bytes[9]);
          state_ = kImagePalette;
          break;
        case kImagePalette:
          if (Skip(left_, p, n), left_ == 0) state_ = kCodeSize;
          break;
        case kCodeSize:
          if (!lzw_.Start(*p)) return Bad();
          ++p, --n;
          state_ = kSubBlock, image_ = true;
          break;
        case kSubBlock:
          left_ = *p++, --n;
          if (left_ > 0) {
            state_ = kSubData;
          } else {
            // An empty sub-block ends the frame. One frame with too few pixels marks the whole
            // file short, and later frames cannot undo it; surplus pixels do no harm.
            if (image_ && lzw_.Pixels() < pixels_) short_ = true;
            state_ = kBlock;
          }
          break;
        case kSubData: {
          const uint8_t* data = p;
          const size_t m = Skip(left_, p, n);
          // Codes may straddle sub-blocks and feeds; the counter holds the leftover bits between
          // calls.
          if (image_) lzw_.Feed(data, m);
          if (left_ == 0) state_ = kSubBlock;
          break;
        }
        default:
          return;
      }
  }

  bool Whole() const override { return state_ == kEnd && !short_; }

 private:
  // Bytes of a colour table, three for each entry: flags 0x80 give 3 << 1 = 6 and 0x87 give 3 << 8
  // = 768. Without the top bit there is no table.
  static uint64_t Palette(uint8_t flags) { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0; }
  void Bad() { state_ = kBad; }

  enum { kScreen, kSkip, kBlock, kLabel, kImage, kImagePalette, kCodeSize, kSubBlock, kSubData, kEnd, kBad } state_ = kScreen;
  TGather<13> gather_ = [] {
    TGather<13> g;
    g.Start(13);
    return g;
  }();
  uint64_t left_ = 0, pixels_ = 0;
  bool image_ = false, short_ = false;
  TLzwCount lzw_;
};

}  // namespace

TWholeImage::TWholeImage(const char* type) {
  // A null type is taken as an empty name, which matches no format.
  const std::string_view t = type ? type : "";
  if (t == "png") format_ = std::make_unique<TPng>();
  else if (t == "jpeg") format_ = std::make_unique<TJpeg>();
  else if (t == "bmp") format_ = std::make_unique<TBmp>();
  else if (t == "gif") format_ = std::make_unique<TGif>();
}

// Defined here and not in the header because the unique_ptr needs the complete TFormat to delete
// it.
TWholeImage::~TWholeImage() = default;

void TWholeImage::Feed(const uint8_t* data, size_t size) {
  // Empty pieces stop here, so the formats never see a size of 0 and data may then be null.
  if (format_ && size > 0) format_->Feed(data, size);
}

bool TWholeImage::Whole() const { return !format_ || format_->Whole(); }

}  // namespace pictorra
