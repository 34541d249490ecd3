#pragma once
// Replaces the model under a group node by the meshes of a 3D Studio file.
#include <cstdint>
#include <functional>
#include <string>

namespace pictorra {

class TStream;
class TdxBitmapList;
class TdxVisualObject;

// Builds under Target one scene mesh per mesh object of the file in Stream that is not
// hidden and has at least three vertices: normals from its smoothing groups, v = 1 - V,
// vertices in the unit box with a size and position that centre the model on Target's
// origin with its largest side 1, and the diffuse colour and texture of its first
// material. Textures are sought in FileName's folder by the name the material stores
// (relative names inside that folder only, regular files of at most 64 MiB); each decoded
// one is added to BitmapList (when given) under that name, and a texture that is missing
// or cannot be decoded leaves its mesh untextured. A stream that is no 3D Studio file
// raises E3DSError "Not a 3D Studio file.", and a file of more than kMaxSceneMeshes mesh
// objects EModelError, both before any mesh is built. A model beyond the scene's limits
// (CheckSceneSize) raises EModelError and leaves Target and BitmapList empty: its triangles
// and the copies of its flat faces are counted before any mesh is built, the copies where
// a mesh's smoothing groups meet before that mesh is, and the area once all are. A file
// without meshes (a material library) leaves Target empty without error. Malformed files raise E3DSError (a face
// corner beyond the vertices too), a file cut short EReadError, non-finite positions
// EModelError; Target is shown and its scene unlocked on every path, and the meshes built
// so far stay. SceneText, when given, receives Target with its new meshes as scene text
// (TdxObject::SaveToTextStream), written after the last mesh and before Target's own size
// is set, while Target is still hidden.
//
// The textures are decoded once the meshes are built, and keep what memory these leave
// them (TexturePixelShare). StreamRead, when given, is called as soon as the import has read
// all it needs of Stream, before any mesh is built: the caller may then free the stream,
// so that the file's bytes and the meshes made from them are not held at once.
void Import3DSModel(const std::string& fileName, TdxBitmapList* bitmapList, TStream& stream,
                    TdxVisualObject& target, TStream* sceneText, const std::function<void()>& streamRead = {});

// The byte of a colour component (1.0 = 255), truncated; out-of-range values clamp and
// non-finite ones give 0.
uint8_t ColorComponentByte(float value);

}  // namespace pictorra
