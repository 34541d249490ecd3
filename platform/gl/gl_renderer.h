#pragma once
// The renderer every GL canvas draws with. One instance per GL context: it owns that context's
// shaders (gl_shaders.h), mesh copies (gl_mesh_arena.h), textures and off-screen framebuffers,
// and must be used and destroyed with the context current.
//
// Draws are gathered in batches: consecutive draws that differ only in their meshes' records
// (matrices and material) are drawn by one call for each run of meshes in one arena, in the
// order they came, so that a model of many small meshes costs little per mesh. The draws of a
// frame wait until it ends (or until a draw needs a buffer they use), so that the records are
// uploaded once a frame. They are drawn in runs of a bounded number of indices, each run
// waiting until the one before it is done, so that the driver holds the work of two at most.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dx/canvas.h"
#include "platform/gl/gl_mesh_arena.h"
#include "platform/gl/gl_shaders.h"

namespace pictorra {

class TdxMaterial;
class TdxMeshData;

class TGLRenderer {
 public:
  TGLRenderer();
  ~TGLRenderer();  // frees the GPU objects: the context must be current
  TGLRenderer(const TGLRenderer&) = delete;
  TGLRenderer& operator=(const TGLRenderer&) = delete;

  // False when the context cannot run the renderer (no GL 3.3, shader errors).
  bool Ready() const { return ready_; }

  // Starts a frame: binds the program and sets the fixed state.
  void Begin();
  void Clear(uint32_t color);
  // Draws with Canvas's camera, lights, render states and matrix, as they are now; the
  // drawing itself may wait for the next draw that needs other state, Clear or End.
  void Draw(const TdxCanvas& canvas, const TdxMeshData& data, const TdxMaterial& material, const TdxVector& size);
  // Ends a frame, drawing what waits; GPU copies of meshes and bitmaps not drawn for a while
  // are freed.
  void End();

  // Frees the GPU copies of every mesh and bitmap, between frames; a mesh or bitmap drawn
  // again is copied anew.
  void ReleaseCopies();

  // A framebuffer of Width x Height pixels (RGBA8 colour and 24-bit depth) in this context,
  // for off-screen drawing: made on first use, kept while frames ask for it, freed with the
  // renderer. 0 when the context cannot make one.
  unsigned Target(int width, int height);

  // What the GPU copies of meshes take now, for tests and benchmarks.
  struct TStats {
    int Meshes = 0, Arenas = 0, Textures = 0;
    int64_t Bytes = 0;  // of every arena's buffers
    int DrawCalls = 0;  // in the last frame
  };
  TStats Stats() const;

  // The camera and lights of a draw, and the rest of what its batch shares (public for the
  // helpers that fill them).
  struct TSceneState;
  struct TLook {
    uint32_t texture = 0;
    bool replace = false, wireframe = false, zWrite = false;
    bool operator==(const TLook&) const = default;
  };

 private:
  struct TTexture;
  struct TTarget;
  struct TRange {
    const TMeshArena* arena;
    uint32_t first, count;  // indices
  };
  struct TBatch {
    size_t scene;  // in scenes_
    TLook look;
    size_t firstRange, rangeCount;
  };

  unsigned Texture(const std::string& name);
  void Flush();
  // Sets a fence and waits for the one before (see kPacedIndices).
  void Pace();

  bool ready_ = false;
  TGLShaders shaders_;
  TMeshArenas arenas_;
  std::unordered_map<uint64_t, std::unique_ptr<TTexture>> textures_;
  std::vector<std::unique_ptr<TTarget>> targets_;
  // The draws that wait, in order: batches of ranges, each batch with its look and the index
  // of its camera and lights.
  std::vector<TSceneState> scenes_;
  std::vector<TBatch> batches_;
  std::vector<TRange> ranges_;
  uint64_t drawing_ = 1;  // the number of the drawing now gathered
  size_t paced_ = 0;      // indices drawn since the last pacing fence
  void* paceFence_ = nullptr;
  uint64_t frame_ = 0;
  int drawCalls_ = 0, lastDrawCalls_ = 0;
};

}  // namespace pictorra
