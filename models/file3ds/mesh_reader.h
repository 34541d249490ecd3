#pragma once
// The mesh reader: a NAMED_OBJECT with an N_TRI_OBJECT becomes a TMesh3DS record that owns
// its arrays (taken over from the chunk data, not copied), so the import can use the mesh
// without the chunk tree.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "models/chunks/data.h"
#include "models/chunks/io.h"
#include "models/chunks/tree.h"
#include "models/file3ds/reader_shape.h"
#include "platform/rtl/streams.h"

namespace pictorra {

// One material group: the faces drawn with one material.
struct TObjMat3DS {
  std::string Name;
  uint16_t FaceCount = 0;
  std::vector<uint16_t> FaceIndices;  // indices into the mesh's Faces, FaceCount of them
};

// The mapping icon of a mesh. {} is all zero; InitMesh gives the defaults.
struct TMapInfo3DS {
  uint16_t MapType = 0;
  float TileX = 0, TileY = 0;
  float IconX = 0, IconY = 0, IconZ = 0;
  float IconScaling = 0;
  TMeshMatrix Matrix{};
  float PlanarIconWidth = 0, PlanarIconHeight = 0, CylinderIconHeight = 0;
};

// One mesh object. Each count is the length of the array beside it; the counts are
// independent of one another, and nothing here checks face corners against VertexCount.
// {} is the all-zero record; InitMesh gives the defaults a read starts from.
struct TMesh3DS {
  std::string Name;
  bool Hidden = false;
  bool VisibleInLofter = false;
  bool Matte = false;
  bool CastsNoShadow = false;
  bool Fast = false;
  bool ReceivesNoShadow = false;
  bool Frozen = false;
  uint16_t VertexCount = 0;
  std::vector<TPoint3DS> Vertices;
  uint16_t VertexFlagCount = 0;
  std::vector<uint16_t> VertexFlags;
  uint16_t TexVertexCount = 0;
  std::vector<TTexVert3DS> TexVertices;
  bool HasMapInfo = false;
  TMapInfo3DS MapInfo;
  TMeshMatrix Matrix{};
  uint16_t FaceCount = 0;
  std::vector<TFace3DS> Faces;
  // One mask per face (bit b: smoothing group b + 1), exactly FaceCount of them; empty
  // when the mesh has no smoothing chunk.
  std::vector<uint32_t> SmoothGroups;
  bool HasBoxMap = false;
  std::array<std::string, 6> BoxMap;
  uint8_t ColorIndex = 0;
  uint16_t MaterialGroupCount = 0;
  std::vector<TObjMat3DS> MaterialGroups;
  bool Procedural = false;
  int32_t ProcDataSize = 0;
  std::string ProcName;
  std::vector<uint8_t> ProcData;
};

// Bits that select arrays of a mesh; each array's length is the count named beside it.
enum TMeshParts3DS : int32_t {
  kMeshVertices = 1,         // VertexCount
  kMeshTexVertices = 2,      // TexVertexCount
  kMeshFaces = 4,            // FaceCount
  kMeshMaterialGroups = 8,   // MaterialGroupCount
  kMeshSmoothGroups = 16,    // FaceCount
  kMeshProcData = 32,        // ProcDataSize
  kMeshVertexFlags = 64,     // VertexCount
  kMeshAllParts = 127,
};

// Mesh := the defaults with the two counts set and arrays for them: Vertices and Faces
// always; TexVertices (TexVertexCount := VertexCount), VertexFlags (VertexFlagCount :=
// VertexCount) and SmoothGroups when Parts selects them.
void InitMesh(uint16_t vertexCount, uint16_t faceCount, int32_t parts, TMesh3DS& mesh);
// Gives each selected array the length of its count, keeping its content (new elements
// zero); a count of 0 frees the array.
void AllocMeshArrays(TMesh3DS& mesh, int32_t parts);
// Frees each selected array; the counts stay.
void FreeMeshArrays(TMesh3DS& mesh, int32_t parts);

// Reads one named object's triangle mesh into Mesh; every field is written. Raises
// E3DSError(error3ds_wrong_object) when the object has no direct N_TRI_OBJECT.
void LoadMesh(TStream& source, TChunk3DS* namedObject, TMesh3DS& mesh);

// The number of MSH_MAT_GROUP chunks from First's first one (depth-first) through its
// following siblings of that tag.
int32_t MaterialGroupChunkCount(TChunk3DS* first);

// What the meshes of one file may hold in all: as many as 65,535 meshes of 16 material
// groups each. A group's record and face list take some hundred bytes for a chunk of ten,
// and a list of meshes holds them all at once.
inline constexpr int32_t kMaxMaterialGroups3DS = 1048576;

// The number of material groups LoadMesh gives the named object, counted in the tree
// without reading anything.
int32_t MeshMaterialGroupCount(TChunk3DS* namedObject);
// Raises E3DSError (error3ds_too_many_material_groups) with the number and the bound when
// the meshes of these named objects hold more than kMaxMaterialGroups3DS material groups.
void CheckMeshMaterialGroups(const std::vector<TChunk3DS*>& namedObjects);

struct TMeshReader3DS {
  using Record = TMesh3DS;
  static constexpr TReaderKind3DS Kind = kReaderKinds3DS[kMeshKind3DS];
  static void Load(TStream& source, TChunk3DS* entry, Record& record) { LoadMesh(source, entry, record); }
  static void CheckChunks(const std::vector<TChunk3DS*>& entries) { CheckMeshMaterialGroups(entries); }
};

// Named objects holding an N_TRI_OBJECT anywhere inside.
inline int32_t MeshObjectCount(TStream& source, TDatabase3DS& db) { return ObjectCount<TMeshReader3DS>(source, db); }
// Mesh := the Index-th mesh object, or the all-zero record when there is none. Raises
// error3ds_invalid_database / error3ds_wrong_database (a material library) first.
inline void MeshObjectAt(TStream& source, TDatabase3DS& db, int32_t index, TMesh3DS& mesh) {
  ObjectAt<TMeshReader3DS>(source, db, index, mesh);
}

}  // namespace pictorra
