/*
 * Turns a mismatched link into an EInvalidCast that names both types readably, and prints a link
 * as its bare address.
 */
#include "platform/rtl/data_link.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "platform/rtl/exceptions.h"

namespace pictorra {

namespace {

std::string TypeName(const std::type_info& type) {
  int status = 0;
  // The demangler returns malloc'd memory, hence free as the deleter; a failure falls back to the
  // raw name.
  std::unique_ptr<char, decltype(&free)> plain(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &free);
  return status == 0 && plain ? plain.get() : type.name();
}

}  // namespace

void TDataLink::RaiseWrongType(const std::type_info& wanted) const {
  throw EInvalidCast("Invalid link: " + TypeName(wanted) + " asked of a link to " + TypeName(*type_));
}

std::ostream& operator<<(std::ostream& out, const TDataLink& link) { return out << link.Address(); }

}  // namespace pictorra
