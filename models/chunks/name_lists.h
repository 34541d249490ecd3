#pragma once
// The database's cached name lists (materials, named objects, keyframer nodes) and the
// node lookups. A list is rebuilt from the tree only while its dirty flag is set; a rebuild
// that finds nothing to list leaves the flag set. Source is the stream the tree was read
// from (for LoadChunkData).
//
// A material without MAT_NAME or a node without NODE_HDR keeps its entry with an empty
// name (a node's then only its instance part), so entry i stays material i. A list of more
// than kMaxListEntries3DS entries raises E3DSError (error3ds_too_many_materials, _objects or
// _nodes) before anything is listed; the list then stays dirty.
#include <cstdint>
#include <string>

#include "models/chunks/tree.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"

namespace pictorra {

// MAT_ENTRY chunks under MDATA (or under MLIBMAGIC when there is no MDATA), named by their
// MAT_NAME. The name chunks stay loaded.
void RefreshMatList(TStream& source, TDatabase3DS& db);
// NAMED_OBJECT chunks under MDATA, named by their own data (which stays loaded).
void RefreshObjList(TStream& source, TDatabase3DS& db);
// Node chunks (0xB001..0xB007) directly under KFDATA, named by NODE_HDR's object name; an
// OBJECT_NODE_TAG with INSTANCE_NAME is named "object.instance".
void RefreshNodeList(TStream& source, TDatabase3DS& db);

// Node-list entries whose chunk has Tag.
int32_t NodeCountByTag(TStream& source, TDatabase3DS& db, uint16_t tag);
// Empties Names, then adds the names of the node-list entries with Tag in list order.
void NodeNamesByTag(TStream& source, TDatabase3DS& db, uint16_t tag, TStrings& names);
// The chunk of the Index-th (from 0) node-list entry with Tag, or null.
TChunk3DS* NodeByIndexAndTag(TStream& source, TDatabase3DS& db, int32_t index, uint16_t tag);
// The chunk of the last node-list entry with Tag named Name (case-sensitive), or null.
TChunk3DS* NodeByNameAndTag(TStream& source, TDatabase3DS& db, const std::string& name, uint16_t tag);
// Searches the tree: the first node chunk of Tag under KFDATA whose NODE_HDR object name
// is Name (case-sensitive, without instance part), or null.
TChunk3DS* FindNodeByNameAndTag(TStream& source, TDatabase3DS& db, const std::string& name, uint16_t tag);

}  // namespace pictorra
