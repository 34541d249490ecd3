#include "models/file3ds/mesh_reader.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "models/chunks/errors3ds.h"
#include "models/chunks/tags.h"

namespace pictorra {

namespace {

// Resizes Array to Count elements (zero-filled), or frees it when Count is 0.
template <class T>
void Fit(std::vector<T>& array, size_t count) {
  if (count == 0) {
    std::vector<T>().swap(array);
    return;
  }
  try {
    array.resize(count);
  } catch (const std::bad_alloc&) {
    Raise3DS(error3ds_no_mem);
  }
}

template <class T>
void Drop(std::vector<T>& array) {
  std::vector<T>().swap(array);
}

// The object flags: a direct sub-chunk of the named object of each tag sets its field.
constexpr struct {
  uint16_t tag;
  bool TMesh3DS::*field;
} kObjectFlags[] = {
    {OBJ_HIDDEN, &TMesh3DS::Hidden},
    {OBJ_VIS_LOFTER, &TMesh3DS::VisibleInLofter},
    {OBJ_DOESNT_CAST, &TMesh3DS::CastsNoShadow},
    {OBJ_MATTE, &TMesh3DS::Matte},
    {OBJ_FAST, &TMesh3DS::Fast},
    {OBJ_FROZEN, &TMesh3DS::Frozen},
    {OBJ_DONT_RCVSHADOW, &TMesh3DS::ReceivesNoShadow},
    {OBJ_PROCEDURAL, &TMesh3DS::Procedural},
};

// The material groups, smoothing masks and box map that a FACE_ARRAY holds.
void ReadFaceArrayParts(TStream& source, TChunk3DS* faceArray, TMesh3DS& mesh) {
  if (TChunk3DS* group = FindChunk(faceArray, MSH_MAT_GROUP)) {
    int32_t n = MaterialGroupChunkCount(group);
    mesh.MaterialGroupCount = uint16_t(n);
    Fit(mesh.MaterialGroups, mesh.MaterialGroupCount);
    for (int32_t i = 0; i < int32_t(mesh.MaterialGroupCount) && group; ++i) {
      TMshMatGroup data = ReadChunkValue<TMshMatGroup>(source, group);
      TObjMat3DS& target = mesh.MaterialGroups[size_t(i)];
      target.Name = std::move(data.MatName);
      target.FaceIndices = std::move(data.FaceIndices);
      target.FaceCount = uint16_t(target.FaceIndices.size());
      group = FindSibling(group->Sibling.get(), MSH_MAT_GROUP);
    }
  }
  if (TChunk3DS* smooth = FindSibling(faceArray->Children.get(), SMOOTH_GROUP)) {
    mesh.SmoothGroups = ReadChunkValue<TSmoothGroup>(source, smooth).Groups;
    // One mask per face: a short list gets masks of 0, a long one is cut.
    Fit(mesh.SmoothGroups, mesh.FaceCount);
  }
  if (TChunk3DS* boxMap = FindSibling(faceArray->Children.get(), MSH_BOXMAP)) {
    mesh.BoxMap = ReadChunkValue<TMshBoxmap>(source, boxMap).Names;
    mesh.HasBoxMap = true;
  }
}

// The tags of a triangle object that the reader reads, each with a place of its own.
constexpr int kReadSlots = 9;
int ReadSlot(uint16_t tag) {
  switch (tag) {
    case POINT_ARRAY: return 0;
    case POINT_FLAG_ARRAY: return 1;
    case FACE_ARRAY: return 2;
    case TEX_VERTS: return 3;
    case MESH_MATRIX: return 4;
    case MESH_COLOR: return 5;
    case MESH_TEXTURE_INFO: return 6;
    case PROC_NAME: return 7;
    case PROC_DATA: return 8;
    default: return -1;
  }
}

}  // namespace

void AllocMeshArrays(TMesh3DS& mesh, int32_t parts) {
  if (parts & kMeshVertices) Fit(mesh.Vertices, mesh.VertexCount);
  if (parts & kMeshTexVertices) Fit(mesh.TexVertices, mesh.TexVertexCount);
  if (parts & kMeshFaces) Fit(mesh.Faces, mesh.FaceCount);
  if (parts & kMeshMaterialGroups) Fit(mesh.MaterialGroups, mesh.MaterialGroupCount);
  if (parts & kMeshSmoothGroups) Fit(mesh.SmoothGroups, mesh.FaceCount);
  if (parts & kMeshProcData) Fit(mesh.ProcData, size_t(mesh.ProcDataSize > 0 ? mesh.ProcDataSize : 0));
  if (parts & kMeshVertexFlags) Fit(mesh.VertexFlags, mesh.VertexCount);
}

void FreeMeshArrays(TMesh3DS& mesh, int32_t parts) {
  if (parts & kMeshVertices) Drop(mesh.Vertices);
  if (parts & kMeshTexVertices) Drop(mesh.TexVertices);
  if (parts & kMeshFaces) Drop(mesh.Faces);
  if (parts & kMeshMaterialGroups) Drop(mesh.MaterialGroups);
  if (parts & kMeshSmoothGroups) Drop(mesh.SmoothGroups);
  if (parts & kMeshProcData) Drop(mesh.ProcData);
  if (parts & kMeshVertexFlags) Drop(mesh.VertexFlags);
}

void InitMesh(uint16_t vertexCount, uint16_t faceCount, int32_t parts, TMesh3DS& mesh) {
  // The record made anew where it stands: every field takes its initial value, with no
  // zero-filled copy built and moved in.
  std::destroy_at(&mesh);
  ::new (static_cast<void*>(&mesh)) TMesh3DS;
  mesh.VertexCount = vertexCount;
  mesh.MapInfo.TileX = mesh.MapInfo.TileY = 1.0f;
  mesh.MapInfo.IconScaling = 1.0f;
  mesh.MapInfo.Matrix[0] = mesh.MapInfo.Matrix[4] = 1.0f;
  mesh.MapInfo.PlanarIconWidth = mesh.MapInfo.PlanarIconHeight = mesh.MapInfo.CylinderIconHeight = 1.0f;
  mesh.FaceCount = faceCount;
  AllocMeshArrays(mesh, kMeshVertices | kMeshFaces);
  if (parts & kMeshTexVertices) {
    mesh.TexVertexCount = vertexCount;
    AllocMeshArrays(mesh, kMeshTexVertices);
  }
  if (parts & kMeshVertexFlags) {
    mesh.VertexFlagCount = vertexCount;
    AllocMeshArrays(mesh, kMeshVertexFlags);
  }
  if (parts & kMeshSmoothGroups) AllocMeshArrays(mesh, kMeshSmoothGroups);
}

int32_t MaterialGroupChunkCount(TChunk3DS* first) {
  int32_t n = 0;
  for (TChunk3DS* p = FindChunk(first, MSH_MAT_GROUP); p; p = FindSibling(p->Sibling.get(), MSH_MAT_GROUP)) ++n;
  return n;
}

int32_t MeshMaterialGroupCount(TChunk3DS* namedObject) {
  TChunk3DS* tri = namedObject ? FindSibling(namedObject->Children.get(), N_TRI_OBJECT) : nullptr;
  if (!tri) return 0;
  TChunk3DS* faces = nullptr;  // the last face array, the one LoadMesh reads
  for (TChunk3DS* c = tri->Children.get(); c; c = c->Sibling.get())
    if (c->Tag == FACE_ARRAY) faces = c;
  TChunk3DS* group = faces && faces->Children ? FindChunk(faces, MSH_MAT_GROUP) : nullptr;
  return group ? uint16_t(MaterialGroupChunkCount(group)) : 0;
}

void CheckMeshMaterialGroups(const std::vector<TChunk3DS*>& namedObjects) {
  int64_t count = 0;
  for (TChunk3DS* object : namedObjects) count += MeshMaterialGroupCount(object);
  if (count > kMaxMaterialGroups3DS)
    Raise3DSFmt(error3ds_too_many_material_groups, int(std::min<int64_t>(count, std::numeric_limits<int32_t>::max())),
                int(kMaxMaterialGroups3DS));
}

void LoadMesh(TStream& source, TChunk3DS* namedObject, TMesh3DS& mesh) {
  TChunk3DS* tri = namedObject ? FindSibling(namedObject->Children.get(), N_TRI_OBJECT) : nullptr;
  if (!tri) Raise3DS(error3ds_wrong_object);
  InitMesh(0, 0, 0, mesh);
  LoadChunkData(source, namedObject);
  if (const std::string* name = ChunkDataAs<std::string>(namedObject)) mesh.Name = *name;

  // A later chunk of a tag replaces an earlier one, so only the last of each is read: an
  // array may run past its chunk into the bytes after it, and many small chunks claiming one
  // large array each would otherwise each read it.
  TChunk3DS* lastOf[kReadSlots] = {};
  for (TChunk3DS* c = tri->Children.get(); c; c = c->Sibling.get())
    if (const int slot = ReadSlot(c->Tag); slot >= 0) lastOf[slot] = c;
  for (TChunk3DS* c : lastOf) {
    if (!c) continue;
    switch (c->Tag) {
      case POINT_ARRAY: {
        mesh.Vertices = ReadChunkValue<TPointArray>(source, c).Points;
        mesh.VertexCount = uint16_t(mesh.Vertices.size());
        break;
      }
      case POINT_FLAG_ARRAY: {
        mesh.VertexFlags = ReadChunkValue<TPointFlagArray>(source, c).FlagList;
        mesh.VertexFlagCount = uint16_t(mesh.VertexFlags.size());
        break;
      }
      case FACE_ARRAY: {
        mesh.Faces = ReadChunkValue<TFaceArray>(source, c).Faces;
        mesh.FaceCount = uint16_t(mesh.Faces.size());
        // The groups, masks and box map belong to the faces they came with (those of an
        // earlier face array are never read).
        if (c->Children) ReadFaceArrayParts(source, c, mesh);
        break;
      }
      case TEX_VERTS: {
        mesh.TexVertices = ReadChunkValue<TTexVerts>(source, c).TexVerts;
        mesh.TexVertexCount = uint16_t(mesh.TexVertices.size());
        break;
      }
      case MESH_MATRIX:
        mesh.Matrix = ReadChunkValue<TMeshMatrix>(source, c);
        break;
      case MESH_COLOR:
        mesh.ColorIndex = ReadChunkValue<uint8_t>(source, c);
        break;
      case MESH_TEXTURE_INFO: {
        TMeshTextureInfo info = ReadChunkValue<TMeshTextureInfo>(source, c);
        mesh.HasMapInfo = true;
        TMapInfo3DS& m = mesh.MapInfo;
        m.MapType = info.MapType;
        m.TileX = info.XTiling;
        m.TileY = info.YTiling;
        m.IconX = info.IconPosition.X;
        m.IconY = info.IconPosition.Y;
        m.IconZ = info.IconPosition.Z;
        m.IconScaling = info.Scaling;
        m.Matrix = info.Matrix;
        m.PlanarIconWidth = info.PlanarIconWidth;
        m.PlanarIconHeight = info.PlanarIconHeight;
        m.CylinderIconHeight = info.CylinderIconHeight;
        break;
      }
      case PROC_NAME:
        mesh.ProcName = ReadChunkValue<std::string>(source, c);
        break;
      case PROC_DATA: {
        mesh.ProcData = ReadChunkValue<TIpasData>(source, c).Data;
        mesh.ProcDataSize = int32_t(mesh.ProcData.size());
        break;
      }
      default:
        break;
    }
  }

  for (const auto& flag : kObjectFlags)
    mesh.*flag.field = FindSibling(namedObject->Children.get(), flag.tag) != nullptr;
}

}  // namespace pictorra
