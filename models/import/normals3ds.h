#pragma once
// Vertex normals of a 3D Studio mesh from its faces and smoothing groups.
//
// A vertex carries one normal, so where faces that meet at a vertex must not be smoothed
// together the vertex is duplicated and the face's corner moved to the copy. Faces whose
// masks share the lowest set bit share vertices and sum their (area-weighted, unnormalised)
// face normals; faces without a group, and every face of a mesh without masks, get a
// vertex of their own at each corner, except that the first face to reach a vertex keeps
// it. The emitted triangles run V1, V3, V2 and the normals point to the side from which
// they are clockwise, the side the scene draws as the front.
#include <cstdint>
#include <span>
#include <vector>

#include "models/chunks/io.h"
#include "platform/dx/mesh.h"

namespace pictorra {

// Vertices: the mesh's vertices with positions and texture coordinates set, normals 0.
// Writes the normals, appends the duplicates and returns the index list, three indices
// per face in face order. SmoothGroups holds one mask per face, or is empty for a mesh
// without masks (a missing mask counts as 0). A corner that is not below the mesh's vertex
// count raises E3DSError(error3ds_invalid_chunk) before anything is changed.
TdxIndexList SmoothingGroupNormals(TdxVertexList& vertices,
                                            std::span<const TFace3DS> faces,
                                            std::span<const uint32_t> smoothGroups);

// The same with the face normals taken from Positions, the file's positions of Vertices
// (as many), so that Vertices may already hold their positions moved elsewhere; the
// positions are multiplied by Scale first (the model's scale: the normals' directions
// stay, and coordinates near the float range's ends neither overflow nor vanish). Reserving
// SmoothingGroupVertexCount first spares a mesh without masks any reallocation.
TdxIndexList SmoothingGroupNormals(TdxVertexList& vertices,
                                            std::span<const TPoint3DS> positions,
                                            std::span<const TFace3DS> faces,
                                            std::span<const uint32_t> smoothGroups, double scale = 1);

// What the faces and masks of a mesh settle before its vertex list is made: the list's
// final length, so that it can be made that long at once, and for a mesh with masks how
// each corner maps onto a vertex (its own, a shared one or a new copy).
struct TSmoothingPlan {
  size_t VertexCount = 0;         // the length of the vertex list, copies included
  TdxIndexList Indices;           // with masks: three a face, as SmoothingGroupNormals returns them
  std::vector<uint32_t> Copied;   // with masks: for each vertex appended, the file's vertex it copies
};
// Raises on a corner as SmoothingGroupNormals does; the corners are then known to be sound.
TSmoothingPlan PlanSmoothingGroups(size_t vertexCount, std::span<const TFace3DS> faces,
                                   std::span<const uint32_t> smoothGroups);
// SmoothingGroupNormals with the plan of the same faces and masks. Vertices holds the mesh's
// vertices (as many as Positions), or is already the plan's VertexCount long with those
// first and the rest still to be written: then it is not lengthened. With Squares, the sum
// of the squared lengths of the face normals (at Scale: each is twice its face's area) is
// added to it.
TdxIndexList SmoothingGroupNormals(TdxVertexList& vertices,
                                            std::span<const TPoint3DS> positions, std::span<const TFace3DS> faces,
                                            TSmoothingPlan plan, double scale, double* squares = nullptr);

// The length SmoothingGroupNormals gives VertexCount vertices: exact for a mesh without
// masks, the least it can be otherwise. Raises on a corner as SmoothingGroupNormals does.
size_t SmoothingGroupVertexCount(size_t vertexCount, std::span<const TFace3DS> faces,
                                 std::span<const uint32_t> smoothGroups);

}  // namespace pictorra
