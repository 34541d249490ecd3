/*
 * Checks the text that Format makes from a pattern and a braced list of arguments. A table pairs
 * patterns with exact results, and the tests after it cover the decimal separator, infinities and
 * NaN, and the calls that must raise EConvertError. DecimalSeparator is shared state that Format
 * reads on each float, so a test that changes it has to put it back.
 */
#include "models/chunks/dump_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>

#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace {

using dump::DecimalSeparator;
using dump::Format;

// An index such as %3:x picks an argument by its zero-based position, and plain specifiers carry
// on from there: "%1:s %0:s %s" takes b, then a, then b again.
TEST(DumpFormat, Placeholders) {
  const struct {
    std::string got, want;
  } cases[] = {
      {Format("%sChunk %s ($%x), Length is %d ($%3:x)", {"\t", "M3DMAGIC", 0x4D4D, 32}),
       "\tChunk M3DMAGIC ($4D4D), Length is 32 ($20)"},
      {Format("Revision level of $%x", {int16_t(-1)}), "Revision level of $FFFFFFFF"},
      {Format("%x %x", {0, 0xABCDEF}), "0 ABCDEF"},
      {Format("%d %d", {-5, 0xFFFFFFFFu}), "-5 -1"},  // 32-bit values print signed
      {Format("%u", {-1}), "4294967295"},
      {Format("Percentage of %d%%", {50}), "Percentage of 50%"},
      {Format("%.2f|%f|%f", {0.5f, 1.0, -2.25}), "0.50|1.00|-2.25"},
      {Format("%f %f %f", {0.125, 0.375f, 2.675}), "0.13 0.38 2.67"},  // exact ties away from zero
      {Format("%f %f", {-0.001, 99.999}), "0.00 100.00"},
      {Format("%f", {512.0f}), "512.00"},
      {Format("%f", {12345678.0}), "12345678.00"},  // no digit grouping
      {Format("%.0f|%.4f", {2.5, 1.0f / 3}), "3|0.3333"},
      {Format("%5d|%-5d|%.3d|%.3x", {42, 42, 7, 10}), "   42|42   |007|00A"},
      {Format("%1:s %0:s %s", {"a", "b", "c"}), "b a b"},
      {Format("%.2s", {"abc"}), "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(DumpFormat, FloatsIgnoreTheCLocaleAndFollowTheSeparator) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string that the pointer
  // refers to.
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; the check holds either way
  EXPECT_EQ(Format("%f", {1.5}), "1.50");
  std::setlocale(LC_NUMERIC, saved.c_str());

  DecimalSeparator = ',';
  EXPECT_EQ(Format("%f", {1.5}), "1,50");
  DecimalSeparator = '.';
}

TEST(DumpFormat, NonFiniteValues) {
  EXPECT_EQ(Format("%f %f %f", {1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0}), "INF -INF NAN");
}

// Arguments are not converted between kinds: the integer 1 is refused by %f just as 1.5 is by %d.
TEST(DumpFormat, MismatchedOrMissingArgumentsRaise) {
  EXPECT_THROW(Format("%d", {1.5}), EConvertError);
  EXPECT_THROW(Format("%f", {1}), EConvertError);
  EXPECT_THROW(Format("%s", {1}), EConvertError);
  EXPECT_THROW(Format("%x", {"a"}), EConvertError);
  EXPECT_THROW(Format("%d %d", {1}), EConvertError);
  EXPECT_THROW(Format("%5:d", {1}), EConvertError);
  EXPECT_THROW(Format("%q", {1}), EConvertError);
  EXPECT_THROW(Format("50%", {}), EConvertError);
}

}  // namespace
}  // namespace pictorra
