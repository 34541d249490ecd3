#pragma once
// Text formatting for the chunk dump: typed arguments with the runtime's own placeholder
// rules, independent of the C locale (GTK sets LC_NUMERIC, printf would follow it).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace pictorra {

// The dump's own formatting, apart from rtl's printf-style Format.
namespace dump {

// One argument of Format: an integer (printed as a signed 32-bit value), a float or a text.
class TVarRec {
 public:
  TVarRec(int v) : value_(static_cast<int64_t>(v)) {}
  TVarRec(unsigned v) : value_(static_cast<int64_t>(v)) {}
  TVarRec(long v) : value_(static_cast<int64_t>(v)) {}
  TVarRec(unsigned long v) : value_(static_cast<int64_t>(v)) {}
  TVarRec(long long v) : value_(static_cast<int64_t>(v)) {}
  TVarRec(unsigned long long v) : value_(static_cast<int64_t>(v)) {}
  TVarRec(float v) : value_(static_cast<double>(v)) {}
  TVarRec(double v) : value_(v) {}
  TVarRec(const char* v) : value_(std::string(v)) {}
  TVarRec(std::string v) : value_(std::move(v)) {}

  const std::variant<int64_t, double, std::string>& Value() const { return value_; }

 private:
  std::variant<int64_t, double, std::string> value_;
};

// The decimal separator of "%f"; the file object's dump sets it to '.' for its run.
extern char DecimalSeparator;

// Formats Fmt with Args. Placeholders: "%" [index ":"] ["-"] [width] ["." precision] type,
// type one of d, u, x (upper-case hex; negatives as 32-bit two's complement), s, f
// (fixed-point, 2 decimals unless a precision is given, halves rounded away from zero),
// and "%%" for one '%'. After "%n:" the next plain placeholder takes argument n + 1.
// A missing argument or one of the wrong kind raises EConvertError.
std::string Format(const std::string& fmt, std::initializer_list<TVarRec> args);
std::string FormatList(const std::string& fmt, const std::vector<TVarRec>& args);

}  // namespace dump
}  // namespace pictorra
