/*
 * Counts, finds and reads the omni and spot lights of a database. Both kinds come from the same
 * list of light objects, and IsLight splits it by whether the light chunk holds a DL_SPOTLIGHT.
 * The two reader structs pass that choice as a flag to CountLights and LightAt, while their Load
 * goes to LoadLight, which finds out the kind again from the chunks. LoadLight first gives the
 * record its defaults and then lets the sub-chunks override them, so a setting without a chunk
 * keeps its default.
 */
#include "models/file3ds/light_reader.h"

#include "models/chunks/errors3ds.h"
#include "models/chunks/name_lists.h"
#include "models/chunks/tags.h"
#include "models/file3ds/file3ds.h"

namespace pictorra {

namespace {

// The load has to come first, because the take works on data already held by the chunk. Going
// through this pair is what leaves a sub-chunk's data released once its value is copied out.
float ReadSingleOf(TStream& source, TChunk3DS* chunk) {
  LoadChunkData(source, chunk);
  return TakeChunkData<float>(chunk);
}

std::string ReadTextOf(TStream& source, TChunk3DS* chunk) {
  LoadChunkData(source, chunk);
  return TakeChunkData<std::string>(chunk);
}

}  // namespace

namespace {

// An object without an N_DIRECT_LIGHT is neither kind, so the result is false for both values of
// spot. With a light, the presence of DL_SPOTLIGHT must equal the flag: a light without one gives
// true for spot = false and false for spot = true.
bool IsLight(TChunk3DS* object, bool spot) {
  TChunk3DS* light = FindChunk(object, N_DIRECT_LIGHT);
  return light && (FindChunk(light, DL_SPOTLIGHT) != nullptr) == spot;
}

int32_t CountLights(TStream& source, TDatabase3DS& db, bool spot) {
  // The omni kind's list serves both counts, since it also contains the spot lights; IsLight does
  // the separating. No list counts as zero lights.
  TChunkList3DS* list = KindList(source, db, kReaderKinds3DS[kOmniLightKind3DS]);
  int32_t n = 0;
  if (list)
    for (const TChunkListEntry3DS& entry : list->List)
      if (entry.Chunk && IsLight(entry.Chunk, spot)) ++n;
  return n;
}

// Index counts matching lights, not list entries. For a list of omni, spot, omni, index 1 with
// spot = false gives the third entry, and index 1 with spot = true gives null.
TChunk3DS* LightAt(TStream& source, TDatabase3DS& db, int32_t index, bool spot) {
  // Both checks come before the look at index, so a missing or foreign top chunk raises even when
  // the index is negative.
  if (!db.TopChunk) Raise3DS(error3ds_invalid_database);
  if (db.TopChunk->Tag != M3DMAGIC && db.TopChunk->Tag != CMAGIC) Raise3DS(error3ds_wrong_database);
  TChunkList3DS* list = KindList(source, db, kReaderKinds3DS[kOmniLightKind3DS]);
  if (!list || index < 0) return nullptr;
  int32_t k = 0;
  for (const TChunkListEntry3DS& entry : list->List) {
    if (!entry.Chunk || !IsLight(entry.Chunk, spot)) continue;
    // k moves on for matching entries alone, because the others have been skipped by the line
    // above.
    if (k++ == index) return entry.Chunk;
  }
  return nullptr;
}

}  // namespace

int32_t TOmniLightReader3DS::Count(TStream& source, TDatabase3DS& db) { return CountLights(source, db, false); }
int32_t TSpotLightReader3DS::Count(TStream& source, TDatabase3DS& db) { return CountLights(source, db, true); }

TChunk3DS* TOmniLightReader3DS::ChunkAt(TStream& source, TDatabase3DS& db, int32_t index) {
  return LightAt(source, db, index, false);
}

TChunk3DS* TSpotLightReader3DS::ChunkAt(TStream& source, TDatabase3DS& db, int32_t index) {
  return LightAt(source, db, index, true);
}

// Both Load methods are the same call: the record's kind follows from the chunks of namedObject,
// not from the reader used.
void TOmniLightReader3DS::Load(TStream& source, TChunk3DS* namedObject, Record& light) {
  LoadLight(source, namedObject, light);
}

void TSpotLightReader3DS::Load(TStream& source, TChunk3DS* namedObject, Record& light) {
  LoadLight(source, namedObject, light);
}

int32_t OmniLightCount(TStream& source, TDatabase3DS& db) { return ObjectCount<TOmniLightReader3DS>(source, db); }

int32_t SpotLightCount(TStream& source, TDatabase3DS& db) { return ObjectCount<TSpotLightReader3DS>(source, db); }

void OmniLightAt(TStream& source, TDatabase3DS& db, int32_t index, TLight3DS& light) {
  ObjectAt<TOmniLightReader3DS>(source, db, index, light);
}

void SpotLightAt(TStream& source, TDatabase3DS& db, int32_t index, TLight3DS& light) {
  ObjectAt<TSpotLightReader3DS>(source, db, index, light);
}

void InitLight(TLight3DS& light) {
  // Assigning a fresh record frees the Exclude and Spot a reused record still owns, so an omni
  // light read over a spot light ends with Spot null.
  light = TLight3DS{};
  light.Color = {0.708852f, 0.708852f, 0.708852f};
  light.Multiplier = 1.0f;
  light.Attenuation.Inner = 10.0f;
  light.Attenuation.Outer = 100.0f;
  // LoadLight adds names to this list without a null check, so it must exist before the sub-chunks
  // are read.
  light.Exclude = std::make_unique<TStringList>();
}

void InitSpotLight(TLight3DS& light) {
  // Must run before Spot is allocated, because InitLight resets the whole record and would drop
  // it.
  InitLight(light);
  light.Spot = std::make_unique<TSpotLight3DS>();
  // Fields not set below, such as Roll, the cone and the projector, keep the zero or false values
  // of the struct.
  TSpotLight3DS& spot = *light.Spot;
  spot.Target = {1, 1, 1};
  spot.Hotspot = 44.0f;
  spot.Falloff = 45.0f;
  spot.Aspect = 1.0f;
  spot.Shadow.Bias = 1.0f;
  spot.Shadow.Filter = 3.0f;
  spot.Shadow.MapSize = 512;
  spot.Shadow.RayBias = 1.0f;
}

// A plain delete is enough, as Exclude and Spot are unique_ptr members; the record must therefore
// have come from new.
void FreeLight(TLight3DS* light) { delete light; }

void LoadLight(TStream& source, TChunk3DS* namedObject, TLight3DS& light) {
  // Looks along the direct children of the object, whereas FindChunk below searches deeper levels
  // too.
  TChunk3DS* lightChunk = FindSibling(namedObject->Children.get(), N_DIRECT_LIGHT);
  if (!lightChunk) Raise3DS(error3ds_wrong_object);
  TChunk3DS* spotChunk = FindChunk(namedObject, DL_SPOTLIGHT);
  // The choice made here decides whether light.Spot exists, and the spot part further down relies
  // on the same spotChunk test before it dereferences it.
  if (spotChunk)
    InitSpotLight(light);
  else
    InitLight(light);

  // The object's own data is the light's name. It is read after the defaults, which clear Name.
  light.Name = ReadTextOf(source, namedObject);
  LoadChunkData(source, lightChunk);
  // The data is looked at in place and stays loaded with the chunk; without a point record the
  // default position remains.
  if (const auto* p = ChunkDataAs<TPoint3DS>(lightChunk)) light.Position = *p;

  // Walks the direct sub-chunks in stored order, so where two set the same field, such as COLOR_F
  // and COLOR_24, the later one wins.
  for (TChunk3DS* c = lightChunk->Children.get(); c; c = c->Sibling.get()) {
    switch (c->Tag) {
      case COLOR_F: {
        LoadChunkData(source, c);
        auto col = TakeChunkData<TColorF>(c);
        light.Color = {col.Red, col.Green, col.Blue};
        break;
      }
      case COLOR_24: {
        LoadChunkData(source, c);
        auto col = TakeChunkData<TColor24>(c);
        // Bytes become the 0 to 1 range of the float colours: 255 gives 1.0 and 51 gives 0.2.
        light.Color = {col.Red / 255.0f, col.Green / 255.0f, col.Blue / 255.0f};
        break;
      }
      // This tag and DL_ATTENUATE are switches: their presence sets the flag and no data is
      // loaded.
      case DL_OFF: light.Off = true; break;
      case DL_ATTENUATE: light.Attenuation.On = true; break;
      // One chunk holds one name, so a light that excludes three objects has three of these.
      case DL_EXCLUDE: light.Exclude->Add(ReadTextOf(source, c)); break;
      case DL_INNER_RANGE: light.Attenuation.Inner = ReadSingleOf(source, c); break;
      case DL_OUTER_RANGE: light.Attenuation.Outer = ReadSingleOf(source, c); break;
      case DL_MULTIPLIER: light.Multiplier = ReadSingleOf(source, c); break;
      default: break;
    }
  }

  if (!spotChunk) return;
  // Not null here, because InitSpotLight ran for this same spotChunk.
  TSpotLight3DS& spot = *light.Spot;
  LoadChunkData(source, spotChunk);
  if (const auto* p = ChunkDataAs<TDlSpotlight>(spotChunk)) {
    spot.Target = p->Target;
    spot.Hotspot = p->Hotspot;
    spot.Falloff = p->Falloff;
  }
  for (TChunk3DS* c = spotChunk->Children.get(); c; c = c->Sibling.get()) {
    switch (c->Tag) {
      case DL_RAYSHAD: spot.Shadow.Kind = TShadowStyle3DS::ssUseRayTraceShadow; break;
      case DL_SHADOWED:
      case DL_LOCAL_SHADOW: spot.Shadow.Cast = true; break;
      // Carries the light's own shadow settings, which replace the defaults and set Local; Cast is
      // left to the two tags above.
      case DL_LOCAL_SHADOW2: {
        LoadChunkData(source, c);
        auto shadow = TakeChunkData<TDlLocalShadow2>(c);
        spot.Shadow.Bias = shadow.ShadowBias;
        spot.Shadow.Filter = shadow.ShadowFilter;
        spot.Shadow.MapSize = static_cast<uint16_t>(shadow.ShadowMapSize);
        spot.Shadow.Local = true;
        break;
      }
      case DL_SEE_CONE: spot.Cone.Show = true; break;
      case DL_SPOT_RECTANGULAR: spot.Cone.Kind = TConeStyle3DS::csRectangular; break;
      case DL_SPOT_OVERSHOOT: spot.Cone.Overshoot = true; break;
      case DL_SPOT_PROJECTOR:
        spot.Projector.Use = true;
        spot.Projector.BitmapName = ReadTextOf(source, c);
        break;
      case DL_SPOT_ROLL: spot.Roll = ReadSingleOf(source, c); break;
      case DL_SPOT_ASPECT: spot.Aspect = ReadSingleOf(source, c); break;
      case DL_RAY_BIAS: spot.Shadow.RayBias = ReadSingleOf(source, c); break;
      default: break;
    }
  }
}

TChunk3DS* ObjectChunkAt(TStream& source, TDatabase3DS& db, uint16_t tag, int32_t index) {
  // Brings the object list up to date before it is walked.
  RefreshObjList(source, db);
  if (!db.ObjList) return nullptr;
  int32_t k = 0;
  for (const TChunkListEntry3DS& entry : db.ObjList->List) {
    TChunk3DS* object = entry.Chunk;
    if (!object) continue;
    // A DL_SPOTLIGHT counts when it lies inside the object's light, so this tag needs a search in
    // two steps.
    bool holds = tag == DL_SPOTLIGHT ? FindChunk(FindChunk(object, N_DIRECT_LIGHT), DL_SPOTLIGHT) != nullptr
                                     : FindChunk(object, tag) != nullptr;
    // The short circuit keeps k from counting objects without the tag. A negative index matches
    // nothing and ends in null.
    if (holds && k++ == index) return object;
  }
  return nullptr;
}

void ClearChunk(TChunk3DS* chunk) {
  if (!chunk) return;
  // Sibling is left alone so that the emptied chunk still links its neighbours and a walk along
  // the chain gets past it.
  ReleaseChunk(chunk->Children);
  FreeChunkData(chunk);
  chunk->Tag = 0;
  chunk->Size = 0;
  chunk->Position = 0;
}

// The file object's light lists.
int32_t TObjectList::OmniLightCount() { return CountOf<TOmniLightReader3DS>(); }
TLight3DS* TObjectList::OmniLight(int32_t index) { return ItemOf<TOmniLightReader3DS>(index); }
int32_t TObjectList::SpotLightCount() { return CountOf<TSpotLightReader3DS>(); }
TLight3DS* TObjectList::SpotLight(int32_t index) { return ItemOf<TSpotLightReader3DS>(index); }

}  // namespace pictorra
