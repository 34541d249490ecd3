// pictorra-decoder: decodes the texture files that an import sends it on the socket at
// descriptor 3, until the import closes it. The import starts it and sets its limits.
#include <signal.h>
#include <sys/prctl.h>

#include <cstdlib>

#include "models/textures/texture_decoder.h"

namespace {

// A test may ask the decoder to crash, or to stall, on a texture file of a given size.
int64_t SizeFrom(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoll(value, nullptr, 10) : -1;
}

}  // namespace

int main() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // ends with the import's process, whatever it is doing
  pictorra::TDecoderHooks hooks;
  hooks.CrashOnBytes = SizeFrom("PICTORRA_DECODER_CRASH_BYTES");
  hooks.StallOnBytes = SizeFrom("PICTORRA_DECODER_STALL_BYTES");
  return pictorra::ServeTextureDecoder(3, hooks);
}
