#include "platform/gl/gl_mesh_arena.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/dx/mesh.h"

namespace pictorra {

namespace {

// An arena holds this many copies at most, and grows up to this many vertices and indices; a
// larger mesh gets an arena of its own.
constexpr int kMaxSlots = 4096;
constexpr size_t kArenaVertices = size_t(256) << 10;
constexpr size_t kArenaIndices = size_t(1) << 20;
constexpr size_t kFirstVertices = size_t(16) << 10, kFirstIndices = size_t(48) << 10;
// An arena of 16-bit indices holds at most this many vertices.
constexpr size_t kNarrowArenaVertices = size_t(1) << 16;
// An upload welds the triangles of this many at a time: vertices equal in every byte within
// such a run are sent once, while a vertex that triangles of several runs use by the same
// index is always sent once. Every mesh the imports make from a 3D Studio file is one run;
// the work space of a larger mesh then stays a few megabytes, whatever its size.
constexpr size_t kWeldTriangles = size_t(1) << 16;
// Vertices and indices go to the GPU through staging blocks of this many.
constexpr size_t kStagedVertices = size_t(1) << 16, kStagedIndices = size_t(3) << 16;

// How an arena holds its copies (see the header).
enum : uint8_t { kNarrowIndices = 1, kHalfTexCoords = 2, kNoTexCoords = 4 };

size_t VertexStride(uint8_t format) {
  const size_t texCoords = format & kNoTexCoords     ? 0
                           : format & kHalfTexCoords ? 2 * sizeof(uint16_t)
                                                     : 2 * sizeof(float);
  return 6 * sizeof(float) + texCoords;
}
size_t IndexSizeOf(uint8_t format) { return format & kNarrowIndices ? sizeof(uint16_t) : sizeof(uint32_t); }

// The half float equal to F, if there is one.
bool ExactHalf(float f, uint16_t& half) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const auto sign = uint16_t((bits >> 16) & 0x8000);
  const uint32_t magnitude = bits & 0x7FFFFFFF;
  if (magnitude == 0) {
    half = sign;
    return true;
  }
  const int exponent = int(magnitude >> 23) - 127;
  const uint32_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
  if ((magnitude >> 23) == 0 || exponent > 15 || exponent < -24) return false;  // float subnormals, inf, NaN
  if (exponent >= -14) {
    if (mantissa & 0x1FFF) return false;
    half = uint16_t(sign | uint32_t(exponent + 15) << 10 | (mantissa & 0x7FFFFF) >> 13);
    return true;
  }
  const int shift = 13 + (-14 - exponent);  // a half subnormal
  if (mantissa & ((1u << shift) - 1)) return false;
  half = uint16_t(sign | mantissa >> shift);
  return true;
}

uint64_t VertexHash(const TdxTexVertexNormal& v) {
  uint64_t words[4];
  std::memcpy(words, &v, sizeof words);
  uint64_t h = 0;
  for (uint64_t w : words) h = (h ^ w) * 0x9E3779B97F4A7C15u;
  return h ^ (h >> 29);
}

bool Whole(const uint32_t* t, size_t n) { return t[0] < n && t[1] < n && t[2] < n; }

// V in Format's layout at Out.
void PackVertex(const TdxTexVertexNormal& v, uint8_t format, uint8_t* out) {
  std::memcpy(out, &v.x, 6 * sizeof(float));
  if (format & kHalfTexCoords) {
    uint16_t uv[2];
    ExactHalf(v.u, uv[0]);
    ExactHalf(v.v, uv[1]);
    std::memcpy(out + 6 * sizeof(float), uv, sizeof uv);
  } else if (!(format & kNoTexCoords)) {
    std::memcpy(out + 6 * sizeof(float), &v.u, 2 * sizeof(float));
  }
}

}  // namespace

// Shared buffers for the vertices, slots and indices of many copies, a record per copy, and
// the vertex array that reads them. Space is handed out from the end and never reused; an
// arena goes when the last of its copies has gone. A large mesh has an arena of its own,
// without a slot buffer: its vertices read slot 0 from the attribute's constant value.
class TMeshArena {
 public:
  GLuint vao = 0, vertices = 0, slots = 0, indices = 0, records = 0, recordTexture = 0;
  size_t vertexCapacity = 0, vertexCount = 0, indexCapacity = 0, indexCount = 0;
  bool solo;
  uint8_t format;
  size_t stride, indexSize;
  int slotCapacity, slotCount = 0;  // slots handed out
  int recordCapacity = 0;           // slots the record buffer holds
  int live = 0;                     // copies that are here
  size_t deadVertices = 0;
  std::vector<TMeshRecord> recordData;  // a record a slot, uploaded where dirty
  int dirtyFirst = INT_MAX, dirtyEnd = 0;

  TMeshArena(size_t vertexRoom, size_t indexRoom, int slotRoom, bool soloMesh, uint8_t layout)
      : solo(soloMesh),
        format(layout),
        stride(VertexStride(layout)),
        indexSize(IndexSizeOf(layout)),
        slotCapacity(soloMesh ? 1 : slotRoom) {
    glGenVertexArrays(1, &vao);
    glGenTextures(1, &recordTexture);
    Reserve(vertexRoom, indexRoom);
  }
  ~TMeshArena() {
    for (GLuint b : {vertices, slots, indices, records})
      if (b) glDeleteBuffers(1, &b);
    if (recordTexture) glDeleteTextures(1, &recordTexture);
    if (vao) glDeleteVertexArrays(1, &vao);
  }
  TMeshArena(const TMeshArena&) = delete;
  TMeshArena& operator=(const TMeshArena&) = delete;

  int64_t Bytes() const {
    return int64_t(vertexCapacity) * int64_t(stride + (solo ? 0 : sizeof(uint16_t))) +
           int64_t(indexCapacity) * int64_t(indexSize) + int64_t(recordCapacity) * int64_t(sizeof(TMeshRecord));
  }

  // Grows the buffers to hold at least this many vertices and indices, keeping what they
  // hold, and points the vertex array at them. A buffer doubles, but not past what an arena
  // takes: room beyond it could never be used.
  void Reserve(size_t vertexNeed, size_t indexNeed) {
    bool moved = false;
    auto grow = [&moved](GLuint& buffer, size_t& capacity, size_t used, size_t need, size_t item, size_t most) {
      if (need <= capacity && buffer) return;
      const size_t fresh = std::max(need, std::min(capacity * 2, most));
      GLuint b = 0;
      glGenBuffers(1, &b);
      glBindBuffer(GL_COPY_WRITE_BUFFER, b);
      glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(fresh * item), nullptr, GL_STATIC_DRAW);
      if (buffer && used) {
        glBindBuffer(GL_COPY_READ_BUFFER, buffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(used * item));
      }
      if (buffer) glDeleteBuffers(1, &buffer);
      buffer = b;
      capacity = fresh;
      moved = true;
    };
    const size_t mostVertices = format & kNarrowIndices ? kNarrowArenaVertices : kArenaVertices;
    size_t slotsHeld = vertexCapacity;  // the slot buffer has a slot for every vertex
    grow(vertices, vertexCapacity, vertexCount, vertexNeed, stride, mostVertices);
    if (!solo) grow(slots, slotsHeld, vertexCount, vertexCapacity, sizeof(uint16_t), mostVertices);
    grow(indices, indexCapacity, indexCount, indexNeed, indexSize, kArenaIndices);
    if (!moved) return;
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    const auto size = GLsizei(stride);
    glEnableVertexAttribArray(kPositionAttribute);
    glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, size, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(kNormalAttribute);
    glVertexAttribPointer(kNormalAttribute, 3, GL_FLOAT, GL_FALSE, size, reinterpret_cast<void*>(3 * sizeof(float)));
    if (!(format & kNoTexCoords)) {
      glEnableVertexAttribArray(kTexCoordAttribute);
      glVertexAttribPointer(kTexCoordAttribute, 2, format & kHalfTexCoords ? GL_HALF_FLOAT : GL_FLOAT, GL_FALSE, size,
                            reinterpret_cast<void*>(6 * sizeof(float)));
    }
    if (!solo) {
      glBindBuffer(GL_ARRAY_BUFFER, slots);
      glEnableVertexAttribArray(kSlotAttribute);
      glVertexAttribIPointer(kSlotAttribute, 1, GL_UNSIGNED_SHORT, 0, nullptr);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  void UploadRecords() {
    if (dirtyFirst >= dirtyEnd) return;
    if (slotCount > recordCapacity) {
      // A larger buffer, filled anew.
      if (records) glDeleteBuffers(1, &records);
      recordCapacity = std::min(slotCapacity, std::max({slotCount, 2 * recordCapacity, 16}));
      glGenBuffers(1, &records);
      glBindBuffer(GL_COPY_WRITE_BUFFER, records);
      glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size_t(recordCapacity) * sizeof(TMeshRecord)), nullptr,
                   GL_DYNAMIC_DRAW);
      glBindTexture(GL_TEXTURE_BUFFER, recordTexture);
      glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, records);
      glBindTexture(GL_TEXTURE_BUFFER, 0);
      dirtyFirst = 0;
      dirtyEnd = slotCount;
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, records);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(size_t(dirtyFirst) * sizeof(TMeshRecord)),
                    GLsizeiptr(size_t(dirtyEnd - dirtyFirst) * sizeof(TMeshRecord)), recordData.data() + dirtyFirst);
    dirtyFirst = INT_MAX;
    dirtyEnd = 0;
  }
};

bool TMeshCopy::Current(const TdxMeshData& data) const {
  return version == data.Version() && vertexData == data.Vertices.data() && vertexCount == data.Vertices.size() &&
         indexData == data.Indices.data() && indexCount == data.Indices.size();
}

TMeshArenas::TMeshArenas() = default;

TMeshArenas::~TMeshArenas() { Clear(); }

TMeshCopy& TMeshArenas::Copy(const TdxMeshData& data) {
  auto& slot = copies_[data.Id()];
  if (!slot) slot = std::make_unique<TMeshCopy>();
  return *slot;
}

TMeshArena* TMeshArenas::OpenArena(uint8_t format) const {
  for (auto a = arenas_.rbegin(); a != arenas_.rend(); ++a)
    if (!(*a)->solo && (*a)->format == format) return a->get();
  return nullptr;
}

TMeshArena& TMeshArenas::ArenaFor(size_t vertices, size_t indices, uint8_t format) {
  const size_t most = format & kNarrowIndices ? kNarrowArenaVertices : kArenaVertices;
  if (TMeshArena* open = OpenArena(format); open && open->slotCount < open->slotCapacity &&
                                            open->vertexCount + vertices <= most &&
                                            open->indexCount + indices <= kArenaIndices) {
    open->Reserve(open->vertexCount + vertices, open->indexCount + indices);
    return *open;
  }
  const bool solo = vertices > most / 2 || indices > kArenaIndices / 2;
  if (!solo && slotsPerArena_ == 0) {
    // As many records as a buffer texture of this context holds.
    GLint texels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    slotsPerArena_ = std::clamp(texels / kRecordTexels, 1, kMaxSlots);
  }
  // A new shared arena has room for another mesh like its first, so that a model of like
  // meshes does not grow (and copy) each arena's buffers.
  arenas_.push_back(solo ? std::make_unique<TMeshArena>(vertices, indices, 1, true, format)
                         : std::make_unique<TMeshArena>(std::clamp(2 * vertices, kFirstVertices, most),
                                                        std::clamp(2 * indices, kFirstIndices, kArenaIndices),
                                                        slotsPerArena_, false, format));
  return *arenas_.back();
}

void TMeshArenas::Release(TMeshCopy& copy) {
  if (!copy.arena) return;
  --copy.arena->live;
  copy.arena->deadVertices += copy.arenaVertices;
  copy.arena = nullptr;
}

void TMeshArenas::Upload(const TdxMeshData& data, TMeshCopy& copy) {
  const size_t n = data.Vertices.size(), triangles = data.Indices.size() / 3;
  const TdxTexVertexNormal* const vertex = data.Vertices.data();
  const uint32_t* const index = data.Indices.data();
  copy.version = data.Version();
  copy.vertexData = vertex;
  copy.vertexCount = n;
  copy.indexData = index;
  copy.indexCount = data.Indices.size();

  // Each vertex used gets the number of its first use in triangle order; one equal in every
  // byte to a vertex numbered in the same run of triangles gets that one's number. The
  // table holds, for each vertex numbered in the run, its index.
  TScratch& w = scratch_;
  w.welded.assign(n, UINT32_MAX);
  uint32_t count = 0;
  size_t kept = 0;
  bool half = true, zero = true;
  for (size_t run = 0; run < triangles; run += kWeldTriangles) {
    const size_t end = std::min(triangles, run + kWeldTriangles);
    size_t size = 16;
    while (size < 2 * std::min(n, 3 * (end - run))) size <<= 1;
    w.table.assign(size, UINT32_MAX);
    for (size_t t = run; t < end; ++t) {
      const uint32_t* corner = index + 3 * t;
      if (!Whole(corner, n)) continue;
      ++kept;
      for (int k = 0; k < 3; ++k) {
        uint32_t& id = w.welded[corner[k]];
        if (id != UINT32_MAX) continue;
        const TdxTexVertexNormal& v = vertex[corner[k]];
        for (size_t at = size_t(VertexHash(v)) & (size - 1);; at = (at + 1) & (size - 1)) {
          if (w.table[at] == UINT32_MAX) {
            w.table[at] = corner[k];
            id = count++;
            uint16_t h;
            half = half && ExactHalf(v.u, h) && ExactHalf(v.v, h);
            uint64_t bits;
            std::memcpy(&bits, &v.u, sizeof bits);
            zero = zero && bits == 0;
            break;
          }
          if (std::memcmp(&vertex[w.table[at]], &v, sizeof v) == 0) {
            id = w.welded[w.table[at]];
            break;
          }
        }
      }
    }
  }
  const uint8_t format = uint8_t((!half ? 0 : zero ? kNoTexCoords : kHalfTexCoords) |
                                 (count <= kNarrowArenaVertices ? kNarrowIndices : 0));

  // With the same counts and layout the new data goes over the old copy.
  if (!copy.arena || copy.arenaVertices != count || copy.drawCount != 3 * kept || copy.arena->format != format) {
    Release(copy);
    copy.drawCount = uint32_t(3 * kept);
    if (kept == 0) return;
    TMeshArena& arena = ArenaFor(count, 3 * kept, format);
    copy.arena = &arena;
    copy.slot = arena.slotCount++;
    copy.vertexBase = arena.vertexCount;
    copy.arenaVertices = count;
    copy.firstIndex = uint32_t(arena.indexCount);
    ++arena.live;
    arena.vertexCount += count;
    arena.indexCount += 3 * kept;
    arena.recordData.resize(size_t(arena.slotCount));
    if (!arena.solo) {
      const std::vector<uint16_t> slots(count, uint16_t(copy.slot));
      glBindBuffer(GL_COPY_WRITE_BUFFER, arena.slots);
      glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(copy.vertexBase * sizeof(uint16_t)),
                      GLsizeiptr(count * sizeof(uint16_t)), slots.data());
    }
  }

  // The vertices in the order of their numbers, and the indices counting from the arena's
  // first vertex, a block at a time.
  const TMeshArena& arena = *copy.arena;
  w.vertices.resize(kStagedVertices * arena.stride);
  w.indices.resize(kStagedIndices * arena.indexSize);
  size_t vertexAt = copy.vertexBase, indexAt = copy.firstIndex, staged = 0, stagedIndices = 0;
  auto flushVertices = [&] {
    glBindBuffer(GL_COPY_WRITE_BUFFER, arena.vertices);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(vertexAt * arena.stride), GLsizeiptr(staged * arena.stride),
                    w.vertices.data());
    vertexAt += staged;
    staged = 0;
  };
  auto flushIndices = [&] {
    glBindBuffer(GL_COPY_WRITE_BUFFER, arena.indices);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(indexAt * arena.indexSize),
                    GLsizeiptr(stagedIndices * arena.indexSize), w.indices.data());
    indexAt += stagedIndices;
    stagedIndices = 0;
  };
  const auto base = uint32_t(copy.vertexBase);
  uint32_t next = 0;
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t* corner = index + 3 * t;
    if (!Whole(corner, n)) continue;
    for (int k = 0; k < 3; ++k) {
      const uint32_t id = w.welded[corner[k]];
      if (id == next) {
        PackVertex(vertex[corner[k]], format, w.vertices.data() + staged * arena.stride);
        ++next;
        if (++staged == kStagedVertices) flushVertices();
      }
      uint8_t* to = w.indices.data() + stagedIndices * arena.indexSize;
      if (arena.indexSize == sizeof(uint16_t)) {
        const auto narrow = uint16_t(id + base);
        std::memcpy(to, &narrow, sizeof narrow);
      } else {
        const uint32_t wide = id + base;
        std::memcpy(to, &wide, sizeof wide);
      }
      if (++stagedIndices == kStagedIndices) flushIndices();
    }
  }
  if (staged) flushVertices();
  if (stagedIndices) flushIndices();
}

TMeshRecord& TMeshArenas::Record(const TMeshCopy& copy) {
  TMeshArena& arena = *copy.arena;
  arena.dirtyFirst = std::min(arena.dirtyFirst, copy.slot);
  arena.dirtyEnd = std::max(arena.dirtyEnd, copy.slot + 1);
  return arena.recordData[size_t(copy.slot)];
}

void TMeshArenas::UploadRecords() {
  for (const auto& a : arenas_) a->UploadRecords();
}

int64_t TMeshArenas::CopyBytes(const TMeshCopy& copy) const {
  const TMeshArena* arena = copy.arena;
  return arena ? int64_t(copy.arenaVertices) * int64_t(arena->stride + sizeof(uint16_t)) +
                     int64_t(copy.drawCount) * int64_t(arena->indexSize) + int64_t(sizeof(TMeshRecord))
               : 0;
}

int64_t TMeshArenas::IdleBytes(uint64_t frame) const {
  int64_t idle = 0;
  for (const auto& [id, c] : copies_)
    if (c->lastFrame != frame) idle += CopyBytes(*c);
  return idle;
}

void TMeshArenas::Collect(uint64_t frame, uint64_t keep) {
  std::erase_if(copies_, [this, frame, keep](auto& e) {
    if (frame - e.second->lastFrame <= keep) return false;
    Release(*e.second);
    return true;
  });
  for (const auto& a : arenas_)
    if (a.get() != OpenArena(a->format) && a->live > 0 && a->deadVertices * 2 > a->vertexCount)
      std::erase_if(copies_, [&a, this](auto& e) {
        if (e.second->arena != a.get()) return false;
        Release(*e.second);
        return true;
      });
  std::erase_if(arenas_, [](const auto& a) { return a->live == 0; });
}

void TMeshArenas::Clear() {
  for (auto& [id, c] : copies_) Release(*c);
  copies_.clear();
  arenas_.clear();
  FreeScratch();
}

void TMeshArenas::FreeScratch() { scratch_ = {}; }

void TMeshArenas::SetConstantAttributes() {
  glVertexAttribI4ui(kSlotAttribute, 0, 0, 0, 0);    // the slot of a mesh alone in its arena
  glVertexAttrib4f(kTexCoordAttribute, 0, 0, 0, 1);  // the texture coordinates of a mesh whose are all zero
}

void TMeshArenas::Bind(const TMeshArena& arena) {
  glActiveTexture(GL_TEXTURE0 + kRecordUnit);
  glBindTexture(GL_TEXTURE_BUFFER, arena.recordTexture);
  glActiveTexture(GL_TEXTURE0 + kTextureUnit);
  glBindVertexArray(arena.vao);
}

size_t TMeshArenas::IndexSize(const TMeshArena& arena) { return arena.indexSize; }

int64_t TMeshArenas::Bytes() const {
  int64_t bytes = 0;
  for (const auto& a : arenas_) bytes += a->Bytes();
  return bytes;
}

}  // namespace pictorra
