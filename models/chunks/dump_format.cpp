/*
 * Expands placeholder formats into text from typed arguments. Format just packs its list into a
 * vector for FormatList, which walks the format once, parses each placeholder, takes the next
 * argument, converts it by type and pads it. Hex and Fixed make the digits for %x and %f; Fixed
 * builds on std::to_chars, which ignores the locale. The state shared between calls is
 * DecimalSeparator, read by Fixed.
 */
#include "models/chunks/dump_format.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace dump {

// Global to the process: a changed value applies to each later %f until it is set back.
char DecimalSeparator = '.';

namespace {

// Being noreturn, it can end a switch case or a check without a return after it.
[[noreturn]] void RaiseInvalid(const std::string& fmt) {
  throw EConvertError("Format '" + fmt + "' invalid or incompatible with argument");
}

[[noreturn]] void RaiseMissing(const std::string& fmt) {
  throw EConvertError("No argument for format '" + fmt + "'");
}

// Takes the lowest four bits first and inserts each digit in front. The loop tests at its end, so
// 0 gives "0" and not an empty text.
std::string Hex(uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string r;
  do {
    r.insert(r.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return r;
}

// Fixed-point with Decimals digits, halves away from zero. The digits come from the exact
// decimal expansion of the value, so a binary tie such as 0.125 rounds up, not to even.
std::string Fixed(double v, int decimals) {
  // Handled first because the steps below rely on a decimal point and digits.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // True for -0.0 as well; the sign is dropped at the end if all digits are 0.
  bool negative = std::signbit(v);
  v = std::fabs(v);
  // Twenty digits past the one that decides are enough unless they read "5000...": only
  // then can the value be a tie, and the exact expansion (1074 fractional digits hold any
  // double; 310 integer digits any magnitude) tells.
  std::vector<char> buf(1500);
  auto expand = [&](int digits) {
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, digits);
    return std::string(buf.data(), res.ptr);
  };
  std::string exact = expand(decimals + 21);
  size_t dot = exact.find('.');
  // to_chars rounds the last digit it writes, so a value just under a tie can read "5000..." too.
  // The longer expansion settles it.
  if (exact.compare(dot + 1 + static_cast<size_t>(decimals), std::string::npos, "5" + std::string(20, '0')) == 0) {
    exact = expand(1100);
    dot = exact.find('.');
  }
  // Joined without the point so that a carry can run from the decimals into the integer part. With
  // two decimals, 9.996 gives "999", which rounds up to "1000" and is split again as "10.00".
  std::string digits = exact.substr(0, dot) + exact.substr(dot + 1, static_cast<size_t>(decimals));
  bool roundUp = exact[dot + 1 + static_cast<size_t>(decimals)] >= '5';
  if (roundUp) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i < 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[static_cast<size_t>(i)];
  }
  // Measured after rounding, as a carry may have added a digit in front.
  size_t intLen = digits.size() - static_cast<size_t>(decimals);
  std::string r = digits.substr(0, intLen);
  if (decimals > 0) r += DecimalSeparator + digits.substr(intLen);
  // A value that rounds to zero shows no sign.
  if (negative && digits.find_first_not_of('0') != std::string::npos) r.insert(r.begin(), '-');
  return r;
}

}  // namespace

std::string Format(const std::string& fmt, std::initializer_list<TVarRec> args) {
  return FormatList(fmt, std::vector<TVarRec>(args));
}

std::string FormatList(const std::string& fmt, const std::vector<TVarRec>& args) {
  const TVarRec* argv = args.data();
  const size_t argc = args.size();
  std::string out;
  // Index of the argument the next placeholder takes; it carries over from one placeholder to the
  // next.
  size_t next = 0;
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= fmt.size()) RaiseInvalid(fmt);
    if (fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index ":"] ["-"] [width] ["." precision] type
    auto readNumber = [&](long& n) {
      bool any = false;
      n = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        // Stops growing at six digits to avoid overflow; further digits are skipped, so 1234567
        // reads as 123456.
        if (n < 100000) n = n * 10 + (fmt[i] - '0');
        ++i;
        any = true;
      }
      return any;
    };
    long n = 0;
    size_t start = i;
    if (readNumber(n) && i < fmt.size() && fmt[i] == ':') {
      next = static_cast<size_t>(n);
      ++i;
    } else {
      // Without a colon the number was no index, so it is read again as the width.
      i = start;
    }
    bool left = false;
    if (i < fmt.size() && fmt[i] == '-') {
      left = true;
      ++i;
    }
    long width = 0;
    readNumber(width);
    long precision = -1;
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      if (!readNumber(precision)) precision = 0;
    }
    if (i >= fmt.size()) RaiseInvalid(fmt);
    char type = fmt[i++];
    if (type >= 'A' && type <= 'Z') type = static_cast<char>(type - 'A' + 'a');
    if (next >= argc) RaiseMissing(fmt);
    const auto& value = argv[next++].Value();

    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!std::holds_alternative<int64_t>(value)) RaiseInvalid(fmt);
        // Keeps the low 32 bits: -1 prints as FFFFFFFF with %x.
        auto v32 = static_cast<uint32_t>(std::get<int64_t>(value));
        bool negative = false;
        if (type == 'x') {
          text = Hex(v32);
        } else if (type == 'u') {
          text = std::to_string(v32);
        } else {
          auto s = static_cast<int32_t>(v32);
          negative = s < 0;
          // Negated in 64 bits, since the smallest 32-bit value has no positive counterpart in 32.
          text = std::to_string(negative ? -static_cast<int64_t>(s) : static_cast<int64_t>(s));
        }
        // Zeros go in before the sign, so -5 with %.3d becomes "-005".
        if (precision > 0 && static_cast<long>(text.size()) < precision)
          text.insert(0, static_cast<size_t>(precision) - text.size(), '0');
        if (negative) text.insert(text.begin(), '-');
        break;
      }
      case 'f': {
        if (!std::holds_alternative<double>(value)) RaiseInvalid(fmt);
        // Precision is capped at 18, which keeps the expansions in Fixed within its buffer.
        text = Fixed(std::get<double>(value), precision < 0 ? 2 : static_cast<int>(std::min(precision, 18L)));
        break;
      }
      case 's': {
        if (!std::holds_alternative<std::string>(value)) RaiseInvalid(fmt);
        text = std::get<std::string>(value);
        if (precision >= 0 && static_cast<size_t>(precision) < text.size())
          text.resize(static_cast<size_t>(precision));
        break;
      }
      default:
        RaiseInvalid(fmt);
    }
    // Width pads with spaces but does not cut longer text.
    if (static_cast<long>(text.size()) < width) {
      std::string pad(static_cast<size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

}  // namespace dump
}  // namespace pictorra
