#pragma once
// A read position over a 3D Studio file's stream for the readers' inner loops. Over a
// stream that holds its bytes in memory (TStream::MemoryBytes: the window's load, the tests)
// it reads them where they lie; over any other stream it goes through the stream's own
// calls. Both read the same bytes, stop texts where ReadString does, and raise EReadError
// ("Stream read error") where TStream::ReadBuffer would. The stream is left at the cursor's
// position when the cursor goes, as if it had been read directly. Nothing else may use the
// stream meanwhile.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "models/chunks/io.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/le_fields.h"
#include "platform/rtl/streams.h"

namespace pictorra {

class TChunkCursor {
 public:
  // At the stream's position.
  explicit TChunkCursor(TStream& stream) : stream_(stream) {
    if (Open()) pos_ = stream.Position();
  }
  // At Position, as after SetPosition(Position).
  TChunkCursor(TStream& stream, int64_t position) : stream_(stream) {
    if (Open())
      pos_ = std::max<int64_t>(0, position);
    else
      stream.SetPosition(position);
  }
  ~TChunkCursor() {
    if (direct_) stream_.SetPosition(pos_);
  }
  TChunkCursor(const TChunkCursor&) = delete;
  TChunkCursor& operator=(const TChunkCursor&) = delete;

  int64_t Position() const { return direct_ ? pos_ : stream_.Position(); }
  void SetPosition(int64_t pos) {
    if (direct_)
      pos_ = std::max<int64_t>(0, pos);
    else
      stream_.SetPosition(pos);
  }
  int64_t Size() const { return direct_ ? size_ : stream_.Size(); }
  int64_t Remaining() const { return direct_ ? std::max<int64_t>(0, size_ - pos_) : stream_.Remaining(); }
  // Moves forward; positions past the end are allowed, as in a stream.
  void Skip(uint64_t count) {
    if (direct_)
      pos_ += int64_t(count);
    else
      stream_.Seek(int64_t(count), TSeekOrigin::soCurrent);
  }

  // Count bytes to Out, all of them or EReadError.
  void Read(void* out, int64_t count) {
    if (!direct_) return stream_.ReadBuffer(out, count);
    if (count == 0) return;
    std::memcpy(out, Take(count), size_t(count));
  }
  // Count bytes in place, for a caller that decodes them; EReadError when they are not all
  // there. Only over bytes in memory (Direct()).
  const uint8_t* Take(int64_t count) {
    if (count < 0 || pos_ > size_ || count > size_ - pos_) {
      pos_ = std::max(pos_, size_);
      RaiseReadError();
    }
    const uint8_t* p = bytes_ + pos_;
    pos_ += count;
    return p;
  }
  bool Direct() const { return direct_; }

  uint8_t U8() { return LE<uint8_t>(); }
  uint16_t U16() { return LE<uint16_t>(); }
  int16_t I16() { return LE<int16_t>(); }
  uint32_t U32() { return LE<uint32_t>(); }
  int32_t I32() { return LE<int32_t>(); }
  float F32() { return LE<float>(); }
  TPoint3DS Point() {
    if (!direct_) return ReadPoint(stream_);
    TLEFields f(Take(12));
    return DecodePoint(f);
  }
  void Header(uint16_t& tag, uint32_t& size) {
    if (!direct_) return ReadHeader(stream_, tag, size);
    TLEFields f(Take(kChunkHeaderSize));
    DecodeHeader(f, tag, size);
  }
  TTrackHeader3DS TrackHeader() {
    if (!direct_) return ReadTrackHeader(stream_);
    TLEFields f(Take(14));
    return DecodeTrackHeader(f);
  }
  // 6 to 26 bytes: frame, flags, then one Single per flag bit 0..4 that is set.
  TKeyHeader3DS KeyHeader() {
    if (!direct_) return ReadKeyHeader(stream_);
    const uint8_t* p = Take(6);
    Take(KeyHeaderSize(LoadLE<uint16_t>(p + 4)) - 6);  // the bytes after p
    TLEFields f(p);
    return DecodeKeyHeader(f);
  }
  // A zero-terminated text, as ReadString reads it: up to the zero (which is passed over),
  // the end of the stream or Limit (when not negative), whichever comes first.
  std::string Text(int64_t limit = -1) {
    if (!direct_) return ReadString(stream_, limit);
    const int64_t end = limit >= 0 && limit < size_ ? limit : size_;
    if (pos_ >= end) return {};
    const char* start = reinterpret_cast<const char*>(bytes_ + pos_);
    const auto* zero = static_cast<const char*>(std::memchr(start, 0, size_t(end - pos_)));
    const int64_t length = zero ? zero - start : end - pos_;
    pos_ += length + (zero ? 1 : 0);
    return std::string(start, size_t(length));
  }
  // Passes over a text as Text reads it.
  void SkipText(int64_t limit = -1) {
    if (!direct_) return void(ReadString(stream_, limit));
    const int64_t end = limit >= 0 && limit < size_ ? limit : size_;
    if (pos_ >= end) return;
    const void* zero = std::memchr(bytes_ + pos_, 0, size_t(end - pos_));
    pos_ = zero ? static_cast<const uint8_t*>(zero) - bytes_ + 1 : end;
  }

 private:
  bool Open() {
    const auto memory = stream_.MemoryBytes();
    if (!memory) return false;
    bytes_ = memory->data();
    size_ = int64_t(memory->size());
    direct_ = true;
    return true;
  }

  template <class T>
  T LE() {
    return direct_ ? LoadLE<T>(Take(sizeof(T))) : ReadLE<T>(stream_);
  }

  TStream& stream_;
  const uint8_t* bytes_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  bool direct_ = false;
};

}  // namespace pictorra
