#pragma once
// The typed data records of 3D Studio chunks and their lazy reading.
//
// A chunk's Data is null until LoadChunkData reads the chunk's own data (the bytes after
// its header, before its sub-chunks) into the record its tag calls for. TChunkData holds
// exactly one record, the one its tag's row in the tag table names (tag_table.h): a text,
// a number, a colour, one of the records below named after its chunk, a block kept as it
// stands (TIpasData, TXDataEntry), or TRawData for a tag without a record of its own and
// with a body (Size > 6). Tags without data keep Data null, as does an unknown tag whose
// Size is 6 or less; so does PARENT_NAME read from a file (the tree reader makes its text).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "models/chunks/io.h"
#include "models/chunks/tree.h"
#include "platform/rtl/streams.h"

namespace pictorra {

// Colours and settings.
struct TColorF { float Red = 0, Green = 0, Blue = 0; };
struct TColor24 { uint8_t Red = 0, Green = 0, Blue = 0; };
// FOG
struct TFog { float NearPlane = 0, NearDensity = 0, FarPlane = 0, FarDensity = 0; };
// LAYER_FOG
struct TLayerFog { float ZMin = 0, ZMax = 0, Density = 0; uint32_t FogType = 0; };
// DISTANCE_CUE
struct TDistanceCue { float NearPlane = 0, NearDensity = 0, FarPlane = 0, FarDensity = 0; };
// VIEW_TOP .. VIEW_BACK. In the file ViewWidth comes first, then Target.
struct TViewStandard { TPoint3DS Target; float ViewWidth = 0; };
// VIEW_USER. In the file the four Singles come first, then Target.
struct TViewUser { TPoint3DS Target; float ViewWidth = 0, HorizAngle = 0, VertAngle = 0, BankAngle = 0; };

// Materials.
struct TMatAcubic {  // MAT_ACUBIC
  uint8_t ShadeLevel = 0, AntiAlias = 0;
  int16_t Flags = 0;
  uint32_t MapSize = 0, FrameSkip = 0;
};
// A block kept as it stands: the chunk's whole body.
struct TIpasData {
  int32_t Size = 0;
  std::vector<uint8_t> Data;  // Size bytes
};

// Meshes.
using TMeshMatrix = std::array<float, 12>;  // MESH_MATRIX: four rows of three, as stored
struct TPointArray {  // POINT_ARRAY
  uint16_t Count = 0;
  std::vector<TPoint3DS> Points;
};
struct TPointFlagArray {  // POINT_FLAG_ARRAY
  uint16_t Count = 0;
  std::vector<uint16_t> FlagList;
};
struct TFaceArray {  // FACE_ARRAY
  uint16_t Count = 0;
  std::vector<TFace3DS> Faces;
};
struct TMshMatGroup {  // MSH_MAT_GROUP
  std::string MatName;
  uint16_t Count = 0;
  std::vector<uint16_t> FaceIndices;  // empty when Count is 0
};
struct TMshBoxmap {  // MSH_BOXMAP
  std::array<std::string, 6> Names;  // in file order
};
struct TSmoothGroup {  // SMOOTH_GROUP
  uint16_t Count = 0;             // (Size - 6) / 4, its low 16 bits
  std::vector<uint32_t> Groups;   // Count masks, one per face
};
struct TTexVerts {  // TEX_VERTS
  uint16_t Count = 0;
  std::vector<TTexVert3DS> TexVerts;
};
struct TMeshTextureInfo {  // MESH_TEXTURE_INFO
  uint16_t MapType = 0;
  float XTiling = 0, YTiling = 0;
  TPoint3DS IconPosition;
  float Scaling = 0;
  TMeshMatrix Matrix{};
  float PlanarIconWidth = 0, PlanarIconHeight = 0, CylinderIconHeight = 0;
};

// Lights and cameras.
// DL_SPOTLIGHT
struct TDlSpotlight { TPoint3DS Target; float Hotspot = 0, Falloff = 0; };
// DL_LOCAL_SHADOW2
struct TDlLocalShadow2 { float ShadowBias = 0, ShadowFilter = 0; int16_t ShadowMapSize = 0; };
// N_CAMERA
struct TNCamera { TPoint3DS CameraPos, TargetPos; float BankAngle = 0, FocalLength = 0; };
// CAM_RANGES
struct TCamRanges { float NearRange = 0, FarRange = 0; };

// Viewports.
// VIEWPORT_LAYOUT
struct TViewportLayout { int16_t Form = 0, Top = 0, Ready = 0, WState = 0, SwapWS = 0, SwapPort = 0, SwapCur = 0; };
// VIEWPORT_SIZE
struct TViewportSize { uint16_t X = 0, Y = 0, Width = 0, Height = 0; };
struct TViewportData {  // VIEWPORT_DATA, VIEWPORT_DATA_3
  uint16_t Flags = 0, AxisLockouts = 0, WinX = 0, WinY = 0, WinWidth = 0, WinHeight = 0, View = 0;
  float ZoomFactor = 0;
  TPoint3DS Center;
  float HorizAngle = 0, VertAngle = 0;
  std::string CameraName;
};

// Keyframer.
struct TKFHdr {  // KFHDR
  int16_t Revision = 0;
  std::string FileName;
  int32_t AnimLength = 0;  // frames
};
// KFSEG
struct TKFSeg { int32_t SegStart = 0, SegEnd = 0; };
struct TNodeHdr {  // NODE_HDR
  std::string ObjName;
  uint16_t Flags1 = 0, Flags2 = 0;
  int16_t ParentIndex = 0;  // -1 for none
};
// BOUNDBOX
struct TBoundBox { TPoint3DS Min, Max; };

struct TKFRotKey3DS { float Angle = 0, X = 0, Y = 0, Z = 0; };
struct TFColor3DS { float Red = 0, Green = 0, Blue = 0; };

// Tracks (POS_, ROT_, SCL_, FOV_, ROLL_, COL_, MORPH_, HOT_, FALL_, HIDE_TRACK_TAG): a
// header, KeyCount key headers and (but for the hide track) KeyCount values.
struct TPosTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; std::vector<TPoint3DS> PositionList; };
struct TRotTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; std::vector<TKFRotKey3DS> RotationKeys; };
struct TScaleTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; std::vector<TPoint3DS> ScaleList; };
struct TFovTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; std::vector<float> FOVList; };
struct TRollTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; std::vector<float> RollList; };
struct TColTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; std::vector<TFColor3DS> ColorList; };
struct TMorphTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; std::vector<std::string> MorphList; };
struct THotTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; std::vector<float> HotspotList; };
struct TFallTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; std::vector<float> FalloffList; };
struct THideTrackTag { TTrackHeader3DS TrackHdr; std::vector<TKeyHeader3DS> KeyHdrList; };

// XDATA_ENTRY: the entry's whole body, sub-chunks included.
struct TXDataEntry {
  int32_t Size = 0;
  std::vector<uint8_t> Data;  // Size bytes
};

// The body of a chunk whose tag has no record of its own, byte for byte.
struct TRawData {
  std::vector<uint8_t> Bytes;
};

struct TChunkData {
  using Record = std::variant<
      std::string, int32_t, int16_t, uint16_t, uint8_t, float, TPoint3DS, TColorF, TColor24, TFog,
      TLayerFog, TDistanceCue, TViewStandard, TViewUser, TMatAcubic, TIpasData, TMeshMatrix, TPointArray,
      TPointFlagArray, TFaceArray, TMshMatGroup, TMshBoxmap, TSmoothGroup, TTexVerts, TMeshTextureInfo,
      TDlSpotlight, TDlLocalShadow2, TNCamera, TCamRanges, TViewportLayout, TViewportSize, TViewportData,
      TKFHdr, TKFSeg, TNodeHdr, TBoundBox, TPosTrackTag, TRotTrackTag, TScaleTrackTag, TFovTrackTag,
      TRollTrackTag, TColTrackTag, TMorphTrackTag, THotTrackTag, TFallTrackTag, THideTrackTag, TXDataEntry,
      TRawData>;
  Record Value;
};

// The chunk's record as T, or null when the chunk has no data or a record of another kind.
template <class T>
T* ChunkDataAs(TChunk3DS* chunk) {
  return chunk && chunk->Data ? std::get_if<T>(&chunk->Data->Value) : nullptr;
}
template <class T>
const T* ChunkDataAs(const TChunk3DS* chunk) {
  return chunk && chunk->Data ? std::get_if<T>(&chunk->Data->Value) : nullptr;
}
// Takes the record out of the chunk for a reader that keeps it; the chunk is left without
// data. Returns a default T when the chunk has no record of that kind.
template <class T>
T TakeChunkData(TChunk3DS* chunk) {
  T value{};
  if (T* p = ChunkDataAs<T>(chunk)) value = std::move(*p);
  if (chunk) FreeChunkData(chunk);
  return value;
}

// The record that LoadChunkData would attach to Chunk, read into Out without attaching it;
// false (Out untouched) when the chunk has no data. Raises as LoadChunkData does.
bool ReadChunkRecord(TStream& source, const TChunk3DS& chunk, TChunkData::Record& out);
// Value := Chunk's record read from Source when it is of kind T; Value is left as it was
// when the record is of another kind or the chunk has none. Raises as LoadChunkData does.
// For the kinds of record that the readers take one at a time (the text, number, colour,
// array and header records).
template <class T>
void ReadChunkValueInto(TStream& source, const TChunk3DS& chunk, T& value);
// A reader's look at one value: LoadChunkData, then TakeChunkData, without a data record
// made for it when the chunk has none. The chunk is left without data.
template <class T>
T ReadChunkValue(TStream& source, TChunk3DS* chunk) {
  if (chunk->Data) return TakeChunkData<T>(chunk);
  T value{};
  ReadChunkValueInto(source, *chunk, value);
  return value;
}
// A look at one value that leaves the chunk as it was: its loaded record, or else the
// record read without attaching it (LoadChunkData, then FreeChunkData, without the record).
template <class T>
T PeekChunkValue(TStream& source, TChunk3DS* chunk) {
  if (chunk->Data) {
    const T* p = ChunkDataAs<T>(chunk);
    return p ? *p : T{};
  }
  T value{};
  ReadChunkValueInto(source, *chunk, value);
  return value;
}
// Reads Chunk's data from Source (at Chunk.Position + 6) unless it is already there.
// The record is attached only once it is complete: a short stream raises EReadError
// ("Stream read error") and leaves Data null. Counts are checked against the bytes left in
// the stream before anything is allocated. Chunk must not be null.
void LoadChunkData(TStream& source, TChunk3DS* chunk);
// Gives Chunk an empty (zero) record of its tag's kind without reading anything: null for a
// text tag, a tag without data and PARENT_NAME, a zero block of Size - 6 bytes for a tag
// without a record when Size > 6.
void InitChunkData(TChunk3DS* chunk);

}  // namespace pictorra
