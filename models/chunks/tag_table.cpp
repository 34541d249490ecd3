#include "models/chunks/tag_table.h"

#include <iterator>
#include <string>
#include <vector>

namespace pictorra {

namespace {

constexpr size_t kRowCount = std::size(kTagRows);

constexpr bool SortedAndUnique() {
  for (size_t i = 1; i < kRowCount; ++i)
    if (kTagRows[i - 1].Tag >= kTagRows[i].Tag) return false;
  return true;
}
static_assert(SortedAndUnique());
// The tags the format knows by name, every one with its row: a row lost in an edit or a merge
// fails here, where it would otherwise only show as an "UNKNOWN_CHUNK" in a dump. A new tag
// raises the count by one, here and in the tags test.
static_assert(kRowCount == 589);

// A tag's own reading must match its record: a fixed own data is the record's size, and the
// records of variable length that the tree reader passes over are the ones it knows.
constexpr bool OwnDataMatchesRecords() {
  for (const TTagRow& row : kTagRows) {
    if (row.Own != TOwn::Record) continue;
    const TRecord r = row.Record;
    if (RecordBytes(r) == 0 && r != TRecord::Text && r != TRecord::FaceArray && r != TRecord::KFHdr &&
        r != TRecord::NodeHdr)
      return false;
  }
  return true;
}
static_assert(OwnDataMatchesRecords());

// The record reader lets a counted array run past its chunk only by the length of a chunk
// that the tree passes over whole; every such record must be one, but for the faces, whose
// count the tree reads itself. Every kind of record is named here, a counted array or not: a
// new one without fails to compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr bool CountedArraysPassedOverWhole() {
  for (const TTagRow& row : kTagRows) {
    switch (row.Record) {
      case TRecord::PointArray: case TRecord::PointFlagArray: case TRecord::MshMatGroup: case TRecord::TexVerts:
      case TRecord::PosTrack: case TRecord::RotTrack: case TRecord::ScaleTrack: case TRecord::FovTrack:
      case TRecord::RollTrack: case TRecord::ColTrack: case TRecord::MorphTrack: case TRecord::HotTrack:
      case TRecord::FallTrack: case TRecord::HideTrack:
        if (row.Own != TOwn::WholeBody) return false;
        break;
      case TRecord::FaceArray:
        if (row.Own != TOwn::Record) return false;
        break;
      case TRecord::Raw: case TRecord::None: case TRecord::Text: case TRecord::Ipas: case TRecord::XData:
      case TRecord::Int32: case TRecord::Int16: case TRecord::Word: case TRecord::Byte: case TRecord::Single:
      case TRecord::Point: case TRecord::ColorF: case TRecord::Color24: case TRecord::Fog:
      case TRecord::DistanceCue: case TRecord::LayerFog: case TRecord::ViewStandard: case TRecord::ViewUser:
      case TRecord::MatAcubic: case TRecord::MshBoxmap: case TRecord::SmoothGroup: case TRecord::MeshMatrix:
      case TRecord::MeshTextureInfo: case TRecord::DlSpotlight: case TRecord::DlLocalShadow2:
      case TRecord::NCamera: case TRecord::CamRanges: case TRecord::ViewportLayout: case TRecord::ViewportSize:
      case TRecord::ViewportData: case TRecord::KFHdr: case TRecord::KFSeg: case TRecord::NodeHdr:
      case TRecord::BoundBox:
        break;
    }
  }
  return true;
}
#pragma GCC diagnostic pop
static_assert(CountedArraysPassedOverWhole());

// A data line of the dump shows a value (a text, a number or a point), and the map flags a
// word.
constexpr bool DumpLinesMatchRecords() {
  for (const TTagRow& row : kTagRows) {
    const TRecord r = row.Record;
    const bool value = r == TRecord::Text || r == TRecord::Int32 || r == TRecord::Int16 || r == TRecord::Word ||
                       r == TRecord::Byte || r == TRecord::Single || r == TRecord::Point;
    if ((row.Dump == TDump::Value && (!value || !row.Line)) || (row.Dump == TDump::Tiling && r != TRecord::Word))
      return false;
  }
  return true;
}
static_assert(DumpLinesMatchRecords());

// Each tag value's place in kTagRows; kRowCount for a tag without a row.
constexpr auto kRowIndex = [] {
  std::array<uint16_t, 65536> index{};
  index.fill(uint16_t(kRowCount));
  for (size_t i = 0; i < kRowCount; ++i) index[kTagRows[i].Tag] = uint16_t(i);
  return index;
}();

}  // namespace

constexpr std::array<uint8_t, 65536> kTagRecords = TagByteTable([](const TTagRow& row) { return uint8_t(row.Record); });

const TTagRow& TagRow(uint16_t tag) {
  const uint16_t i = kRowIndex[tag];
  return i < kRowCount ? kTagRows[i] : kUnknownTagRow;
}

const std::string& ChunkTagName(uint16_t tag) {
  // Built once, so callers can hold the reference.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    all.reserve(kRowCount + 1);
    for (const TTagRow& row : kTagRows) all.emplace_back(row.Name);
    all.emplace_back(kUnknownTagRow.Name);
    return all;
  }();
  return names[kRowIndex[tag]];
}

}  // namespace pictorra
