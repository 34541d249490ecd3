// Feeds arbitrary bytes to the MD3 reader; malformed files must raise EMD3Error and
// nothing else may go wrong.
#include <cstddef>
#include <cstdint>

#include "models/file_md3.h"
#include "platform/rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pictorra::TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  try {
    pictorra::TFileMD3 file;
    file.LoadFromStream(stream);
  } catch (const pictorra::EMD3Error&) {
  }
  return 0;
}
