#pragma once
// The material reader: a MAT_ENTRY becomes a TMaterial3DS record with its colours,
// percentages, switches and sixteen maps and masks. The reader is strict: a sub-chunk that
// a material does not hold fails the read with E3DSError(error3ds_invalid_chunk); extended
// data and the material settings that the record has no field for are passed over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/tree.h"
#include "models/file3ds/reader_shape.h"
#include "platform/rtl/streams.h"

namespace pictorra {

// MAT_SHADING is kept as stored, so values outside these five survive.
enum class TShadeType3DS : int16_t { stWire, stFlat, stGouraud, stPhong, stMetal };
enum class TTileType3DS : uint8_t { ttTile, ttDecal, ttBoth };
enum class TFilterType3DS : uint8_t { ftPyramidal, ftSummedArea };
enum class TTintType3DS : uint8_t { ttRGB, ttAlpha, ttRGBLumaTint, ttAlphaTint, ttRGBTint };

// One map or mask. {} is all zero; InitBitmap gives the defaults.
struct TBitmap3DS {
  std::string Name;   // image file name
  float Percent = 0;  // 1.0 = 100 %
  TTileType3DS Tiling = TTileType3DS::ttTile;
  bool IgnoreAlpha = false;
  TFilterType3DS Filter = TFilterType3DS::ftPyramidal;
  float Blur = 0;
  bool Mirror = false;
  bool Negative = false;
  float UScale = 0, VScale = 0;
  float UOffset = 0, VOffset = 0;
  float Rotation = 0;
  TTintType3DS Source = TTintType3DS::ttRGB;
  TFColor3DS Tint1, Tint2, RedTint, GreenTint, BlueTint;
  int32_t SxpSize = 0;           // bytes in SxpData
  std::vector<uint8_t> SxpData;  // the map's procedural data
};

struct TMapSet3DS {
  TBitmap3DS Map;
  TBitmap3DS Mask;
};

// The automatic cubic reflection map.
struct TACubic3DS {
  bool CubicFlagA = false;
  bool CubicFlagB = false;
  int32_t MapSize = 0;
  int32_t FrameStep = 0;
};

struct TRMapSet3DS {
  TBitmap3DS Map;
  bool UseAutoCubic = false;
  TACubic3DS AutoCubic;
  TBitmap3DS Mask;
};

// One material. {} is all zero; InitMaterial gives the defaults a read starts from.
struct TMaterial3DS {
  std::string Name;
  TFColor3DS Ambient, Diffuse, Specular;
  float Shininess = 0;
  float ShininessStrength = 0;
  float ReflectionBlur = 0;
  float Transparency = 0;
  float TransparencyFalloff = 0;
  float SelfIllumination = 0;
  float WireSize = 0;
  TShadeType3DS Shading = TShadeType3DS::stWire;
  bool UseReflectionBlur = false;
  bool UseTransparencyFalloff = false;
  bool TwoSided = false;
  bool SelfIlluminated = false;
  bool Additive = false;
  bool UseWire = false;  // no chunk sets it
  bool WireAbsolute = false;
  bool FaceMapped = false;
  bool Soften = false;
  TMapSet3DS Texture;
  TMapSet3DS Texture2;
  TMapSet3DS Opacity;
  TMapSet3DS Bump;
  TMapSet3DS SpecularMap;
  TMapSet3DS ShininessMap;
  TMapSet3DS SelfIllumMap;
  TRMapSet3DS Reflection;

  // From the materials freed last on this thread where there are some (a record is too
  // large for glibc's per-thread cache); see platform/rtl/spare_blocks.h.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
};

void InitBitmap(TBitmap3DS& bitmap);
void InitMaterial(TMaterial3DS& material);

// Reads one MAT_ENTRY into Material; every field is written. A chunk that is not a
// MAT_ENTRY, or a sub-chunk that a material does not hold (a tag outside 0xA000..0xAFFF,
// such as a colour or a percentage straight under the entry, or one without a row in the tag
// table), raises E3DSError(error3ds_invalid_chunk); extended data (0x80xx) and the other
// material tags (MAT_SUPERSMP, say) are passed over.
void LoadMaterial(TStream& source, TChunk3DS* entry, TMaterial3DS& material);
// Applies the sub-chunks of one map chunk to Bitmap; fields without one keep their values.
void LoadMap(TStream& source, TChunk3DS* mapChunk, TBitmap3DS& bitmap);
// The percentage in Container: INT_PERCENTAGE / 100, else FLOAT_PERCENTAGE as stored, else 0.
float ChunkPercentage(TStream& source, TChunk3DS* container);

struct TMaterialReader3DS {
  using Record = TMaterial3DS;
  static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kMaterialKind3DS];
  static void Load(TStream& source, TChunk3DS* entry, Record& record) { LoadMaterial(source, entry, record); }
  // The file object's material list counts only while the name list awaits its rebuild.
  static bool MayCount(const TDatabase3DS& db) { return db.MatListDirty; }
};

// The number of material entries.
inline int32_t MaterialCount(TStream& source, TDatabase3DS& db) { return ObjectCount<TMaterialReader3DS>(source, db); }
// The MAT_ENTRY of material Index, or null; raises error3ds_invalid_database /
// error3ds_wrong_database first.
inline TChunk3DS* MaterialChunkAt(TStream& source, TDatabase3DS& db, int32_t index) {
  return KindChunkAt(source, db, TMaterialReader3DS::Kind, index);
}
// Material := material Index; raises "Invalid index %d." when there is none.
inline void MaterialAt(TStream& source, TDatabase3DS& db, int32_t index, TMaterial3DS& material) {
  ObjectAt<TMaterialReader3DS>(source, db, index, material);
}

}  // namespace pictorra
