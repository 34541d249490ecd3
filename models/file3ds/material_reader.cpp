/*
 * Turns a material entry chunk into a TMaterial3DS, driven by tables that pair a tag with the
 * field it fills. LoadMaterial sets the defaults and hands the sub-chunks one by one to
 * ApplyEntryChunk, which finds the table row through kEntryRows and reads the value as a colour,
 * percentage, switch, map or procedural data. Tags that need their own treatment go through a
 * switch instead. A tag that ApplyEntryChunk refuses is still passed over if IsMaterialTag knows
 * it; otherwise the read fails. Memory for single records comes from a per-thread store of spare
 * blocks.
 */
#include "models/file3ds/material_reader.h"

#include <array>
#include <iterator>
#include <utility>

#include "models/chunks/errors3ds.h"
#include "models/chunks/tag_table.h"
#include "models/chunks/tags.h"
#include "platform/rtl/spare_blocks.h"

namespace pictorra {

namespace {

// Loads Chunk's value, copies it out and releases the chunk's data again; a chunk without
// a record of that kind gives T{}.
template <class T>
T ReadValue(TStream& source, TChunk3DS* chunk) {
  return ReadChunkValue<T>(source, chunk);
}

// Maps byte channels to 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
TFColor3DS FromBytes(const TColor24& c) { return {c.Red / 255.0f, c.Green / 255.0f, c.Blue / 255.0f}; }

// The colour of a colour container: COLOR_24, then COLOR_F, then LIN_COLOR_24, each found
// anywhere below, each overriding the one before.
TFColor3DS ReadColor(TStream& source, TChunk3DS* container) {
  TFColor3DS colour;
  if (TChunk3DS* c = FindChunk(container, COLOR_24)) colour = FromBytes(ReadValue<TColor24>(source, c));
  if (TChunk3DS* c = FindChunk(container, COLOR_F)) {
    TColorF f = ReadValue<TColorF>(source, c);
    colour = {f.Red, f.Green, f.Blue};
  }
  if (TChunk3DS* c = FindChunk(container, LIN_COLOR_24)) colour = FromBytes(ReadValue<TColor24>(source, c));
  return colour;
}

// The sixteen maps and masks, and the procedural-data chunk of each (0: none).
constexpr struct {
  uint16_t mapTag;
  // The entry loop in kEntryRows skips a 0 here, because it lies below the first material tag and
  // would index outside the table.
  uint16_t sxpTag;
  // A function is used because a pointer to member cannot reach a member of a member, such as
  // Texture.Map. Captureless lambdas convert to this type and keep the table constexpr.
  TBitmap3DS& (*bitmap)(TMaterial3DS&);
} kMaps[] = {
    {MAT_TEXMAP, MAT_SXP_TEXT_DATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Texture.Map; }},
    {MAT_TEXMASK, MAT_SXP_TEXT_MASKDATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Texture.Mask; }},
    {MAT_TEX2MAP, MAT_SXP_TEXT2_DATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Texture2.Map; }},
    {MAT_TEX2MASK, MAT_SXP_TEXT2_MASKDATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Texture2.Mask; }},
    {MAT_OPACMAP, MAT_SXP_OPAC_DATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Opacity.Map; }},
    {MAT_OPACMASK, MAT_SXP_OPAC_MASKDATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Opacity.Mask; }},
    {MAT_BUMPMAP, MAT_SXP_BUMP_DATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Bump.Map; }},
    {MAT_BUMPMASK, MAT_SXP_BUMP_MASKDATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Bump.Mask; }},
    {MAT_SPECMAP, MAT_SXP_SPEC_DATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.SpecularMap.Map; }},
    {MAT_SPECMASK, MAT_SXP_SPEC_MASKDATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.SpecularMap.Mask; }},
    {MAT_SHINMAP, MAT_SXP_SHIN_DATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.ShininessMap.Map; }},
    {MAT_SHINMASK, MAT_SXP_SHIN_MASKDATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.ShininessMap.Mask; }},
    {MAT_SELFIMAP, MAT_SXP_SELFI_DATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.SelfIllumMap.Map; }},
    {MAT_SELFIMASK, MAT_SXP_SELFI_MASKDATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.SelfIllumMap.Mask; }},
    {MAT_REFLMAP, 0, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Reflection.Map; }},
    {MAT_REFLMASK, MAT_SXP_REFL_MASKDATA, [](TMaterial3DS& m) -> TBitmap3DS& { return m.Reflection.Mask; }},
};

// Percentage containers and the field each fills.
constexpr struct {
  uint16_t tag;
  // A pointer to member lets one line of ApplyEntryChunk fill whichever field the row names. A new
  // percentage needs just a row here, provided its tag lies within the range of kEntryRows.
  float TMaterial3DS::*field;
} kPercentages[] = {
    {MAT_SHININESS, &TMaterial3DS::Shininess},     {MAT_SHIN2PCT, &TMaterial3DS::ShininessStrength},
    {MAT_TRANSPARENCY, &TMaterial3DS::Transparency}, {MAT_XPFALL, &TMaterial3DS::TransparencyFalloff},
    {MAT_REFBLUR, &TMaterial3DS::ReflectionBlur},  {MAT_SELF_ILPCT, &TMaterial3DS::SelfIllumination},
};

// Presence switches; their data is never loaded.
constexpr struct {
  uint16_t tag;
  bool TMaterial3DS::*field;
} kSwitches[] = {
    {MAT_SELF_ILLUM, &TMaterial3DS::SelfIlluminated}, {MAT_TWO_SIDE, &TMaterial3DS::TwoSided},
    {MAT_ADDITIVE, &TMaterial3DS::Additive},          {MAT_FACEMAP, &TMaterial3DS::FaceMapped},
    {MAT_PHONGSOFT, &TMaterial3DS::Soften},           {MAT_WIREABS, &TMaterial3DS::WireAbsolute},
    {MAT_USE_XPFALL, &TMaterial3DS::UseTransparencyFalloff},
    {MAT_USE_REFBLUR, &TMaterial3DS::UseReflectionBlur},
};

// Containers whose colour sits in a sub-chunk; ReadColor searches for it.
constexpr struct {
  uint16_t tag;
  TFColor3DS TMaterial3DS::*field;
} kColours[] = {
    {MAT_AMBIENT, &TMaterial3DS::Ambient},
    {MAT_DIFFUSE, &TMaterial3DS::Diffuse},
    {MAT_SPECULAR, &TMaterial3DS::Specular},
};

// The map tiling word's flags.
enum : uint16_t {
  TEX_DECAL = 0x0001,
  TEX_MIRROR = 0x0002,
  TEX_INVERT = 0x0008,
  TEX_NOWRAP = 0x0010,
  TEX_SAT = 0x0020,
  TEX_ALPHA_SOURCE = 0x0040,
  TEX_TINT = 0x0080,
  TEX_DONT_USE_ALPHA = 0x0100,
  TEX_RGB_TINT = 0x0200,
};

// Without TEX_DECAL the map tiles, whatever TEX_NOWRAP says: 0x0010 gives ttTile, 0x0001 gives
// ttBoth and 0x0011 gives ttDecal.
void DecodeTiling(uint16_t flags, TBitmap3DS& bitmap) {
  if (!(flags & TEX_DECAL))
    bitmap.Tiling = TTileType3DS::ttTile;
  else
    bitmap.Tiling = (flags & TEX_NOWRAP) ? TTileType3DS::ttDecal : TTileType3DS::ttBoth;
  bitmap.IgnoreAlpha = flags & TEX_DONT_USE_ALPHA;
  bitmap.Filter = (flags & TEX_SAT) ? TFilterType3DS::ftSummedArea : TFilterType3DS::ftPyramidal;
  bitmap.Mirror = flags & TEX_MIRROR;
  bitmap.Negative = flags & TEX_INVERT;
  // TEX_TINT is tested first and so wins over TEX_RGB_TINT. 0x0080 gives ttRGBLumaTint, 0x00C0
  // gives ttAlphaTint, and 0x0240 gives ttRGBTint because the alpha flag is not looked at in that
  // branch.
  if (flags & TEX_TINT)
    bitmap.Source = (flags & TEX_ALPHA_SOURCE) ? TTintType3DS::ttAlphaTint : TTintType3DS::ttRGBLumaTint;
  else if (flags & TEX_RGB_TINT)
    bitmap.Source = TTintType3DS::ttRGBTint;
  else
    bitmap.Source = (flags & TEX_ALPHA_SOURCE) ? TTintType3DS::ttAlpha : TTintType3DS::ttRGB;
}

// The Single-valued map settings and the field each fills.
constexpr struct {
  uint16_t tag;
  // FLOAT_PERCENTAGE is stored unscaled, while the integer form is divided by 100 in LoadMap's
  // switch.
  float TBitmap3DS::*field;
} kMapValues[] = {
    {FLOAT_PERCENTAGE, &TBitmap3DS::Percent}, {MAT_MAP_TEXBLUR, &TBitmap3DS::Blur},
    {MAT_MAP_USCALE, &TBitmap3DS::UScale},    {MAT_MAP_VSCALE, &TBitmap3DS::VScale},
    {MAT_MAP_UOFFSET, &TBitmap3DS::UOffset},  {MAT_MAP_VOFFSET, &TBitmap3DS::VOffset},
    {MAT_MAP_ANG, &TBitmap3DS::Rotation},
};

// Unlike the material's own colours, these chunks hold the colour bytes directly, with no
// container to search.
constexpr struct {
  uint16_t tag;
  TFColor3DS TBitmap3DS::*field;
} kMapColours[] = {
    {MAT_MAP_COL1, &TBitmap3DS::Tint1},     {MAT_MAP_COL2, &TBitmap3DS::Tint2},
    {MAT_MAP_RCOL, &TBitmap3DS::RedTint},   {MAT_MAP_GCOL, &TBitmap3DS::GreenTint},
    {MAT_MAP_BCOL, &TBitmap3DS::BlueTint},
};

// The row of the tables above that each material tag (0xA000 to 0xA3FF) has, found once
// when the program is built: what a sub-chunk does is then one look-up.
enum TEntryRow : uint8_t { kNoRow, kColourRow, kPercentageRow, kSwitchRow, kMapRow, kSxpRow };
// kind says which table applies and index is the row in it; for kMapRow and kSxpRow both point
// into kMaps.
struct TEntryRowOf {
  TEntryRow kind;
  uint8_t index;
};
constexpr uint16_t kFirstMaterialTag = 0xA000;
constexpr auto kEntryRows = [] {
  // The braces zero the array, and zero is kNoRow, so tags in no table need no entry. It covers
  // 0x400 tags, from 0xA000 to 0xA3FF.
  std::array<TEntryRowOf, 0x400> rows{};
  auto set = [&rows](uint16_t tag, TEntryRow kind, size_t index) {
    // A tag outside the covered range would be an out-of-bounds write during constant evaluation,
    // which stops the build. The index is kept in a byte, which limits a table to 256 rows.
    rows[tag - kFirstMaterialTag] = {kind, uint8_t(index)};
  };
  for (size_t i = 0; i < std::size(kColours); ++i) set(kColours[i].tag, kColourRow, i);
  for (size_t i = 0; i < std::size(kPercentages); ++i) set(kPercentages[i].tag, kPercentageRow, i);
  for (size_t i = 0; i < std::size(kSwitches); ++i) set(kSwitches[i].tag, kSwitchRow, i);
  for (size_t i = 0; i < std::size(kMaps); ++i) {
    set(kMaps[i].mapTag, kMapRow, i);
    // The procedural-data tag gets the same index as its map tag, so both chunks lead to the same
    // bitmap.
    if (kMaps[i].sxpTag != 0) set(kMaps[i].sxpTag, kSxpRow, i);
  }
  return rows;
}();

// Applies one sub-chunk of a MAT_ENTRY; false when a material does not hold it.
bool ApplyEntryChunk(TStream& source, TChunk3DS* c, TMaterial3DS& m) {
  const uint16_t tag = c->Tag;
  if (tag == MAT_NAME) {
    m.Name = ReadValue<std::string>(source, c);
    return true;
  }
  // Both bounds are tested before the look-up, since MAT_ENTRY may contain tags below 0xA000 or
  // above the table; those get kNoRow and fall to the switch.
  const TEntryRowOf row = tag >= kFirstMaterialTag && tag - kFirstMaterialTag < int(kEntryRows.size())
                              ? kEntryRows[tag - kFirstMaterialTag]
                              : TEntryRowOf{kNoRow, 0};
  switch (row.kind) {
    case kColourRow:
      m.*kColours[row.index].field = ReadColor(source, c);
      return true;
    case kPercentageRow:
      m.*kPercentages[row.index].field = ChunkPercentage(source, c);
      return true;
    case kSwitchRow:
      m.*kSwitches[row.index].field = true;
      return true;
    case kMapRow: {
      TBitmap3DS& bitmap = kMaps[row.index].bitmap(m);
      LoadMap(source, c, bitmap);
      // A bump map can carry its strength in a chunk of its own. It is read after LoadMap so that
      // it overrides a percentage found there: 30 gives 0.3.
      if (tag == MAT_BUMPMAP)
        if (TChunk3DS* p = FindChunk(c, MAT_BUMP_PERCENT)) bitmap.Percent = ReadValue<int16_t>(source, p) / 100.0f;
      return true;
    }
    case kSxpRow: {
      TBitmap3DS& bitmap = kMaps[row.index].bitmap(m);
      // Map chunk and procedural data may come in either order, because LoadMap leaves the two Sxp
      // fields untouched.
      TIpasData data = ReadChunkValue<TIpasData>(source, c);
      // The bytes are moved rather than copied, so the size on the next line has to be taken from
      // the bitmap and not from data.
      bitmap.SxpData = std::move(data.Data);
      bitmap.SxpSize = int32_t(bitmap.SxpData.size());
      return true;
    }
    case kNoRow:
      break;
  }
  switch (tag) {
    // Accepted without effect, so that neither tag can fail the read.
    case MAT_SHIN3PCT:
    case MAT_DECAL:
      return true;
    case MAT_WIRE:
      // Shares its field with MAT_SHADING, so the later of the two in the entry decides.
      m.Shading = TShadeType3DS::stWire;
      return true;
    case MAT_WIRESIZE:
      m.WireSize = ReadValue<float>(source, c);
      return true;
    case MAT_XPFALLIN:
      // The flag is kept as the sign of Transparency: 0.4 read earlier becomes -0.4. It acts on
      // the value held at this moment, which makes the order of the sub-chunks matter.
      m.Transparency = -m.Transparency;
      return true;
    case MAT_SHADING:
      // A plain cast of the stored number; code that switches on Shading must expect values that
      // have no enumerator.
      m.Shading = TShadeType3DS(ReadValue<int16_t>(source, c));
      return true;
    case MAT_ACUBIC: {
      TMatAcubic a = ReadValue<TMatAcubic>(source, c);
      m.Reflection.UseAutoCubic = true;
      // The two masks share bit 0x0001: a flag word of 0x0001 sets both A and B, 0x0008 sets A
      // alone and 0x0010 sets B alone.
      m.Reflection.AutoCubic.CubicFlagA = (a.Flags & 0x0009) != 0;
      m.Reflection.AutoCubic.CubicFlagB = (a.Flags & 0x0011) != 0;
      m.Reflection.AutoCubic.MapSize = int32_t(a.MapSize);
      m.Reflection.AutoCubic.FrameStep = int32_t(a.FrameSkip);
      return true;
    }
    default:
      return false;
  }
}

// The material tags of the tag table (0xA000 to 0xAFFF with a row): an editor writes some
// that the record has no field for (MAT_SUPERSMP when supersampling is on), and a material
// holding one is a sound material.
constexpr uint16_t kLastMaterialTag = 0xAFFF;
// Built from the tag table at compile time, so a tag added there is tolerated in materials without
// a change here.
constexpr auto kKnownMaterialTags = [] {
  std::array<bool, kLastMaterialTag - kFirstMaterialTag + 1> known{};
  for (const TTagRow& row : kTagRows)
    if (row.Tag >= kFirstMaterialTag && row.Tag <= kLastMaterialTag) known[row.Tag - kFirstMaterialTag] = true;
  return known;
}();

bool IsMaterialTag(uint16_t tag) {
  // The range tests must stand before the look-up, as they keep the index inside the array.
  return tag >= kFirstMaterialTag && tag <= kLastMaterialTag && kKnownMaterialTags[tag - kFirstMaterialTag];
}

// Enough for the materials of a scene of a few dozen.
thread_local TSpareBlocks<32> gSpareMaterials(sizeof(TMaterial3DS));

}  // namespace

// The spare blocks all have the size of this record, so a request of another size, as from a
// derived class, goes to the global operator.
void* TMaterial3DS::operator new(size_t size) {
  return size == sizeof(TMaterial3DS) ? gSpareMaterials.Take() : ::operator new(size);
}

// Must make the same choice by size as operator new, or a block would be returned to the wrong
// place. A record goes to the store of the thread that deletes it, which need not be the one that
// created it.
void TMaterial3DS::operator delete(void* p, size_t size) noexcept {
  if (!p) return;
  if (size == sizeof(TMaterial3DS))
    gSpareMaterials.Give(p);
  else
    ::operator delete(p);
}

float ChunkPercentage(TStream& source, TChunk3DS* container) {
  // The integer form is tried first and wins if both are there; 50 gives 0.5, the same scale as
  // the float form. An absent percentage cannot be told from a stored 0.
  if (TChunk3DS* p = FindChunk(container, INT_PERCENTAGE)) return ReadValue<int16_t>(source, p) / 100.0f;
  if (TChunk3DS* p = FindChunk(container, FLOAT_PERCENTAGE)) return ReadValue<float>(source, p);
  return 0;
}

// Handles the direct sub-chunks in order, so a repeated setting ends with its last value. Unknown
// tags are ignored here, in contrast to the strict reading of the entry itself.
void LoadMap(TStream& source, TChunk3DS* mapChunk, TBitmap3DS& bitmap) {
  for (TChunk3DS* c = mapChunk->Children.get(); c; c = c->Sibling.get()) {
    const uint16_t tag = c->Tag;
    bool done = false;
    for (const auto& row : kMapValues)
      if (row.tag == tag) bitmap.*row.field = ReadValue<float>(source, c), done = true;
    for (const auto& row : kMapColours)
      if (row.tag == tag) bitmap.*row.field = FromBytes(ReadValue<TColor24>(source, c)), done = true;
    if (done) continue;
    switch (tag) {
      case INT_PERCENTAGE:
        // Writes the same field as FLOAT_PERCENTAGE, so 75 here equals 0.75 there.
        bitmap.Percent = ReadValue<int16_t>(source, c) / 100.0f;
        break;
      case MAT_MAPNAME:
        bitmap.Name = ReadValue<std::string>(source, c);
        break;
      case MAT_MAP_TILING:
        DecodeTiling(ReadValue<uint16_t>(source, c), bitmap);
        break;
      default:
        break;
    }
  }
}

// Every field is set in place: a fresh record (the lists' usual case) holds no text or list
// that would need freeing, and nothing is copied in from a default record.
void InitBitmap(TBitmap3DS& bitmap) {
  bitmap.Name.clear();
  bitmap.Percent = 0;
  bitmap.Tiling = TTileType3DS::ttTile;
  bitmap.IgnoreAlpha = false;
  bitmap.Filter = TFilterType3DS::ftPyramidal;
  bitmap.Blur = 0;
  bitmap.Mirror = false;
  bitmap.Negative = false;
  // Scales start at 1, unlike the zeros of an empty record, so a map without scale chunks keeps
  // its size.
  bitmap.UScale = bitmap.VScale = 1.0f;
  bitmap.UOffset = bitmap.VOffset = 0;
  bitmap.Rotation = 0;
  bitmap.Source = TTintType3DS::ttRGB;
  bitmap.Tint1 = {0, 0, 0};
  bitmap.Tint2 = {1, 1, 1};
  bitmap.RedTint = {1, 0, 0};
  bitmap.GreenTint = {0, 1, 0};
  bitmap.BlueTint = {0, 0, 1};
  bitmap.SxpSize = 0;
  // Swapping with an empty vector gives the memory back at once, whereas clear would keep the
  // capacity.
  std::vector<uint8_t>().swap(bitmap.SxpData);
}

void InitMaterial(TMaterial3DS& material) {
  TMaterial3DS& m = material;
  m.Name.clear();
  m.Ambient = m.Diffuse = m.Specular = {0, 0, 0};
  m.Shininess = m.ShininessStrength = m.ReflectionBlur = 0;
  m.Transparency = m.TransparencyFalloff = m.SelfIllumination = 0;
  m.WireSize = 1.0f;
  m.Shading = TShadeType3DS::stPhong;
  m.UseReflectionBlur = m.UseTransparencyFalloff = m.TwoSided = m.SelfIlluminated = false;
  m.Additive = m.UseWire = m.WireAbsolute = m.FaceMapped = m.Soften = false;
  m.Reflection.UseAutoCubic = false;
  // In field order: both flags off, a map size of 100 and a frame step of 1.
  m.Reflection.AutoCubic = {false, false, 100, 1};
  // The table names all sixteen bitmaps of the record, so this loop reaches each of them; a bitmap
  // added to the record without a row would keep its old values.
  for (const auto& row : kMaps) InitBitmap(row.bitmap(m));
}

void LoadMaterial(TStream& source, TChunk3DS* entry, TMaterial3DS& material) {
  // Checked before the defaults are set, so a wrong chunk leaves the caller's record unchanged.
  if (!entry || entry->Tag != MAT_ENTRY) Raise3DS(error3ds_invalid_chunk);
  // Needed because the sub-chunks set just the fields they name; without it, a reused record would
  // keep values of the material read before.
  InitMaterial(material);
  for (TChunk3DS* c = entry->Children.get(); c; c = c->Sibling.get()) {
    // Masks the low byte, so the whole range 0x8000 to 0x80FF is skipped before the strict check
    // could refuse it.
    if ((c->Tag & 0xFF00) == 0x8000) continue;  // extended data
    // ApplyEntryChunk must stand first, as it does the reading; the tag table is asked when it
    // returns false. A failure here leaves the record filled up to the refused chunk.
    if (!ApplyEntryChunk(source, c, material) && !IsMaterialTag(c->Tag)) Raise3DS(error3ds_invalid_chunk);
  }
}

}  // namespace pictorra
