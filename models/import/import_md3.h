#pragma once
// Replaces the model under a group node by the surfaces of a Quake III model file (MD3).
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dx/vector.h"

namespace pictorra {

class TStream;
class TdxBitmapList;
class TdxVisualObject;

// Builds one scene mesh per surface under Target from the surface's first frame: positions
// in 1/64 units, decoded normals, texture coordinates as stored, corners in stored order,
// the surface's name as the mesh's display name. Target takes the model's proportions,
// its largest side 1, before the meshes are built; the meshes place the model on Target's
// origin with its largest side 1. BitmapList (when given) is only emptied; FileName and
// SceneText play no part; nor does StreamRead: the meshes are built from Stream's bytes in
// place. Raises EMD3Error for a file that is not an MD3 of version 15 or
// is malformed, and EModelError for more than kMaxSceneMeshes surfaces or a model beyond the
// scene's limits (CheckSceneSize), before any mesh is built; a file without surfaces (tags only) leaves Target empty without error. Target is
// shown and its scene unlocked on every path, and the meshes built so far stay.
void ImportMD3Model(const std::string& fileName, TdxBitmapList* bitmapList, TStream& stream,
                    TdxVisualObject& target, TStream* sceneText, const std::function<void()>& streamRead = {});

// The unit normal of an MD3 vertex from its two angle bytes (latitude, longitude in
// 255ths of a turn); w is 0.
TdxVector DecodeMD3Normal(const std::array<uint8_t, 2>& normal);

}  // namespace pictorra
