#pragma once
// Scene settings of a 3D Studio database: the mesh settings, atmosphere and background
// under MDATA, and the editor's viewport layout under KFDATA or MDATA.
#include <cstdint>
#include <string>

#include "models/chunks/data.h"
#include "models/chunks/tree.h"
#include "models/file3ds/light_reader.h"
#include "platform/rtl/streams.h"

namespace pictorra {

enum class TAtmosphereType3DS : uint8_t { atNoAtmo, atUseFog, atUseLayerFog, atUseDistanceCue };
enum class TLayerFogFalloff3DS : uint8_t { lfNoFall, lfTopFall, lfBottomFall };
enum class TBackgroundType3DS : uint8_t { btNoBgnd, btUseSolidBgnd, btUseVGradientBgnd, btUseBitmapBgnd };
enum class TViewType3DS : uint8_t {
  vtNoView3DS, vtTopView3DS, vtBottomView3DS, vtLeftView3DS, vtRightView3DS, vtFrontView3DS,
  vtBackView3DS, vtUserView3DS, vtCameraView3DS, vtSpotlightView3DS,
};

struct TShadowSets3DS {
  TShadowStyle3DS Kind = TShadowStyle3DS::ssUseShadowMap;  // nothing in a file sets it
  float Bias = 0, RayBias = 0;
  int16_t MapSize = 0;
  float Filter = 0;
};

struct TMeshSet3DS {
  float MasterScale = 0;
  TShadowSets3DS Shadow;
  TFColor3DS Ambient;
  TPoint3DS ObjectConstants;
};

struct TFogSettings3DS {
  float NearPlane = 0, NearDensity = 0, FarPlane = 0, FarDensity = 0;
  TFColor3DS Color;
  bool FogBackground = false;
};

struct TLayerFogSettings3DS {
  float ZMin = 0, ZMax = 0, Density = 0;
  TFColor3DS Color;
  TLayerFogFalloff3DS Falloff = TLayerFogFalloff3DS::lfNoFall;
  bool FogBackground = false;
};

struct TDCueSettings3DS {
  float NearPlane = 0, NearDim = 0, FarPlane = 0, FarDim = 0;
  bool DimBackground = false;
};

struct TAtmosphere3DS {
  TFogSettings3DS Fog;
  TLayerFogSettings3DS LayerFog;
  TDCueSettings3DS DistanceCue;
  TAtmosphereType3DS Active = TAtmosphereType3DS::atNoAtmo;
};

struct TVGradientBgnd3DS {
  float Midpoint = 0;
  TFColor3DS Top, Middle, Bottom;
};

struct TBackground3DS {
  std::string BitmapName;
  TFColor3DS Solid;
  TVGradientBgnd3DS Gradient;
  TBackgroundType3DS Active = TBackgroundType3DS::btNoBgnd;
};

struct TViewSize3DS {
  uint16_t X = 0, Y = 0, Width = 0, Height = 0;
};

struct TOrthoView3DS {
  TPoint3DS Center;
  float Zoom = 0;
};

struct TUserView3DS {
  TPoint3DS Center;
  float Zoom = 0, HorizAngle = 0, VertAngle = 0;
};

struct TViewport3DS {
  TViewType3DS ViewType = TViewType3DS::vtNoView3DS;
  TViewSize3DS Size;
  TOrthoView3DS Ortho;
  TUserView3DS User;
  std::string CameraName;
};

// Each reader leaves its record all zero when the database has no MDATA (no top chunk
// included); otherwise the defaults overlaid with what the file holds.
void MeshSettings(TStream& source, TDatabase3DS& db, TMeshSet3DS& settings);
void AtmosphereSettings(TStream& source, TDatabase3DS& db, TAtmosphere3DS& atmosphere);
void BackgroundSettings(TStream& source, TDatabase3DS& db, TBackground3DS& background);
// From the KFDATA directly under the top chunk, else from the MDATA there; all zero
// without either or for a database other than M3DMAGIC and CMAGIC.
void ViewportSettings(TStream& source, TDatabase3DS& db, TViewport3DS& viewport);
// The viewport described by the VIEWPORT_LAYOUT among Section's direct sub-chunks; the
// defaults without one.
void LoadViewport(TStream& source, TChunk3DS* section, TViewport3DS& viewport);

void InitMeshSettings(TMeshSet3DS& settings);
void InitAtmosphere(TAtmosphere3DS& atmosphere);
void InitBackground(TBackground3DS& background);
void InitViewport(TViewport3DS& viewport);

}  // namespace pictorra
