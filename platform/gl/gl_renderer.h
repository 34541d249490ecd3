#pragma once
// The shader renderer shared by every GL canvas. One instance per GL context: it owns that
// context's program, mesh buffers and textures, and must be used and destroyed with the
// context current.
//
// Meshes are drawn in batches: their vertices live in a few shared buffers (arenas), each
// mesh's matrices and material in a buffer texture that the vertex shader reads by the
// mesh's slot, and consecutive draws that differ only in those are drawn by one call, in
// the order they came, so that a model of many small meshes costs little per mesh. The
// draws of a frame wait until it ends (or until a draw needs a buffer they use), so that
// the records are uploaded once a frame.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dx/canvas.h"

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
  struct TProgram;
  struct TArena;
  struct TMesh;
  struct TTexture;
  struct TScratch;
  struct TTarget;
  struct TRange {
    TArena* arena;
    uint32_t first, count;  // indices
  };
  struct TBatch {
    size_t scene;  // in scenes_
    TLook look;
    size_t firstRange, rangeCount;
  };

  TMesh* Mesh(const TdxMeshData& data);
  void Upload(const TdxMeshData& data, TMesh& mesh);
  // The arena a mesh of this many vertices and indices goes to, in the layout Format.
  TArena& ArenaFor(size_t vertices, size_t indices, uint8_t format);
  TArena* OpenArena(uint8_t format) const;  // the last shared arena of Format, taking more meshes
  void Release(TMesh& mesh);
  unsigned Texture(const std::string& name);
  void Flush();
  // Sets a fence and waits for the one before (see kPacedIndices).
  void Pace();
  // The shaders for a batch's lights and texture, made on first use; null when they failed.
  static uint32_t ProgramKey(bool lit, int lightCount, const int32_t* types, bool textured);
  TProgram* Program(uint32_t key, bool lit, int lightCount, const int32_t* types, bool textured);

  bool ready_ = false;
  std::unordered_map<uint32_t, std::unique_ptr<TProgram>> programs_;
  int slotsPerArena_ = 0;
  std::vector<std::unique_ptr<TArena>> arenas_;
  std::unordered_map<uint64_t, std::unique_ptr<TMesh>> meshes_;
  std::unordered_map<uint64_t, std::unique_ptr<TTexture>> textures_;
  std::unique_ptr<TScratch> scratch_;
  std::vector<std::unique_ptr<TTarget>> targets_;
  // The draws that wait, in order: batches of ranges, each batch with its look and the index
  // of its camera and lights.
  std::vector<TSceneState> scenes_;
  std::vector<TBatch> batches_;
  std::vector<TRange> ranges_;
  uint64_t drawing_ = 1;  // the number of the drawing now gathered
  size_t paced_ = 0;         // indices drawn since the last pacing fence
  void* paceFence_ = nullptr;
  uint64_t frame_ = 0;
  int drawCalls_ = 0, lastDrawCalls_ = 0;
};

}  // namespace pictorra
