#pragma once
// Texture decoding in a process of its own: the program pictorra-decoder, which decodes
// with gdk-pixbuf (texture_decode.h) under limits of address space and processor time,
// while this side holds each texture to a share of time. A decoder that crashes, runs out
// of memory or past its time leaves that texture undecoded and the program unharmed; the
// next texture gets a new decoder.
#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace pictorra {

// Room for a decoded texture of Width by Height pixels: premultiplied 0xAARRGGBB words,
// top row first, row after row.
using TTexturePixels = std::function<uint32_t*(int width, int height)>;

// One decoder process, started at the first texture, for the textures of one import.
class TTextureDecoder {
 public:
  TTextureDecoder() = default;
  ~TTextureDecoder();  // ends the process
  TTextureDecoder(const TTextureDecoder&) = delete;
  TTextureDecoder& operator=(const TTextureDecoder&) = delete;

  // Decodes the first Size bytes of the regular file open at Fd, taking at most Budget
  // pixels of stored size and keeping at most KeptBudget (DecodeTexture). Pixels is what it
  // took of Budget: its size, once the size was taken, decoded or not. True, with the pixels
  // written into the room Room gave, when it is decoded; on false the room's words are not
  // to be used.
  bool Decode(int fd, int64_t size, int64_t budget, int64_t keptBudget, const TTexturePixels& room,
              int64_t& pixels);

  // The time a decoder may take, not counting the time it waits for a processor: for each
  // texture, and for all of one import's textures, after which they are not decoded.
  static constexpr double kTextureSeconds = 3;
  static constexpr double kImportSeconds = 6;
  // The decoder's address space, which keeps it and the program within 1 GiB together.
  static constexpr uint64_t kAddressSpaceBytes = uint64_t(640) << 20;

 private:
  bool Start();
  void Stop(bool force);  // Force: kill it, busy or not

  pid_t pid_ = -1;
  int socket_ = -1;
  double spent_ = 0;  // seconds of kImportSeconds
};

// What a test may ask of the decoder program: to crash, or to stall without end, on a
// texture file of the size given.
struct TDecoderHooks {
  int64_t CrashOnBytes = -1;
  int64_t StallOnBytes = -1;
};

// The decoder program's side: answers the requests that come on Socket until it is
// closed; returns the program's exit status.
int ServeTextureDecoder(int socket, const TDecoderHooks& hooks);

}  // namespace pictorra
