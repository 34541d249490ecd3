#pragma once
// The model formats the window loads, one row each, and loading a model file into the model
// group by the import its extension names. The open dialog's filter is made from the rows.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "models/import/import3ds.h"
#include "models/import/import_md3.h"

namespace pictorra {

class TStream;
class TMemoryStream;
class TdxBitmapList;
class TdxVisualObject;

// What the imports share: each replaces Target's children by the model in Stream (the
// whole file, at position 0) and refills BitmapList (may be null). StreamRead, when given,
// is called once the import needs Stream no more, if it can tell before its meshes are built.
using TModelImportProc = void (*)(const std::string& fileName, TdxBitmapList* bitmapList, TStream& stream,
                                  TdxVisualObject& target, TStream* sceneText,
                                  const std::function<void()>& streamRead);

struct TModelFormat {
  const char* Extension;   // with its dot, in lower case; a file's matches in any letter case
  const char* FilterName;  // the open dialog's name for the files
  TModelImportProc Import;
};

// In the open dialog's order.
inline constexpr std::array<TModelFormat, 2> kModelFormats = {{
    {".3ds", "3DS files", Import3DSModel},
    {".md3", "MD3 files", ImportMD3Model},
}};

// The row of FileName's extension, in any letter case; null for any other.
const TModelFormat* ModelFormatFor(const std::string& fileName);

// All the formats first, then each of them:
//   All Files (*.3ds;*.md3)|*.3ds;*.md3|3DS files (*.3ds)|*.3ds|MD3 files (*.md3)|*.md3
std::string ModelOpenFilter();

// Model files beyond this are refused before anything is read: the readers hold the file
// in memory whole, and no real model comes near it.
inline constexpr int64_t kMaxModelFileBytes = int64_t(128) << 20;

// Hands Stream (the whole file, at position 0) to the import of FileName's format, which
// replaces ModelGroup's children and refills BitmapList (may be null). Any other extension
// imports nothing and leaves ModelGroup as it is. Returns the format imported (null for
// none); what an import raises passes on. StreamRead, when given, is called once the import
// needs Stream no more, before it builds the meshes (where the import can tell).
const TModelFormat* ImportModelStream(const std::string& fileName, TStream& stream, TdxBitmapList* bitmapList,
                                      TdxVisualObject& modelGroup, const std::function<void()>& streamRead = {});

// Opens FileName once and checks the open file before anything is read: a regular file of
// at most kMaxModelFileBytes. When Read is set, Memory then holds the whole file at
// position 0, read through that same descriptor. Raises EFOpenError when the file cannot
// be opened, is not a regular file (a FIFO, a device, a folder) or is too large, and
// EReadError when reading fails; each message names the file and the reason:
//   Cannot load "gone.3ds": No such file or directory (Unable to open file "/models/gone.3ds")
void ReadModelFile(const std::string& fileName, TMemoryStream& memory, bool read = true);

// Reads the file (ReadModelFile) and imports it as ImportModelStream does; the file's
// bytes are released as soon as the import has read them, and on every path before this
// returns. The GPU copies of what is drawn now are freed first (ReleaseGpuCopies), and their
// memory given back to the system, for a file of a model format. Whatever either step raises
// names the file and the reason, keeping the exception's class and own text:
//   Cannot load "model.3ds": the file ends too early (Stream read error)
//   Cannot load "x.md3": Invalid MD3 file: ...
// A file with another extension is opened and checked, but neither read nor imported.
const TModelFormat* ImportModelFile(const std::string& fileName, TdxBitmapList* bitmapList,
                                    TdxVisualObject& modelGroup);

}  // namespace pictorra
