#pragma once
// The keyframer section of a 3D Studio database: its settings and the motions of meshes,
// cameras, the ambient light, omni lights and spot lights, each a set of key tracks.
//
// Motion records own everything in them. Reading a node releases the chunk data it
// loaded, so a later reader loads it again from the stream; the PARENT_NAME texts that the
// tree reader made cannot be loaded again and are left in place.
#include <cstdint>
#include <string>
#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/tree.h"
#include "models/file3ds/reader_shape.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"

namespace pictorra {

// One animated quantity: KeyCount keys and, value i belonging to key i, KeyCount values.
// An empty track has no keys, no values and flags 0.
template <class TValue>
struct TKFTrack3DS {
  int32_t KeyCount = 0;
  uint16_t TrackFlags = 0;  // the track header's Flags, unchanged
  std::vector<TKeyHeader3DS> Keys;
  std::vector<TValue> Values;
};

// A track without values: the hide track.
template <>
struct TKFTrack3DS<void> {
  int32_t KeyCount = 0;
  uint16_t TrackFlags = 0;
  std::vector<TKeyHeader3DS> Keys;
};

struct TKFKeyInfo3DS {
  int32_t AnimLength = 0;
  int32_t CurrentFrame = 0;
};

struct TKFSegment3DS {
  bool Active = false;
  int32_t FirstFrame = 0, LastFrame = 0;
};

struct TKFSets3DS {
  TKFKeyInfo3DS KeyInfo;
  TKFSegment3DS Segment;
};

// The motion of one mesh object (an OBJECT_NODE_TAG node).
struct TKFMesh3DS {
  std::string Name;  // node name, with "." and the instance name when there is one
  std::string ParentName;
  uint16_t NodeFlags1 = 0, NodeFlags2 = 0;
  TPoint3DS Pivot;
  std::string InstanceName;
  TPoint3DS BoundMin, BoundMax;
  TKFTrack3DS<TPoint3DS> Pos;
  TKFTrack3DS<TKFRotKey3DS> Rot;  // angle, axis x, y, z per key, as stored
  TKFTrack3DS<TPoint3DS> Scale;
  TKFTrack3DS<std::string> Morph;  // the morph target of each key
  TKFTrack3DS<void> Hide;
  float MorphSmoothAngle = 0;
};

// A camera node and its TARGET_NODE_TAG node.
struct TKFCamera3DS {
  std::string Name, ParentName;
  uint16_t NodeFlags1 = 0, NodeFlags2 = 0;
  TKFTrack3DS<TPoint3DS> Pos;
  TKFTrack3DS<float> Fov;
  TKFTrack3DS<float> Roll;
  std::string TargetParentName;
  TKFTrack3DS<TPoint3DS> Target;
  uint16_t TargetFlags1 = 0, TargetFlags2 = 0;
};

struct TKFAmbient3DS {
  uint16_t NodeFlags1 = 0, NodeFlags2 = 0;
  TKFTrack3DS<TFColor3DS> Color;
};

struct TKFOmni3DS {
  std::string Name, ParentName;
  uint16_t NodeFlags1 = 0, NodeFlags2 = 0;
  TKFTrack3DS<TPoint3DS> Pos;
  TKFTrack3DS<TFColor3DS> Color;
};

// A spot-light node and its L_TARGET_NODE_TAG node.
struct TKFSpot3DS {
  std::string Name, ParentName;
  uint16_t NodeFlags1 = 0, NodeFlags2 = 0;
  TKFTrack3DS<TPoint3DS> Pos;
  TKFTrack3DS<TFColor3DS> Color;
  TKFTrack3DS<float> Hotspot;
  TKFTrack3DS<float> Falloff;
  TKFTrack3DS<float> Roll;
  std::string TargetParentName;
  TKFTrack3DS<TPoint3DS> Target;
  uint16_t TargetFlags1 = 0, TargetFlags2 = 0;
};

// The readers of the motions, for the shared reader shape and the keyframer's lists.
// Object nodes are taken by their place in the node list; cameras and lights by the
// Index-th name of their family, as the first node of that name.
struct TMeshMotionReader3DS {
  using Record = TKFMesh3DS;
  static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kMeshNodeKind3DS];
  static void Load(TStream& source, TChunk3DS* node, Record& motion);
};
struct TCameraMotionReader3DS {
  using Record = TKFCamera3DS;
  static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kCameraNodeKind3DS];
  static TChunk3DS* ChunkAt(TStream& source, TDatabase3DS& db, int32_t index);
  static void Load(TStream& source, TDatabase3DS& db, TChunk3DS* node, Record& motion);
};
struct TOmniMotionReader3DS {
  using Record = TKFOmni3DS;
  static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kOmniNodeKind3DS];
  static TChunk3DS* ChunkAt(TStream& source, TDatabase3DS& db, int32_t index);
  static void Load(TStream& source, TChunk3DS* node, Record& motion);
};
struct TSpotMotionReader3DS {
  using Record = TKFSpot3DS;
  static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kSpotNodeKind3DS];
  static TChunk3DS* ChunkAt(TStream& source, TDatabase3DS& db, int32_t index);
  // Leaves Motion cleared when the spot has no target node.
  static void Load(TStream& source, TDatabase3DS& db, TChunk3DS* node, Record& motion);
};
// The file's one ambient motion: always one record, cleared when there is no ambient node.
struct TAmbientMotionReader3DS {
  using Record = TKFAmbient3DS;
  static constexpr TReaderKind3DS Kind = {TNameList3DS::NodeList, TMatch3DS::IsTag, AMBIENT_NODE_TAG, 0,
                                          TTopCheck3DS::None, TMissing3DS::Empty};
  static int32_t Count(TStream&, TDatabase3DS&) { return 1; }
  static TChunk3DS* ChunkAt(TStream& source, TDatabase3DS& db, int32_t index);
  static void Load(TStream& source, TChunk3DS* node, Record& motion);
};

// Settings from the KFDATA directly under the top chunk: defaults 30, 0, inactive, 0, 30
// for what it lacks. A missing KFDATA is added to DB, empty. Raises E3DSError:
// error3ds_invalid_database without a top chunk, error3ds_wrong_database for a top chunk
// other than M3DMAGIC and CMAGIC.
void KeyframeSettings(TStream& source, TDatabase3DS& db, TKFSets3DS& settings);

// The parent name stored under a node header (a PARENT_NAME made by the tree reader), or
// empty. NodeHeader may be null.
std::string NodeParentName(TStream& source, TChunk3DS* nodeHeader);

// Meshes.
int32_t MeshNodeCount(TStream& source, TDatabase3DS& db);
void MeshNodeNames(TStream& source, TDatabase3DS& db, TStrings& list);
// Motion := the Index-th object node's motion, or cleared when there is none.
void MeshMotionAt(TStream& source, TDatabase3DS& db, int32_t index, TKFMesh3DS& motion);
// Motion := that of the last object node listed under Name ("node.instance" for an
// instance), or cleared.
void MeshMotionNamed(TStream& source, TDatabase3DS& db, const std::string& name, TKFMesh3DS& motion);
// Fills Motion from one OBJECT_NODE_TAG node; error3ds_wrong_object for another node.
void LoadMeshMotion(TStream& source, TChunk3DS* node, TKFMesh3DS& motion);

// Cameras, omni lights, spot lights: counts and names of the nodes (targets not counted).
int32_t CameraNodeCount(TStream& source, TDatabase3DS& db);
void CameraNodeNames(TStream& source, TDatabase3DS& db, TStrings& list);
int32_t OmniNodeCount(TStream& source, TDatabase3DS& db);
void OmniNodeNames(TStream& source, TDatabase3DS& db, TStrings& list);
int32_t SpotNodeCount(TStream& source, TDatabase3DS& db);
void SpotNodeNames(TStream& source, TDatabase3DS& db, TStrings& list);

// By index: the node named by the Index-th name of its family, the first node of that name.
// CameraMotionAt raises EListError for a negative Index; the others leave Motion cleared.
// A spot light without a target node stays cleared.
void CameraMotionAt(TStream& source, TDatabase3DS& db, int32_t index, TKFCamera3DS& motion);
void OmniMotionAt(TStream& source, TDatabase3DS& db, int32_t index, TKFOmni3DS& motion);
void SpotMotionAt(TStream& source, TDatabase3DS& db, int32_t index, TKFSpot3DS& motion);
// By name; a spot light without a target node is read with empty target fields.
void OmniMotionNamed(TStream& source, TDatabase3DS& db, const std::string& name, TKFOmni3DS& motion);
void SpotMotionNamed(TStream& source, TDatabase3DS& db, const std::string& name, TKFSpot3DS& motion);
// The first ambient node found depth-first under the first KFDATA, or cleared.
void AmbientMotion(TStream& source, TDatabase3DS& db, TKFAmbient3DS& motion);

// Read one node (and its target node, which may be null). LoadAmbientMotion raises
// error3ds_invalid_arg for a null node.
void LoadCameraMotion(TStream& source, TChunk3DS* node, TChunk3DS* targetNode, TKFCamera3DS& motion);
void LoadAmbientMotion(TStream& source, TChunk3DS* node, TKFAmbient3DS& motion);
void LoadOmniMotion(TStream& source, TChunk3DS* node, TKFOmni3DS& motion);
void LoadSpotMotion(TStream& source, TChunk3DS* node, TChunk3DS* targetNode, TKFSpot3DS& motion);

// Clear Motion and give it tracks of the given sizes, default keys and default values.
// A negative count raises E3DSError(error3ds_invalid_arg).
void AllocMeshMotion(TKFMesh3DS& motion, int32_t posKeys, int32_t rotKeys, int32_t scaleKeys,
                     int32_t morphKeys, int32_t hideKeys);
void AllocCameraMotion(TKFCamera3DS& motion, int32_t posKeys, int32_t fovKeys, int32_t rollKeys, int32_t targetKeys);
void AllocAmbientMotion(TKFAmbient3DS& motion, int32_t colorKeys);
void AllocOmniMotion(TKFOmni3DS& motion, int32_t posKeys, int32_t colorKeys);
void AllocSpotMotion(TKFSpot3DS& motion, int32_t posKeys, int32_t colorKeys, int32_t hotspotKeys,
                     int32_t falloffKeys, int32_t rollKeys, int32_t targetKeys);

// Release a record with all it owns; null is ignored.
void FreeMeshMotion(TKFMesh3DS* motion);
void FreeCameraMotion(TKFCamera3DS* motion);
void FreeAmbientMotion(TKFAmbient3DS* motion);
void FreeOmniMotion(TKFOmni3DS* motion);
void FreeSpotMotion(TKFSpot3DS* motion);

}  // namespace pictorra
