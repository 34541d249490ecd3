/*
 * Turns the chunks of a 3D Studio database into plain settings records. The four readers named
 * after settings zero the caller's record, return early if the section they need is absent, build
 * a local record from defaults plus whatever chunks exist, and assign it at the end. Chunk data is
 * loaded from the stream only when a setting asks for it. LoadViewport writes straight into the
 * record it is given, so ViewportSettings hands it a local one.
 */
#include "models/file3ds/scene_settings.h"

#include "models/chunks/tags.h"

namespace pictorra {

namespace {

// Reads Chunk's record of kind T and releases the chunk's data again.
template <class T>
T ReadRecord(TStream& source, TChunk3DS* chunk) {
  // The load must come first: TakeChunkData gets only the chunk, not the stream.
  LoadChunkData(source, chunk);
  return TakeChunkData<T>(chunk);
}

TFColor3DS ColorOf(const TColorF& c) { return {c.Red, c.Green, c.Blue}; }
// Scales a byte colour to the range of the float ones: 0 gives 0, 51 gives 0.2 and 255 gives 1.
TFColor3DS ColorOf(const TColor24& c) { return {c.Red / 255.0f, c.Green / 255.0f, c.Blue / 255.0f}; }

// Null when there is no MDATA; callers must test for that before they touch its children.
TChunk3DS* MeshData(TDatabase3DS& db) { return FindChunk(db.TopChunk.get(), MDATA); }

}  // namespace

void InitMeshSettings(TMeshSet3DS& settings) {
  // Starting from a fresh record resets the fields not listed below too, such as ObjectConstants,
  // when the caller's record has been used before.
  settings = TMeshSet3DS{};
  settings.MasterScale = 1.0f;
  settings.Shadow.Bias = 1.0f;
  settings.Shadow.RayBias = 1.0f;
  settings.Shadow.MapSize = 512;
  settings.Shadow.Filter = 3.0f;
  settings.Ambient = {0.39216f, 0.39216f, 0.39216f};
}

void InitAtmosphere(TAtmosphere3DS& atmosphere) {
  atmosphere = TAtmosphere3DS{};
  atmosphere.Fog.FarPlane = 1000.0f;
  atmosphere.Fog.FarDensity = 100.0f;
  atmosphere.Fog.FogBackground = true;
  atmosphere.LayerFog.ZMax = 100.0f;
  atmosphere.LayerFog.Density = 50.0f;
  atmosphere.LayerFog.FogBackground = true;
  atmosphere.DistanceCue.FarPlane = 1000.0f;
  atmosphere.DistanceCue.FarDim = 100.0f;
}

void InitBackground(TBackground3DS& background) {
  background = TBackground3DS{};
  background.Gradient.Midpoint = 0.5f;
}

void InitViewport(TViewport3DS& viewport) {
  viewport = TViewport3DS{};
  viewport.ViewType = TViewType3DS::vtTopView3DS;
  viewport.Size = {0, 0, 1000, 1000};
  viewport.Ortho.Zoom = 0.7395f;
  viewport.User.Zoom = 0.7395f;
  viewport.User.HorizAngle = 20.0f;
  viewport.User.VertAngle = 30.0f;
}

void MeshSettings(TStream& source, TDatabase3DS& db, TMeshSet3DS& settings) {
  // Cleared before the lookup, so that the early return leaves zeros and not the caller's old
  // values.
  settings = TMeshSet3DS{};
  TChunk3DS* m = MeshData(db);
  if (!m) return;
  TMeshSet3DS s;
  InitMeshSettings(s);
  // Null for an MDATA without children, so the searches below rely on FindSibling accepting null.
  TChunk3DS* first = m->Children.get();
  if (TChunk3DS* c = FindSibling(first, MASTER_SCALE)) s.MasterScale = ReadRecord<float>(source, c);
  if (TChunk3DS* c = FindSibling(first, LO_SHADOW_BIAS)) s.Shadow.Bias = ReadRecord<float>(source, c);
  if (TChunk3DS* c = FindSibling(first, RAY_BIAS)) s.Shadow.RayBias = ReadRecord<float>(source, c);
  if (TChunk3DS* c = FindSibling(first, SHADOW_MAP_SIZE)) s.Shadow.MapSize = ReadRecord<int16_t>(source, c);
  if (TChunk3DS* c = FindSibling(first, SHADOW_FILTER)) s.Shadow.Filter = ReadRecord<float>(source, c);
  if (TChunk3DS* a = FindSibling(first, AMBIENT_LIGHT)) {
    // A linear colour, when there is one, replaces the other; in each pair the float form wins.
    if (TChunk3DS* c = FindChunk(a, COLOR_F))
      s.Ambient = ColorOf(ReadRecord<TColorF>(source, c));
    else if (TChunk3DS* c24 = FindChunk(a, COLOR_24))
      s.Ambient = ColorOf(ReadRecord<TColor24>(source, c24));
    // A separate test, not an else, so it runs after the pair above and overwrites it: with
    // COLOR_24 and LIN_COLOR_F both present, the byte colour is read first and the linear one is
    // kept.
    if (TChunk3DS* c = FindChunk(a, LIN_COLOR_F))
      s.Ambient = ColorOf(ReadRecord<TColorF>(source, c));
    else if (TChunk3DS* c24 = FindChunk(a, LIN_COLOR_24))
      s.Ambient = ColorOf(ReadRecord<TColor24>(source, c24));
  }
  if (TChunk3DS* c = FindSibling(first, O_CONSTS)) s.ObjectConstants = ReadRecord<TPoint3DS>(source, c);
  // Assigned once at the end, so a read that throws leaves the caller's record zeroed and not half
  // filled.
  settings = s;
}

void AtmosphereSettings(TStream& source, TDatabase3DS& db, TAtmosphere3DS& atmosphere) {
  atmosphere = TAtmosphere3DS{};
  TChunk3DS* m = MeshData(db);
  if (!m) return;
  TAtmosphere3DS a;
  InitAtmosphere(a);
  // Without FOG the whole atmosphere keeps its defaults, whatever else the file holds.
  TChunk3DS* fog = FindChunk(m, FOG);
  if (fog) {
    TFog f = ReadRecord<TFog>(source, fog);
    a.Fog.NearPlane = f.NearPlane;
    a.Fog.NearDensity = f.NearDensity;
    a.Fog.FarPlane = f.FarPlane;
    a.Fog.FarDensity = f.FarDensity;
    if (TChunk3DS* c = FindChunk(fog, COLOR_F)) a.Fog.Color = ColorOf(ReadRecord<TColorF>(source, c));
    // The default is true, but once FOG exists the flag chunk alone decides: a FOG without
    // FOG_BGND gives false.
    a.Fog.FogBackground = FindChunk(fog, FOG_BGND) != nullptr;

    if (TChunk3DS* layer = FindChunk(m, LAYER_FOG)) {
      TLayerFog l = ReadRecord<TLayerFog>(source, layer);
      a.LayerFog.ZMin = l.ZMin;
      a.LayerFog.ZMax = l.ZMax;
      a.LayerFog.Density = l.Density;
      // FogType packs the background flag and the falloff into one word. Bit 0x2 is tested before
      // 0x1, so 0x100003 gives a fogged background and lfTopFall.
      a.LayerFog.FogBackground = (l.FogType & 0x100000) != 0;
      a.LayerFog.Falloff = (l.FogType & 0x2)   ? TLayerFogFalloff3DS::lfTopFall
                           : (l.FogType & 0x1) ? TLayerFogFalloff3DS::lfBottomFall
                                               : TLayerFogFalloff3DS::lfNoFall;
      if (TChunk3DS* c = FindChunk(layer, COLOR_F)) a.LayerFog.Color = ColorOf(ReadRecord<TColorF>(source, c));
    }
    if (TChunk3DS* cue = FindChunk(m, DISTANCE_CUE)) {
      TDistanceCue d = ReadRecord<TDistanceCue>(source, cue);
      a.DistanceCue.NearPlane = d.NearPlane;
      a.DistanceCue.NearDim = d.NearDensity;
      a.DistanceCue.FarPlane = d.FarPlane;
      a.DistanceCue.FarDim = d.FarDensity;
      a.DistanceCue.DimBackground = FindChunk(cue, DCUE_BGND) != nullptr;
    }
    // The first match wins: with both USE_LAYER_FOG and USE_DISTANCE_CUE present the result is
    // atUseLayerFog. With none of them the settings read above are still returned, only marked
    // atNoAtmo.
    a.Active = FindChunk(m, USE_FOG)            ? TAtmosphereType3DS::atUseFog
               : FindChunk(m, USE_LAYER_FOG)    ? TAtmosphereType3DS::atUseLayerFog
               : FindChunk(m, USE_DISTANCE_CUE) ? TAtmosphereType3DS::atUseDistanceCue
                                                : TAtmosphereType3DS::atNoAtmo;
  }
  atmosphere = a;
}

void BackgroundSettings(TStream& source, TDatabase3DS& db, TBackground3DS& background) {
  background = TBackground3DS{};
  TChunk3DS* m = MeshData(db);
  if (!m) return;
  TBackground3DS b;
  InitBackground(b);
  if (TChunk3DS* c = FindChunk(m, BIT_MAP)) b.BitmapName = ReadRecord<std::string>(source, c);
  if (TChunk3DS* solid = FindChunk(m, SOLID_BGND)) {
    if (TChunk3DS* c = FindChunk(solid, COLOR_F)) b.Solid = ColorOf(ReadRecord<TColorF>(source, c));
    // Read second so that the linear colour wins when both exist. Byte colours are not looked for
    // here, unlike for the ambient light.
    if (TChunk3DS* c = FindChunk(solid, LIN_COLOR_F)) b.Solid = ColorOf(ReadRecord<TColorF>(source, c));
  }
  if (TChunk3DS* grad = FindChunk(m, V_GRADIENT)) {
    b.Gradient.Midpoint = ReadRecord<float>(source, grad);
    // Top, middle and bottom are the first three colours; linear ones replace them one by one.
    for (uint16_t tag : {COLOR_F, LIN_COLOR_F}) {
      // The slots start again at Top for each tag. Three COLOR_F and one LIN_COLOR_F give a linear
      // Top, while Middle and Bottom keep their COLOR_F values; a fourth chunk of a tag is
      // ignored.
      TFColor3DS* slots[] = {&b.Gradient.Top, &b.Gradient.Middle, &b.Gradient.Bottom};
      TChunk3DS* c = FindChunk(grad, tag);
      for (TFColor3DS* slot : slots) {
        if (!c) break;
        *slot = ColorOf(ReadRecord<TColorF>(source, c));
        // The search resumes after the current chunk; starting at the chunk itself would find it
        // again and fill every slot with one colour.
        c = FindSibling(c->Sibling.get(), tag);
      }
    }
  }
  // Bitmap comes before solid and solid before gradient. The choice sets only Active; the data of
  // the other kinds stays filled in.
  b.Active = FindChunk(m, USE_BIT_MAP)      ? TBackgroundType3DS::btUseBitmapBgnd
             : FindChunk(m, USE_SOLID_BGND) ? TBackgroundType3DS::btUseSolidBgnd
             : FindChunk(m, USE_V_GRADIENT) ? TBackgroundType3DS::btUseVGradientBgnd
                                            : TBackgroundType3DS::btNoBgnd;
  background = std::move(b);
}

void ViewportSettings(TStream& source, TDatabase3DS& db, TViewport3DS& viewport) {
  viewport = TViewport3DS{};
  TChunk3DS* top = db.TopChunk.get();
  if (!top || (top->Tag != M3DMAGIC && top->Tag != CMAGIC)) return;
  // KFDATA is taken whenever it exists. If it has no VIEWPORT_LAYOUT the result is the defaults,
  // and MDATA is not tried.
  TChunk3DS* section = FindSibling(top->Children.get(), KFDATA);
  if (!section) section = FindSibling(top->Children.get(), MDATA);
  if (!section) return;
  TViewport3DS v;
  LoadViewport(source, section, v);
  viewport = std::move(v);
}

void LoadViewport(TStream& source, TChunk3DS* section, TViewport3DS& viewport) {
  // Section must not be null. Defaults go in first because each return below, and a layout whose
  // wanted entry is never found, leaves them standing.
  InitViewport(viewport);
  TChunk3DS* layout = FindSibling(section->Children.get(), VIEWPORT_LAYOUT);
  if (!layout) return;
  LoadChunkData(source, layout);
  const TViewportLayout* lay = ChunkDataAs<TViewportLayout>(layout);
  // Position, counted from 0, of the viewport to report; 0 as well when the layout's record is not
  // available.
  const int32_t wanted = lay ? lay->Top : 0;

  auto apply = [&](TChunk3DS* c) {
    LoadChunkData(source, c);
    const TViewportData* d = ChunkDataAs<TViewportData>(c);
    if (!d) return;
    // The cast relies on the order of TViewType3DS, where 1 is vtTopView3DS and 7 is
    // vtUserView3DS. Codes 18 and 0xFFFF need their own branches because their enumerators have
    // the values 9 and 8.
    if (d->View >= 1 && d->View <= 7)
      viewport.ViewType = static_cast<TViewType3DS>(d->View);
    else if (d->View == 18)
      viewport.ViewType = TViewType3DS::vtSpotlightView3DS;
    else if (d->View == 0xFFFF)
      viewport.ViewType = TViewType3DS::vtCameraView3DS;
    else
      viewport.ViewType = TViewType3DS::vtNoView3DS;
    // Both projections get the same zoom and centre whatever the view type, so either can be used
    // afterwards.
    viewport.Ortho.Zoom = viewport.User.Zoom = d->ZoomFactor;
    viewport.Ortho.Center = viewport.User.Center = d->Center;
    viewport.User.HorizAngle = d->HorizAngle;
    viewport.User.VertAngle = d->VertAngle;
    viewport.CameraName = d->CameraName;
  };

  // VIEWPORT_DATA_3 and VIEWPORT_DATA share one counter; once a DATA_3 has been seen the
  // older kind is passed over.
  bool data3Seen = false;
  // With 1 wanted, the children DATA, DATA_3, DATA count 0 and 1 and apply the DATA_3; the last
  // one is skipped uncounted. A negative position or one past the last entry matches nothing.
  int32_t k = 0;
  for (TChunk3DS* c = layout->Children.get(); c; c = c->Sibling.get()) {
    if (c->Tag == VIEWPORT_SIZE) {
      // Taken wherever it stands and whichever entry is wanted; if there are several, the last one
      // counts.
      TViewportSize size = ReadRecord<TViewportSize>(source, c);
      viewport.Size = {size.X, size.Y, size.Width, size.Height};
    } else if (c->Tag == VIEWPORT_DATA_3) {
      data3Seen = true;
      if (k++ == wanted) apply(c);
    } else if (c->Tag == VIEWPORT_DATA && !data3Seen) {
      if (k++ == wanted) apply(c);
    }
  }
}

}  // namespace pictorra
