#include "models/chunks/read.h"

#include <array>
#include <iterator>
#include <limits>
#include <algorithm>
#include <utility>
#include <vector>

#include "models/chunks/cursor.h"
#include "models/chunks/data.h"
#include "models/chunks/errors3ds.h"
#include "models/chunks/io.h"
#include "models/chunks/tag_table.h"
#include "models/chunks/tags.h"

namespace pictorra {

namespace {

// The own data of every tag in one byte each, looked up once per chunk header: its TOwn, or
// kFixedOwn plus the byte count for a record of fixed size.
constexpr uint8_t kFixedOwn = 16;
constexpr uint8_t OwnDataCode(const TTagRow& row) {
  const uint32_t bytes = row.Own == TOwn::Record ? RecordBytes(row.Record) : 0;
  return bytes > 0 ? uint8_t(kFixedOwn + bytes) : uint8_t(row.Own);
}
constexpr auto kOwnDataTable = TagByteTable(OwnDataCode);
static_assert(uint8_t(TOwn::FourBytes) < kFixedOwn && [] {
  for (const TTagRow& row : kTagRows)
    if (row.Own == TOwn::Record && RecordBytes(row.Record) > 255 - kFixedOwn) return false;
  return true;
}());

// End of a chunk in the stream; a chunk that would end at 2^31 or beyond gets no sub-chunks,
// as the 32-bit positions of the format have it.
int64_t ChunkEnd(const TChunk3DS& chunk) {
  int64_t end = int64_t{chunk.Position} + int64_t{chunk.Size};
  return end > std::numeric_limits<int32_t>::max() ? 0 : end;
}

// Texts in own data end at the chunk's end at the latest.
int64_t TextLimit(const TChunk3DS& chunk) { return int64_t{chunk.Position} + int64_t{chunk.Size}; }

// A record of variable length before the sub-chunks: a text, the faces, or a header that
// holds a text (the tag table allows no other).
void SkipOwnRecord(TChunkCursor& in, const TChunk3DS& chunk) {
  switch (TagRecord(chunk.Tag)) {
    case TRecord::FaceArray:
      in.Skip(uint64_t{in.U16()} * 8);
      break;
    case TRecord::KFHdr:
      in.I16();
      in.SkipText(TextLimit(chunk));
      in.I32();
      break;
    case TRecord::NodeHdr:
      in.SkipText(TextLimit(chunk));
      in.Skip(6);
      break;
    default:  // TRecord::Text
      in.SkipText(TextLimit(chunk));
      break;
  }
}

void SkipOwnData(TChunkCursor& in, const TChunk3DS& chunk) {
  const uint8_t code = kOwnDataTable[chunk.Tag];
  if (code >= kFixedOwn) return in.Skip(code - kFixedOwn);
  switch (TOwn(code)) {
    case TOwn::None:
      break;
    case TOwn::WholeBody:
      in.Skip(ChunkBodySize(chunk));
      break;
    case TOwn::FourBytes:
      in.Skip(4);
      break;
    case TOwn::Record:
      SkipOwnRecord(in, chunk);
      break;
  }
}

// One pass over the chunk headers below a chunk. Chunks come from Arena when there is one.
// The first KFDATA met is the first in a depth-first walk from the top: the headers are met
// in file order, which is that walk's order.
class TTreeReader {
 public:
  TTreeReader(TChunkCursor& in, TChunkArena* arena, const TLoadProgress& onProgress)
      : in_(in), arena_(arena), onProgress_(onProgress) {}

  TChunk3DS* FirstKeyframer() const { return keyframer_; }

  // Reads the sub-chunks of Chunk, whose header has just been read, and theirs in turn:
  // each chunk's own data is passed over, then its sub-chunks are read until the stream
  // reaches its end. Depth is Chunk's nesting level. A tree of more than kMaxChunks3DS
  // chunks, Chunk included, raises error3ds_too_many_chunks before the chunk past the bound
  // is made.
  void Tree(TChunk3DS* chunk, int depth) {
    top_ = chunk, topDepth_ = depth, topStart_ = in_.Position();
    struct TLevel {
      TChunk3DS* parent;
      TChunk3DS* last;  // its last sub-chunk so far
      int64_t end;
      int depth;
    };
    // A level is opened only below the nesting bound, so the stack holds them all.
    TLevel levels[kMaxChunkDepth + 2];
    size_t open = 0;
    auto enter = [&](TChunk3DS* c, int d) __attribute__((always_inline)) {
      // The common rules inline (no own data, a fixed count, the whole body); texts, counts
      // and headers in SkipOwnData.
      const uint8_t code = kOwnDataTable[c->Tag];
      if (code >= kFixedOwn)
        in_.Skip(code - kFixedOwn);
      else if (code == uint8_t(TOwn::WholeBody))
        in_.Skip(ChunkBodySize(*c));
      else if (code != uint8_t(TOwn::None))
        SkipOwnData(in_, *c);
      const int64_t end = ChunkEnd(*c);
      if (in_.Position() >= end) return;  // no room for sub-chunks: most chunks
      if (open == std::size(levels)) Raise3DS(error3ds_invalid_chunk);
      TChunk3DS* last = c->Children.get();
      while (last && last->Sibling) last = last->Sibling.get();
      levels[open++] = {c, last, end, d};
    };
    enter(chunk, depth);
    while (open > 0) {
      TLevel& level = levels[open - 1];
      const int64_t position = in_.Position();
      if (position >= level.end) {
        --open;
        continue;
      }
      if (onProgress_) onProgress_(static_cast<int32_t>(position), 0);
      const int d = level.depth + 1;
      if (++chunks_ > kMaxChunks3DS) RaiseTooManyChunks();
      // The header is read into a chunk of its own, linked only once it is found sound.
      std::unique_ptr<TChunk3DS> sub(arena_ ? new (*arena_) TChunk3DS() : new TChunk3DS());
      TreeHeader(*sub, position, d);
      if (sub->Tag == KFDATA && !keyframer_) keyframer_ = sub.get();
      TChunk3DS* added = sub.get();
      (level.last ? level.last->Sibling : level.parent->Children) = std::move(sub);
      level.last = added;
      if (added->Tag == XDATA_ENTRY)
        XDataEntry(added, d);
      else
        enter(added, d);
    }
  }

 private:
  // Reads the header of a sub-chunk at Depth, standing at Position, into Chunk; raises for a
  // size below 6 or nesting beyond the bound.
  __attribute__((always_inline)) void SubHeader(TChunk3DS& chunk, int64_t position, int depth) {
    chunk.Position = static_cast<uint32_t>(position);
    in_.Header(chunk.Tag, chunk.Size);
    if (chunk.Size < kChunkHeaderSize || depth > kMaxChunkDepth) Raise3DS(error3ds_invalid_chunk);
  }
  // SubHeader for a chunk of the tree outside extended data, where the editor chunk holds the
  // whole model: one that reaches past the end of the stream says the file was cut short, as
  // a short read does.
  __attribute__((always_inline)) void TreeHeader(TChunk3DS& chunk, int64_t position, int depth) {
    SubHeader(chunk, position, depth);
    if (chunk.Tag == MDATA && int64_t{chunk.Position} + chunk.Size > in_.Size()) RaiseReadError();
  }
  // A new chunk holding the header at the position, before it is linked anywhere.
  std::unique_ptr<TChunk3DS> SubChunkHeader(int depth) {
    std::unique_ptr<TChunk3DS> chunk(arena_ ? new (*arena_) TChunk3DS() : new TChunk3DS());
    SubHeader(*chunk, in_.Position(), depth);
    return chunk;
  }

  static bool IsXDataItem(uint16_t tag) { return tag >= XDATA_APPNAME && tag <= XDATA_RFU1; }

  void XDataEntry(TChunk3DS* chunk, int depth) {
    SkipOwnData(in_, *chunk);
    const int64_t end = ChunkEnd(*chunk);
    TChunk3DS* last = nullptr;
    while (in_.Position() < end) {
      auto sub = SubChunkHeader(depth + 1);
      if (IsXDataItem(sub->Tag)) {
        if (int64_t{sub->Position} + sub->Size <= end) {
          if (++chunks_ > kMaxChunks3DS) RaiseTooManyChunks();
          TChunk3DS* added = last ? AppendSibling(last, std::move(sub)) : AddChild(chunk, std::move(sub));
          last = added;
          XDataEntry(added, depth + 1);
        }
        // One that reaches past the entry is dropped; reading goes on after its header.
      } else {
        in_.SetPosition(end);  // anything else ends the entry
        return;
      }
    }
  }

  // The tree is too large: its chunks are counted from the start, by the same rules as Tree
  // but with nothing made, so that the message can say how many the file holds. An error
  // that the reading would have met on the way raises as it would have.
  [[noreturn]] void RaiseTooManyChunks() {
    in_.SetPosition(topStart_);
    int64_t count = 1;
    struct TLevel {
      int64_t end;
      int depth;
    } levels[kMaxChunkDepth + 2];
    size_t open = 0;
    auto enter = [&](const TChunk3DS& c, int d) {
      SkipOwnData(in_, c);
      const int64_t end = ChunkEnd(c);
      if (in_.Position() >= end) return;
      if (open == std::size(levels)) Raise3DS(error3ds_invalid_chunk);
      levels[open++] = {end, d};
    };
    enter(*top_, topDepth_);
    TChunk3DS sub;
    while (open > 0) {
      const TLevel level = levels[open - 1];
      if (in_.Position() >= level.end) {
        --open;
        continue;
      }
      const int d = level.depth + 1;
      TreeHeader(sub, in_.Position(), d);
      ++count;
      if (sub.Tag == XDATA_ENTRY)
        count += CountXDataEntry(sub, d);
      else
        enter(sub, d);
    }
    Raise3DSFmt(error3ds_too_many_chunks, int(std::min<int64_t>(count, std::numeric_limits<int32_t>::max())),
                int(kMaxChunks3DS));
  }

  // The chunks below an XDATA_ENTRY that XDataEntry would keep.
  int64_t CountXDataEntry(const TChunk3DS& chunk, int depth) {
    SkipOwnData(in_, chunk);
    const int64_t end = ChunkEnd(chunk);
    int64_t count = 0;
    while (in_.Position() < end) {
      TChunk3DS sub;
      SubHeader(sub, in_.Position(), depth + 1);
      if (!IsXDataItem(sub.Tag)) {
        in_.SetPosition(end);
        break;
      }
      if (int64_t{sub.Position} + sub.Size <= end) count += 1 + CountXDataEntry(sub, depth + 1);
    }
    return count;
  }

  TChunkCursor& in_;
  TChunkArena* arena_;
  const TLoadProgress& onProgress_;
  TChunk3DS* keyframer_ = nullptr;
  int64_t chunks_ = 1;  // made so far, the first one included
  // The chunk Tree was given, its depth and where its sub-chunks begin, for counting again.
  const TChunk3DS* top_ = nullptr;
  int topDepth_ = 0;
  int64_t topStart_ = 0;
};

// The keyframer nodes, while the tree is read.
struct Node {
  int16_t ID = 0;
  uint16_t Tag = 0;
  std::string Name;
  std::string InstanceName;
  int16_t ParentID = 0;
};

constexpr uint16_t kNodeTags[] = {TARGET_NODE_TAG,  OBJECT_NODE_TAG,    CAMERA_NODE_TAG,
                                  LIGHT_NODE_TAG,   L_TARGET_NODE_TAG,  SPOTLIGHT_NODE_TAG};

// The place of Tag in kNodeTags, or -1: the node tags are 0xB002 to 0xB007.
int NodeTagIndex(uint16_t tag) {
  static_assert(OBJECT_NODE_TAG == 0xB002 && SPOTLIGHT_NODE_TAG == 0xB007);
  constexpr auto kIndex = [] {
    std::array<int8_t, 6> index{};
    for (size_t t = 0; t < std::size(kNodeTags); ++t) index[kNodeTags[t] - OBJECT_NODE_TAG] = int8_t(t);
    return index;
  }();
  return tag >= OBJECT_NODE_TAG && tag <= SPOTLIGHT_NODE_TAG ? kIndex[tag - OBJECT_NODE_TAG] : -1;
}

bool IsNodeTag(uint16_t tag) { return NodeTagIndex(tag) >= 0; }

class NodeList {
 public:
  // Kf: the file's first KFDATA, or null.
  NodeList(TStream& s, TChunk3DS* kf) : s_(s) {
    if (!kf) return;
    size_t count = 0;
    for (TChunk3DS* c = kf->Children.get(); c; c = c->Sibling.get()) count += IsNodeTag(c->Tag);
    if (count > size_t(kMaxListEntries3DS)) Raise3DSFmt(error3ds_too_many_nodes, int(count), int(kMaxListEntries3DS));
    nodes_.reserve(count);
    for (TChunk3DS* c = kf->Children.get(); c; c = c->Sibling.get())
      if (IsNodeTag(c->Tag)) AddNode(c);
    RenumberNodes();
    // The first node of each ID: sorted by ID, file order kept among equal IDs (the pairs
    // differ in their second half, so sorting whole pairs is that stable order).
    byId_.reserve(nodes_.size());
    for (size_t i = 0; i < nodes_.size(); ++i) byId_.push_back({nodes_[i].ID, i});
    std::sort(byId_.begin(), byId_.end());
  }

  const Node* FindNodeByID(int16_t id) const {
    auto it = std::lower_bound(byId_.begin(), byId_.end(), id, [](const auto& e, int16_t v) { return e.first < v; });
    return it == byId_.end() || it->first != id ? nullptr : &nodes_[it->second];
  }

 private:
  // Each look at a chunk's data leaves the chunk as it was.
  void AddNode(TChunk3DS* chunk) {
    Node& node = nodes_.emplace_back();
    TChunk3DS* header = FindChunk(chunk, NODE_HDR);
    if (!header) return;
    TNodeHdr hdr = PeekChunkValue<TNodeHdr>(s_, header);
    node.Name = std::move(hdr.ObjName);
    node.ID = GetNodeID(chunk);
    node.Tag = chunk->Tag;
    node.ParentID = hdr.ParentIndex;
    if (chunk->Tag == OBJECT_NODE_TAG) {
      if (TChunk3DS* inst = FindChunk(chunk, INSTANCE_NAME)) node.InstanceName = PeekChunkValue<std::string>(s_, inst);
    }
  }

  int16_t GetNodeID(TChunk3DS* chunk) {
    TChunk3DS* id = FindChunk(chunk, NODE_ID);
    if (!id) return -1;
    if (id->Data) {
      const auto* value = ChunkDataAs<int16_t>(id);
      return value ? *value : -1;
    }
    int16_t value = -1;  // kept when the chunk holds no number
    ReadChunkValueInto(s_, *id, value);
    return value;
  }

  void RenumberNodes() {
    bool missing = false;
    for (const Node& n : nodes_) missing |= n.ID == -1;
    if (!missing) return;
    for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i].ID = static_cast<int16_t>(i);
  }

  TStream& s_;
  std::vector<Node> nodes_;
  std::vector<std::pair<int16_t, size_t>> byId_;
};

void AddParentName(TChunk3DS* header, const std::string& name) {
  auto chunk = InitChunk();
  chunk->Tag = PARENT_NAME;
  chunk->Data = std::make_unique<TChunkData>();
  chunk->Data->Value = name;
  InsertChildOrdered(header, std::move(chunk));
}

void AssignParentNames(TStream& s, TChunk3DS* kf, const NodeList& nodes) {
  if (!kf) return;
  // What FindChunk(kf, tag) gives for each node tag, found in one depth-first walk.
  TChunk3DS* first[std::size(kNodeTags)] = {};
  size_t missing = std::size(kNodeTags);
  std::vector<TChunk3DS*> path;  // the ancestors of Node, from Kf
  for (TChunk3DS* node = kf; node && missing;) {
    if (const int t = NodeTagIndex(node->Tag); t >= 0 && !first[t]) first[t] = node, --missing;
    if (node->Children) {
      path.push_back(node);
      node = node->Children.get();
      continue;
    }
    while (node != kf && !node->Sibling) {
      node = path.back();
      path.pop_back();
    }
    node = node == kf ? nullptr : node->Sibling.get();
  }
  for (size_t t = 0; t < std::size(kNodeTags); ++t) {
    const uint16_t tag = kNodeTags[t];
    for (TChunk3DS* c = first[t]; c; c = FindSibling(c->Sibling.get(), tag)) {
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
      if (!FindChunk(header, PARENT_NAME)) AddParentName(header, text);
    }
  }
}

}  // namespace

void SkipOwnData(TStream& s, TChunk3DS* chunk) {
  TChunkCursor in(s);
  SkipOwnData(in, *chunk);
}

void ReadChunkTree(TStream& s, TChunk3DS* chunk, const TLoadProgress& onProgress, int depth) {
  TChunkCursor in(s);
  TTreeReader(in, nullptr, onProgress).Tree(chunk, depth);
}

void ReadDatabase(TStream& s, TDatabase3DS& db, const TLoadProgress& onProgress) {
  TChunkArena& arena = db.Arena.Renew();
  db.TopChunk.reset(new (arena) TChunk3DS());
  TChunk3DS* top = db.TopChunk.get();
  TChunk3DS* kf = nullptr;
  {
    TChunkCursor in(s);
    in.SetPosition(0);
    in.Header(top->Tag, top->Size);
    if (top->Tag != M3DMAGIC && top->Tag != CMAGIC && top->Tag != MLIBMAGIC) return;
    if (top->Size > in.Size()) RaiseReadError();  // the file was cut short
    if (onProgress) onProgress(0, static_cast<int32_t>(in.Size()));
    TTreeReader reader(in, &arena, onProgress);
    reader.Tree(top, 0);
    kf = reader.FirstKeyframer();
  }
  NodeList nodes(s, kf);
  AssignParentNames(s, kf, nodes);
}

}  // namespace pictorra
