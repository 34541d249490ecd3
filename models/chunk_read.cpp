/*
 * Builds the chunk tree of a 3D Studio stream from the chunk headers, passing over most data
 * unread, then gives keyframer nodes the names of their parents. ReadDatabase reads the top header
 * and starts ReadChunkTree, which calls itself for each sub-chunk and relies on SkipOwnData to
 * bring the stream to the first of them. Once the tree is complete, NodeList collects the nodes
 * under KFDATA and AssignParentNames looks parents up in it. All steps share the one stream
 * position, so a header must be followed directly by the skip of its own data.
 */
#include "models/chunk_read.h"

#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "models/chunk_data.h"
#include "models/chunk_io.h"
#include "models/chunk_tags.h"
#include "models/errors3ds.h"

namespace pictorra {

namespace {

// How many bytes of own data stand before a chunk's sub-chunks.
enum class OwnData : uint8_t { kWhole, kNone, kFixed, kText, kFaces, kKeyframerHeader, kNodeHeader };

// The byte count leaves out the 6-byte header. N_CAMERA has 32, so its first sub-chunk starts 6 +
// 32 = 38 bytes after the chunk's Position.
struct OwnDataRule {
  OwnData kind;
  uint32_t bytes;  // for kFixed
};

// Decides where the search for sub-chunks begins. A tag that falls to the default is passed over
// up to its end, so nothing inside it is taken for a sub-chunk.
OwnDataRule OwnDataOf(uint16_t tag) {
  switch (tag) {
    case SOLID_BGND: case AMBIENT_LIGHT: case SMAGIC: case LMAGIC: case DEFAULT_VIEW: case MDATA:
    case MLIBMAGIC: case MATMAGIC: case N_TRI_OBJECT: case M3DMAGIC: case XDATA_SECTION: case XDATA_ENTRY:
    case MAT_AMBIENT: case MAT_DIFFUSE: case MAT_SPECULAR: case MAT_SHININESS: case MAT_SHIN2PCT:
    case MAT_SHIN3PCT: case MAT_TRANSPARENCY: case MAT_XPFALL: case MAT_REFBLUR: case MAT_SELF_ILPCT:
    case MAT_TEXMAP: case MAT_SPECMAP: case MAT_OPACMAP: case MAT_REFLMAP: case MAT_BUMPMAP:
    case MAT_TEX2MAP: case MAT_SHINMAP: case MAT_SELFIMAP: case MAT_TEXMASK: case MAT_TEX2MASK:
    case MAT_OPACMASK: case MAT_BUMPMASK: case MAT_SHINMASK: case MAT_SPECMASK: case MAT_SELFIMASK:
    case MAT_REFLMASK: case MAT_ENTRY: case KFDATA: case AMBIENT_NODE_TAG: case OBJECT_NODE_TAG:
    case CAMERA_NODE_TAG: case TARGET_NODE_TAG: case LIGHT_NODE_TAG: case L_TARGET_NODE_TAG:
    case SPOTLIGHT_NODE_TAG: case CMAGIC:
      return {OwnData::kNone, 0};
    case INT_PERCENTAGE: case SHADOW_MAP_SIZE: case SHADOW_SAMPLES: case NODE_ID:
      return {OwnData::kFixed, 2};
    case COLOR_24:
      return {OwnData::kFixed, 3};
    case M3D_VERSION: case FLOAT_PERCENTAGE: case MASTER_SCALE: case V_GRADIENT: case LO_SHADOW_BIAS:
    case HI_SHADOW_BIAS: case MESH_VERSION: case KFCURTIME: case MORPH_SMOOTH: case VPDATA:
      return {OwnData::kFixed, 4};
    case KFSEG:
      return {OwnData::kFixed, 8};
    case DL_LOCAL_SHADOW2:
      return {OwnData::kFixed, 10};
    case COLOR_F: case O_CONSTS: case N_DIRECT_LIGHT: case MAT_ACUBIC: case PIVOT:
      return {OwnData::kFixed, 12};
    case VIEWPORT_LAYOUT:
      return {OwnData::kFixed, 14};
    case FOG: case DISTANCE_CUE: case LAYER_FOG: case VIEW_TOP: case VIEW_BOTTOM: case VIEW_LEFT:
    case VIEW_RIGHT: case VIEW_FRONT: case VIEW_BACK:
      return {OwnData::kFixed, 16};
    case DL_SPOTLIGHT:
      return {OwnData::kFixed, 20};
    case BOUNDBOX:
      return {OwnData::kFixed, 24};
    case VIEW_USER:
      return {OwnData::kFixed, 28};
    case N_CAMERA:
      return {OwnData::kFixed, 32};
    case MESH_MATRIX:
      return {OwnData::kFixed, 48};
    case BIT_MAP: case VIEW_CAMERA: case NAMED_OBJECT: case PROC_NAME: case MAT_NAME: case MAT_MAPNAME:
    case INSTANCE_NAME:
      return {OwnData::kText, 0};
    case FACE_ARRAY:
      return {OwnData::kFaces, 0};
    case KFHDR:
      return {OwnData::kKeyframerHeader, 0};
    case NODE_HDR:
      return {OwnData::kNodeHeader, 0};
    default:  // POINT_ARRAY, TEX_VERTS, ... and every tag not listed: the whole content
      return {OwnData::kWhole, 0};
  }
}

// End of a chunk in the stream; a chunk that would end at 2^31 or beyond gets no sub-chunks,
// as the 32-bit positions of the format have it.
int64_t ChunkEnd(const TChunk3DS& chunk) {
  // Added in 64 bits, as two large 32-bit values would wrap round to a small end. The 0 returned
  // for a far end lies behind any position after a header, so the reading loops do not start.
  int64_t end = int64_t{chunk.Position} + int64_t{chunk.Size};
  return end > std::numeric_limits<int32_t>::max() ? 0 : end;
}

// Texts in own data end at the chunk's end at the latest.
int64_t TextLimit(const TChunk3DS& chunk) { return int64_t{chunk.Position} + int64_t{chunk.Size}; }

void SkipForward(TStream& s, uint64_t bytes) { s.Seek(static_cast<int64_t>(bytes), TSeekOrigin::soCurrent); }

// Reads one chunk header at the stream position into a new chunk; raises for a size below
// 6 or nesting beyond the bound, before the chunk is linked anywhere.
std::unique_ptr<TChunk3DS> ReadSubChunkHeader(TStream& s, int depth) {
  auto chunk = InitChunk();
  // Taken before the header is read: Position is the offset of the header itself, and as Size
  // counts the header too, Position + Size is the chunk's end.
  chunk->Position = static_cast<uint32_t>(s.Position());
  ReadHeader(s, chunk->Tag, chunk->Size);
  if (chunk->Size < kChunkHeaderSize || depth > kMaxChunkDepth) Raise3DS(error3ds_invalid_chunk);
  return chunk;
}

// Stricter than ReadChunkTree: only tags from XDATA_APPNAME to XDATA_RFU1 are linked, and only
// when they end within the entry. The stream must stand just after the entry's header.
void ReadXDataEntry(TStream& s, TChunk3DS* chunk, int depth) {
  SkipOwnData(s, chunk);
  const int64_t end = ChunkEnd(*chunk);
  TChunk3DS* last = nullptr;
  while (s.Position() < end) {
    auto sub = ReadSubChunkHeader(s, depth + 1);
    if (sub->Tag >= XDATA_APPNAME && sub->Tag <= XDATA_RFU1) {
      if (int64_t{sub->Position} + sub->Size <= end) {
        TChunk3DS* added = last ? AppendSibling(last, std::move(sub)) : AddChild(chunk, std::move(sub));
        last = added;
        ReadXDataEntry(s, added, depth + 1);
      }
      // One that reaches past the entry is dropped; reading goes on after its header.
    } else {
      s.SetPosition(end);  // anything else ends the entry
      return;
    }
  }
}

// The keyframer nodes, while the tree is read.
struct Node {
  int16_t ID = 0;
  uint16_t Tag = 0;
  std::string Name;
  std::string InstanceName;
  int16_t ParentID = 0;
};

// Also the order in which AssignParentNames visits the nodes. AMBIENT_NODE_TAG is not among them,
// so ambient nodes are neither collected nor given a parent name.
constexpr uint16_t kNodeTags[] = {TARGET_NODE_TAG,  OBJECT_NODE_TAG,    CAMERA_NODE_TAG,
                                  LIGHT_NODE_TAG,   L_TARGET_NODE_TAG,  SPOTLIGHT_NODE_TAG};

bool IsNodeTag(uint16_t tag) {
  for (uint16_t t : kNodeTags)
    if (t == tag) return true;
  return false;
}

// Loads a chunk's data for one look and frees it afterwards, unless it was loaded before:
// then it belongs to whoever loaded it and stays.
class TemporaryData {
 public:
  // owned_ is settled before the load, because afterwards Data no longer tells who loaded it.
  TemporaryData(TStream& s, TChunk3DS* chunk) : chunk_(chunk), owned_(!chunk->Data) { LoadChunkData(s, chunk); }
  ~TemporaryData() {
    if (owned_) FreeChunkData(chunk_);
  }
  TemporaryData(const TemporaryData&) = delete;
  TemporaryData& operator=(const TemporaryData&) = delete;

 private:
  TChunk3DS* chunk_;
  bool owned_;
};

// A snapshot of the keyframer nodes, complete once constructed; the pointers from FindNodeByID
// stay valid as long as the list lives.
class NodeList {
 public:
  NodeList(TStream& s, TChunk3DS* top) : s_(s) {
    TChunk3DS* kf = FindChunk(top, KFDATA);
    if (!kf) return;
    for (TChunk3DS* c = kf->Children.get(); c; c = c->Sibling.get())
      if (IsNodeTag(c->Tag)) AddNode(c);
    // Must come before the map is filled, since it may change the IDs used as keys. try_emplace
    // then keeps the first of several nodes with one ID.
    RenumberNodes();
    for (size_t i = 0; i < nodes_.size(); ++i) byId_.try_emplace(nodes_[i].ID, i);
  }

  const Node* FindNodeByID(int16_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &nodes_[it->second];
  }

 private:
  void AddNode(TChunk3DS* chunk) {
    // Added before the header is looked for, so a node without one still counts in the positions
    // RenumberNodes gives out.
    Node& node = nodes_.emplace_back();
    TChunk3DS* header = FindChunk(chunk, NODE_HDR);
    if (!header) return;
    TemporaryData headerData(s_, header);
    const auto* hdr = ChunkDataAs<TNodeHdr>(header);
    node.Name = hdr ? hdr->ObjName : std::string();
    node.ID = GetNodeID(chunk);
    node.Tag = chunk->Tag;
    node.ParentID = hdr ? hdr->ParentIndex : 0;
    if (chunk->Tag == OBJECT_NODE_TAG) {
      if (TChunk3DS* inst = FindChunk(chunk, INSTANCE_NAME)) {
        TemporaryData instData(s_, inst);
        if (const auto* text = ChunkDataAs<std::string>(inst)) node.InstanceName = *text;
      }
    }
  }

  // Returns -1 when there is no usable NODE_ID, the mark RenumberNodes looks for.
  int16_t GetNodeID(TChunk3DS* chunk) {
    TChunk3DS* id = FindChunk(chunk, NODE_ID);
    if (!id) return -1;
    TemporaryData idData(s_, id);
    const auto* value = ChunkDataAs<int16_t>(id);
    return value ? *value : -1;
  }

  // One missing ID is enough to replace them all by list position: 4, -1, 9 become 0, 1, 2. The
  // ParentID values stay as read.
  void RenumberNodes() {
    bool missing = false;
    for (const Node& n : nodes_) missing |= n.ID == -1;
    if (!missing) return;
    for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i].ID = static_cast<int16_t>(i);
  }

  TStream& s_;
  std::vector<Node> nodes_;
  std::unordered_map<int16_t, size_t> byId_;  // first node of each ID
};

// Makes a chunk that was not read from the stream: its text goes straight into Data.
void AddParentName(TChunk3DS* header, const std::string& name) {
  auto chunk = InitChunk();
  chunk->Tag = PARENT_NAME;
  chunk->Data = std::make_unique<TChunkData>();
  chunk->Data->Value = name;
  InsertChildOrdered(header, std::move(chunk));
}

// Adds a PARENT_NAME chunk under the header of each node whose parent is found and has a name.
// With ParentID 3, and node 3 named "Wheel" with instance name "Left", the text is "Wheel.Left".
// Nodes without a header or NODE_ID are passed over, as are those with parent -1.
void AssignParentNames(TStream& s, TChunk3DS* top, const NodeList& nodes) {
  TChunk3DS* kf = FindChunk(top, KFDATA);
  if (!kf) return;
  for (uint16_t tag : kNodeTags) {
    // The search resumes at the next sibling; starting from c again would find c itself.
    for (TChunk3DS* c = FindChunk(kf, tag); c; c = FindSibling(c->Sibling.get(), tag)) {
      TChunk3DS* header = FindChunk(c, NODE_HDR);
      TChunk3DS* id = FindChunk(c, NODE_ID);
      if (!header || !id) continue;
      LoadChunkData(s, id);  // stays loaded
      const auto* value = ChunkDataAs<int16_t>(id);
      if (!value) continue;
      const Node* node = nodes.FindNodeByID(*value);
      if (!node || node->ParentID == -1) continue;
      const Node* parent = nodes.FindNodeByID(node->ParentID);
      if (!parent || parent->Name.empty()) continue;
      std::string text = parent->Name;
      if (!parent->InstanceName.empty()) text += "." + parent->InstanceName;
      // A parent name already under the header is kept.
      if (!FindChunk(header, PARENT_NAME)) AddParentName(header, text);
    }
  }
}

}  // namespace

// Expects the stream just after the chunk's header and leaves it where the sub-chunks begin.
void SkipOwnData(TStream& s, TChunk3DS* chunk) {
  const OwnDataRule rule = OwnDataOf(chunk->Tag);
  switch (rule.kind) {
    case OwnData::kNone:
      break;
    case OwnData::kFixed:
      SkipForward(s, rule.bytes);
      break;
    case OwnData::kWhole:
      // Size is unsigned, so without the test a value below 6 would wrap to a huge skip.
      SkipForward(s, chunk->Size > kChunkHeaderSize ? chunk->Size - kChunkHeaderSize : 0);
      break;
    case OwnData::kText:
      // Read only to move past the text. TextLimit serves here because the 0 from ChunkEnd for a
      // far chunk would cut the text off at once.
      ReadString(s, TextLimit(*chunk));
      break;
    case OwnData::kFaces:
      // A 16-bit count, then 8 bytes a face: 12 faces take 2 + 96 = 98 bytes, and the sub-chunks
      // follow.
      SkipForward(s, uint64_t{ReadWord(s)} * 8);
      break;
    case OwnData::kKeyframerHeader:
      ReadSmallInt(s);
      ReadString(s, TextLimit(*chunk));
      ReadInteger(s);
      break;
    case OwnData::kNodeHeader:
      ReadString(s, TextLimit(*chunk));
      SkipForward(s, 6);
      break;
  }
}

// Links the sub-chunks of chunk in stream order, each with its own tree. There is no seek to a
// sub-chunk's end: the next header is read where the recursion stopped. In a chunk at 0 with no
// own data, a first sub-chunk at 6 of size 20 and an unlisted tag is skipped to 26, where the next
// header is read.
void ReadChunkTree(TStream& s, TChunk3DS* chunk, const TLoadProgress& onProgress, int depth) {
  SkipOwnData(s, chunk);
  const int64_t end = ChunkEnd(*chunk);
  TChunk3DS* last = nullptr;
  // New sub-chunks go after any children already there.
  for (TChunk3DS* c = chunk->Children.get(); c; c = c->Sibling.get()) last = c;
  while (s.Position() < end) {
    if (onProgress) onProgress(static_cast<int32_t>(s.Position()), 0);
    auto sub = ReadSubChunkHeader(s, depth + 1);
    // The editor chunk holds the whole model: one that reaches past the end of the stream
    // says the file was cut short, as a short read does.
    if (sub->Tag == MDATA && int64_t{sub->Position} + sub->Size > s.Size()) RaiseReadError();
    // Linked before its content is read, so the tree owns it even if reading further raises.
    TChunk3DS* added = last ? AppendSibling(last, std::move(sub)) : AddChild(chunk, std::move(sub));
    last = added;
    if (added->Tag == XDATA_ENTRY)
      ReadXDataEntry(s, added, depth + 1);
    else
      ReadChunkTree(s, added, onProgress, depth + 1);
  }
}

// Replaces the tree in db with the one read from the start of the stream. An unknown top tag
// raises nothing: TopChunk then holds just that tag and size. If reading raises midway, the part
// read so far stays in db.
void ReadDatabase(TStream& s, TDatabase3DS& db, const TLoadProgress& onProgress) {
  db.TopChunk = InitChunk();
  TChunk3DS* top = db.TopChunk.get();
  s.SetPosition(0);
  ReadHeader(s, top->Tag, top->Size);
  if (top->Tag != M3DMAGIC && top->Tag != CMAGIC && top->Tag != MLIBMAGIC) return;
  if (top->Size > s.Size()) RaiseReadError();  // the file was cut short
  // The first report carries the stream's size as second argument; later ones carry the position
  // and 0.
  if (onProgress) onProgress(0, static_cast<int32_t>(s.Size()));
  ReadChunkTree(s, top, onProgress, 0);
  NodeList nodes(s, top);
  AssignParentNames(s, top, nodes);
}

// Cuts at the first zero byte, or keeps the whole buffer when there is none: the five bytes 'a',
// 'b', 0, 'c', 'd' give "ab".
std::string StringFromBuffer(const std::string& buffer) {
  return std::string(buffer.c_str(), strnlen(buffer.c_str(), buffer.size()));
}

}  // namespace pictorra
