#pragma once
// A readable listing of a 3D Studio chunk tree: a header line per chunk and, at the higher
// levels, lines showing each chunk's data. Lines are indented with TABs, one per depth.
#include <cstdint>
#include <string>

#include "models/chunks/io.h"
#include "models/chunks/tree.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"

namespace pictorra {

enum class TDumpLevel : uint8_t {
  dlTerseDump,    // header lines only
  dlMediumDump,   // and data lines, without array elements and node flag names
  dlMaximumDump,  // everything
};

// Appends the lines of Chunk and its whole subtree to Strings, in pre-order. The data of
// every chunk that gets data lines is loaded from Source and stays loaded. A stream error
// while data is read leaves the lines appended so far and passes on.
void DumpChunk(TStream& source, TStrings& strings, TChunk3DS* chunk, int32_t depth, TDumpLevel level);
// "Chunk NAME ($TAG), Length is SIZE ($SIZE)" after Depth TABs.
void DumpChunkHeader(TStrings& strings, const TChunk3DS* chunk, int32_t depth);
// "Frame N" and a piece per flagged key value, after Depth TABs.
void DumpKeyHeader(TStrings& strings, const TKeyHeader3DS& key, int32_t depth);
// Depth TABs (none for a negative depth).
std::string DumpIndent(int32_t depth);

}  // namespace pictorra
