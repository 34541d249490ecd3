#include "models/chunks/data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "models/chunks/cursor.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/tag_table.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exceptions.h"

namespace pictorra {

namespace {

// Types whose memory holds nothing but their fields' little-endian bytes in file order.
template <class T>
constexpr bool kPlainLE = std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, TPoint3DS> ||
                          std::is_same_v<T, TFace3DS> || std::is_same_v<T, TTexVert3DS>;
static_assert(sizeof(TPoint3DS) == 12 && sizeof(TFace3DS) == 8 && sizeof(TTexVert3DS) == 8);

// Decodes elements of ElemSize bytes each from a byte block as it is walked, so that an
// array is built from the file's bytes in one pass, with no zero-filling first.
template <class T, class Decode>
class TDecodeIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = T;

  TDecodeIterator(const uint8_t* p, int64_t elemSize, const Decode* decode)
      : p_(p), elemSize_(elemSize), decode_(decode) {}
  T operator*() const { return (*decode_)(p_); }
  TDecodeIterator& operator++() {
    p_ += elemSize_;
    return *this;
  }
  TDecodeIterator operator++(int) {
    TDecodeIterator old = *this;
    ++*this;
    return old;
  }
  TDecodeIterator& operator+=(difference_type n) {
    p_ += n * elemSize_;
    return *this;
  }
  difference_type operator-(const TDecodeIterator& other) const { return (p_ - other.p_) / elemSize_; }
  bool operator==(const TDecodeIterator& other) const { return p_ == other.p_; }

 private:
  const uint8_t* p_;
  int64_t elemSize_;
  const Decode* decode_;
};

// Reads the fields of one chunk's own data. Texts end at the chunk's end at the latest;
// fixed fields may run past it into the following bytes, as they always have, but never
// past the stream: a short stream raises EReadError. So may counted arrays, but only by as
// many bytes as the chunk is long (ArrayEnds).
class FieldReader {
 public:
  FieldReader(TStream& s, const TChunk3DS& chunk)
      : in_(s, int64_t{chunk.Position} + kChunkHeaderSize),
        end_(int64_t{chunk.Position} + int64_t{chunk.Size}),
        chunk_(chunk) {}

  uint8_t U8() { return in_.U8(); }
  uint16_t U16() { return in_.U16(); }
  int16_t I16() { return in_.I16(); }
  uint32_t U32() { return in_.U32(); }
  int32_t I32() { return in_.I32(); }
  float F32() { return in_.F32(); }
  TPoint3DS Point() { return in_.Point(); }
  std::string Text() { return in_.Text(end_); }
  TTrackHeader3DS TrackHeader() { return in_.TrackHeader(); }
  TKeyHeader3DS KeyHeader() { return in_.KeyHeader(); }

  // Raises the read error up front when Count elements of ElemSize bytes cannot be there,
  // so no allocation is made for bytes the stream does not hold; then checks where they
  // would end (ArrayEnds).
  void Require(int64_t count, int64_t elemSize) {
    if (count < 0 || count > in_.Remaining() / elemSize) RaiseReadError();
    if (count > 0) ArrayEnds(in_.Position() + count * elemSize);
  }

  // An array of a chunk that the tree passes over whole may run past the chunk's end, as the
  // counts are trusted, but by no more bytes than the chunk is long, else E3DSError. Such
  // chunks never share a byte, so however many of them claim the same bytes after them, the
  // arrays of a file add up to at most twice its size. (A face array's count is read by the
  // tree itself, so its faces are its own whatever its size says.)
  void ArrayEnds(int64_t arrayEnd) {
    const int64_t past = arrayEnd - end_;
    if (past <= int64_t{chunk_.Size} || TagRow(chunk_.Tag).Own != TOwn::WholeBody) return;
    constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();
    Raise3DSFmt(error3ds_array_past_chunk, ChunkTagName(chunk_.Tag).c_str(), int(std::min(past, kMaxInt)),
                int(std::min(int64_t{chunk_.Size}, kMaxInt)));
  }

  // Count elements of ElemSize bytes, each decoded from its bytes: straight from the
  // stream's memory where it has one, else in one block read. Where the element's memory is
  // its little-endian bytes (Decode only assembles them), the block is read straight into
  // the array.
  template <class T, class Decode>
  std::vector<T> Array(int64_t count, int64_t elemSize, Decode decode) {
    Require(count, elemSize);
    if constexpr (std::endian::native == std::endian::little && kPlainLE<T>) {
      if (static_cast<int64_t>(sizeof(T)) == elemSize) {
        // One block copy beats decoding element by element, zero-filling first included.
        std::vector<T> out(static_cast<size_t>(count));
        in_.Read(out.data(), count * elemSize);
        return out;
      }
    }
    if (in_.Direct()) {
      const uint8_t* p = in_.Take(count * elemSize);
      using It = TDecodeIterator<T, Decode>;
      return std::vector<T>(It(p, elemSize, &decode), It(p + count * elemSize, elemSize, &decode));
    }
    std::vector<uint8_t> raw(static_cast<size_t>(count * elemSize));
    in_.Read(raw.data(), static_cast<int64_t>(raw.size()));
    std::vector<T> out(static_cast<size_t>(count));
    const uint8_t* p = raw.data();
    for (auto& e : out) {
      e = decode(p);
      p += elemSize;
    }
    return out;
  }

  std::vector<uint8_t> Block(int64_t count) {
    Require(count, 1);
    if (in_.Direct()) {
      const uint8_t* p = in_.Take(count);
      return std::vector<uint8_t>(p, p + count);
    }
    std::vector<uint8_t> raw(static_cast<size_t>(count));
    in_.Read(raw.data(), count);
    return raw;
  }

  int64_t Remaining() const { return in_.Remaining(); }
  int64_t Position() const { return in_.Position(); }

 private:
  TChunkCursor in_;
  int64_t end_;
  const TChunk3DS& chunk_;
};

// The elements of the arrays from their bytes, as objects of their own, so that the array
// readers inline them where a function pointer would be called once per element.
constexpr auto kLE16 = [](const uint8_t* p) { return LoadLE<uint16_t>(p); };
constexpr auto kLE32 = [](const uint8_t* p) { return LoadLE<uint32_t>(p); };
constexpr auto kPoint = [](const uint8_t* p) {
  TLEFields f(p);
  return DecodePoint(f);
};
constexpr auto kFace = [](const uint8_t* p) {
  TLEFields f(p);
  return DecodeFace(f);
};
constexpr auto kTexVert = [](const uint8_t* p) {
  TLEFields f(p);
  return DecodeTexVert(f);
};

TColorF ReadColorF(FieldReader& in) {
  TColorF c;
  c.Red = in.F32();
  c.Green = in.F32();
  c.Blue = in.F32();
  return c;
}

TColor24 ReadColor24(FieldReader& in) {
  TColor24 c;
  c.Red = in.U8();
  c.Green = in.U8();
  c.Blue = in.U8();
  return c;
}

TMeshMatrix ReadMatrix(FieldReader& in) {
  TMeshMatrix m{};
  for (float& v : m) v = in.F32();
  return m;
}

// A track: the header, then KeyCount keys, each a key header and its value. A key takes at
// least 6 + MinValueBytes bytes, which bounds KeyCount by the bytes left.
template <class Track, class Value, class ReadValue>
Track ReadTrack(FieldReader& in, std::vector<Value> Track::*values, int64_t minValueBytes, ReadValue readValue) {
  Track t;
  t.TrackHdr = in.TrackHeader();
  const int64_t count = t.TrackHdr.KeyCount;
  if (count < 0) Raise3DS(error3ds_invalid_chunk);
  in.Require(count, 6 + minValueBytes);
  t.KeyHdrList.resize(static_cast<size_t>(count));
  (t.*values).resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    t.KeyHdrList[i] = in.KeyHeader();
    (t.*values)[i] = readValue(in);
  }
  // The keys' spline values and texts, beyond what Require counted.
  if (count > 0) in.ArrayEnds(in.Position());
  return t;
}

THideTrackTag ReadHideTrack(FieldReader& in) {
  THideTrackTag t;
  t.TrackHdr = in.TrackHeader();
  const int64_t count = t.TrackHdr.KeyCount;
  if (count < 0) Raise3DS(error3ds_invalid_chunk);
  in.Require(count, 6);
  t.KeyHdrList.resize(static_cast<size_t>(count));
  for (auto& k : t.KeyHdrList) k = in.KeyHeader();
  if (count > 0) in.ArrayEnds(in.Position());
  return t;
}

using Record = TChunkData::Record;

// Where a reader that expects one kind of record takes it: the record is read as for any
// chunk (so a short stream raises alike), kept when it is of kind T and dropped otherwise.
template <class T>
struct TRecordSink {
  T& value;
  template <class V>
  TRecordSink& operator=(V&& v) {
    if constexpr (std::is_same_v<std::decay_t<V>, T>) value = std::forward<V>(v);
    return *this;
  }
};

// The record of a tag with a fixed layout, read field by field into Out (the variant of a
// chunk's data, or a TRecordSink); false when the record has no fields (texts, blocks, raw
// data and tags without data are handled apart). Every kind of record has its case: a new
// one without fails to compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
template <class Out>
bool ReadRecord(FieldReader& in, const TChunk3DS& chunk, TRecord record, Out& out) {
  switch (record) {
    case TRecord::Raw:
    case TRecord::None:
    case TRecord::Text:
    case TRecord::Ipas:
    case TRecord::XData:
      return false;
    case TRecord::Int32:
      out = in.I32();
      return true;
    case TRecord::Int16:
      out = in.I16();
      return true;
    case TRecord::Word:
      out = in.U16();
      return true;
    case TRecord::Byte:
      out = in.U8();
      return true;
    case TRecord::Single:
      out = in.F32();
      return true;
    case TRecord::Point:
      out = in.Point();
      return true;
    case TRecord::ColorF:
      out = ReadColorF(in);
      return true;
    case TRecord::Color24:
      out = ReadColor24(in);
      return true;
    case TRecord::Fog: {
      TFog f;
      f.NearPlane = in.F32();
      f.NearDensity = in.F32();
      f.FarPlane = in.F32();
      f.FarDensity = in.F32();
      out = f;
      return true;
    }
    case TRecord::DistanceCue: {
      TDistanceCue d;
      d.NearPlane = in.F32();
      d.NearDensity = in.F32();
      d.FarPlane = in.F32();
      d.FarDensity = in.F32();
      out = d;
      return true;
    }
    case TRecord::LayerFog: {
      TLayerFog f;
      f.ZMin = in.F32();
      f.ZMax = in.F32();
      f.Density = in.F32();
      f.FogType = in.U32();
      out = f;
      return true;
    }
    case TRecord::ViewStandard: {
      TViewStandard v;
      v.ViewWidth = in.F32();
      v.Target = in.Point();
      out = v;
      return true;
    }
    case TRecord::ViewUser: {
      TViewUser v;
      v.ViewWidth = in.F32();
      v.HorizAngle = in.F32();
      v.VertAngle = in.F32();
      v.BankAngle = in.F32();
      v.Target = in.Point();
      out = v;
      return true;
    }
    case TRecord::MatAcubic: {
      TMatAcubic a;
      a.ShadeLevel = in.U8();
      a.AntiAlias = in.U8();
      a.Flags = in.I16();
      a.MapSize = in.U32();
      a.FrameSkip = in.U32();
      out = a;
      return true;
    }
    case TRecord::PointArray: {
      TPointArray a;
      a.Count = in.U16();
      a.Points = in.Array<TPoint3DS>(a.Count, 12, kPoint);
      out = std::move(a);
      return true;
    }
    case TRecord::PointFlagArray: {
      TPointFlagArray a;
      a.Count = in.U16();
      a.FlagList = in.Array<uint16_t>(a.Count, 2, kLE16);
      out = std::move(a);
      return true;
    }
    case TRecord::FaceArray: {
      TFaceArray a;
      a.Count = in.U16();
      a.Faces = in.Array<TFace3DS>(a.Count, 8, kFace);
      out = std::move(a);
      return true;
    }
    case TRecord::MshMatGroup: {
      TMshMatGroup g;
      g.MatName = in.Text();
      g.Count = in.U16();
      if (g.Count > 0) g.FaceIndices = in.Array<uint16_t>(g.Count, 2, kLE16);
      out = std::move(g);
      return true;
    }
    case TRecord::MshBoxmap: {
      TMshBoxmap b;
      for (auto& name : b.Names) name = in.Text();
      out = std::move(b);
      return true;
    }
    case TRecord::SmoothGroup: {
      // No count in the file: one mask per 4 bytes of body, kept to the 16 bits of Count.
      TSmoothGroup g;
      g.Count = static_cast<uint16_t>(ChunkBodySize(chunk) / 4);
      g.Groups = in.Array<uint32_t>(g.Count, 4, kLE32);
      out = std::move(g);
      return true;
    }
    case TRecord::TexVerts: {
      TTexVerts t;
      t.Count = in.U16();
      t.TexVerts = in.Array<TTexVert3DS>(t.Count, 8, kTexVert);
      out = std::move(t);
      return true;
    }
    case TRecord::MeshMatrix:
      out = ReadMatrix(in);
      return true;
    case TRecord::MeshTextureInfo: {
      TMeshTextureInfo t;
      t.MapType = in.U16();
      t.XTiling = in.F32();
      t.YTiling = in.F32();
      t.IconPosition = in.Point();
      t.Scaling = in.F32();
      t.Matrix = ReadMatrix(in);
      t.PlanarIconWidth = in.F32();
      t.PlanarIconHeight = in.F32();
      t.CylinderIconHeight = in.F32();
      out = t;
      return true;
    }
    case TRecord::DlSpotlight: {
      TDlSpotlight d;
      d.Target = in.Point();
      d.Hotspot = in.F32();
      d.Falloff = in.F32();
      out = d;
      return true;
    }
    case TRecord::DlLocalShadow2: {
      TDlLocalShadow2 d;
      d.ShadowBias = in.F32();
      d.ShadowFilter = in.F32();
      d.ShadowMapSize = in.I16();
      out = d;
      return true;
    }
    case TRecord::NCamera: {
      TNCamera c;
      c.CameraPos = in.Point();
      c.TargetPos = in.Point();
      c.BankAngle = in.F32();
      c.FocalLength = in.F32();
      out = c;
      return true;
    }
    case TRecord::CamRanges: {
      TCamRanges c;
      c.NearRange = in.F32();
      c.FarRange = in.F32();
      out = c;
      return true;
    }
    case TRecord::ViewportLayout: {
      TViewportLayout v;
      for (int16_t* f : {&v.Form, &v.Top, &v.Ready, &v.WState, &v.SwapWS, &v.SwapPort, &v.SwapCur}) *f = in.I16();
      out = v;
      return true;
    }
    case TRecord::ViewportSize: {
      TViewportSize v;
      v.X = in.U16();
      v.Y = in.U16();
      v.Width = in.U16();
      v.Height = in.U16();
      out = v;
      return true;
    }
    case TRecord::ViewportData: {
      TViewportData v;
      for (uint16_t* f : {&v.Flags, &v.AxisLockouts, &v.WinX, &v.WinY, &v.WinWidth, &v.WinHeight, &v.View})
        *f = in.U16();
      v.ZoomFactor = in.F32();
      v.Center = in.Point();
      v.HorizAngle = in.F32();
      v.VertAngle = in.F32();
      v.CameraName = in.Text();
      out = std::move(v);
      return true;
    }
    case TRecord::KFHdr: {
      TKFHdr h;
      h.Revision = in.I16();
      h.FileName = in.Text();
      h.AnimLength = in.I32();
      out = std::move(h);
      return true;
    }
    case TRecord::KFSeg: {
      TKFSeg s;
      s.SegStart = in.I32();
      s.SegEnd = in.I32();
      out = s;
      return true;
    }
    case TRecord::NodeHdr: {
      TNodeHdr h;
      h.ObjName = in.Text();
      h.Flags1 = in.U16();
      h.Flags2 = in.U16();
      h.ParentIndex = in.I16();
      out = std::move(h);
      return true;
    }
    case TRecord::BoundBox: {
      TBoundBox b;
      b.Min = in.Point();
      b.Max = in.Point();
      out = b;
      return true;
    }
    case TRecord::PosTrack:
      out = ReadTrack(in, &TPosTrackTag::PositionList, 12, [](FieldReader& r) { return r.Point(); });
      return true;
    case TRecord::RotTrack:
      out = ReadTrack(in, &TRotTrackTag::RotationKeys, 16, [](FieldReader& r) {
        TKFRotKey3DS k;
        k.Angle = r.F32();
        k.X = r.F32();
        k.Y = r.F32();
        k.Z = r.F32();
        return k;
      });
      return true;
    case TRecord::ScaleTrack:
      out = ReadTrack(in, &TScaleTrackTag::ScaleList, 12, [](FieldReader& r) { return r.Point(); });
      return true;
    case TRecord::FovTrack:
      out = ReadTrack(in, &TFovTrackTag::FOVList, 4, [](FieldReader& r) { return r.F32(); });
      return true;
    case TRecord::RollTrack:
      out = ReadTrack(in, &TRollTrackTag::RollList, 4, [](FieldReader& r) { return r.F32(); });
      return true;
    case TRecord::ColTrack:
      out = ReadTrack(in, &TColTrackTag::ColorList, 12, [](FieldReader& r) {
        TFColor3DS c;
        c.Red = r.F32();
        c.Green = r.F32();
        c.Blue = r.F32();
        return c;
      });
      return true;
    case TRecord::MorphTrack:
      out = ReadTrack(in, &TMorphTrackTag::MorphList, 0, [](FieldReader& r) { return r.Text(); });
      return true;
    case TRecord::HotTrack:
      out = ReadTrack(in, &THotTrackTag::HotspotList, 4, [](FieldReader& r) { return r.F32(); });
      return true;
    case TRecord::FallTrack:
      out = ReadTrack(in, &TFallTrackTag::FalloffList, 4, [](FieldReader& r) { return r.F32(); });
      return true;
    case TRecord::HideTrack:
      out = ReadHideTrack(in);
      return true;
  }
  return false;  // not a TRecord
}
#pragma GCC diagnostic pop

template <class Out>
bool ReadAnyRecord(TStream& source, const TChunk3DS& chunk, Out& out) {
  const TRecord record = TagRecord(chunk.Tag);
  if (record == TRecord::None) return false;
  FieldReader in(source, chunk);
  if (record == TRecord::Text) {
    out = in.Text();
  } else if (record == TRecord::Ipas) {
    TIpasData block;
    block.Size = static_cast<int32_t>(ChunkBodySize(chunk));
    block.Data = in.Block(block.Size);
    out = std::move(block);
  } else if (record == TRecord::XData) {
    TXDataEntry entry;
    entry.Size = static_cast<int32_t>(ChunkBodySize(chunk));
    entry.Data = in.Block(entry.Size);
    out = std::move(entry);
  } else if (!ReadRecord(in, chunk, record, out)) {
    if (chunk.Size <= kChunkHeaderSize) return false;
    out = TRawData{in.Block(ChunkBodySize(chunk))};
  }
  return true;
}

}  // namespace

bool ReadChunkRecord(TStream& source, const TChunk3DS& chunk, TChunkData::Record& out) {
  return ReadAnyRecord(source, chunk, out);
}

template <class T>
void ReadChunkValueInto(TStream& source, const TChunk3DS& chunk, T& value) {
  TRecordSink<T> sink{value};
  ReadAnyRecord(source, chunk, sink);
}

// The kinds of record the readers take one at a time.
template void ReadChunkValueInto(TStream&, const TChunk3DS&, std::string&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, int16_t&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, uint16_t&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, uint8_t&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, float&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TColor24&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TColorF&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TMatAcubic&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TIpasData&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TMeshMatrix&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TPointArray&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TPointFlagArray&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TFaceArray&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TMshMatGroup&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TMshBoxmap&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TSmoothGroup&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TTexVerts&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TMeshTextureInfo&);
template void ReadChunkValueInto(TStream&, const TChunk3DS&, TNodeHdr&);

void LoadChunkData(TStream& source, TChunk3DS* chunk) {
  if (chunk->Data || TagRecord(chunk->Tag) == TRecord::None) return;
  auto data = std::make_unique<TChunkData>();
  if (ReadChunkRecord(source, *chunk, data->Value)) chunk->Data = std::move(data);
}

void InitChunkData(TChunk3DS* chunk) {
  const TRecord record = TagRecord(chunk->Tag);
  chunk->Data.reset();
  if (record == TRecord::None || record == TRecord::Text) return;
  auto data = std::make_unique<TChunkData>();
  if (record == TRecord::Ipas) {
    data->Value = TIpasData{};
  } else if (record == TRecord::XData) {
    data->Value = TXDataEntry{};
  } else {
    // A record read from zeros is the zero record: counts 0, texts empty, numbers 0. The
    // probe's size 0 gives texts and the smoothing list nothing to read.
    TMemoryStream zeros;
    zeros.SetSize(256);
    TChunk3DS probe;
    probe.Tag = chunk->Tag;
    FieldReader in(zeros, probe);
    if (!ReadRecord(in, probe, record, data->Value)) {
      if (chunk->Size <= kChunkHeaderSize) return;
      data->Value = TRawData{std::vector<uint8_t>(static_cast<size_t>(ChunkBodySize(*chunk)))};
    }
  }
  chunk->Data = std::move(data);
}

}  // namespace pictorra
