#pragma once
// Loading a model file into the model group: the import is chosen by the file's extension.
#include <cstdint>
#include <string>

namespace pictorra {

class TStream;
class TMemoryStream;
class TdxBitmapList;
class TdxVisualObject;

enum class TModelImport { None, Studio3DS, MD3 };

// Model files beyond this are refused before anything is read: the readers hold the file
// in memory whole, and no real model comes near it.
inline constexpr int64_t kMaxModelFileBytes = int64_t(128) << 20;

// ".3ds" the 3D Studio import, ".md3" the MD3 import, in any letter case; anything else none.
TModelImport ModelImportFor(const std::string& fileName);

// Hands Stream (the whole file, at position 0) to the import that FileName's extension
// names, which replaces ModelGroup's children and refills BitmapList (may be null). Any
// other extension imports nothing and leaves ModelGroup as it is. Returns the import used;
// what an import raises passes on.
TModelImport ImportModelStream(const std::string& fileName, TStream& stream, TdxBitmapList* bitmapList,
                               TdxVisualObject& modelGroup);

// Opens FileName once and checks the open file before anything is read: a regular file of
// at most kMaxModelFileBytes. When Read is set, Memory then holds the whole file at
// position 0, read through that same descriptor. Raises EFOpenError when the file cannot
// be opened, is not a regular file (a FIFO, a device, a folder) or is too large, and
// EReadError when reading fails; each message names the file and the reason:
//   Cannot load "gone.3ds": No such file or directory (Unable to open file "/models/gone.3ds")
void ReadModelFile(const std::string& fileName, TMemoryStream& memory, bool read = true);

// Reads the file (ReadModelFile) and imports it as ImportModelStream does; the file's
// bytes are released before this returns, on every path. The GPU copies of what is drawn
// now are freed first (ReleaseGpuCopies), for a file with a model's extension. Whatever either step raises
// names the file and the reason, keeping the exception's class and own text:
//   Cannot load "model.3ds": the file ends too early (Stream read error)
//   Cannot load "x.md3": Invalid MD3 file: ...
// A file with another extension is opened and checked, but neither read nor imported.
TModelImport ImportModelFile(const std::string& fileName, TdxBitmapList* bitmapList, TdxVisualObject& modelGroup);

}  // namespace pictorra
