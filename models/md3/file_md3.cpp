#include "models/md3/file_md3.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "platform/rtl/le_fields.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  throw EMD3Error("Invalid MD3 file: " + text);
}

// The fields of the file's records under the names the format gives their types.
class TFields : TLEFields {
 public:
  using TLEFields::Chars;
  using TLEFields::TLEFields;
  uint32_t LongWord() { return Next<uint32_t>(); }
  uint64_t QuadWord() { return Next<uint64_t>(); }
  int32_t LongInt() { return Next<int32_t>(); }
  int16_t SmallInt() { return Next<int16_t>(); }
  uint8_t Byte() { return Next<uint8_t>(); }
  float Single() { return Next<float>(); }
  template <size_t N>
  void Singles(std::array<float, N>& out) {
    for (float& f : out) f = Single();
  }
};

void Decode(TFields& f, TMD3Header& h) {
  f.Chars(h.Ident);
  h.Version = f.LongInt();
  f.Chars(h.Name);
  h.Flags = f.LongInt();
  h.FrameCount = f.LongInt();
  h.TagCount = f.LongInt();
  h.SurfaceCount = f.LongInt();
  h.SkinCount = f.LongInt();
  h.FramesOffset = f.LongInt();
  h.TagsOffset = f.LongInt();
  h.SurfacesOffset = f.LongInt();
  h.EndOffset = f.LongInt();
}

void Decode(TFields& f, TMD3Bone& b) {
  f.Singles(b.MinBounds);
  f.Singles(b.MaxBounds);
  f.Singles(b.LocalOrigin);
  b.Radius = f.Single();
  f.Chars(b.Name);
}

void Decode(TFields& f, TMD3Tag& t) {
  f.Chars(t.Name);
  f.Singles(t.Origin);
  f.Singles(t.Axes);
}

void Decode(TFields& f, TMD3MeshHeader& h) {
  f.Chars(h.Ident);
  f.Chars(h.Name);
  h.Flags = f.LongInt();
  h.FrameCount = f.LongInt();
  h.SkinCount = f.LongInt();
  h.VertexCount = f.LongInt();
  h.TriangleCount = f.LongInt();
  h.TrianglesOffset = f.LongInt();
  h.SkinsOffset = f.LongInt();
  h.TexCoordsOffset = f.LongInt();
  h.VerticesOffset = f.LongInt();
  h.EndOffset = f.LongInt();
}

void Decode(TFields& f, TMD3Skin& s) {
  f.Chars(s.Name);
  s.ShaderIndex = f.LongInt();
}

void Decode(TFields& f, TMD3Face& t) {
  for (int32_t& c : t.Corners) c = f.LongInt();
}

void Decode(TFields& f, TMD3TexCoord& t) { f.Singles(t.ST); }

// The bulk of a file: one 64-bit little-endian load per vertex, fields cut from it.
void Decode(TFields& f, TMD3Triangle& v) {
  const uint64_t w = f.QuadWord();
  v.XYZ = {static_cast<int16_t>(w), static_cast<int16_t>(w >> 16), static_cast<int16_t>(w >> 32)};
  v.Normal = {static_cast<uint8_t>(w >> 48), static_cast<uint8_t>(w >> 56)};
}

class TLoader {
 public:
  explicit TLoader(TStream& in) : in_(in), memory_(in.MemoryBytes()), size_(in.Size()) {}

  int64_t Size() const { return size_; }

  // Count bytes from Pos; what lies past the end of the stream reads as zero. Bytes the
  // stream holds in memory are used where they lie.
  const uint8_t* Bytes(int64_t pos, int64_t count) {
    in_.SetPosition(pos + count);
    if (memory_ && pos >= 0 && count <= size_ - pos) return memory_->data() + pos;
    if (count > capacity_) {
      buffer_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count));
      capacity_ = count;
    }
    in_.SetPosition(pos);
    int64_t got = count > 0 ? in_.Read(buffer_.get(), count) : 0;
    if (got < 0) got = 0;
    if (got < count) std::memset(buffer_.get() + got, 0, static_cast<size_t>(count - got));
    return buffer_.get();
  }

  // Count bytes from Pos into To, which has room for them; Pos and Count lie inside the stream.
  void Copy(int64_t pos, int64_t count, uint8_t* to) {
    if (memory_) {
      std::memcpy(to, memory_->data() + pos, static_cast<size_t>(count));
      in_.SetPosition(pos + count);
      return;
    }
    in_.SetPosition(pos);
    int64_t got = count > 0 ? in_.Read(to, count) : 0;
    if (got < 0) got = 0;
    if (got < count) std::memset(to + got, 0, static_cast<size_t>(count - got));
  }

  template <typename Record>
  void Records(int64_t pos, std::vector<Record>& out, size_t count) {
    TFields f(Bytes(pos, static_cast<int64_t>(count) * Record::kSize));
    out.assign(count, Record{});
    for (Record& r : out) Decode(f, r);
  }

  // Where the stream's bytes lie in memory, when they do.
  const uint8_t* InPlace() const { return memory_ ? memory_->data() : nullptr; }

 private:
  TStream& in_;
  std::optional<std::span<const uint8_t>> memory_;
  int64_t size_;
  std::unique_ptr<uint8_t[]> buffer_;
  int64_t capacity_ = 0;
};

// The four arrays of a surface, for the checks and their messages.
struct TSurfaceArray {
  const char* singular;
  const char* plural;
};
constexpr TSurfaceArray kSkins{"skin", "skins"};
constexpr TSurfaceArray kTriangles{"triangle", "triangles"};
constexpr TSurfaceArray kTexCoords{"texture coordinate", "texture coordinates"};
constexpr TSurfaceArray kVertices{"vertex", "vertices"};

// Count records of RecordSize bytes from Begin must lie inside a stream of Size bytes.
// Count is a product of two 32-bit counts at most, so it cannot overflow 64 bits.
// Budget is what the file can still hold of all surfaces' arrays together: in a real file
// they never overlap, and without this bound surfaces that all point at one large block
// would make memory grow with the square of the file's size.
void CheckSurfaceArray(int surface, const TSurfaceArray& what, int64_t begin, int64_t count,
                       int64_t recordSize, int64_t size, int64_t& budget) {
  if (begin < 0 || begin > size) Fail("surface %d %s point outside the file", surface, what.plural);
  if (count > (size - begin) / recordSize)
    Fail("surface %d %s run past the end of the file", surface, what.plural);
  if (count * recordSize > budget) Fail("surface %d %s overlap data of other arrays", surface, what.plural);
  budget -= count * recordSize;
}

// Reads all of a surface but its vertices, and returns where they start.
int64_t LoadSurface(TLoader& in, int64_t start, int surface, TMD3MeshData& mesh, int64_t& budget) {
  const int64_t size = in.Size();
  if (start < 0 || start > size - TMD3MeshHeader::kSize) Fail("surface %d points outside the file", surface);
  TFields header(in.Bytes(start, TMD3MeshHeader::kSize));
  Decode(header, mesh.Header);
  const TMD3MeshHeader& h = mesh.Header;

  const struct {
    int32_t count;
    const TSurfaceArray& what;
  } counts[] = {{h.SkinCount, kSkins}, {h.TriangleCount, kTriangles}, {h.VertexCount, kVertices}};
  for (const auto& c : counts)
    if (c.count < 0) Fail("surface %d has a negative %s count", surface, c.what.singular);
  if (h.FrameCount < 0) Fail("surface %d has a negative frame count", surface);
  // The walk to the next surface must move forward.
  if (h.EndOffset < TMD3MeshHeader::kSize) Fail("surface %d ends inside its own header", surface);
  if (h.VertexCount > 0 && h.FrameCount == 0) Fail("surface %d has vertices but no frames", surface);

  const int64_t skinsAt = start + TMD3MeshHeader::kSize;
  const int64_t trianglesAt = start + h.TrianglesOffset;
  const int64_t texCoordsAt = start + h.TexCoordsOffset;
  const int64_t verticesAt = start + h.VerticesOffset;
  const int64_t frameVertices = int64_t(h.VertexCount) * h.FrameCount;
  CheckSurfaceArray(surface, kSkins, skinsAt, h.SkinCount, TMD3Skin::kSize, size, budget);
  CheckSurfaceArray(surface, kTriangles, trianglesAt, h.TriangleCount, TMD3Face::kSize, size, budget);
  CheckSurfaceArray(surface, kTexCoords, texCoordsAt, h.VertexCount, TMD3TexCoord::kSize, size, budget);
  CheckSurfaceArray(surface, kVertices, verticesAt, frameVertices, TMD3Triangle::kSize, size, budget);

  in.Records(skinsAt, mesh.Skins, static_cast<size_t>(h.SkinCount));
  in.Records(trianglesAt, mesh.Faces, static_cast<size_t>(h.TriangleCount));
  for (size_t t = 0; t < mesh.Faces.size(); ++t)
    for (int32_t c : mesh.Faces[t].Corners)
      if (c < 0 || c >= h.VertexCount)
        Fail("surface %d triangle %zu uses vertex %d of %d", surface, t + 1, c, h.VertexCount);
  in.Records(texCoordsAt, mesh.TexCoords, static_cast<size_t>(h.VertexCount));
  return verticesAt;
}

// LoadFromStream, or LoadInPlace when InPlace is set.
void Load(TFileMD3& file, TStream& stream, bool inPlace) {
  TLoader in(stream);
  const int64_t size = in.Size();
  int64_t pos = stream.Position();

  // Only an MD3 of this version is read: any other file would be read as one without a
  // word, giving an empty or garbled model.
  const int64_t present = std::clamp<int64_t>(size - pos, 0, TMD3Header::kSize);
  const uint8_t* bytes = in.Bytes(pos, TMD3Header::kSize);
  if (present == 0) Fail("the file is empty");
  if (std::memcmp(bytes, kMD3Ident, size_t(std::min<int64_t>(present, 4))) != 0)
    Fail("the identifier is not \"%s\"", kMD3Ident);
  auto cutShort = [present] { Fail("the header is cut short (%lld of %lld bytes)", (long long)present, (long long)TMD3Header::kSize); };
  if (present < 8) cutShort();
  TFields header(bytes);
  Decode(header, file.ModelHeader);
  if (file.ModelHeader.Version != kMD3Version) Fail("version %d, not %d", file.ModelHeader.Version, kMD3Version);
  if (present < TMD3Header::kSize) cutShort();
  pos += TMD3Header::kSize;
  const TMD3Header& h = file.ModelHeader;
  // Bytes from At to the end of the stream; none when a header cut short puts At past it.
  auto left = [size](int64_t at) { return at < size ? size - at : 0; };

  if (h.FrameCount < 0) Fail("negative frame count");
  if (h.TagCount < 0) Fail("negative tag count");
  if (h.SurfaceCount < 0) Fail("negative surface count");
  if (h.FrameCount > left(pos) / TMD3Bone::kSize) Fail("the frames run past the end of the file");
  const int64_t framesEnd = pos + h.FrameCount * TMD3Bone::kSize;
  const int64_t tagCount = int64_t(h.FrameCount) * h.TagCount;
  if (tagCount > left(framesEnd) / TMD3Tag::kSize) Fail("the tags run past the end of the file");
  const int64_t tagsEnd = framesEnd + tagCount * TMD3Tag::kSize;
  // Every surface holds at least its header, so the count is bounded before the list grows.
  if (h.SurfaceCount > left(tagsEnd) / TMD3MeshHeader::kSize)
    Fail("%d surfaces do not fit in the file", h.SurfaceCount);

  in.Records(pos, file.Frames, static_cast<size_t>(h.FrameCount));
  in.Records(framesEnd, file.Tags, static_cast<size_t>(tagCount));

  file.MeshData.clear();
  file.MeshData.resize(static_cast<size_t>(h.SurfaceCount));
  int64_t surfaceStart = tagsEnd;
  int64_t budget = size;
  std::vector<int64_t> verticesAt(file.MeshData.size());
  for (size_t i = 0; i < file.MeshData.size(); ++i) {
    verticesAt[i] = LoadSurface(in, surfaceStart, static_cast<int>(i + 1), file.MeshData[i], budget);
    surfaceStart += file.MeshData[i].Header.EndOffset;
  }

  // The vertices are kept as stored and decoded a frame at a time when asked for: where
  // they lie in a memory stream in place, else copied into one block, which the budget
  // bounds by the file's size.
  auto recordCount = [](const TMD3MeshHeader& surface) {
    return size_t(surface.VertexCount) * size_t(surface.FrameCount);
  };
  auto keep = [&](size_t i, std::shared_ptr<const uint8_t[]> block, const uint8_t* records) {
    const TMD3MeshHeader& surface = file.MeshData[i].Header;
    file.MeshData[i].FrameVertices =
        TMD3FrameVertices(std::move(block), records, size_t(surface.VertexCount), size_t(surface.FrameCount));
  };
  if (const uint8_t* memory = inPlace ? in.InPlace() : nullptr) {
    for (size_t i = 0; i < file.MeshData.size(); ++i)
      if (recordCount(file.MeshData[i].Header) > 0) keep(i, nullptr, memory + verticesAt[i]);
    return;
  }
  size_t total = 0;
  for (const TMD3MeshData& mesh : file.MeshData) total += recordCount(mesh.Header) * TMD3Triangle::kSize;
  std::shared_ptr<uint8_t[]> block = std::make_shared_for_overwrite<uint8_t[]>(total);
  for (size_t i = 0, at = 0; i < file.MeshData.size(); ++i) {
    const int64_t length = int64_t(recordCount(file.MeshData[i].Header)) * TMD3Triangle::kSize;
    if (length == 0) continue;
    in.Copy(verticesAt[i], length, block.get() + at);
    keep(i, block, block.get() + at);
    at += size_t(length);
  }
}

}  // namespace

void TFileMD3::LoadFromStream(TStream& stream) { Load(*this, stream, false); }

void TFileMD3::LoadInPlace(TStream& stream) { Load(*this, stream, true); }

TMD3FrameVertices::TMD3FrameVertices(std::shared_ptr<const uint8_t[]> bytes, const uint8_t* records,
                                     size_t vertexCount, size_t frameCount)
    : bytes_(std::move(bytes)), records_(records), vertexCount_(vertexCount), frameCount_(vertexCount ? frameCount : 0) {}

std::span<const TMD3Triangle> TMD3FrameVertices::Decode(size_t f) const {
  if (vertexCount_ == 0) return {};
  // One slot a frame, made when the first frame is asked for: the vertex count bounds the
  // frame count by the file's size.
  if (decoded_.empty()) decoded_.resize(frameCount_);
  auto frame = std::make_unique<TMD3Triangle[]>(vertexCount_);
  TFields fields(records_ + f * vertexCount_ * TMD3Triangle::kSize);
  for (size_t j = 0; j < vertexCount_; ++j) pictorra::Decode(fields, frame[j]);
  decoded_[f] = std::move(frame);
  return {decoded_[f].get(), vertexCount_};
}

}  // namespace pictorra
