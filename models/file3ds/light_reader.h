#pragma once
// Omni and spot lights of a 3D Studio database: NAMED_OBJECT chunks holding an
// N_DIRECT_LIGHT, a spot light when a DL_SPOTLIGHT lies inside it.
#include <cstdint>
#include <memory>
#include <string>

#include "models/chunks/data.h"
#include "models/chunks/tree.h"
#include "models/file3ds/reader_shape.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"

namespace pictorra {

enum class TShadowStyle3DS : uint8_t { ssUseShadowMap, ssUseRayTraceShadow };
enum class TConeStyle3DS : uint8_t { csCircular, csRectangular };

struct TLiteAttenuate3DS {
  bool On = false;
  float Inner = 0, Outer = 0;
};

struct TSpotShadow3DS {
  bool Cast = false;
  TShadowStyle3DS Kind = TShadowStyle3DS::ssUseShadowMap;
  bool Local = false;
  float Bias = 0, Filter = 0;
  uint16_t MapSize = 0;
  float RayBias = 0;
};

struct TSpotCone3DS {
  TConeStyle3DS Kind = TConeStyle3DS::csCircular;
  bool Show = false;
  bool Overshoot = false;
};

struct TSpotProjector3DS {
  bool Use = false;
  std::string BitmapName;
};

struct TSpotLight3DS {
  TPoint3DS Target;
  float Hotspot = 0, Falloff = 0, Roll = 0, Aspect = 0;
  TSpotShadow3DS Shadow;
  TSpotCone3DS Cone;
  TSpotProjector3DS Projector;
};

// A record holds zero values until a defaults operation or a read fills it; Exclude and
// Spot are null in the all-zero record.
struct TLight3DS {
  std::string Name;
  TPoint3DS Position;
  TFColor3DS Color;
  float Multiplier = 0;
  bool Off = false;
  TLiteAttenuate3DS Attenuation;
  std::unique_ptr<TStringList> Exclude;  // names of the objects the light leaves unlit
  std::unique_ptr<TSpotLight3DS> Spot;   // null for an omni light
};

// The readers of the two kinds: named objects whose N_DIRECT_LIGHT (found anywhere inside)
// holds no DL_SPOTLIGHT, and those whose light holds one. The kind table cannot say
// "inside the light", so both count and look up with their own test.
struct TOmniLightReader3DS {
  using Record = TLight3DS;
  static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kOmniLightKind3DS];
  static int32_t Count(TStream& source, TDatabase3DS& db);
  static TChunk3DS* ChunkAt(TStream& source, TDatabase3DS& db, int32_t index);
  static void Load(TStream& source, TChunk3DS* namedObject, Record& light);
};
struct TSpotLightReader3DS {
  using Record = TLight3DS;
  static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kSpotLightKind3DS];
  static int32_t Count(TStream& source, TDatabase3DS& db);
  static TChunk3DS* ChunkAt(TStream& source, TDatabase3DS& db, int32_t index);
  static void Load(TStream& source, TChunk3DS* namedObject, Record& light);
};


int32_t OmniLightCount(TStream& source, TDatabase3DS& db);
int32_t SpotLightCount(TStream& source, TDatabase3DS& db);
// Light := the Index-th omni (spot) light, or the all-zero record when there is none.
// Raises E3DSError: error3ds_invalid_database without a top chunk, error3ds_wrong_database
// for a top chunk other than M3DMAGIC and CMAGIC.
void OmniLightAt(TStream& source, TDatabase3DS& db, int32_t index, TLight3DS& light);
void SpotLightAt(TStream& source, TDatabase3DS& db, int32_t index, TLight3DS& light);
// Reads one named object's light; error3ds_wrong_object without a direct N_DIRECT_LIGHT.
// The data of N_DIRECT_LIGHT and DL_SPOTLIGHT stays loaded; the rest is released.
void LoadLight(TStream& source, TChunk3DS* namedObject, TLight3DS& light);
// The omni defaults with a new empty Exclude list; InitSpotLight adds the spot defaults.
void InitLight(TLight3DS& light);
void InitSpotLight(TLight3DS& light);
// Releases a record with all it owns; null is ignored.
void FreeLight(TLight3DS* light);

// The NAMED_OBJECT of the Index-th named object that holds Tag anywhere inside (for
// DL_SPOTLIGHT: inside its N_DIRECT_LIGHT), or null.
TChunk3DS* ObjectChunkAt(TStream& source, TDatabase3DS& db, uint16_t tag, int32_t index);
// Releases Chunk's sub-chunks and data and zeroes Tag, Size and Position; the chunk and
// its Sibling link stay. Nothing for null.
void ClearChunk(TChunk3DS* chunk);

}  // namespace pictorra
