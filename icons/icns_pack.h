#pragma once
// Run-length packing of one colour channel of an ICNS colour element.
//
// Records: a literal is a control byte L - 1 (0x00..0x7F) and L bytes (1..128); a run is a
// control byte R + 125 (0x80..0xFF) and one byte repeated R times (3..130). The stream is
// fixed exactly: a literal stops one byte short of a following run of four or more, and the
// channel's last byte goes out on its own unless a run ends the channel.
#include <cstdint>

namespace pictorra {

// Packs Count bytes of Source into Dest, which must hold 2 * Count bytes (the worst case);
// PackedLength receives the number of bytes written. Linear in Count.
void PackIcnsChannel(const uint8_t* source, uint8_t* dest, uint32_t count, int32_t& packedLength);

// The number of equal Width-byte elements at P (1..Count).
int32_t IcnsRepeatLength(const uint8_t* p, uint8_t width, int32_t count);

// The length of the literal stretch at P: the elements before the next four equal ones,
// less the one just before them (-1 when the run starts at P, 0 when at the next element);
// Count - 1 when there is no such run; 1 when Count is 1.
int32_t IcnsLiteralLength(const uint8_t* p, uint8_t width, int32_t count);

}  // namespace pictorra
