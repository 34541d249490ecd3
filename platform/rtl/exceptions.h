#pragma once
// The runtime's exception family: a message and the back trace taken where it was thrown.
#include <stdexcept>
#include <string>

namespace pictorra {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
  std::string BackTrace;  // symbolised frames, one a line
};

// Captures the calling thread's stack as text, innermost frame first.
std::string CaptureBackTrace(int skip = 1);

#define PICTORRA_EXCEPTION(Name, Base)          \
  class Name : public Base {                    \
   public:                                      \
    using Base::Base;                           \
  };

PICTORRA_EXCEPTION(EStreamError, Exception)
PICTORRA_EXCEPTION(EReadError, EStreamError)   // "Stream read error"
PICTORRA_EXCEPTION(EWriteError, EStreamError)  // "Stream write error"
PICTORRA_EXCEPTION(EListError, Exception)      // "List index (%d) out of bounds"
PICTORRA_EXCEPTION(EConvertError, Exception)
PICTORRA_EXCEPTION(EInvalidCast, Exception)      // a link read as a type it does not hold
PICTORRA_EXCEPTION(EArgumentError, Exception)    // an argument the operation does not take

class EFCreateError : public EStreamError {
 public:
  // "Unable to create file "<name>""
  explicit EFCreateError(const std::string& fileName);
  // A save that could not create or replace the file, with the system's reason:
  // "Cannot save "<base name>": <reason> (Unable to create file "<name>")"
  EFCreateError(const std::string& fileName, int error);
  // The same with a reason of our own ("not a regular file").
  EFCreateError(const std::string& fileName, const std::string& reason);
};

class EFOpenError : public EStreamError {
 public:
  // "Unable to open file "<name>""
  explicit EFOpenError(const std::string& fileName);
};

// "Cannot <action> "<base name>": <reason> (<detail>)": the file a failure is about and
// why, with the runtime's own text kept in the parentheses, e.g.
// Cannot save "icon.icns": No space left on device (Stream write error)
std::string FileErrorMessage(const std::string& action, const std::string& fileName, const std::string& reason,
                             const std::string& detail);
// The system's text for an errno value ("No space left on device").
std::string SystemErrorText(int error);

[[noreturn]] void RaiseReadError();
[[noreturn]] void RaiseWriteError();
[[noreturn]] void RaiseListError(long long index);

}  // namespace pictorra
