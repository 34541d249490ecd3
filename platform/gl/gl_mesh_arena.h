#pragma once
// The GPU copies of the meshes drawn in one GL context. The copies share a few large buffers
// (arenas), so that a model of many small meshes costs little per mesh and the meshes of one
// arena are drawn by one call; each copy has a slot in its arena, whose record (TMeshRecord)
// holds the mesh's matrices and material for the vertex shader.
//
// An upload welds the vertices that are equal in every byte, leaves out the triangles with an
// index out of range (a GPU must never read a vertex that is not there), and keeps each arena
// in the smallest layout that is exact: texture coordinates as floats, as half floats when
// every one of a mesh's is a half float exactly, or not at all when all are zero; 16-bit
// indices when the arena has at most 65,536 vertices. The vertex shader sees the same values
// in every layout.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gl/gl_shaders.h"

namespace pictorra {

class TdxMeshData;
class TMeshArena;

// A mesh's copy: its place in an arena (none while it has no whole, valid triangle), and what
// it was made from.
struct TMeshCopy {
  TMeshArena* arena = nullptr;
  int slot = 0;
  uint32_t firstIndex = 0, drawCount = 0;  // its indices in the arena's
  uint64_t lastFrame = 0;                  // the frame that last drew it
  uint64_t drawing = 0;                    // the drawing whose record its slot holds

  // Whether it was made from Data as Data is now.
  bool Current(const TdxMeshData& data) const;

  // Where its vertices lie, and what it was made from.
  size_t vertexBase = 0, arenaVertices = 0;
  uint64_t version = ~uint64_t(0);
  const void* vertexData = nullptr;
  const void* indexData = nullptr;
  size_t vertexCount = 0, indexCount = 0;
};

// The copies and arenas of one context; used and freed with the context current.
class TMeshArenas {
 public:
  TMeshArenas();
  ~TMeshArenas();
  TMeshArenas(const TMeshArenas&) = delete;
  TMeshArenas& operator=(const TMeshArenas&) = delete;

  // Data's copy; a new one is empty until it is uploaded.
  TMeshCopy& Copy(const TdxMeshData& data);
  // Makes Copy from Data as it is now: over its old place when the counts and layout are the
  // same, else in a new place. A draw that waits on the old copy must be drawn before.
  void Upload(const TdxMeshData& data, TMeshCopy& copy);
  // The record of Copy's slot, to be written; it reaches the GPU at the next UploadRecords.
  TMeshRecord& Record(const TMeshCopy& copy);
  void UploadRecords();

  // What the copies not drawn in Frame take.
  int64_t IdleBytes(uint64_t frame) const;
  // Frees the copies not drawn for more than Keep frames, and the arenas left empty. An arena
  // mostly of freed copies gives its last copies back too, to be placed anew when next drawn,
  // so that its space is not held for ever by a few.
  void Collect(uint64_t frame, uint64_t keep);
  // Frees every copy and arena.
  void Clear();
  // Frees the work space of uploads, which is kept through a frame so that the meshes uploaded
  // in one frame do not each map fresh pages.
  void FreeScratch();

  // Sets the values that stand in for the attributes an arena's layout leaves out; at the
  // start of each frame, as a toolkit sharing the context may change them.
  static void SetConstantAttributes();
  // Binds Arena's vertex array, and its records on the record texture unit, for a draw.
  static void Bind(const TMeshArena& arena);
  // The size of Arena's indices in bytes: 2 or 4.
  static size_t IndexSize(const TMeshArena& arena);

  int Copies() const { return int(copies_.size()); }
  int Arenas() const { return int(arenas_.size()); }
  int64_t Bytes() const;  // of every arena's buffers

 private:
  struct TScratch {
    std::vector<uint32_t> welded, table;
    std::vector<uint8_t> vertices, indices;  // staging blocks
  };

  // The arena a copy of this many vertices and indices goes to, in the layout Format.
  TMeshArena& ArenaFor(size_t vertices, size_t indices, uint8_t format);
  TMeshArena* OpenArena(uint8_t format) const;  // the last shared arena of Format, taking more copies
  void Release(TMeshCopy& copy);
  int64_t CopyBytes(const TMeshCopy& copy) const;

  int slotsPerArena_ = 0;  // asked of the context at the first shared arena
  std::vector<std::unique_ptr<TMeshArena>> arenas_;
  std::unordered_map<uint64_t, std::unique_ptr<TMeshCopy>> copies_;
  TScratch scratch_;
};

}  // namespace pictorra
