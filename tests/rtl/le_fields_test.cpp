#include "platform/rtl/le_fields.h"

#include <gtest/gtest.h>

namespace pictorra {
namespace {

// Each field is read at its own width, least significant byte first, right after the one
// before it.
TEST(LEFields, ReadOneAfterAnotherAtTheirWidths) {
  const uint8_t bytes[] = {0x81, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0xBF,
                           'a',  'b',  'c',  0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  TLEFields f(bytes);
  EXPECT_EQ(f.Next<uint8_t>(), 0x81);
  EXPECT_EQ(f.Next<uint16_t>(), 0x1234);
  EXPECT_EQ(f.Next<int16_t>(), -2);
  EXPECT_EQ(f.Next<uint32_t>(), 0x12345678u);
  EXPECT_EQ(f.Next<float>(), -1.0f);
  std::array<char, 3> name{};
  f.Chars(name);
  EXPECT_EQ(std::string(name.data(), 3), "abc");
  f.Skip(1);
  EXPECT_EQ(f.Next<uint64_t>(), 0x0908070605040302u);
  EXPECT_EQ(f.Here(), bytes + sizeof bytes);
}

}  // namespace
}  // namespace pictorra
