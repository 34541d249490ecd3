#pragma once
// The texture files that a 3D Studio model's materials name, found in the model's folder.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "models/textures/texture_decode.h"
#include "models/textures/texture_decoder.h"

namespace pictorra {

class TdxBitmap;
class TdxBitmapList;

// The textures of one import. A texture file is taken only when all of this holds:
// - its name is relative without a ".." part, and its real path (links followed) lies
//   inside the real path of the model's folder;
// - it is a regular file of at most 64 MiB when opened (the checks look at the opened
//   file, which is the one decoded);
// - its first bytes show PNG, JPEG, BMP, GIF, TIFF or Targa, whatever the name says;
// - its header's size is at most 8192 on each side and, with the textures this import
//   took before, at most 64 Mpixels in all (counted before any pixel is decoded);
// - the pixels it keeps (once reduced, below), with those of the textures decoded before,
//   are within the import's share (the memory its meshes leave, TexturePixelShare), also
//   counted before any pixel is decoded;
// - it is among the first 1024 files the import reads, and with them at most 256 MiB;
// - it decodes whole: a file cut short, or whose pixel data ends before the image does,
//   is refused (its size still counts against the budget once the decoder has taken it);
// - its decoding asks for no more work or memory than its size calls for, as far as the
//   bytes show (image_whole.h), and ends within its share of the import's time in a
//   decoder process of its own (texture_decoder.h).
// It is decoded once, however many meshes or names reach it, reduced to at most 2048 on
// each side (aspect kept), and every mesh's item shares that one pixel buffer.
class TTextures {
 public:
  // KeptPixels: the pixels the import's textures may keep, once reduced.
  TTextures(const std::string& fileName, TdxBitmapList& list, int64_t keptPixels);
  ~TTextures();
  TTextures(const TTextures&) = delete;
  TTextures& operator=(const TTextures&) = delete;

  // Adds an item named Name holding the texture; false when there is none (the mesh stays
  // untextured).
  bool Add(const std::string& name);

  static constexpr int kMaxSide = kTextureMaxSide;
  static constexpr int64_t kMaxPixels = int64_t(64) << 20;
  static constexpr int kKeptSide = kTextureKeptSide;
  static constexpr int64_t kMaxFileBytes = int64_t(64) << 20;
  static constexpr int kMaxFiles = 1024;
  static constexpr int64_t kMaxImportBytes = int64_t(256) << 20;

 private:
  std::shared_ptr<const TdxBitmap> Find(const std::string& name);
  std::shared_ptr<const TdxBitmap> Decode(int fd, int64_t size);

  const std::string& fileName_;
  TdxBitmapList& list_;
  std::string folder_;  // the real path of the model's folder, once asked
  bool folderKnown_ = false;
  int64_t pixels_ = 0;  // taken so far, as stored
  const int64_t keptShare_;
  int64_t kept_ = 0;    // kept so far
  int64_t bytes_ = 0;   // of the files read so far
  std::map<std::string, std::shared_ptr<const TdxBitmap>> byName_;
  std::map<std::pair<uint64_t, uint64_t>, std::shared_ptr<const TdxBitmap>> byFile_;  // device, inode
  TTextureDecoder decoder_;
};

// FileName's folder plus Name, or "" when Name is empty, absolute or has a ".." part.
std::string TexturePath(const std::string& fileName, const std::string& name);

}  // namespace pictorra
