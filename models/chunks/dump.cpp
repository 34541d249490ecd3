/*
 * Writes a chunk tree as indented text lines appended to a string list. DumpChunk recurses over
 * the tree: it adds a chunk's header line, lets DumpData add the data lines below it and then goes
 * on to the children, one TAB deeper. DumpData asks the tag table how the chunk's data is shown,
 * loads it from the stream where the row calls for that, and passes it to the value, tiling or
 * record printer. These printers share a TDumpContext, made anew for each chunk that gets data
 * lines.
 */
#include "models/chunks/dump.h"

#include <algorithm>

#include "models/chunks/data.h"
#include "models/chunks/dump_format.h"
#include "models/chunks/tag_table.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

// Refers to the caller's string list, so it must not outlive the DumpChunk call that builds it.
// Indent and Depth must agree, Indent being Depth + 1 TABs: key headers build their indentation
// from Depth, the other data lines use Indent.
struct TDumpContext {
  TStrings& Strings;
  std::string Indent;  // the data indentation: one TAB more than the header line
  int32_t Depth;       // the chunk's depth
  TDumpLevel Level;

  // Adds the line as it stands; a caller that joins pieces puts Indent into the first one itself.
  void Add(const std::string& line) { Strings.Add(line); }
  // The data indentation fills the first "%s" of every data line.
  void Line(const std::string& fmt, std::initializer_list<dump::TVarRec> args) {
    // Indent becomes argument 0, so the first of args is argument 1. A format with more
    // placeholders than arguments, or with one of the wrong kind, raises EConvertError.
    std::vector<dump::TVarRec> all{Indent};
    all.insert(all.end(), args.begin(), args.end());
    Add(dump::FormatList(fmt, all));
  }
  // The format needs three %f after the leading %s.
  void Point(const char* fmt, const TPoint3DS& p) { Line(fmt, {p.X, p.Y, p.Z}); }
  bool Maximum() const { return Level == TDumpLevel::dlMaximumDump; }
};

// The format comes from the chunk's row in the tag table and must suit the type held: %s for a
// text, three %f for a point, %d, %u or %x for an integer, %f for a floating value, in each case
// after the leading %s.
void DumpValue(TDumpContext& d, const char* fmt, const TChunkData& data) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          d.Line(fmt, {StringFromBuffer(v)});
        else if constexpr (std::is_same_v<T, TPoint3DS>)
          d.Point(fmt, v);
        else if constexpr (std::is_arithmetic_v<T>)
          d.Line(fmt, {v});
        // A record of another kind has no line of this form.
      },
      data.Value);
}

// Colour lines are built from pieces formatted apart.
void DumpColor(TDumpContext& d, float r, float g, float b) {
  // Only the first piece takes the indentation. For 1, 0.5 and 0 the line reads "Color R:  1.00,
  // G:  0.50,  B:  0.00".
  d.Add(dump::Format("%sColor R:  %f, ", {d.Indent, r}) + dump::Format(" G:  %f, ", {g}) + dump::Format(" B:  %f", {b}));
}

// The channels are whole numbers here, so they go through %d; %f would refuse them.
void DumpColor24(TDumpContext& d, const TColor24& c) {
  d.Add(dump::Format("%sColor R: %d, ", {d.Indent, c.Red}) + dump::Format(" G: %d, ", {c.Green}) + dump::Format(" B: %d", {c.Blue}));
}

void DumpMatrix(TDumpContext& d, const TMeshMatrix& m) {
  // Twelve values, three to a line: k takes 0, 3, 6 and 9, so the second line shows elements 3, 4
  // and 5, each behind its index.
  for (int k = 0; k < 12; k += 3) d.Line("%s[%d]  %f [%d]  %f [%d]  %f", {k, m[k], k + 1, m[k + 1], k + 2, m[k + 2]});
}

// Names are printed in table order. Each text has to end in ", " because DumpTiling cuts the last
// two characters off the finished line.
constexpr struct {
  uint16_t bit;
  const char* text;
} kTilingFlags[] = {
    {0x0001, " TEX_DECAL, "}, {0x0002, " TEX_MIRROR, "},       {0x0004, " TEX_UNUSED1, "},
    {0x0008, " TEX_INVERT, "}, {0x0010, " TEX_NOWRAP, "},      {0x0020, " TEX_SAT, "},
    {0x0040, " TEX_ALPHA_SOURCE, "}, {0x0080, " TEX_TINT, "}, {0x0100, " TEX_DONT_USE_ALPHA, "},
    {0x0200, " TEX_RGB_TINT, "},
};

// For flags 0x0011 the pieces " TEX_DECAL, " and " TEX_NOWRAP, " are appended and the last two
// characters cut, which gives "Map Flags:  TEX_DECAL,  TEX_NOWRAP".
void DumpTiling(TDumpContext& d, uint16_t flags) {
  std::string line = dump::Format("%sMap Flags: ", {d.Indent});
  if (flags == 0) {
    line += " NONE";
  } else {
    for (const auto& f : kTilingFlags)
      if (flags & f.bit) line += f.text;
    // Drops the ", " after the last name, or the ": " when only bits 10..15 are set.
    line.erase(line.size() - 2);
  }
  d.Add(line);
}

// Node flag names, in the order they are listed; a mask of several bits names the group.
constexpr struct {
  // Keeps the two flag words of a node header apart, as they reuse the same bits: 0x0008 is
  // NODE_OFF in word 1 and NODE_ANI_HIDDEN in word 2.
  uint8_t word;  // 1 or 2
  uint16_t mask;
  const char* line;
} kNodeFlags[] = {
    {1, 0x0004, "%sNODE_RENDOB_HIDE"}, {1, 0x0008, "%sNODE_OFF"},       {1, 0x0010, "%sATKEY1"},
    {1, 0x0020, "%sATKEY2"},           {1, 0x0040, "%sATKEY3"},         {1, 0x0080, "%sATKEY4"},
    {1, 0x0100, "%sATKEY5"},           {1, 0x01F0, "%sATKEYFLAGS"},     {1, 0x0200, "%sMARK_NODE"},
    {1, 0x0400, "%sDISABLE_NODE"},     {1, 0x0800, "%sHIDE_NODE"},      {1, 0x1000, "%sFAST_NODE"},
    {1, 0x4000, "%sPRIMARY_NODE"},     {1, 0x8000, "%sNODE_CALC_PATH"}, {2, 0x0001, "%sNODE_HAS_PATH"},
    {2, 0x0002, "%sNODE_AUTO_SMOOTH"}, {2, 0x0004, "%sNODE_FROZEN"},    {2, 0x0008, "%sNODE_ANI_HIDDEN"},
    {2, 0x0010, "%sNODE_MOTION_BLUR"}, {2, 0x0020, "%sNODE_BLUR_BRANCH"}, {2, 0x0040, "%sNODE_MORPH_MTL"},
    {2, 0x0080, "%sNODE_MORPH_OB"},
};

// Adds one line per matching table entry, at the maximum level only.
void DumpNodeFlags(TDumpContext& d, uint8_t word, uint16_t flags) {
  if (!d.Maximum()) return;
  // Any bit of a mask is enough for a match. Word 1 with 0x0010 gives both ATKEY1 and ATKEYFLAGS,
  // since 0x01F0 covers that bit too.
  for (const auto& f : kNodeFlags)
    if (f.word == word && (flags & f.mask)) d.Line(f.line, {});
}

void DumpNodeHdr(TDumpContext& d, const TNodeHdr& h) {
  d.Line("%sObject Name: %s", {StringFromBuffer(h.ObjName)});
  // Both words are shown in hex whatever the level, so a bit without a name, such as 0x2000 of
  // word 1, can still be seen.
  d.Line("%sFlags 1: $%x", {h.Flags1});
  DumpNodeFlags(d, 1, h.Flags1);
  d.Line("%sFlags 2: $%x", {h.Flags2});
  DumpNodeFlags(d, 2, h.Flags2);
  // An index of -1 marks a node without a parent. Another index is printed as stored, without a
  // check that such a node exists.
  if (h.ParentIndex == -1)
    d.Line("%sNo Parent", {});
  else
    d.Line("%sParent %d", {h.ParentIndex});
}

// The value lines of one key of each kind of track.
void DumpTrackValue(TDumpContext& d, const TPosTrackTag& t, size_t i) { d.Point("%sObject at  %f,  %f,  %f", t.PositionList[i]); }
// A rotation key takes two lines, the angle and then the axis. The angle is printed as stored,
// without converting its unit.
void DumpTrackValue(TDumpContext& d, const TRotTrackTag& t, size_t i) {
  const TKFRotKey3DS& r = t.RotationKeys[i];
  d.Line("%sRotation of  %f", {r.Angle});
  d.Line("%sAxis of  %f,  %f,  %f", {r.X, r.Y, r.Z});
}
void DumpTrackValue(TDumpContext& d, const TScaleTrackTag& t, size_t i) { d.Point("%sScale of  %f,  %f,  %f", t.ScaleList[i]); }
void DumpTrackValue(TDumpContext& d, const TFovTrackTag& t, size_t i) { d.Line("%sCamera FOV of  %f", {t.FOVList[i]}); }
void DumpTrackValue(TDumpContext& d, const TRollTrackTag& t, size_t i) { d.Line("%sCamera Roll of  %f", {t.RollList[i]}); }
// Shares DumpColor with the floating-point colour records, so both kinds of line look alike.
void DumpTrackValue(TDumpContext& d, const TColTrackTag& t, size_t i) {
  const TFColor3DS& c = t.ColorList[i];
  DumpColor(d, c.Red, c.Green, c.Blue);
}
void DumpTrackValue(TDumpContext& d, const TMorphTrackTag& t, size_t i) { d.Line("%sMorph to %s", {StringFromBuffer(t.MorphList[i])}); }
void DumpTrackValue(TDumpContext& d, const THotTrackTag& t, size_t i) { d.Line("%sHotspot angle of  %f", {t.HotspotList[i]}); }
void DumpTrackValue(TDumpContext& d, const TFallTrackTag& t, size_t i) { d.Line("%sFalloff Angle of  %f", {t.FalloffList[i]}); }
void DumpTrackValue(TDumpContext&, const THideTrackTag&, size_t) {}

// The number of values a track really holds, which DumpTrack uses as a bound. A new kind of track
// needs an overload here and one of DumpTrackValue, or DumpTrack does not compile for it.
size_t ValueCount(const TPosTrackTag& t) { return t.PositionList.size(); }
size_t ValueCount(const TRotTrackTag& t) { return t.RotationKeys.size(); }
size_t ValueCount(const TScaleTrackTag& t) { return t.ScaleList.size(); }
size_t ValueCount(const TFovTrackTag& t) { return t.FOVList.size(); }
size_t ValueCount(const TRollTrackTag& t) { return t.RollList.size(); }
size_t ValueCount(const TColTrackTag& t) { return t.ColorList.size(); }
size_t ValueCount(const TMorphTrackTag& t) { return t.MorphList.size(); }
size_t ValueCount(const THotTrackTag& t) { return t.HotspotList.size(); }
size_t ValueCount(const TFallTrackTag& t) { return t.FalloffList.size(); }
// This track is printed without values, so its key headers are counted instead and the count adds
// no further limit.
size_t ValueCount(const THideTrackTag& t) { return t.KeyHdrList.size(); }

// Writes a summary line and then, for each key, its header line followed by its value lines. Keys
// are listed at the medium level as well, unlike vertices and faces.
template <class TTrack>
void DumpTrack(TDumpContext& d, const TTrack& t) {
  const int32_t count = t.TrackHdr.KeyCount;
  // Shows the count from the track header, which may differ from the keys listed below it. With a
  // KeyCount of 5, three key headers and four values, the line says "5 Keys" and three keys
  // follow. A negative count is printed too, but lists nothing: it is tested before the cast to
  // size_t, which would turn it into a huge number.
  d.Line("%s%d Keys, Flags: $%x", {count, t.TrackHdr.Flags});
  // Only keys that were really read are listed, whatever the header claims.
  size_t n = count > 0 ? std::min({static_cast<size_t>(count), t.KeyHdrList.size(), ValueCount(t)}) : 0;
  for (size_t i = 0; i < n; ++i) {
    // Takes a depth and makes its own TABs; Depth + 1 puts the key in line with d.Indent.
    DumpKeyHeader(d.Strings, t.KeyHdrList[i], d.Depth + 1);
    DumpTrackValue(d, t, i);
  }
}

// The records without lines of their own: the values (a row's Line shows them), the blocks
// kept as they stand and the smoothing groups.
template <class T>
constexpr bool kNoRecordLines = std::is_same_v<T, std::string> || std::is_arithmetic_v<T> ||
                                std::is_same_v<T, TPoint3DS> || std::is_same_v<T, TIpasData> ||
                                std::is_same_v<T, TXDataEntry> || std::is_same_v<T, TRawData> ||
                                std::is_same_v<T, TSmoothGroup>;

// The lines of a chunk's record; a record without lines of its own adds nothing. Every kind
// of record has its lines here or is one of kNoRecordLines: a new one fails to compile.
void DumpRecord(TDumpContext& d, const TChunkData& data) {
  // The branch is chosen at compile time for each alternative of the variant, so a branch may use
  // fields that just its own record types have.
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, TColorF>) {
          DumpColor(d, r.Red, r.Green, r.Blue);
        } else if constexpr (std::is_same_v<T, TColor24>) {
          DumpColor24(d, r);
        } else if constexpr (std::is_same_v<T, TFog> || std::is_same_v<T, TDistanceCue>) {
          // Both record types name these four fields alike and so share the lines.
          d.Line("%sNear plane at  %f", {r.NearPlane});
          d.Line("%sNear Density of  %f", {r.NearDensity});
          d.Line("%sFar plane at  %f", {r.FarPlane});
          d.Line("%sFar Density of  %f", {r.FarDensity});
        } else if constexpr (std::is_same_v<T, TLayerFog>) {
          d.Line("%sFog Z range is  %f to  %f", {r.ZMin, r.ZMax});
          d.Line("%sFog Density is  %f", {r.Density});
          d.Line("%sFog type of $%x", {r.FogType});
        } else if constexpr (std::is_same_v<T, TViewStandard> || std::is_same_v<T, TViewUser>) {
          d.Point("%sTarget at  %f,  %f,  %f", r.Target);
          d.Line("%sView Width of  %f", {r.ViewWidth});
          // Has to be if constexpr: the angle lines are then compiled for TViewUser alone.
          if constexpr (std::is_same_v<T, TViewUser>) {
            d.Line("%sHorizontal View angle of  %f", {r.HorizAngle});
            d.Line("%sVertical View angle of  %f", {r.VertAngle});
            d.Line("%sBank angle of  %f", {r.BankAngle});
          }
        } else if constexpr (std::is_same_v<T, TPointArray>) {
          // The stored count is printed at each data level, the elements only at the maximum one.
          // The loop is bounded by the loaded list as well: a Count of 8 with five points loaded
          // prints "8 Vertices" and then vertices 0 to 4. The flag, face and texture vertex arrays
          // below follow the same rule.
          d.Line("%s%d Vertices", {r.Count});
          if (d.Maximum())
            for (size_t i = 0; i < std::min<size_t>(r.Count, r.Points.size()); ++i)
              d.Line("%sVertex %d at  %f,  %f,  %f", {i, r.Points[i].X, r.Points[i].Y, r.Points[i].Z});
        } else if constexpr (std::is_same_v<T, TPointFlagArray>) {
          d.Line("%sFlags: %d", {r.Count});
          if (d.Maximum())
            for (size_t i = 0; i < std::min<size_t>(r.Count, r.FlagList.size()); ++i)
              d.Line("%sFlag %d is %d", {i, r.FlagList[i]});
        } else if constexpr (std::is_same_v<T, TFaceArray>) {
          d.Line("%s%d Faces", {r.Count});
          if (d.Maximum())
            for (size_t i = 0; i < std::min<size_t>(r.Count, r.Faces.size()); ++i) {
              const TFace3DS& f = r.Faces[i];
              d.Line("%sFace %d Vertices %d, %d, %d and flag $%x", {i, f.V1, f.V2, f.V3, f.Flags});
            }
        } else if constexpr (std::is_same_v<T, TMshMatGroup>) {
          d.Line("%sMaterial Name of %s", {StringFromBuffer(r.MatName)});
          // Gives just the number of faces; the group's face list is not printed at any level.
          d.Line("%sAssigned to %d Faces", {r.Count});
        } else if constexpr (std::is_same_v<T, TTexVerts>) {
          d.Line("%s%d Vertices", {r.Count});
          if (d.Maximum())
            for (size_t i = 0; i < std::min<size_t>(r.Count, r.TexVerts.size()); ++i)
              d.Line("%sVertex %d with tex vert of  %f,  %f", {i, r.TexVerts[i].U, r.TexVerts[i].V});
        } else if constexpr (std::is_same_v<T, TMeshMatrix>) {
          DumpMatrix(d, r);
        } else if constexpr (std::is_same_v<T, TMeshTextureInfo>) {
          d.Line("%sMap Type of %d", {r.MapType});
          d.Line("%sX Tiling of  %f", {r.XTiling});
          d.Line("%sY Tiling of  %f", {r.YTiling});
          d.Point("%sIcon position of  %f,  %f,  %f", r.IconPosition);
          DumpMatrix(d, r.Matrix);
          d.Line("%sScaling Value of  %f", {r.Scaling});
          d.Line("%sPlanar Icon Width of  %f", {r.PlanarIconWidth});
          d.Line("%sPlanar Icon Height of  %f", {r.PlanarIconHeight});
          d.Line("%sCylinder Icon Height of  %f", {r.CylinderIconHeight});
        } else if constexpr (std::is_same_v<T, TMshBoxmap>) {
          // The heading is written even when there are no names to follow.
          d.Line("%sBoxmap consists of the following materials:", {});
          for (const std::string& name : r.Names) d.Line("%s%s", {StringFromBuffer(name)});
        } else if constexpr (std::is_same_v<T, TDlSpotlight>) {
          d.Point("%sTarget at  %f, %f, %f", r.Target);
          // Joined from two pieces and passed to Add, so Indent is given by hand.
          d.Add(dump::Format("%sHotspot cone of  %f, ", {d.Indent, r.Hotspot}) + dump::Format(" Falloff cone of  %f", {r.Falloff}));
        } else if constexpr (std::is_same_v<T, TDlLocalShadow2>) {
          d.Line("%sShadow bias of  %f", {r.ShadowBias});
          d.Line("%sShadow filter of  %f", {r.ShadowFilter});
          // The cast is there for %f, which raises EConvertError on an integer. A size of 512
          // prints as "512.00".
          d.Line("%sShadow Map Size of  %f", {static_cast<double>(r.ShadowMapSize)});
        } else if constexpr (std::is_same_v<T, TNCamera>) {
          d.Point("%sCamera at  %f,  %f,  %f", r.CameraPos);
          d.Point("%sTarget at  %f,  %f,  %f", r.TargetPos);
          d.Add(dump::Format("%sBank angle of  %f", {d.Indent, r.BankAngle}) + dump::Format(" and a foc of  %f", {r.FocalLength}));
        } else if constexpr (std::is_same_v<T, TCamRanges>) {
          d.Line("%sCamera near range is  %f and far range is  %f", {r.NearRange, r.FarRange});
        } else if constexpr (std::is_same_v<T, TViewportLayout>) {
          d.Line("%sForm of %d", {r.Form});
          d.Line("%sTop of %d", {r.Top});
          d.Line("%sReady of %d", {r.Ready});
          d.Line("%sWState of %d", {r.WState});
          d.Line("%sSwap WS of %d", {r.SwapWS});
          d.Line("%sSwap Port of %d", {r.SwapPort});
          d.Line("%sSwap Cur of %d", {r.SwapCur});
        } else if constexpr (std::is_same_v<T, TViewportSize>) {
          d.Line("%sWork Area X: %d Y: %d W: %d H: %d", {r.X, r.Y, r.Width, r.Height});
        } else if constexpr (std::is_same_v<T, TViewportData>) {
          d.Line("%sFlags: $%x", {r.Flags});
          d.Line("%sAxis Lockouts of $%x", {r.AxisLockouts});
          d.Line("%sWindow Position of %d, %d", {r.WinX, r.WinY});
          d.Line("%sWindow Size of %d, %d", {r.WinWidth, r.WinHeight});
          d.Line("%sWindow View of %d", {r.View});
          d.Line("%sZoom Factor of  %f", {r.ZoomFactor});
          d.Point("%sWorld Center of  %f, %f, %f", r.Center);
          d.Line("%sHorizontal Angle of  %f", {r.HorizAngle});
          d.Line("%sVertical Angle of  %f", {r.VertAngle});
          d.Line("%sCamera Name of %s", {StringFromBuffer(r.CameraName)});
        } else if constexpr (std::is_same_v<T, TMatAcubic>) {
          d.Line("%sShade level of %d", {r.ShadeLevel});
          d.Line("%sAntialias level of %d", {r.AntiAlias});
          d.Line("%sFlags: %d", {r.Flags});
          d.Line("%sMap Size of %d", {r.MapSize});
          d.Line("%sFrame skip of %d", {r.FrameSkip});
        } else if constexpr (std::is_same_v<T, TKFSeg>) {
          d.Line("%sSegment starts at %d and ends at %d", {r.SegStart, r.SegEnd});
        } else if constexpr (std::is_same_v<T, TKFHdr>) {
          d.Line("%sRevision level of $%x", {r.Revision});
          d.Line("%sFilename %s", {StringFromBuffer(r.FileName)});
          d.Line("%sAnimation length of %d", {r.AnimLength});
        } else if constexpr (std::is_same_v<T, TNodeHdr>) {
          DumpNodeHdr(d, r);
        } else if constexpr (std::is_same_v<T, TBoundBox>) {
          d.Point("%sMinimum at  %f,  %f,  %f", r.Min);
          d.Point("%sMaximum at  %f,  %f,  %f", r.Max);
        } else if constexpr (std::is_same_v<T, TPosTrackTag> || std::is_same_v<T, TRotTrackTag> ||
                             std::is_same_v<T, TScaleTrackTag> || std::is_same_v<T, TFovTrackTag> ||
                             std::is_same_v<T, TRollTrackTag> || std::is_same_v<T, TColTrackTag> ||
                             std::is_same_v<T, TMorphTrackTag> || std::is_same_v<T, THotTrackTag> ||
                             std::is_same_v<T, TFallTrackTag> || std::is_same_v<T, THideTrackTag>) {
          // Overloads of ValueCount and DumpTrackValue pick what is specific to each kind of
          // track.
          DumpTrack(d, r);
        } else {
          // The condition depends on T, so it is checked for just those alternatives that reach
          // this last branch.
          static_assert(kNoRecordLines<T>, "a kind of record without dump lines belongs in kNoRecordLines");
        }
      },
      data.Value);
}

// Adds the data lines of one chunk. The row's Dump kind decides first whether the stream is
// touched at all, then which printer gets the data.
void DumpData(TStream& source, TDumpContext& d, TChunk3DS* chunk) {
  const TTagRow& row = TagRow(chunk->Tag);
  switch (row.Dump) {
    // The chunk keeps its header line and its data is not loaded.
    case TDump::None:
      return;
    case TDump::ParentName:
      // Never read from the stream: only the tree reader gives it a text.
      if (const std::string* name = ChunkDataAs<std::string>(chunk))
        d.Line("%sParent Name: %s", {StringFromBuffer(*name)});
      else
        d.Line("%sNo Parent", {});
      return;
    case TDump::Loaded:
      // Printed only when a reader left the data loaded; the dump does not load it.
      if (chunk->Data) DumpRecord(d, *chunk->Data);
      return;
    // These three kinds need the data, so they leave the switch for the common load below.
    case TDump::Value:
    case TDump::Record:
    case TDump::Tiling:
      break;
  }
  // May throw on a stream error; the header line is in the list by then and stays there.
  LoadChunkData(source, chunk);
  // Without data after the load there is nothing to show, and the printers below dereference it.
  if (!chunk->Data) return;
  // The row's Line is used for this kind alone; the other printers carry their own formats.
  if (row.Dump == TDump::Value) {
    DumpValue(d, row.Line, *chunk->Data);
  } else if (row.Dump == TDump::Tiling) {
    if (const auto* flags = ChunkDataAs<uint16_t>(chunk)) DumpTiling(d, *flags);
  } else {
    DumpRecord(d, *chunk->Data);
  }
}

}  // namespace

// The test comes before the cast, since a negative depth turned into size_t would ask for an
// enormous string.
std::string DumpIndent(int32_t depth) { return std::string(depth > 0 ? static_cast<size_t>(depth) : 0, '\t'); }

// The arguments are numbered from 0, so %3:x goes back to the size that %d has just used and shows
// it again in hex. A tag of 0x4D4D and a size of 1234 give "($4D4D), Length is 1234 ($4D2)".
void DumpChunkHeader(TStrings& strings, const TChunk3DS* chunk, int32_t depth) {
  strings.Add(dump::Format("%sChunk %s ($%x), Length is %d ($%3:x)",
                     {DumpIndent(depth), ChunkTagName(chunk->Tag), chunk->Tag, chunk->Size}));
}

// A value whose flag is clear is left out, even if the key holds a number for it. Frame 10 with
// tension 0.5 and bias 0.25 flagged reads "Frame 10, Tens 0.50, Bias 0.25".
void DumpKeyHeader(TStrings& strings, const TKeyHeader3DS& key, int32_t depth) {
  std::string line = dump::Format("%sFrame %d", {DumpIndent(depth), key.Frame});
  if (key.Flags & kKeyUsesTension) line += dump::Format(", Tens %.2f", {key.Tension});
  if (key.Flags & kKeyUsesContinuity) line += dump::Format(", Cont %.2f", {key.Continuity});
  if (key.Flags & kKeyUsesBias) line += dump::Format(", Bias %.2f", {key.Bias});
  if (key.Flags & kKeyUsesEaseTo) line += dump::Format(", Ease to %.2f", {key.EaseTo});
  if (key.Flags & kKeyUsesEaseFrom) line += dump::Format(", Ease from %.2f", {key.EaseFrom});
  strings.Add(line);
}

// The chunk must not be null, as it is used at once. Its own siblings are not visited, so the
// listing stays within this subtree.
void DumpChunk(TStream& source, TStrings& strings, TChunk3DS* chunk, int32_t depth, TDumpLevel level) {
  DumpChunkHeader(strings, chunk, depth);
  // Tags 0x0000 and 0x0001 get a header line but no data lines at any level; their children are
  // still walked.
  if (level != TDumpLevel::dlTerseDump && chunk->Tag != 0x0000 && chunk->Tag != 0x0001) {
    TDumpContext d{strings, DumpIndent(depth + 1), depth, level};
    DumpData(source, d, chunk);
  }
  // Siblings are handled by the loop and children by recursion, so the call stack grows with the
  // nesting of the tree, not with the number of chunks. The tree keeps ownership throughout.
  for (TChunk3DS* c = chunk->Children.get(); c; c = c->Sibling.get()) DumpChunk(source, strings, c, depth + 1, level);
}

}  // namespace pictorra
