/*
 * Builds the text that the runtime's errors carry. Each Exception records its stack while being
 * constructed, and the file errors pass an errno through SystemErrorText and then FileErrorMessage
 * before reaching that constructor. The Raise functions give the stream and list code one fixed
 * wording each.
 */
#include "platform/rtl/exceptions.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/rtl/sysutils.h"

namespace pictorra {

// Skipping two frames drops CaptureBackTrace and this constructor from the trace.
Exception::Exception(std::string message) : Message(std::move(message)), BackTrace(CaptureBackTrace(2)) {}

std::string CaptureBackTrace(int skip) {
  void* frames[64];
  int n = backtrace(frames, 64);
  // One malloc'd block holds the pointers and their strings, so a single free releases both; when
  // it is null, each frame becomes "?".
  std::unique_ptr<char*, decltype(&free)> names(backtrace_symbols(frames, n), &free);
  std::string out;
  for (int i = skip; i < n; ++i) {
    std::string line = names ? names.get()[i] : "?";
    // "binary(mangled+0x12) [0x...]": demangle the part between '(' and '+'.
    auto open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
    // In "app(_Z3foov+0x12)" open is 3 and plus is 11, so _Z3foov is cut out and the line becomes
    // "app(foo()+0x12)". A frame without a symbol, "app(+0x12)", has plus right after open and
    // stays as it is.
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      int status = 0;
      std::string mangled = line.substr(open + 1, plus - open - 1);
      std::unique_ptr<char, decltype(&free)> plain(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                   &free);
      if (status == 0 && plain) line = line.substr(0, open + 1) + plain.get() + line.substr(plus);
    }
    out += line;
    out += '\n';
  }
  return out;
}

EFCreateError::EFCreateError(const std::string& fileName)
    : EStreamError("Unable to create file \"" + fileName + "\"") {}

EFCreateError::EFCreateError(const std::string& fileName, int error)
    : EFCreateError(fileName, SystemErrorText(error)) {}

EFCreateError::EFCreateError(const std::string& fileName, const std::string& reason)
    : EStreamError(FileErrorMessage("save", fileName, reason, "Unable to create file \"" + fileName + "\"")) {}

EFOpenError::EFOpenError(const std::string& fileName) : EStreamError("Unable to open file \"" + fileName + "\"") {}

std::string FileErrorMessage(const std::string& action, const std::string& fileName, const std::string& reason,
                             const std::string& detail) {
  const std::string base = ExtractFileName(fileName);
  // With no base name to show, the whole name is quoted instead.
  return "Cannot " + action + " \"" + (base.empty() ? fileName : base) + "\": " + reason + " (" + detail + ")";
}

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

void RaiseReadError() { throw EReadError("Stream read error"); }
void RaiseWriteError() { throw EWriteError("Stream write error"); }
void RaiseListError(long long index) {
  throw EListError("List index (" + std::to_string(index) + ") out of bounds");
}

}  // namespace pictorra
