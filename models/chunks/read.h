#pragma once
// Reading a 3D Studio file's chunk tree: one pass over the chunk headers that builds the
// database's tree without reading what the chunks hold, then PARENT_NAME chunks for the
// keyframer nodes that have a parent.
#include <cstdint>
#include <functional>
#include <string>

#include "models/chunks/tree.h"
#include "platform/rtl/streams.h"

namespace pictorra {

// Progress of the reading: (0, stream size) once, then (header position, 0) per chunk.
using TLoadProgress = std::function<void(int32_t StreamPos, int32_t StreamMax)>;

// Nesting deeper than this raises E3DSError(error3ds_invalid_chunk).
inline constexpr int kMaxChunkDepth = 64;

// Reads Stream from its start into DB, which must be freshly reset (no top chunk). A top
// chunk other than M3DMAGIC, CMAGIC and MLIBMAGIC is kept alone, without error. A chunk
// below the top whose size is below 6, or nesting beyond kMaxChunkDepth, raises
// E3DSError(error3ds_invalid_chunk); more than kMaxChunks3DS chunks, or more than
// kMaxListEntries3DS keyframer nodes, raise error3ds_too_many_chunks or _nodes with the
// number the file holds; a stream that ends inside a header or inside own data
// that is read, or before the end that the top chunk or an editor chunk (MDATA) claims,
// raises EReadError. On an exception the chunks read so far stay in DB.
// The cached name lists and their dirty flags are not touched.
void ReadDatabase(TStream& stream, TDatabase3DS& db, const TLoadProgress& onProgress = {});

// Reads the sub-chunks of Chunk, the stream standing right after its header. Depth is
// Chunk's nesting level (0 for the top chunk). At most kMaxChunks3DS chunks, Chunk included.
void ReadChunkTree(TStream& stream, TChunk3DS* chunk, const TLoadProgress& onProgress = {}, int depth = 0);

// Moves the stream past the own data of Chunk (the stream standing right after its header).
void SkipOwnData(TStream& stream, TChunk3DS* chunk);

}  // namespace pictorra
