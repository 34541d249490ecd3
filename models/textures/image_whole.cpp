#include "models/textures/image_whole.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/rtl/byte_order.h"

namespace pictorra {

// Each format walks its bytes as they come, with no more than a header kept.
class TWholeImage::TFormat {
 public:
  virtual ~TFormat() = default;
  virtual void Feed(const uint8_t* p, size_t n) = 0;
  virtual bool Whole() const = 0;
  virtual bool TooCostly() const { return false; }
  virtual bool Broken() const { return false; }
  virtual uint64_t FirstFrameEnd() const { return 0; }
};

namespace {

uint32_t Be32(const uint8_t* p) { return LoadBE<uint32_t>(p); }
uint32_t Le16(const uint8_t* p) { return LoadLE<uint16_t>(p); }
uint32_t Le32(const uint8_t* p) { return LoadLE<uint32_t>(p); }

// Gathers a fixed number of bytes across feeds.
template <size_t N>
struct TGather {
  std::array<uint8_t, N> Bytes{};
  size_t Want = 0, Have = 0;
  explicit TGather(size_t want) : Want(want) {}
  void Start(size_t want) { Want = want, Have = 0; }
  // Takes what it still wants from P; true when it has all.
  bool Take(const uint8_t*& p, size_t& n) {
    const size_t m = std::min(n, Want - Have);
    std::memcpy(Bytes.data() + Have, p, m);
    Have += m, p += m, n -= m;
    return Have == Want;
  }
};

size_t Skip(uint64_t& left, const uint8_t*& p, size_t& n) {
  const size_t m = size_t(std::min<uint64_t>(left, n));
  left -= m, p += m, n -= m;
  return m;
}

class TPng : public TWholeImage::TFormat {
 public:
  ~TPng() override {
    if (zOpen_) inflateEnd(&z_);
    if (textOpen_) inflateEnd(&text_);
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
          if (length > 0x7FFFFFFF || (expected_ == 0) != (type_ == kIhdr)) return Bad();
          left_ = length;
          if (type_ == kIhdr) {
            if (length != 13) return Bad();
            state_ = kHeader, gather_.Start(13);
          } else {
            state_ = kData;
            StartText();
          }
          break;
        }
        case kHeader:
          if (!gather_.Take(p, n)) break;
          if (!Header(gather_.Bytes.data())) return Bad();
          state_ = kCrc, left_ = 4;
          break;
        case kData: {
          const uint8_t* data = p;
          const size_t m = Skip(left_, p, n);
          if (type_ == kIdat && !Inflate(data, m)) return Bad();
          if (textStep_ != kNoText) Text(data, m);
          if (left_ == 0) state_ = kCrc, left_ = 4;
          break;
        }
        case kCrc:
          if (Skip(left_, p, n), left_ > 0) break;
          state_ = type_ == kIend ? kEnd : kChunkHead;
          gather_.Start(8);
          break;
        default:
          return;
      }
  }

  bool Whole() const override { return state_ == kEnd && expected_ > 0 && raw_ >= expected_; }
  bool TooCostly() const override { return textBytes_ > TWholeImage::kMaxPngText; }
  bool Broken() const override { return state_ == kBad; }

 private:
  static constexpr uint32_t kIhdr = 0x49484452, kIdat = 0x49444154, kIend = 0x49454E44;
  static constexpr uint32_t kText = 0x74455874, kZtxt = 0x7A545874, kItxt = 0x69545874;

  // Text chunks: a keyword and its 0, then for compressed text a method byte, for
  // international text a flag, a method, a language and a translated keyword each ended
  // by 0; then the text, which decoders inflate (if compressed) and keep.
  enum TTextStep { kNoText, kKeyword, kFlag, kMethod, kLanguage, kTranslated, kBody };
  void StartText() {
    textStep_ = type_ == kText ? kBody : type_ == kZtxt || type_ == kItxt ? kKeyword : kNoText;
    textCompressed_ = type_ == kZtxt;
  }
  void Text(const uint8_t* p, size_t n) {
    while (n > 0 && textStep_ != kNoText && !TooCostly()) switch (textStep_) {
        case kKeyword:
        case kLanguage:
        case kTranslated: {
          const void* zero = std::memchr(p, 0, n);
          const size_t m = zero ? size_t(static_cast<const uint8_t*>(zero) - p) + 1 : n;
          textBytes_ += m;
          p += m, n -= m;
          if (zero) textStep_ = textStep_ == kKeyword ? (type_ == kZtxt ? kMethod : kFlag) : textStep_ == kLanguage ? kTranslated : kBody;
          if (textStep_ == kBody && textCompressed_ && !StartInflatingText()) textStep_ = kNoText;
          break;
        }
        case kFlag:
          textCompressed_ = *p != 0;
          ++p, --n, textStep_ = kMethod;
          break;
        case kMethod:
          ++p, --n;
          textStep_ = type_ == kZtxt ? kBody : kLanguage;
          if (textStep_ == kBody && !StartInflatingText()) textStep_ = kNoText;
          break;
        case kBody:
          if (!textCompressed_) {
            textBytes_ += n;
            return;
          }
          return InflateText(p, n);
        default:
          return;
      }
  }
  bool StartInflatingText() {
    if (!textOpen_) {
      if (inflateInit(&text_) != Z_OK) return false;
      textOpen_ = true;
    } else if (inflateReset(&text_) != Z_OK) {
      return false;
    }
    return true;
  }
  // Counts what the text inflates to, and stops once it is past the bound.
  void InflateText(const uint8_t* p, size_t n) {
    text_.next_in = const_cast<Bytef*>(p);
    text_.avail_in = uInt(n);
    while (!TooCostly()) {
      text_.next_out = out_.data();
      text_.avail_out = uInt(out_.size());
      const int ret = inflate(&text_, Z_NO_FLUSH);
      textBytes_ += out_.size() - text_.avail_out;
      if (ret != Z_OK || (text_.avail_in == 0 && text_.avail_out != 0)) {
        if (ret != Z_OK && ret != Z_BUF_ERROR) textStep_ = kNoText;
        return;
      }
    }
  }

  // The bytes of the filtered rows the header asks for, each row led by its filter byte;
  // an interlaced image has a row set for each of its seven passes.
  bool Header(const uint8_t* h) {
    const uint64_t width = Be32(h), height = Be32(h + 4);
    const int depth = h[8], colour = h[9], interlace = h[12];
    const int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24) || channels == 0 || interlace > 1 ||
        (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
      return false;
    const uint64_t bits = uint64_t(depth) * uint64_t(channels);
    auto rows = [bits](uint64_t w, uint64_t h) { return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };
    if (interlace == 0) {
      expected_ = rows(width, height);
    } else {
      constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
      constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
      for (int i = 0; i < 7; ++i) {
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
    while (z_.avail_in > 0 && raw_ < expected_ && !zEnded_) {
      // No more out than the rows ask for; once they are all out, what the stream holds after
      // them is not judged, so the answer is the same however the bytes come.
      const uInt room = uInt(std::min<uint64_t>(out_.size(), expected_ - raw_));
      z_.next_out = out_.data();
      z_.avail_out = room;
      const int ret = inflate(&z_, Z_NO_FLUSH);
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
  TGather<13> gather_{8};
  uint32_t type_ = 0;
  uint64_t left_ = 0, expected_ = 0, raw_ = 0;
  z_stream z_{};
  bool zOpen_ = false, zEnded_ = false;
  std::array<uint8_t, 32 * 1024> out_{};
  TTextStep textStep_ = kNoText;
  bool textCompressed_ = false, textOpen_ = false;
  uint64_t textBytes_ = 0;
  z_stream text_{};
};

// Canonical Huffman codes derived from a table's counts of codes by length, as decoders
// derive them: the next 10 bits look up the shorter codes at once, the others go bit by bit.
struct THuffman {
  static constexpr int kLook = 10;
  bool Valid = false;
  uint8_t Largest = 0;                       // the largest symbol
  std::array<uint16_t, 1 << kLook> Fast{};   // length << 8 | symbol, for the short codes
  // For an AC table: a coefficient's code and its value bits together, where they fit in
  // the lookahead, as their length << 5 | the coefficients they advance by.
  std::array<uint16_t, 1 << kLook> Coefficient{};
  std::array<int32_t, 17> MaxCode{};  // the last code of each length, -1 if none
  std::array<int32_t, 17> Offset{};   // code + Offset[length] indexes Symbols
  std::array<uint8_t, 256> Symbols{};

  // Counts[i] codes of length i + 1; false for a table no decoder takes: more than 256
  // codes, or a length's codes that do not fit below its all-ones code.
  bool Build(const uint8_t* counts, const uint8_t* symbols) {
    Valid = false;
    Fast.fill(0);
    Coefficient.fill(0);
    size_t total = 0;
    for (int i = 0; i < 16; ++i) total += counts[i];
    if (total > 256) return false;
    std::copy(symbols, symbols + total, Symbols.begin());
    Largest = total ? *std::max_element(symbols, symbols + total) : 0;
    int32_t code = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
      Offset[size_t(length)] = index - code;
      for (int i = 0; i < counts[length - 1]; ++i, ++code, ++index) {
        if (code + 1 >= 1 << length) return false;  // no room below the all-ones code
        const int symbol = symbols[index], total = length + (symbol & 15);
        if (length <= kLook)
          for (int rest = 0; rest < 1 << (kLook - length); ++rest) {
            Fast[size_t(code << (kLook - length) | rest)] = uint16_t(length << 8 | symbol);
            if ((symbol & 15) != 0 && total <= kLook)
              Coefficient[size_t(code << (kLook - length) | rest)] = uint16_t(total << 5 | ((symbol >> 4) + 1));
          }
      }
      MaxCode[size_t(length)] = counts[length - 1] ? code - 1 : -1;
      code <<= 1;
    }
    return Valid = true;
  }
};

// The tables a decoder uses where a file defines none (as motion-JPEG frames do not): the
// example tables of the standard, luminance and chrominance.
constexpr uint8_t kStandardDcCounts[2][16] = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                              {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}};
constexpr uint8_t kStandardDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kStandardAcCounts[2][16] = {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D},
                                              {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}};
constexpr uint8_t kStandardAcSymbols[2][162] = {
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
     0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
     0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
     0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1,
     0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
     0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
     0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
     0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA}};

// Reads a scan's coded bits, stuffing already taken out, high bit first.
class TScanBits {
 public:
  void Reset() { at_ = 0, acc_ = 0, bits_ = 0; }
  void Start(const uint8_t* data, size_t size) { data_ = data, size_ = size; }
  size_t At() const { return at_; }
  void Dropped(size_t bytes) { at_ -= bytes; }

  // Count bits (at most 16), or false when the data ends first.
  bool Get(int count, uint32_t& value) {
    if (!Fill(count)) return false;
    bits_ -= count;
    value = uint32_t(acc_ >> bits_) & ((1u << count) - 1);
    return true;
  }
  bool Skip(int count) {
    if (!Fill(count)) return false;
    bits_ -= count;
    return true;
  }
  // The next symbol: kOut when the data ends first, kBadCode for bits that are no code.
  static constexpr int kOut = -1, kBadCode = -2;
  int Decode(const THuffman& h) {
    if (Fill(THuffman::kLook)) {
      const uint16_t fast = h.Fast[Look()];
      if (fast) {
        bits_ -= fast >> 8;
        return fast & 0xFF;
      }
    }
    int32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
      uint32_t bit;
      if (!Get(1, bit)) return kOut;
      code = code << 1 | int32_t(bit);
      if (code <= h.MaxCode[size_t(length)]) return h.Symbols[size_t(code + h.Offset[size_t(length)])];
    }
    return kBadCode;
  }

  struct TState {
    size_t At;
    uint64_t Acc;
    int Bits;
  };
  TState Save() const { return {at_, acc_, bits_}; }
  void Restore(const TState& s) { at_ = s.At, acc_ = s.Acc, bits_ = s.Bits; }

  // The next bits of the lookahead, once Fill has them.
  size_t Look() const { return size_t(acc_ >> (bits_ - THuffman::kLook)) & ((1u << THuffman::kLook) - 1); }
  void Drop(int count) { bits_ -= count; }
  // Takes whole bytes while they fit, so that most codes find their bits already there.
  bool Fill(int count) {
    if (bits_ >= count) return true;
    for (; bits_ <= 56 && at_ < size_; bits_ += 8) acc_ = acc_ << 8 | data_[at_++];
    return bits_ >= count;
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0, at_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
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
          if (length < 2) return Bad();
          left_ = length - 2;
          segment_.clear();
          state_ = kSegment;
          if (left_ == 0) EndSegment();
          break;
        }
        case kSegment: {
          const uint8_t* data = p;
          const size_t m = Skip(left_, p, n);
          if (keep_) segment_.insert(segment_.end(), data, data + m);
          if (left_ == 0) EndSegment();
          break;
        }
        case kEntropy:
          // Coded data, where 0xFF is followed by 0 (a data byte 0xFF), 0xFF (fill) or a
          // restart: any other code ends the scan.
          if (afterFF_) {
            const uint8_t c = *p++;
            --n;
            afterFF_ = c == 0xFF;
            if (c == 0) {
              Data(&kFF, 1);
            } else if (c >= 0xD0 && c <= 0xD7) {
              Restart(c - 0xD0);
            } else if (c != 0xFF) {
              EndScan();
              Code(c);
            }
          } else {
            const void* ff = std::memchr(p, 0xFF, n);
            const size_t m = ff ? size_t(static_cast<const uint8_t*>(ff) - p) : n;
            Data(p, m);
            p += m, n -= m;
            if (ff) ++p, --n, afterFF_ = true;
          }
          break;
        default:
          return;
      }
    if (state_ == kEntropy) DecodeScan(false);
  }

  bool Whole() const override {
    if (state_ != kEnd || !scanned_) return false;
    if (!walked_) return true;
    if (damaged_) return false;
    for (const TComponent& c : components_)
      if (c.Covered != ~uint64_t(0)) return false;
    return true;
  }
  bool TooCostly() const override { return costly_; }
  bool Broken() const override { return state_ == kBad || damaged_; }

 private:
  static constexpr uint8_t kFF = 0xFF;
  // Undecoded data held back before a block is decoded: more than any one block's codes
  // take, so that a block is decoded once, and held back from the end only.
  static constexpr size_t kBlockBytes = 4096;
  // Blocks whose coefficients a progressive image's refining scans need known, held as a
  // word each: those of four full components of 8192 x 8192.
  static constexpr uint64_t kMaxKnownBlocks = uint64_t(4) << 20;

  struct TComponent {
    uint8_t Id = 0, H = 1, V = 1;
    uint32_t Wide = 0, High = 0;      // its blocks in a scan of its own
    uint32_t PaddedWide = 0;          // its blocks in a row of whole MCUs
    uint64_t Covered = 0;             // the coefficients its first scans have given
    std::vector<uint64_t> Nonzero;    // by block: the coefficients known to be nonzero
  };
  enum TKind { kSequential, kDcFirst, kDcRefine, kAcFirst, kAcRefine };

  void Code(uint8_t c) {
    if (c == 0xFF) return;  // fill
    if (c == 0xD9) {
      state_ = kEnd;
    } else if (c == 0x01 || (c >= 0xD0 && c <= 0xD8)) {
      state_ = kMarker;  // no segment
    } else {
      marker_ = c;
      keep_ = c == 0xC4 || c == 0xDA || c == 0xDD || (c >= 0xC0 && c <= 0xCF && c != 0xC8 && c != 0xCC);
      state_ = kLength, gather_.Start(2);
    }
  }

  void EndSegment() {
    state_ = kMarker;
    const uint8_t* s = segment_.data();
    const size_t n = segment_.size();
    if (marker_ == 0xDA) {
      scanned_ = true;
      if (++scans_ > TWholeImage::kMaxJpegScans) {
        costly_ = true;
        return Bad();
      }
      if (walked_ && !StartScan(s, n)) return Bad();
      state_ = kEntropy, afterFF_ = false;
    } else if (marker_ == 0xC4) {
      if (!Tables(s, n)) return Bad();
    } else if (marker_ == 0xDD) {
      if (n < 2) return Bad();
      interval_ = uint32_t(s[0]) << 8 | s[1];
    } else if (keep_) {  // a frame header
      if (framed_) return Bad();
      framed_ = true;
      walked_ = marker_ == 0xC0 || marker_ == 0xC1 || marker_ == 0xC2;
      progressive_ = marker_ == 0xC2;
      if (walked_ && !Frame(s, n)) return Bad();
    }
  }

  bool Frame(const uint8_t* s, size_t n) {
    if (n < 6 || n < size_t(6 + 3 * s[5])) return false;
    const uint32_t height = uint32_t(s[1]) << 8 | s[2], width = uint32_t(s[3]) << 8 | s[4];
    if (width == 0 || height == 0 || s[5] == 0 || s[5] > 10) return false;  // a height of 0 needs a DNL marker, which decoders refuse
    int hMax = 1, vMax = 1;
    components_.resize(s[5]);
    for (size_t i = 0; i < components_.size(); ++i) {
      TComponent& c = components_[i];
      c.Id = s[6 + 3 * i], c.H = s[7 + 3 * i] >> 4, c.V = s[7 + 3 * i] & 15;
      if (c.H < 1 || c.H > 4 || c.V < 1 || c.V > 4) return false;
      hMax = std::max<int>(hMax, c.H), vMax = std::max<int>(vMax, c.V);
    }
    mcusWide_ = (width + 8 * uint32_t(hMax) - 1) / (8 * uint32_t(hMax));
    mcusHigh_ = (height + 8 * uint32_t(vMax) - 1) / (8 * uint32_t(vMax));
    for (TComponent& c : components_) {
      c.Wide = ((width * c.H + uint32_t(hMax) - 1) / uint32_t(hMax) + 7) / 8;
      c.High = ((height * c.V + uint32_t(vMax) - 1) / uint32_t(vMax) + 7) / 8;
      c.PaddedWide = mcusWide_ * c.H;
    }
    return true;
  }

  bool Tables(const uint8_t* s, size_t n) {
    while (n > 0) {
      if (n < 17) return false;
      const int kind = s[0] >> 4, slot = s[0] & 15;
      size_t count = 0;
      for (int i = 1; i <= 16; ++i) count += s[i];
      if (kind > 1 || slot > 3 || n < 17 + count) return false;
      THuffman& h = (kind == 0 ? dc_ : ac_)[size_t(slot)];
      if (!h.Build(s + 1, s + 17)) return false;
      defined_[kind][slot] = true;
      s += 17 + count, n -= 17 + count;
    }
    return true;
  }

  // A table a scan uses: its own, or the standard one a decoder puts in its place.
  const THuffman* Table(int kind, int slot) {
    if (slot > 3) return nullptr;
    THuffman& h = (kind == 0 ? dc_ : ac_)[size_t(slot)];
    if (!defined_[kind][slot]) {
      if (slot > 1) return nullptr;
      if (kind == 0) h.Build(kStandardDcCounts[slot], kStandardDcSymbols);
      else h.Build(kStandardAcCounts[slot], kStandardAcSymbols[slot]);
      defined_[kind][slot] = true;
    }
    return h.Valid ? &h : nullptr;
  }

  bool StartScan(const uint8_t* s, size_t n) {
    if (components_.empty() || n < 1) return false;
    const size_t count = s[0];
    if (count < 1 || count > 4 || n < 4 + 2 * count) return false;
    ss_ = s[1 + 2 * count], se_ = s[2 + 2 * count];
    const int ah = s[3 + 2 * count] >> 4;
    al_ = s[3 + 2 * count] & 15;
    if (!progressive_) {
      kind_ = kSequential;
      ss_ = 0, se_ = 63;  // decoders take these from the frame, whatever the scan says
    } else {
      kind_ = ss_ == 0 ? (ah == 0 ? kDcFirst : kDcRefine) : (ah == 0 ? kAcFirst : kAcRefine);
      // What decoders refuse as a progression: a DC scan with AC coefficients, an AC scan of
      // more than one component, bands out of order, a refinement of more than one bit.
      if ((ss_ == 0 && se_ != 0) || (ss_ != 0 && count != 1) || ss_ > se_ || se_ > 63 || al_ > 13 ||
          (ah != 0 && al_ != ah - 1))
        return false;
    }
    scanCount_ = int(count);
    int blocks = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t id = s[1 + 2 * i], tables = s[2 + 2 * i];
      int at = -1;
      for (size_t c = 0; c < components_.size(); ++c)
        if (components_[c].Id == id) at = int(c);
      if (at < 0) return false;
      scan_[i] = at;
      TComponent& c = components_[size_t(at)];
      blocks += count == 1 ? 1 : c.H * c.V;
      scanDc_[i] = scanAc_[i] = nullptr;
      if (kind_ == kSequential || kind_ == kDcFirst) {
        scanDc_[i] = Table(0, tables >> 4);
        if (!scanDc_[i] || scanDc_[i]->Largest > 15) return false;
      }
      if (kind_ == kSequential || kind_ == kAcFirst || kind_ == kAcRefine) {
        scanAc_[i] = Table(1, tables & 15);
        if (!scanAc_[i]) return false;
      }
      if (ah == 0 || kind_ == kSequential) c.Covered |= (~uint64_t(0) >> (63 - se_)) & (~uint64_t(0) << ss_);
      if ((kind_ == kAcFirst || kind_ == kAcRefine) && c.Nonzero.empty()) {
        const uint64_t known = uint64_t(c.PaddedWide) * mcusHigh_ * c.V;
        if ((knownBlocks_ += known) > kMaxKnownBlocks) {
          costly_ = true;
          return false;
        }
        c.Nonzero.assign(size_t(known), 0);
      }
    }
    if (blocks > 10) return false;  // more blocks in an MCU than decoders take
    mcus_ = count == 1 ? uint64_t(components_[size_t(scan_[0])].Wide) * components_[size_t(scan_[0])].High
                       : uint64_t(mcusWide_) * mcusHigh_;
    done_ = 0, inInterval_ = 0, nextRestart_ = 0, eobRun_ = 0;
    data_.clear();
    bits_.Reset();
    scanFailed_ = false;
    return true;
  }

  void Data(const uint8_t* p, size_t n) {
    if (!walked_ || scanFailed_ || n == 0) return;
    data_.insert(data_.end(), p, p + n);
    if (data_.size() - bits_.At() >= (size_t(1) << 18)) DecodeScan(false);
  }

  void Restart(int number) {
    if (!walked_ || scanFailed_) return;
    DecodeScan(true);
    if (done_ < mcus_ && (interval_ == 0 || number != nextRestart_)) Damage();
    data_.clear();
    bits_.Reset();
    inInterval_ = 0, eobRun_ = 0;
    nextRestart_ = (nextRestart_ + 1) & 7;
  }

  void EndScan() {
    if (!walked_ || scanFailed_) return;
    DecodeScan(true);
    if (done_ < mcus_) Damage();
  }

  void Damage() {
    damaged_ = scanFailed_ = true;
  }

  // Decodes the MCUs whose data is there; Final once the data up to the next marker is
  // all there, when an MCU that needs more is damage.
  void DecodeScan(bool final) {
    if (!walked_ || scanFailed_) return;
    bits_.Start(data_.data(), data_.size());
    while (done_ < mcus_ && (interval_ == 0 || inInterval_ < interval_)) {
      if (kind_ == kAcFirst && eobRun_ > 0) {
        // Blocks within a run of ended bands carry no bits.
        uint64_t run = std::min<uint64_t>(eobRun_, mcus_ - done_);
        if (interval_ != 0) run = std::min<uint64_t>(run, interval_ - inInterval_);
        eobRun_ -= uint32_t(run), done_ += run, inInterval_ += uint32_t(run);
        continue;
      }
      if (!final && data_.size() - bits_.At() < kBlockBytes * size_t(scanCount_ == 1 ? 1 : 10)) break;
      const TScanBits::TState saved = bits_.Save();
      const uint32_t eobRun = eobRun_;
      uint64_t* known = nullptr;
      uint64_t knownWas = 0;
      if (kind_ == kAcFirst || kind_ == kAcRefine) {
        const TComponent& c = components_[size_t(scan_[0])];
        known = &components_[size_t(scan_[0])].Nonzero[size_t(done_ / c.Wide * c.PaddedWide + done_ % c.Wide)];
        knownWas = *known;
      }
      const TStep step = Mcu(known);
      if (step == kStepOut && !final) {
        bits_.Restore(saved);
        eobRun_ = eobRun;
        if (known) *known = knownWas;
        break;
      }
      if (step != kStepDone) return Damage();
      ++done_, ++inInterval_;
    }
    // What is decoded is dropped, once it is a large part of what is held.
    if (bits_.At() >= (size_t(1) << 20) && bits_.At() * 2 >= data_.size()) {
      const size_t used = bits_.At();
      data_.erase(data_.begin(), data_.begin() + long(used));
      bits_.Dropped(used);
    }
  }

  enum TStep { kStepDone, kStepOut, kStepBad };

  // A block of a sequential scan: its DC difference, then its AC coefficients up to the
  // end of the block.
  TStep SequentialBlock(const THuffman& dc, const THuffman& ac) {
    TScanBits b = bits_;  // in registers for the block's loop
    const TStep step = SequentialBlock(b, dc, ac);
    bits_ = b;
    return step;
  }
  static TStep SequentialBlock(TScanBits& b, const THuffman& dc, const THuffman& ac) {
    int s = b.Decode(dc);
    if (s < 0) return s == TScanBits::kOut ? kStepOut : kStepBad;
    if (!b.Skip(s)) return kStepOut;
    for (int k = 1; k < 64;) {
      if (b.Fill(THuffman::kLook)) {
        if (const uint16_t c = ac.Coefficient[b.Look()]) {
          b.Drop(c >> 5);
          k += c & 31;
          continue;
        }
      }
      s = b.Decode(ac);
      if (s < 0) return s == TScanBits::kOut ? kStepOut : kStepBad;
      if ((s & 15) == 0) {
        if (s >> 4 != 15) break;
        k += 16;
      } else {
        if (!b.Skip(s & 15)) return kStepOut;
        k += (s >> 4) + 1;
      }
    }
    return kStepDone;
  }

  // One MCU's codes; only their lengths matter, and for AC scans which coefficients they
  // make nonzero, which the refining scans need.
  TStep Mcu(uint64_t* known) {
    const auto symbol = [this](const THuffman& h, int& s) {
      s = bits_.Decode(h);
      return s >= 0 ? kStepDone : s == TScanBits::kOut ? kStepOut : kStepBad;
    };
    const auto skip = [this](int count) { return bits_.Skip(count) ? kStepDone : kStepOut; };
    int s = 0;
    switch (kind_) {
      case kSequential:
      case kDcFirst:
      case kDcRefine:
        for (int i = 0; i < scanCount_; ++i) {
          const TComponent& c = components_[size_t(scan_[i])];
          const int blocks = scanCount_ == 1 ? 1 : c.H * c.V;
          for (int b = 0; b < blocks; ++b) {
            if (kind_ == kDcRefine) {
              if (skip(1) != kStepDone) return kStepOut;
            } else if (kind_ == kDcFirst) {
              if (TStep t = symbol(*scanDc_[i], s); t != kStepDone) return t;
              if (skip(s) != kStepDone) return kStepOut;
            } else if (TStep t = SequentialBlock(*scanDc_[i], *scanAc_[i]); t != kStepDone) {
              return t;
            }
          }
        }
        return kStepDone;
      case kAcFirst:
        if (eobRun_ > 0) {
          --eobRun_;
          return kStepDone;
        }
        for (int k = ss_; k <= se_; ++k) {
          if (TStep t = symbol(*scanAc_[0], s); t != kStepDone) return t;
          const int run = s >> 4;
          s &= 15;
          if (s != 0) {
            k += run;
            if (skip(s) != kStepDone) return kStepOut;
            *known |= uint64_t(1) << std::min(k, 63);
          } else if (run == 15) {
            k += 15;
          } else {
            uint32_t more = 0;
            if (!bits_.Get(run, more)) return kStepOut;
            eobRun_ = (1u << run) + more - 1;
            break;
          }
        }
        return kStepDone;
      case kAcRefine: {
        int k = ss_;
        const auto correct = [&](int until) {
          for (; k <= until; ++k)
            if ((*known >> k & 1) && !bits_.Skip(1)) return kStepOut;
          return kStepDone;
        };
        if (eobRun_ == 0) {
          for (; k <= se_; ++k) {
            if (TStep t = symbol(*scanAc_[0], s); t != kStepDone) return t;
            int run = s >> 4;
            s &= 15;
            if (s != 0) {
              if (s != 1) return kStepBad;  // a refined coefficient is one bit
              if (!bits_.Skip(1)) return kStepOut;
            } else if (run != 15) {
              uint32_t more = 0;
              if (!bits_.Get(run, more)) return kStepOut;
              eobRun_ = (1u << run) + more;
              break;
            }
            // Past the nonzero coefficients, each with its correction bit, and Run zero ones.
            for (; k <= se_; ++k) {
              if (*known >> k & 1) {
                if (!bits_.Skip(1)) return kStepOut;
              } else if (--run < 0) {
                break;
              }
            }
            if (s != 0) *known |= uint64_t(1) << std::min(k, 63);
          }
        }
        if (eobRun_ > 0) {
          if (correct(se_) != kStepDone) return kStepOut;
          --eobRun_;
        }
        return kStepDone;
      }
    }
    return kStepBad;
  }

  void Bad() { state_ = kBad; }

  enum { kStart, kMarker, kCode, kLength, kSegment, kEntropy, kEnd, kBad } state_ = kStart;
  TGather<2> gather_{2};
  uint64_t left_ = 0;
  uint8_t marker_ = 0;
  bool keep_ = false, scanned_ = false, afterFF_ = false;
  bool framed_ = false, walked_ = false, progressive_ = false, damaged_ = false, costly_ = false;
  int scans_ = 0;
  std::vector<uint8_t> segment_;
  std::vector<TComponent> components_;
  uint32_t mcusWide_ = 0, mcusHigh_ = 0, interval_ = 0;
  std::array<THuffman, 4> dc_, ac_;
  bool defined_[2][4] = {};
  uint64_t knownBlocks_ = 0;
  // The scan being read.
  TKind kind_ = kSequential;
  int scanCount_ = 0, ss_ = 0, se_ = 63, al_ = 0;
  std::array<int, 4> scan_{};
  std::array<const THuffman*, 4> scanDc_{}, scanAc_{};
  uint64_t mcus_ = 0, done_ = 0;
  uint32_t inInterval_ = 0, eobRun_ = 0;
  int nextRestart_ = 0;
  bool scanFailed_ = false;
  std::vector<uint8_t> data_;  // coded bytes of the interval being read
  TScanBits bits_;
};

class TBmp : public TWholeImage::TFormat {
 public:
  void Feed(const uint8_t* p, size_t n) override {
    fed_ += n;
    while (n > 0 && state_ != kEnd && state_ != kBad) switch (state_) {
        case kFileHeader:
          if (!gather_.Take(p, n)) break;
          if (gather_.Bytes[0] != 'B' || gather_.Bytes[1] != 'M') return Bad();
          offset_ = Le32(&gather_.Bytes[10]);
          infoSize_ = Le32(&gather_.Bytes[14]);
          // The header sizes the decoder knows; it makes room for any other before it refuses it.
          if (infoSize_ != 12 && infoSize_ != 40 && infoSize_ != 52 && infoSize_ != 56 && infoSize_ != 64 &&
              infoSize_ != 108 && infoSize_ != 124)
            return Bad();
          gather_.Want = 14 + std::min<size_t>(infoSize_, 36);
          state_ = kInfoHeader;
          break;
        case kInfoHeader:
          if (!gather_.Take(p, n)) break;
          if (!Header(gather_.Bytes.data())) return Bad();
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
          if (count != 0 || escape == 0) break;
          if (escape == 1) {
            state_ = kEnd;
          } else {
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

  bool Whole() const override { return state_ == kEnd && fed_ >= needed_; }
  bool Broken() const override { return state_ == kBad; }

 private:
  bool Header(const uint8_t* h) {
    int64_t width, height;
    uint32_t bits, compression = 0;
    if (infoSize_ == 12) {
      width = Le16(h + 18), height = int16_t(Le16(h + 20)), bits = Le16(h + 24);
    } else {
      width = int32_t(Le32(h + 18)), height = int32_t(Le32(h + 22)), bits = Le16(h + 28);
      compression = Le32(h + 30);
    }
    if (width <= 0 || height == 0 || bits == 0 || bits > 32) return false;
    // The rows must lie where the decoder reads them, which is not always where the pixel
    // offset says: right after the palette of an image that has one (elsewhere the decoder
    // gives black), right after the colour masks, or anywhere past the header for plain
    // rows of 16 bits or more.
    const uint64_t header = 14 + uint64_t(infoSize_);
    if (bits <= 8) {
      const uint64_t colours = infoSize_ != 12 && Le32(h + 46) != 0 ? Le32(h + 46) : uint64_t(1) << bits;
      if (colours > uint64_t(1) << bits || offset_ != header + colours * (infoSize_ == 12 ? 3 : 4)) return false;
    } else if (compression == 0) {
      if (offset_ < header) return false;
    } else if (offset_ != header + (infoSize_ != 40 ? 0 : compression == 3 ? 12 : compression == 6 ? 16 : 0)) {
      return false;
    }
    rle_ = compression == 1 || compression == 2;
    rle4_ = compression == 2;
    // Rows of whole 32-bit words; coded images are walked instead.
    if (compression == 0 || compression == 3 || compression == 6)
      needed_ = uint64_t(offset_) + (uint64_t(width) * bits + 31) / 32 * 4 * uint64_t(std::abs(height));
    return true;
  }

  void Bad() { state_ = kBad; }

  enum { kFileHeader, kInfoHeader, kBeforeCodes, kCodes, kLiteral, kEnd, kBad } state_ = kFileHeader;
  TGather<50> gather_{18};
  uint32_t offset_ = 0, infoSize_ = 0;
  uint64_t fed_ = 0, needed_ = 0, before_ = 0, left_ = 0;
  bool rle_ = false, rle4_ = false;
};

// Counts the pixels a frame's LZW codes give: only each table entry's length is kept.
class TLzwCount {
 public:
  bool Start(int minSize) {
    if (minSize < 1 || minSize > 11) return false;
    min_ = minSize, clear_ = 1 << minSize, pixels_ = 0, codes_ = 0, ended_ = false, acc_ = 0, bits_ = 0;
    Reset();
    return true;
  }
  void Feed(const uint8_t* p, size_t n) {
    for (; n > 0 && !ended_; ++p, --n) {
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
  uint64_t Codes() const { return codes_; }

 private:
  void Reset() { next_ = clear_ + 2, size_ = min_ + 1, prev_ = -1; }
  void Code(int code) {
    ++codes_;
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
      pixels_ += 1;
      prev_ = code;
      return;
    }
    if (code > next_ || (code == next_ && next_ == kEntries)) {
      ended_ = true;
      return;
    }
    const uint32_t grown = Length(prev_) + 1;
    pixels_ += code == next_ ? grown : Length(code);
    if (next_ < kEntries) {
      length_[size_t(next_++)] = uint16_t(grown);
      if (next_ == 1 << size_ && size_ < 12) ++size_;
    }
    prev_ = code;
  }
  uint32_t Length(int code) const { return code < clear_ ? 1 : length_[size_t(code)]; }

  static constexpr int kEntries = 4096;
  std::array<uint16_t, kEntries> length_{};
  int min_ = 0, clear_ = 0, next_ = 0, size_ = 0, prev_ = -1;
  uint64_t pixels_ = 0, codes_ = 0;
  bool ended_ = false;
  uint32_t acc_ = 0;
  int bits_ = 0;
};

class TGif : public TWholeImage::TFormat {
 public:
  void Feed(const uint8_t* p, size_t n) override {
    const uint8_t* const begin = p;
    const uint64_t before = fed_;
    fed_ += n;
    while (n > 0 && state_ != kEnd && state_ != kBad && !costly_) switch (state_) {
        case kScreen:
          if (!gather_.Take(p, n)) break;
          if (std::memcmp(gather_.Bytes.data(), "GIF87a", 6) != 0 && std::memcmp(gather_.Bytes.data(), "GIF89a", 6) != 0) return Bad();
          screenWide_ = Le16(&gather_.Bytes[6]), screenHigh_ = Le16(&gather_.Bytes[8]);
          left_ = Palette(gather_.Bytes[10]);
          state_ = kSkip;
          break;
        case kSkip:
          if (Skip(left_, p, n), left_ == 0) state_ = kBlock;
          break;
        case kBlock:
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
          state_ = kSubBlock, image_ = false;
          break;
        case kImage:
          if (!gather_.Take(p, n)) break;
          pixels_ = uint64_t(Le16(&gather_.Bytes[5])) * Le16(&gather_.Bytes[7]);
          if (frames_++ == 0 && (Le16(&gather_.Bytes[1]) + Le16(&gather_.Bytes[5]) > screenWide_ ||
                                 Le16(&gather_.Bytes[3]) + Le16(&gather_.Bytes[7]) > screenHigh_))
            costly_ = true;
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
            if (image_ && lzw_.Pixels() < pixels_) short_ = true;
            if (image_ && frames_ == 1) firstEnd_ = before + uint64_t(p - begin);
            state_ = kBlock;
          }
          break;
        case kSubData: {
          const uint8_t* data = p;
          const size_t m = Skip(left_, p, n);
          if (image_) lzw_.Feed(data, m);
          // A decoder's work follows the codes, which a valid frame needs little more of
          // than pixels: one a pixel, and a clear code at most every second one.
          if (image_ && frames_ == 1 && lzw_.Codes() > 3 * pixels_ + 4096) costly_ = true;
          if (left_ == 0) state_ = kSubBlock;
          break;
        }
        default:
          return;
      }
  }

  bool Whole() const override { return state_ == kEnd && !short_ && !costly_; }
  bool TooCostly() const override { return costly_; }
  bool Broken() const override { return state_ == kBad || short_; }
  uint64_t FirstFrameEnd() const override { return firstEnd_; }

 private:
  static uint64_t Palette(uint8_t flags) { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0; }
  void Bad() { state_ = kBad; }

  enum { kScreen, kSkip, kBlock, kLabel, kImage, kImagePalette, kCodeSize, kSubBlock, kSubData, kEnd, kBad } state_ = kScreen;
  TGather<13> gather_{13};
  uint64_t left_ = 0, pixels_ = 0, fed_ = 0, firstEnd_ = 0;
  uint32_t screenWide_ = 0, screenHigh_ = 0, frames_ = 0;
  bool image_ = false, short_ = false, costly_ = false;
  TLzwCount lzw_;
};

}  // namespace

TWholeImage::TWholeImage(const char* type) {
  const std::string_view t = type ? type : "";
  if (t == "png") format_ = std::make_unique<TPng>();
  else if (t == "jpeg") format_ = std::make_unique<TJpeg>();
  else if (t == "bmp") format_ = std::make_unique<TBmp>();
  else if (t == "gif") format_ = std::make_unique<TGif>();
}

TWholeImage::~TWholeImage() = default;

void TWholeImage::Feed(const uint8_t* data, size_t size) {
  if (format_ && size > 0) format_->Feed(data, size);
}

bool TWholeImage::Whole() const { return !format_ || format_->Whole(); }

bool TWholeImage::TooCostly() const { return format_ && format_->TooCostly(); }

bool TWholeImage::Broken() const { return format_ && format_->Broken(); }

uint64_t TWholeImage::FirstFrameEnd() const { return format_ ? format_->FirstFrameEnd() : 0; }

}  // namespace pictorra
