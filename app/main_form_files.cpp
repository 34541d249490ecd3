// The main window's load and save commands.
#include <sys/stat.h>

#include <cerrno>

#include "app/icon_files.h"
#include "app/main_form.h"
#include "app/model_files.h"
#include "platform/rtl/sysutils.h"

namespace pictorra {

void TfrmMain::btnLoadClick(TvxObject*) {
  OpenDialog.Filter = ModelOpenFilter();
  if (OpenDialog.Execute()) LoadModel(OpenDialog.FileName);
}

void TfrmMain::LoadModel(const std::string& fileName) {
  // Nothing at the path: nothing changes. Anything else there (a folder, a FIFO, a file
  // that cannot be read) is the import's to refuse, with a message.
  struct stat st {};
  if (fileName.empty() || (::stat(fileName.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))) return;
  // The import fills a group and a texture list of its own, so that whatever it raises
  // leaves the model on screen, its textures, its rows and the previews as they were.
  TdxDummy group;
  TdxBitmapList bitmaps;
  if (ImportModelFile(fileName, &bitmaps, group)) {
    FFileName = fileName;
    if (MeshList.ItemIndex() != -1) MeshList.SetItemIndex(-1);
    MeshOwner->TakeChildren(group);
    MeshOwner->Width = group.Width;
    MeshOwner->Height = group.Height;
    MeshOwner->Depth = group.Depth;
    // The old textures leave with the temporary list.
    dxBitmapList1.Bitmaps.Swap(bitmaps.Bitmaps);
  }
  // The model group's rotation and scale stay as they are.
  MeshOwner->Position = {0, 0, 0};
  FillMeshList();
  dxScene1.Invalidate();
  ScheduleUpdate();
}

void TfrmMain::btnSaveClick(TvxObject*) {
  // The name is proposed anew on every click; the folder is the one last saved to in this
  // run, and before that the loaded model's.
  const std::string folder = saveFolder_.empty() ? ExtractFilePath(FFileName) : saveFolder_;
  for (size_t i = 0; i < kIconFormats.size(); ++i) SaveDialogs[i].FileName = folder + kIconFormats[i].DefaultName();
  const int format = popupFormat.ItemIndex();
  if (format < 0 || size_t(format) >= SaveDialogs.size()) return;
  TSaveDialog& dialog = SaveDialogs[size_t(format)];
  if (!dialog.Execute()) return;
  saveFolder_ = ExtractFilePath(dialog.FileName);
  // The previews as the last render left them; saving does not render.
  const TIconPreviews previews = {&image256.Bitmap(), &image128.Bitmap(), &image64.Bitmap(),
                                  &image48.Bitmap(),  &image32.Bitmap(),  &image16.Bitmap()};
  SaveIconFile(format, previews, dialog.FileName);
}

}  // namespace pictorra
