#pragma once
// A stream over bytes that does not show them in memory (TStream::MemoryBytes gives none), so
// that a reader that would read a memory stream's bytes in place goes through the stream's
// calls instead.
#include <cstdint>
#include <vector>

#include "platform/rtl/streams.h"

namespace pictorra {

class TPlainStream : public TStream {
 public:
  explicit TPlainStream(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) memory_.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    memory_.SetPosition(0);
  }
  int64_t Read(void* buffer, int64_t count) override { return memory_.Read(buffer, count); }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return memory_.Seek(offset, origin); }
  int64_t Size() const override { return memory_.Size(); }
  void SetSize(int64_t) override {}

 private:
  TMemoryStream memory_;
};

}  // namespace pictorra
