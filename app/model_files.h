#pragma once
// Loading a model file into the model group: the import is chosen by the file's extension.
#include <string>

namespace pictorra {

class TStream;
class TdxBitmapList;
class TdxVisualObject;

enum class TModelImport { None, Studio3DS, MD3 };

// ".3ds" the 3D Studio import, ".md3" the MD3 import, in any letter case; anything else none.
TModelImport ModelImportFor(const std::string& fileName);

// Hands Stream (the whole file, at position 0) to the import that FileName's extension
// names, which replaces ModelGroup's children and refills BitmapList (may be null). Any
// other extension imports nothing and leaves ModelGroup as it is. Returns the import used;
// what an import raises passes on.
TModelImport ImportModelStream(const std::string& fileName, TStream& stream, TdxBitmapList* bitmapList,
                               TdxVisualObject& modelGroup);

// Reads the whole file into memory and imports it as ImportModelStream does. Both streams
// are released before an exception passes on. Raises EFOpenError ("Unable to open file
// "<name>"") when the file cannot be opened, and what the import raises.
TModelImport ImportModelFile(const std::string& fileName, TdxBitmapList* bitmapList, TdxVisualObject& modelGroup);

}  // namespace pictorra
