/*
 * Turns the keyframer nodes of a loaded chunk tree into plain motion records, and makes blank
 * records with given key counts. A lookup by index or name picks a node; the matching Load
 * function then finds its chunks, loads them from the stream and moves their data into the record.
 * Reader structs wrap these two steps, so that ObjectAt and the cached lists of TKeyFramer run the
 * same code. A motion is read only when asked for, so the stream must still hold the file that the
 * tree came from. KeyframeSettings stands apart from the nodes and may add a chunk to the tree.
 */
#include "models/file3ds/keyframer.h"

#include "models/chunks/errors3ds.h"
#include "models/chunks/name_lists.h"
#include "models/chunks/tags.h"
#include "models/file3ds/file3ds.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

namespace {

// The value list of each track record.
std::vector<TPoint3DS>& ValuesOf(TPosTrackTag& t) { return t.PositionList; }
std::vector<TKFRotKey3DS>& ValuesOf(TRotTrackTag& t) { return t.RotationKeys; }
std::vector<TPoint3DS>& ValuesOf(TScaleTrackTag& t) { return t.ScaleList; }
std::vector<float>& ValuesOf(TFovTrackTag& t) { return t.FOVList; }
std::vector<float>& ValuesOf(TRollTrackTag& t) { return t.RollList; }
std::vector<TFColor3DS>& ValuesOf(TColTrackTag& t) { return t.ColorList; }
std::vector<std::string>& ValuesOf(TMorphTrackTag& t) { return t.MorphList; }
std::vector<float>& ValuesOf(THotTrackTag& t) { return t.HotspotList; }
std::vector<float>& ValuesOf(TFallTrackTag& t) { return t.FalloffList; }

// Takes the first Tag track found under Node into Track; the chunk's data is released.
// A missing track, or one without keys, leaves Track empty with flags 0.
template <class TTrackTag, class TValue>
void ReadTrack(TStream& source, TChunk3DS* node, uint16_t tag, TKFTrack3DS<TValue>& track) {
  track = {};
  TChunk3DS* c = FindChunk(node, tag);
  if (!c) return;
  // TakeChunkData hands over what is loaded, so the load has to come first. The same find, load,
  // take order recurs below for the other chunks.
  LoadChunkData(source, c);
  TTrackTag rec = TakeChunkData<TTrackTag>(c);
  // The key list is the one the chunk reader checked against the bytes there, so the count
  // is taken from it rather than from the header.
  if (rec.KeyHdrList.empty()) return;
  // The count has to be read before the key list is moved into the track, which leaves
  // rec.KeyHdrList without its keys.
  track.KeyCount = static_cast<int32_t>(rec.KeyHdrList.size());
  track.TrackFlags = rec.TrackHdr.Flags;
  track.Keys = std::move(rec.KeyHdrList);
  // The hide track has value type void: its track type has no Values member and THideTrackTag has
  // no ValuesOf overload, so this branch must not be compiled for it.
  if constexpr (!std::is_void_v<TValue>) {
    track.Values = std::move(ValuesOf(rec));
    // Keeps value i paired with key i whatever the chunk held: with 3 keys and 2 points a default
    // third point is added, with 3 keys and 4 points the last one is dropped.
    track.Values.resize(track.Keys.size());
  }
}

// The value has a type of its own, TInit, because a parameter of type TValue could not exist for
// the hide track, where TValue is void; there the value passed is ignored. Count must already be
// checked: cast to size_t, -1 would ask for a gigantic vector.
template <class TValue, class TInit>
void AllocTrack(TKFTrack3DS<TValue>& track, int32_t count, const TInit& value) {
  track = {};
  track.KeyCount = count;
  if (count == 0) return;
  track.Keys.assign(static_cast<size_t>(count), TKeyHeader3DS{});
  if constexpr (!std::is_void_v<TValue>) track.Values.assign(static_cast<size_t>(count), value);
}

// Called with all the counts before an Alloc function touches its record, so a negative count
// raises while the old motion is still whole. Zero passes and gives an empty track.
void CheckCounts(std::initializer_list<int32_t> counts) {
  for (int32_t n : counts)
    if (n < 0) Raise3DS(error3ds_invalid_arg);
}

struct TNodeHeader {
  TNodeHdr Hdr;
  std::string ParentName;
};

// The node's header (first NODE_HDR found in it) and the parent name under it; zero
// fields and an empty name without one. The header's data is released.
TNodeHeader ReadNodeHeader(TStream& source, TChunk3DS* node) {
  TNodeHeader r;
  // A null node is treated like a node without a header, so callers get zero flags and empty names
  // rather than an error.
  TChunk3DS* h = node ? FindChunk(node, NODE_HDR) : nullptr;
  if (!h) return r;
  LoadChunkData(source, h);
  r.Hdr = TakeChunkData<TNodeHdr>(h);
  // The parent name is in a chunk of its own below the header, so it can still be found once the
  // header's data has been taken.
  r.ParentName = NodeParentName(source, h);
  return r;
}

// The named node header every motion but the ambient one begins with.
template <class Motion>
void TakeNamedHeader(TStream& source, TChunk3DS* node, Motion& m) {
  TNodeHeader header = ReadNodeHeader(source, node);
  m.Name = header.Hdr.ObjName;
  m.ParentName = header.ParentName;
  m.NodeFlags1 = header.Hdr.Flags1;
  m.NodeFlags2 = header.Hdr.Flags2;
}

// The target node of a camera or a spot light: its header and its position track.
template <class Motion>
void TakeTarget(TStream& source, TChunk3DS* targetNode, Motion& m) {
  // Without a target node the record keeps its initial target fields: no parent name, flags 0 and
  // an empty track.
  if (!targetNode) return;
  TNodeHeader target = ReadNodeHeader(source, targetNode);
  m.TargetParentName = target.ParentName;
  m.TargetFlags1 = target.Hdr.Flags1;
  m.TargetFlags2 = target.Hdr.Flags2;
  ReadTrack<TPosTrackTag>(source, targetNode, POS_TRACK_TAG, m.Target);
}

// The object name of the node's own NODE_HDR, as the node lookups compare it.
std::string HeaderName(TStream& source, TChunk3DS* node) {
  // Searches the node's direct children, so Node must not be null. The header's data is released
  // again here, which means that LoadCameraMotion or LoadSpotMotion loads it from the stream a
  // second time.
  TChunk3DS* h = FindSibling(node->Children.get(), NODE_HDR);
  if (!h) return "";
  LoadChunkData(source, h);
  return StringFromBuffer(TakeChunkData<TNodeHdr>(h).ObjName);
}

// The node of the Index-th name of the family's node list, found in the tree by that name.
TChunk3DS* NodeByListIndex(TStream& source, TDatabase3DS& db, int64_t index, uint16_t tag, std::string& name) {
  TStringList names;
  NodeNamesByTag(source, db, tag, names);
  // Index is 64 bits wide so that callers can choose what a negative value does. Passed as signed,
  // -1 is below the count and goes on to the list access, which raises; cast to uint32_t first, it
  // arrives as 4294967295 and gives null.
  if (index >= names.Count()) return nullptr;
  name = names[static_cast<int>(index)];  // EListError for a negative index
  // The search goes by name, not by position: if names 0 and 1 are both "Spot01", both indices
  // give the first node of that name.
  return FindNodeByNameAndTag(source, db, name, tag);
}

}  // namespace

void KeyframeSettings(TStream& source, TDatabase3DS& db, TKFSets3DS& settings) {
  // Cleared before the checks, so a caller that catches an error finds zeros here, not the
  // defaults of 30 set further down.
  settings = {};
  TChunk3DS* top = db.TopChunk.get();
  if (!top) Raise3DS(error3ds_invalid_database);
  if (top->Tag != M3DMAGIC && top->Tag != CMAGIC) Raise3DS(error3ds_wrong_database);
  // Collected in a local record and copied out at the end, so a read that raises halfway does not
  // leave half-filled settings.
  TKFSets3DS s;
  // The two defaults are independent. With a KFHDR of length 100 and no KFSEG, the result is
  // AnimLength 100 with an inactive segment from 0 to 30.
  s.KeyInfo.AnimLength = 30;
  s.Segment.LastFrame = 30;
  TChunk3DS* kf = FindSibling(top->Children.get(), KFDATA);
  // Asking for the settings can thus change the tree. The new KFDATA is empty, so the three
  // lookups below find nothing and the defaults stand; the next call finds this chunk and adds no
  // other.
  if (!kf) kf = AddChunkOrdered(KFDATA, top);
  TChunk3DS* first = kf->Children.get();
  if (TChunk3DS* c = FindSibling(first, KFHDR)) {
    LoadChunkData(source, c);
    s.KeyInfo.AnimLength = TakeChunkData<TKFHdr>(c).AnimLength;
  }
  if (TChunk3DS* c = FindSibling(first, KFCURTIME)) {
    LoadChunkData(source, c);
    s.KeyInfo.CurrentFrame = TakeChunkData<int32_t>(c);
  }
  if (TChunk3DS* c = FindSibling(first, KFSEG)) {
    LoadChunkData(source, c);
    TKFSeg seg = TakeChunkData<TKFSeg>(c);
    // The presence of a KFSEG alone makes the segment active, whatever its bounds are.
    s.Segment.Active = true;
    s.Segment.FirstFrame = seg.SegStart;
    s.Segment.LastFrame = seg.SegEnd;
  }
  settings = s;
}

std::string NodeParentName(TStream& source, TChunk3DS* nodeHeader) {
  TChunk3DS* c = FindChunk(nodeHeader, PARENT_NAME);
  if (!c) return "";
  LoadChunkData(source, c);
  // Kept loaded: this text exists only in memory and could not be read again.
  const std::string* text = ChunkDataAs<std::string>(c);
  // Chunk data that is not a string gives a null pointer here and counts as no parent name.
  return text ? StringFromBuffer(*text) : "";
}

// Meshes.

int32_t MeshNodeCount(TStream& source, TDatabase3DS& db) { return ObjectCount<TMeshMotionReader3DS>(source, db); }

void MeshNodeNames(TStream& source, TDatabase3DS& db, TStrings& list) {
  NodeNamesByTag(source, db, OBJECT_NODE_TAG, list);
}

void TMeshMotionReader3DS::Load(TStream& source, TChunk3DS* node, Record& motion) { LoadMeshMotion(source, node, motion); }

void MeshMotionAt(TStream& source, TDatabase3DS& db, int32_t index, TKFMesh3DS& motion) {
  ObjectAt<TMeshMotionReader3DS>(source, db, index, motion);
}

// Uses NodeByNameAndTag, which settles duplicates differently from the FindNodeByNameAndTag used
// for cameras and lights: here the last node of a name wins, there the first.
void MeshMotionNamed(TStream& source, TDatabase3DS& db, const std::string& name, TKFMesh3DS& motion) {
  motion = {};
  if (TChunk3DS* node = NodeByNameAndTag(source, db, name, OBJECT_NODE_TAG)) LoadMeshMotion(source, node, motion);
}

void LoadMeshMotion(TStream& source, TChunk3DS* node, TKFMesh3DS& motion) {
  // Checked before anything is read, so a wrong node leaves Motion as it was. The camera, light
  // and ambient loaders do not compare the tag; their callers must pass the right kind of node.
  if (!node || node->Tag != OBJECT_NODE_TAG) Raise3DS(error3ds_wrong_object);
  TKFMesh3DS m;
  TakeNamedHeader(source, node, m);
  if (TChunk3DS* c = FindChunk(node, INSTANCE_NAME)) {
    LoadChunkData(source, c);
    m.InstanceName = StringFromBuffer(TakeChunkData<std::string>(c));
    // A node "Wheel" with instance name "Left" becomes "Wheel.Left", the form MeshMotionNamed
    // expects. InstanceName still holds "Left" by itself.
    m.Name += "." + m.InstanceName;
  }
  if (TChunk3DS* c = FindChunk(node, PIVOT)) {
    LoadChunkData(source, c);
    m.Pivot = TakeChunkData<TPoint3DS>(c);
  }
  if (TChunk3DS* c = FindChunk(node, BOUNDBOX)) {
    LoadChunkData(source, c);
    TBoundBox box = TakeChunkData<TBoundBox>(c);
    m.BoundMin = box.Min;
    m.BoundMax = box.Max;
  }
  if (TChunk3DS* c = FindChunk(node, MORPH_SMOOTH)) {
    LoadChunkData(source, c);
    // Without a MORPH_SMOOTH chunk the angle stays 0, not the 24 that AllocMeshMotion gives a
    // blank motion.
    m.MorphSmoothAngle = TakeChunkData<float>(c);
  }
  ReadTrack<TPosTrackTag>(source, node, POS_TRACK_TAG, m.Pos);
  ReadTrack<TRotTrackTag>(source, node, ROT_TRACK_TAG, m.Rot);
  ReadTrack<TScaleTrackTag>(source, node, SCL_TRACK_TAG, m.Scale);
  ReadTrack<TMorphTrackTag>(source, node, MORPH_TRACK_TAG, m.Morph);
  ReadTrack<THideTrackTag>(source, node, HIDE_TRACK_TAG, m.Hide);
  // Motion is replaced only after every chunk has been read, so an error on the way leaves the
  // caller's record unchanged.
  motion = std::move(m);
}

void AllocMeshMotion(TKFMesh3DS& motion, int32_t posKeys, int32_t rotKeys, int32_t scaleKeys,
                     int32_t morphKeys, int32_t hideKeys) {
  CheckCounts({posKeys, rotKeys, scaleKeys, morphKeys, hideKeys});
  motion = {};
  // Has to follow the clearing above, which sets the angle to 0.
  motion.MorphSmoothAngle = 24.0f;
  AllocTrack(motion.Pos, posKeys, TPoint3DS{0, 0, 0});
  // Angle 0 about the z axis, that is no rotation; the axis is given a length of 1 instead of
  // being left zero. The scale of 1 below likewise leaves the size unchanged.
  AllocTrack(motion.Rot, rotKeys, TKFRotKey3DS{0, 0, 0, 1});
  AllocTrack(motion.Scale, scaleKeys, TPoint3DS{1, 1, 1});
  // A blank morph key holds a single space, not an empty string, so testing the name for emptiness
  // does not recognise it.
  AllocTrack(motion.Morph, morphKeys, std::string(" "));
  AllocTrack(motion.Hide, hideKeys, 0);
}

// Cameras and lights.

int32_t CameraNodeCount(TStream& source, TDatabase3DS& db) { return ObjectCount<TCameraMotionReader3DS>(source, db); }
void CameraNodeNames(TStream& source, TDatabase3DS& db, TStrings& list) {
  NodeNamesByTag(source, db, CAMERA_NODE_TAG, list);
}
int32_t OmniNodeCount(TStream& source, TDatabase3DS& db) { return ObjectCount<TOmniMotionReader3DS>(source, db); }
void OmniNodeNames(TStream& source, TDatabase3DS& db, TStrings& list) {
  NodeNamesByTag(source, db, LIGHT_NODE_TAG, list);
}
int32_t SpotNodeCount(TStream& source, TDatabase3DS& db) { return ObjectCount<TSpotMotionReader3DS>(source, db); }
void SpotNodeNames(TStream& source, TDatabase3DS& db, TStrings& list) {
  NodeNamesByTag(source, db, SPOTLIGHT_NODE_TAG, list);
}

TChunk3DS* TCameraMotionReader3DS::ChunkAt(TStream& source, TDatabase3DS& db, int32_t index) {
  std::string name;
  // A signed comparison: a negative Index reaches the name list, which refuses it.
  return NodeByListIndex(source, db, index, CAMERA_NODE_TAG, name);
}

// A camera and its target are separate nodes tied together by sharing one object name. If no
// target is found, the camera is still read, with empty target fields.
void TCameraMotionReader3DS::Load(TStream& source, TDatabase3DS& db, TChunk3DS* node, Record& motion) {
  TChunk3DS* target = FindNodeByNameAndTag(source, db, HeaderName(source, node), TARGET_NODE_TAG);
  LoadCameraMotion(source, node, target, motion);
}

TChunk3DS* TOmniMotionReader3DS::ChunkAt(TStream& source, TDatabase3DS& db, int32_t index) {
  std::string name;
  // An unsigned comparison: a negative Index is out of range.
  return NodeByListIndex(source, db, static_cast<uint32_t>(index), LIGHT_NODE_TAG, name);
}

void TOmniMotionReader3DS::Load(TStream& source, TChunk3DS* node, Record& motion) { LoadOmniMotion(source, node, motion); }

TChunk3DS* TSpotMotionReader3DS::ChunkAt(TStream& source, TDatabase3DS& db, int32_t index) {
  std::string name;
  return NodeByListIndex(source, db, static_cast<uint32_t>(index), SPOTLIGHT_NODE_TAG, name);
}

void TSpotMotionReader3DS::Load(TStream& source, TDatabase3DS& db, TChunk3DS* node, Record& motion) {
  TChunk3DS* target = FindNodeByNameAndTag(source, db, HeaderName(source, node), L_TARGET_NODE_TAG);
  // Stricter than the camera reader and than SpotMotionNamed: without a target even the light's
  // own tracks are not read, so the same spot light can come back empty by index and filled by
  // name.
  if (target) LoadSpotMotion(source, node, target, motion);
}

// Index is ignored because Count is fixed at 1. The search starts below KFDATA, so an ambient node
// elsewhere in the tree is not taken.
TChunk3DS* TAmbientMotionReader3DS::ChunkAt(TStream&, TDatabase3DS& db, int32_t) {
  return FindChunk(FindChunk(db.TopChunk.get(), KFDATA), AMBIENT_NODE_TAG);
}

void TAmbientMotionReader3DS::Load(TStream& source, TChunk3DS* node, Record& motion) {
  LoadAmbientMotion(source, node, motion);
}

void CameraMotionAt(TStream& source, TDatabase3DS& db, int32_t index, TKFCamera3DS& motion) {
  ObjectAt<TCameraMotionReader3DS>(source, db, index, motion);
}

void OmniMotionAt(TStream& source, TDatabase3DS& db, int32_t index, TKFOmni3DS& motion) {
  ObjectAt<TOmniMotionReader3DS>(source, db, index, motion);
}

void SpotMotionAt(TStream& source, TDatabase3DS& db, int32_t index, TKFSpot3DS& motion) {
  ObjectAt<TSpotMotionReader3DS>(source, db, index, motion);
}

void OmniMotionNamed(TStream& source, TDatabase3DS& db, const std::string& name, TKFOmni3DS& motion) {
  motion = {};
  if (TChunk3DS* node = FindNodeByNameAndTag(source, db, name, LIGHT_NODE_TAG)) LoadOmniMotion(source, node, motion);
}

void SpotMotionNamed(TStream& source, TDatabase3DS& db, const std::string& name, TKFSpot3DS& motion) {
  motion = {};
  TChunk3DS* node = FindNodeByNameAndTag(source, db, name, SPOTLIGHT_NODE_TAG);
  if (!node) return;
  // The target may be null here; LoadSpotMotion passes it on to TakeTarget, which then does
  // nothing.
  TChunk3DS* target = FindNodeByNameAndTag(source, db, name, L_TARGET_NODE_TAG);
  LoadSpotMotion(source, node, target, motion);
}

void AmbientMotion(TStream& source, TDatabase3DS& db, TKFAmbient3DS& motion) {
  ObjectAt<TAmbientMotionReader3DS>(source, db, 0, motion);
}

void LoadCameraMotion(TStream& source, TChunk3DS* node, TChunk3DS* targetNode, TKFCamera3DS& motion) {
  // Cleared at the start, unlike in the mesh, omni and spot loaders: if a read raises, the caller
  // is left with an empty record, not the previous one.
  motion = {};
  TKFCamera3DS m;
  TakeNamedHeader(source, node, m);
  ReadTrack<TPosTrackTag>(source, node, POS_TRACK_TAG, m.Pos);
  ReadTrack<TFovTrackTag>(source, node, FOV_TRACK_TAG, m.Fov);
  ReadTrack<TRollTrackTag>(source, node, ROLL_TRACK_TAG, m.Roll);
  TakeTarget(source, targetNode, m);
  motion = std::move(m);
}

void LoadAmbientMotion(TStream& source, TChunk3DS* node, TKFAmbient3DS& motion) {
  // Comes before the clearing, so a null node raises with Motion untouched.
  if (!node) Raise3DS(error3ds_invalid_arg);
  motion = {};
  TKFAmbient3DS m;
  TNodeHeader header = ReadNodeHeader(source, node);
  m.NodeFlags1 = header.Hdr.Flags1;
  m.NodeFlags2 = header.Hdr.Flags2;
  ReadTrack<TColTrackTag>(source, node, COL_TRACK_TAG, m.Color);
  motion = std::move(m);
}

void LoadOmniMotion(TStream& source, TChunk3DS* node, TKFOmni3DS& motion) {
  TKFOmni3DS m;
  TakeNamedHeader(source, node, m);
  ReadTrack<TPosTrackTag>(source, node, POS_TRACK_TAG, m.Pos);
  ReadTrack<TColTrackTag>(source, node, COL_TRACK_TAG, m.Color);
  motion = std::move(m);
}

void LoadSpotMotion(TStream& source, TChunk3DS* node, TChunk3DS* targetNode, TKFSpot3DS& motion) {
  TKFSpot3DS m;
  TakeNamedHeader(source, node, m);
  ReadTrack<TPosTrackTag>(source, node, POS_TRACK_TAG, m.Pos);
  ReadTrack<TColTrackTag>(source, node, COL_TRACK_TAG, m.Color);
  ReadTrack<THotTrackTag>(source, node, HOT_TRACK_TAG, m.Hotspot);
  ReadTrack<TFallTrackTag>(source, node, FALL_TRACK_TAG, m.Falloff);
  ReadTrack<TRollTrackTag>(source, node, ROLL_TRACK_TAG, m.Roll);
  TakeTarget(source, targetNode, m);
  motion = std::move(m);
}

// A blank camera starts with a field of view of 60 on every key, and with its position, roll and
// target at their zero defaults.
void AllocCameraMotion(TKFCamera3DS& motion, int32_t posKeys, int32_t fovKeys, int32_t rollKeys, int32_t targetKeys) {
  CheckCounts({posKeys, fovKeys, rollKeys, targetKeys});
  motion = {};
  AllocTrack(motion.Pos, posKeys, TPoint3DS{});
  AllocTrack(motion.Fov, fovKeys, 60.0f);
  AllocTrack(motion.Roll, rollKeys, 0.0f);
  AllocTrack(motion.Target, targetKeys, TPoint3DS{});
}

void AllocAmbientMotion(TKFAmbient3DS& motion, int32_t colorKeys) {
  CheckCounts({colorKeys});
  motion = {};
  AllocTrack(motion.Color, colorKeys, TFColor3DS{1, 1, 1});
}

void AllocOmniMotion(TKFOmni3DS& motion, int32_t posKeys, int32_t colorKeys) {
  CheckCounts({posKeys, colorKeys});
  motion = {};
  AllocTrack(motion.Pos, posKeys, TPoint3DS{});
  AllocTrack(motion.Color, colorKeys, TFColor3DS{1, 1, 1});
}

void AllocSpotMotion(TKFSpot3DS& motion, int32_t posKeys, int32_t colorKeys, int32_t hotspotKeys,
                     int32_t falloffKeys, int32_t rollKeys, int32_t targetKeys) {
  CheckCounts({posKeys, colorKeys, hotspotKeys, falloffKeys, rollKeys, targetKeys});
  motion = {};
  AllocTrack(motion.Pos, posKeys, TPoint3DS{});
  // Blank spot lights start black, whereas blank omni and ambient lights start at full white.
  AllocTrack(motion.Color, colorKeys, TFColor3DS{0, 0, 0});
  AllocTrack(motion.Hotspot, hotspotKeys, 90.0f);
  AllocTrack(motion.Falloff, falloffKeys, 90.0f);
  AllocTrack(motion.Roll, rollKeys, 0.0f);
  AllocTrack(motion.Target, targetKeys, TPoint3DS{});
}

// These are for records the caller created with new. A record handed out by TKeyFramer belongs to
// its list and would be deleted twice if passed here.
void FreeMeshMotion(TKFMesh3DS* motion) { delete motion; }
void FreeCameraMotion(TKFCamera3DS* motion) { delete motion; }
void FreeAmbientMotion(TKFAmbient3DS* motion) { delete motion; }
void FreeOmniMotion(TKFOmni3DS* motion) { delete motion; }
void FreeSpotMotion(TKFSpot3DS* motion) { delete motion; }

// The file object's keyframer lists.

namespace {

// The file object's stream; an empty one before any load, when the database has no tree.
TStream& SourceOf(TFile3DS& file) {
  // One empty stream shared by all file objects. It gives functions that take a stream by
  // reference something valid to bind to while Stream is null.
  static TMemoryStream none;
  return file.Stream ? *file.Stream : none;
}

}  // namespace

// Each reader type selects its own list in Lists, so the count and the items of one kind of motion
// must go through the same reader.
int32_t TKeyFramer::MeshMotionCount() { return Lists.Of<TMeshMotionReader3DS>().Count(Owner.Stream, Owner.Database); }
TKFMesh3DS* TKeyFramer::MeshMotion(int32_t index) {
  return Lists.Of<TMeshMotionReader3DS>().Item(Owner.Stream, Owner.Database, index);
}
int32_t TKeyFramer::OmniMotionCount() { return Lists.Of<TOmniMotionReader3DS>().Count(Owner.Stream, Owner.Database); }
TKFOmni3DS* TKeyFramer::OmniMotion(int32_t index) {
  return Lists.Of<TOmniMotionReader3DS>().Item(Owner.Stream, Owner.Database, index);
}
int32_t TKeyFramer::SpotMotionCount() { return Lists.Of<TSpotMotionReader3DS>().Count(Owner.Stream, Owner.Database); }
TKFSpot3DS* TKeyFramer::SpotMotion(int32_t index) {
  return Lists.Of<TSpotMotionReader3DS>().Item(Owner.Stream, Owner.Database, index);
}
int32_t TKeyFramer::CameraMotionCount() {
  return Lists.Of<TCameraMotionReader3DS>().Count(Owner.Stream, Owner.Database);
}
TKFCamera3DS* TKeyFramer::CameraMotion(int32_t index) {
  return Lists.Of<TCameraMotionReader3DS>().Item(Owner.Stream, Owner.Database, index);
}

// The single ambient record is kept as item 0 of a list of one. It is given SourceOf's stream,
// where the other lists get Owner.Stream as it is, null included.
TKFAmbient3DS* TKeyFramer::AmbientLightMotion() {
  return Lists.Of<TAmbientMotionReader3DS>().Item(&SourceOf(Owner), Owner.Database, 0);
}

// Before any load there is no top chunk, so this raises error3ds_invalid_database and returns no
// defaults.
TKFSets3DS TKeyFramer::Settings() {
  TKFSets3DS settings;
  KeyframeSettings(SourceOf(Owner), Owner.Database, settings);
  return settings;
}

}  // namespace pictorra
