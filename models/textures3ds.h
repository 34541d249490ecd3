#pragma once
// The texture files that a 3D Studio model's materials name, found in the model's folder.
#include <map>
#include <memory>
#include <string>

namespace pictorra {

class TdxBitmap;
class TdxBitmapList;

// The textures of one import, each file decoded once however many meshes use it.
// Names resolve in FileName's folder only (TexturePath), regular files of at most 64 MiB.
class TTextures {
 public:
  TTextures(const std::string& fileName, TdxBitmapList& list);
  ~TTextures();
  TTextures(const TTextures&) = delete;
  TTextures& operator=(const TTextures&) = delete;

  // Adds an item named Name holding the decoded texture; false when there is none.
  bool Add(const std::string& name);

 private:
  std::unique_ptr<TdxBitmap> Decode(const std::string& name) const;

  const std::string& fileName_;
  TdxBitmapList& list_;
  std::map<std::string, std::unique_ptr<TdxBitmap>> decoded_;
};

// FileName's folder plus Name, or "" when Name is empty, absolute or has a ".." part.
std::string TexturePath(const std::string& fileName, const std::string& name);

}  // namespace pictorra
