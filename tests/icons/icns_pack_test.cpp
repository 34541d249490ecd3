/*
 * Checks the run-length packer for icon channels from three sides: fixed input and output pairs,
 * direct calls of its two counting functions, and seeded generated data. Pack runs the real packer
 * and guards its output buffer, Unpack turns the stream back into bytes, and ReferencePack
 * rebuilds the stream from the counting functions. The round trip shows that no data is lost,
 * while the comparison with the reference also pins which of several valid encodings is chosen: 41
 * 41 41 41 must give 81 41, although a literal would decode to the same bytes.
 */
#include "icons/icns_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/rtl/byte_order.h"

namespace pictorra {
namespace {

std::vector<uint8_t> Pack(const std::vector<uint8_t>& in) {
  // One-byte literals cost two bytes, so the output can reach twice the input: 41 42 becomes 00 41
  // 00 42. The 16 spare bytes leave the overrun check something to inspect even then, and for
  // empty input.
  std::vector<uint8_t> out(in.size() * 2 + 16, 0xEE);
  int32_t length = -1;
  PackIcnsChannel(in.data(), out.data(), uint32_t(in.size()), length);
  EXPECT_LE(size_t(length), in.size() * 2);
  // Nothing written past the reported length.
  EXPECT_TRUE(std::all_of(out.begin() + length, out.end(), [](uint8_t b) { return b == 0xEE; }));
  out.resize(size_t(length));
  return out;
}

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed, size_t count) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (out.size() < count && i < packed.size()) {
    uint8_t c = packed[i++];
    if (c < 0x80) {
      for (int k = 0; k <= c && i < packed.size(); ++k) out.push_back(packed[i++]);
    } else if (i < packed.size()) {
      // A code of 0x80 or more repeats the next byte code - 125 times, so 0x80 means 3 and 0xFF
      // means 130. Runs of one or two have no code and travel as literals.
      out.insert(out.end(), size_t(c - 125), packed[i++]);
    }
  }
  // The loop stops once count bytes are out, so surplus codes at the end show up here and not in
  // the decoded data.
  EXPECT_EQ(i, packed.size()) << "bytes left after the channel";
  return out;
}

// The packer exactly as first defined: the literal search walks to the end of the input.
std::vector<uint8_t> ReferencePack(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  const uint8_t* p = in.data();
  int32_t remaining = int32_t(in.size());
  while (remaining > 0) {
    // The two caps keep the codes within a byte and their ranges apart: 128 literals give 0x7F,
    // 130 repeats give 0xFF.
    int32_t run = std::min(IcnsRepeatLength(p, 1, remaining), 130);
    int32_t lit = std::min(IcnsLiteralLength(p, 1, remaining), 128);
    // A literal stops one element before the run ahead, and a length of zero falls back to run.
    // For 41 42 43 43 43 43 the first step has lit 1 and writes 00 41, the second has lit 0 and
    // run 1 and writes 00 42, the third writes 81 43.
    int32_t n = run > 2 ? 0 : lit < 1 ? run : lit;
    if (run > 2) {
      out.push_back(uint8_t(run + 125));
      out.push_back(*p);
      n = run;
    } else {
      out.push_back(uint8_t(n - 1));
      out.insert(out.end(), p, p + n);
    }
    p += n, remaining -= n;
  }
  return out;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> list) { return std::vector<uint8_t>(list.begin(), list.end()); }

TEST(IcnsPack, WorkedExamples) {
  std::vector<uint8_t> ramp(200), ramped;
  for (int i = 0; i < 200; ++i) ramp[i] = uint8_t(i);
  // Without a run the literal length is 199, capped to 128. The remaining 72 bytes give 71 (code
  // 0x46), and the last byte becomes a literal of its own: 129 + 72 + 2 = 203.
  ramped.push_back(0x7F);
  ramped.insert(ramped.end(), ramp.begin(), ramp.begin() + 128);
  ramped.push_back(0x46);
  ramped.insert(ramped.end(), ramp.begin() + 128, ramp.begin() + 199);
  ramped.insert(ramped.end(), {0x00, 0xC7});
  const struct {
    std::vector<uint8_t> in, out;
  } cases[] = {
      {{}, {}},
      {Bytes({0x41}), Bytes({0x00, 0x41})},
      {Bytes({0x41, 0x42}), Bytes({0x00, 0x41, 0x00, 0x42})},
      {Bytes({0x41, 0x41}), Bytes({0x00, 0x41, 0x00, 0x41})},
      {Bytes({0x41, 0x41, 0x41}), Bytes({0x80, 0x41})},
      {Bytes({0x41, 0x41, 0x41, 0x41}), Bytes({0x81, 0x41})},
      {Bytes({0x41, 0x42, 0x43}), Bytes({0x01, 0x41, 0x42, 0x00, 0x43})},
      {Bytes({0x41, 0x41, 0x42}), Bytes({0x01, 0x41, 0x41, 0x00, 0x42})},
      {Bytes({0x41, 0x42, 0x42, 0x42}), Bytes({0x02, 0x41, 0x42, 0x42, 0x00, 0x42})},
      {Bytes({0x41, 0x42, 0x42, 0x42, 0x43}), Bytes({0x03, 0x41, 0x42, 0x42, 0x42, 0x00, 0x43})},
      {Bytes({0x41, 0x43, 0x43, 0x43, 0x43}), Bytes({0x00, 0x41, 0x81, 0x43})},
      {Bytes({0x41, 0x42, 0x43, 0x43, 0x43, 0x43}), Bytes({0x00, 0x41, 0x00, 0x42, 0x81, 0x43})},
      {Bytes({0x41, 0x42, 0x43, 0x43, 0x43, 0x43, 0x44}), Bytes({0x00, 0x41, 0x00, 0x42, 0x81, 0x43, 0x00, 0x44})},
      {Bytes({0x58, 0x58, 0x43, 0x43, 0x43, 0x43}), Bytes({0x00, 0x58, 0x00, 0x58, 0x81, 0x43})},
      {Bytes({0x43, 0x43, 0x43, 0x43, 0x58, 0x58}), Bytes({0x81, 0x43, 0x00, 0x58, 0x00, 0x58})},
      {std::vector<uint8_t>(131, 0), Bytes({0xFF, 0x00, 0x00, 0x00})},
      {std::vector<uint8_t>(133, 0), Bytes({0xFF, 0x00, 0x80, 0x00})},
      {std::vector<uint8_t>(200, 0), Bytes({0xFF, 0x00, 0xC3, 0x00})},
      {std::vector<uint8_t>(256, 0), Bytes({0xFF, 0x00, 0xFB, 0x00})},
      {ramp, ramped},
  };
  ASSERT_EQ(ramped.size(), 203u);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(Pack(c.in), c.out);
  }
}

TEST(IcnsPack, CountingFunctions) {
  const auto in = Bytes({0x41, 0x43, 0x43, 0x43, 0x43, 0x43, 0x44});
  EXPECT_EQ(IcnsRepeatLength(in.data(), 1, 7), 1);
  EXPECT_EQ(IcnsRepeatLength(in.data() + 1, 1, 6), 5);
  EXPECT_EQ(IcnsRepeatLength(in.data() + 1, 1, 3), 3);  // never beyond Count
  EXPECT_EQ(IcnsLiteralLength(in.data(), 1, 7), 0);       // the run starts at the next element
  EXPECT_EQ(IcnsLiteralLength(in.data() + 1, 1, 6), -1);  // the run starts here
  EXPECT_EQ(IcnsLiteralLength(in.data() + 5, 1, 2), 1);   // no run: all but the last
  EXPECT_EQ(IcnsLiteralLength(in.data() + 6, 1, 1), 1);
  const auto three = Bytes({0x41, 0x42, 0x42, 0x42, 0x43});  // three equal do not end a stretch
  EXPECT_EQ(IcnsLiteralLength(three.data(), 1, 5), 4);
  // Wider elements compare as big-endian numbers.
  const auto wide = Bytes({0x01, 0x02, 0x01, 0x02, 0x01, 0x03});
  EXPECT_EQ(IcnsRepeatLength(wide.data(), 2, 3), 2);
  EXPECT_EQ(ReadBigEndian(wide.data(), 1), 0x01);
  EXPECT_EQ(ReadBigEndian(wide.data(), 2), 0x0102);
  EXPECT_EQ(ReadBigEndian(wide.data() + 1, 4), 0x02010201);
}

TEST(IcnsPack, RoundTripAndSameStreamAsTheUnboundedSearch) {
  std::mt19937 rng(42);
  for (size_t size : {1u, 2u, 3u, 129u, 130u, 131u, 132u, 133u, 134u, 257u, 1000u, 16384u, 65536u}) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << size << " bytes, kind " << kind);
      std::vector<uint8_t> in(size);
      for (size_t i = 0; i < size;) {
        // 0: random; 1: runs of 1..300 of few values; 2: short runs of 1..5 (the packer's
        // decisions between literal and run at every step).
        size_t len = kind == 0 ? 1 : kind == 1 ? 1 + rng() % 300 : 1 + rng() % 5;
        // With four possible values, neighbouring stretches often share one and merge, so real
        // runs can exceed the drawn length.
        uint8_t v = uint8_t(kind == 0 ? rng() : rng() % 4);
        for (size_t k = 0; k < len && i < size; ++k) in[i++] = v;
      }
      const std::vector<uint8_t> packed = Pack(in);
      EXPECT_EQ(Unpack(packed, size), in);
      // The reference may rescan the whole remainder at every step, so its cost grows with the
      // square of the size; the largest input gets the round trip alone.
      if (size <= 16384) {
        EXPECT_EQ(packed, ReferencePack(in));
      }
    }
  }
}

}  // namespace
}  // namespace pictorra
