/*
 * Both functions end by throwing E3DSError, with a ready or a formatted message.
 */
#include "models/chunks/errors3ds.h"

#include <cstdarg>

#include "platform/rtl/sysutils.h"

namespace pictorra {

void Raise3DS(const std::string& msg) { throw E3DSError(msg); }

void Raise3DSFmt(const char* msg, ...) {
  va_list args;
  va_start(args, msg);
  std::string text = FormatV(msg, args);
  // Has to come before the throw.
  va_end(args);
  throw E3DSError(text);
}

}  // namespace pictorra
