#include "app/model_files.h"

#include "models/import3ds.h"
#include "models/import_md3.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

TModelImport ModelImportFor(const std::string& fileName) {
  const std::string ext = LowerCase(ExtractFileExt(fileName));
  if (ext == ".3ds") return TModelImport::Studio3DS;
  if (ext == ".md3") return TModelImport::MD3;
  return TModelImport::None;
}

TModelImport ImportModelStream(const std::string& fileName, TStream& stream, TdxBitmapList* bitmapList,
                               TdxVisualObject& modelGroup) {
  const TModelImport kind = ModelImportFor(fileName);
  switch (kind) {
    case TModelImport::Studio3DS:
      Import3DSModel(fileName, bitmapList, stream, modelGroup, nullptr);
      break;
    case TModelImport::MD3:
      ImportMD3Model(fileName, bitmapList, stream, modelGroup, nullptr);
      break;
    case TModelImport::None:
      break;
  }
  return kind;
}

TModelImport ImportModelFile(const std::string& fileName, TdxBitmapList* bitmapList, TdxVisualObject& modelGroup) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  TMemoryStream memory;
  memory.CopyFrom(file, file.Size());
  memory.SetPosition(0);
  return ImportModelStream(fileName, memory, bitmapList, modelGroup);
}

}  // namespace pictorra
