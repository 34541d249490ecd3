#pragma once
// The chunk database: an in-memory tree of a 3D Studio file's chunk headers with the
// lazily read data of each chunk, and the database record with its cached name lists.
//
// A parent owns its sub-chunks (the chain from Children through Sibling); a chunk owns its
// data. Every walk and every release here is iterative, so neither a deep nor a very wide
// tree can exhaust the stack (destructors included).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/chunks/chunk_arena.h"

namespace pictorra {

struct TChunkData;  // models/chunks/data.h: the typed data record of a chunk

struct TChunk3DS {
  TChunk3DS() = default;
  ~TChunk3DS();
  TChunk3DS(const TChunk3DS&) = delete;
  TChunk3DS& operator=(const TChunk3DS&) = delete;

  uint16_t Tag = 0;
  uint32_t Size = 0;      // whole length in the file, the 6-byte header included
  uint32_t Position = 0;  // stream offset of the header; the data begins at Position + 6
  std::unique_ptr<TChunkData> Data;      // null until read and again after it is freed
  std::unique_ptr<TChunk3DS> Sibling;    // next chunk under the same parent, file order
  std::unique_ptr<TChunk3DS> Children;   // first sub-chunk

  // A chunk comes from the heap (new TChunk3DS) or from an arena (new (arena) TChunk3DS);
  // deleting it returns its memory to where it came from.
  static void* operator new(size_t size) { return TChunkArena::AllocateOnHeap(size); }
  static void* operator new(size_t size, TChunkArena& arena) { return arena.AllocateChunk(size); }
  static void operator delete(void* p) noexcept { TChunkArena::FreeChunk(p); }
  static void operator delete(void* p, TChunkArena&) noexcept { TChunkArena::FreeChunk(p); }
};

using PChunk3DS = TChunk3DS*;

// The bytes after a chunk's 6-byte header: Size - 6, or 0 for a size that does not cover it.
inline uint32_t ChunkBodySize(const TChunk3DS& chunk) { return chunk.Size > 6 ? chunk.Size - 6 : 0; }

// A new chunk with every field zero.
std::unique_ptr<TChunk3DS> InitChunk();
// Appends Child at the end of Parent's sub-chunks; Child's own Sibling chain comes along.
// Returns the appended chunk. This walks the siblings: a reader that appends many should
// keep the last one and use AppendSibling.
TChunk3DS* AddChild(TChunk3DS* parent, std::unique_ptr<TChunk3DS> child);
// Links Chunk after Last (which has no Sibling yet) and returns it: the tail-pointer append.
TChunk3DS* AppendSibling(TChunk3DS* last, std::unique_ptr<TChunk3DS> chunk);
// Inserts Child among Parent's sub-chunks before the first of a lower order value
// (ChunkOrderValue); chunks of equal value keep their order, value 0 goes last.
TChunk3DS* InsertChildOrdered(TChunk3DS* parent, std::unique_ptr<TChunk3DS> child);
// A new chunk of Tag inserted with InsertChildOrdered; returns it.
TChunk3DS* AddChunkOrdered(uint16_t tag, TChunk3DS* parent);
// Order value of a tag for ordered insertion; 0 for tags without one.
int32_t ChunkOrderValue(uint16_t tag);
// First chunk with Tag in a depth-first pre-order walk of Top and its descendants (not
// Top's siblings); null when none or Top is null.
TChunk3DS* FindChunk(TChunk3DS* top, uint16_t tag);
// First chunk with Tag among Start and its following siblings, without descending.
TChunk3DS* FindSibling(TChunk3DS* start, uint16_t tag);
// Frees the chunk's data; the chunk stays and its data can be read again.
void FreeChunkData(TChunk3DS* chunk);
// Frees Chunk, every chunk after it through Sibling, and all their descendants; Chunk ends
// null. Pass a parent's Children to release all its sub-chunks.
void ReleaseChunk(std::unique_ptr<TChunk3DS>& chunk);
// A new tree copying Chunk and its descendants (not its siblings). Data records are moved
// to the copy, not duplicated: the source keeps its shape but loses its read data.
// Raises E3DSError(error3ds_invalid_arg) when Chunk is null.
std::unique_ptr<TChunk3DS> CopyChunk(TChunk3DS* chunk);

// One entry of a cached name list; it does not own the chunk.
struct TChunkListEntry3DS {
  std::string NameStr;
  TChunk3DS* Chunk = nullptr;
};

struct TChunkList3DS {
  int32_t Count = 0;
  std::vector<TChunkListEntry3DS> List;  // Count entries
};

using PChunkList3DS = TChunkList3DS*;

// Makes List a list of Count empty entries (a new list when List is null).
void InitChunkList(std::unique_ptr<TChunkList3DS>& list, int32_t count);
// Frees the list; nothing when null. The entries' chunks are not touched.
void ReleaseChunkList(std::unique_ptr<TChunkList3DS>& list);

// What one database may hold. Modelling programs write at most 65,535 meshes, and even with a
// material and a keyframer node of its own for each, with texture coordinates, maps and tracks,
// such a file has some 4 million chunks; the bounds lie well past that and keep the tree (48
// bytes a chunk) and the name lists of any file within a few hundred megabytes. Reading more
// chunks, or listing more named objects, materials or keyframer nodes, raises E3DSError with
// the number and the bound before the memory for them is taken.
inline constexpr int32_t kMaxChunks3DS = 8388608;
inline constexpr int32_t kMaxListEntries3DS = 262144;

struct TDatabase3DS {
  TChunkArenaHandle Arena;  // the memory of the tree read from a file; outlives TopChunk
  std::unique_ptr<TChunk3DS> TopChunk;  // M3DMAGIC, CMAGIC or MLIBMAGIC for a loaded file
  bool ObjListDirty = false;
  bool MatListDirty = false;
  bool NodeListDirty = false;
  std::unique_ptr<TChunkList3DS> ObjList;   // NAMED_OBJECT chunks with their names
  std::unique_ptr<TChunkList3DS> MatList;   // MAT_ENTRY chunks with their names
  std::unique_ptr<TChunkList3DS> NodeList;  // keyframer nodes with their names
};

}  // namespace pictorra
