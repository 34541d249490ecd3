#pragma once
// The main window: the 3D view of the model with its panels, the six icon previews and the
// mesh list.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "app/icon_files.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/camera.h"
#include "platform/dx/light.h"
#include "platform/dx/object.h"
#include "platform/dx/round_cube.h"
#include "platform/dx/scene.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "platform/vx/bitmap.h"

namespace pictorra {

class TdxSceneView;

// The colour with its first and third bytes exchanged: a colour word (blue in the low
// byte) to the colour dialog's value (red in the low byte) and back.
constexpr uint32_t SwapRB(uint32_t color) {
  return (color & 0xFF00FF00u) | (color & 0xFFu) << 16 | (color >> 16 & 0xFFu);
}

class TfrmMain : public TForm {
 public:
  // Builds the window from its design data and runs FormCreate.
  TfrmMain();
  ~TfrmMain() override;  // FormDestroy

  // Scene
  TdxScene dxScene1;
  TdxVisualObject& Root2;
  TdxDummy* CameraZ = nullptr;
  TdxDummy* CameraX = nullptr;
  TdxCamera* Camera1 = nullptr;
  TdxLight* Light1 = nullptr;
  TdxLight* Light2 = nullptr;
  TdxDummy* MeshOwner = nullptr;
  TdxRoundCube* RoundCube1 = nullptr;

  // Controls of the design data
  TvxLayer& layerToolbar;
  TvxLayer& ScreenVGLayer2;
  TvxLayer& ScreenVGLayer3;
  TvxLayer& HintLayout;
  TvxLayer& layerAbout;
  TvxControl& MainMenu1;
  TvxSpeedButton& btnLoad;
  TvxSpeedButton& btnSave;
  TvxSpeedButton& btnAbout;
  TvxSpeedButton& btnAboutClose;
  TvxPopupBox& popupFormat;
  TvxCheckBox& modelTransform;
  TvxTrackBar& modelRotateX;
  TvxTrackBar& modelRotateY;
  TvxTrackBar& modelRotateZ;
  TvxLabel& modelRotateXlabel;
  TvxLabel& modelRotateYlabel;
  TvxLabel& modelRotateZlabel;
  TvxCheckBox& checkShadow;
  TvxTrackBar& shadowDirTrack;
  TvxTrackBar& shadowDistTrack;
  TvxTrackBar& shadowOpacityTrack;
  TvxTrackBar& shadowSoftnessTrack;
  TvxLabel& shadowDirLabel;
  TvxLabel& shadowDistLabel;
  TvxLabel& shadowOpacityLabel;
  TvxLabel& shadowSoftnessLabel;
  TvxSpeedButton& shadowColor;
  TvxRectangle& shadowColorRect;
  TvxListBox& MeshList;
  TvxTrackBar& TrackBar1;
  TvxLabel& labelVersion;
  TvxImage& image16;
  TvxImage& image32;
  TvxImage& image48;
  TvxImage& image64;
  TvxImage& image128;
  TvxImage& image256;

  // Non-visual components
  TOpenDialog OpenDialog;
  // One save dialog per icon format, in the order of kIconFormats, made from its row.
  std::array<TSaveDialog, kIconFormats.size()> SaveDialogs;
  TSaveDialog& icnsSave = SaveDialogs[IconFormatIndex(".icns")];
  TSaveDialog& icoSave = SaveDialogs[IconFormatIndex(".ico")];
  TSaveDialog& pngSave = SaveDialogs[IconFormatIndex(".png")];
  TTimer UpdateTimer;
  TColorDialog ColorDialog1;
  TdxBitmapList dxBitmapList1;

  TdxSceneView& SceneView() const { return *sceneView_; }
  // Renders so far (each RenderIcons counts one).
  int RenderCount() const { return renderCount_; }

  // Event handlers, wired by name from the design data and the scene table.
  void FormCreate(TvxObject* Sender);
  void FormDestroy(TvxObject* Sender);
  void FormResize(TvxObject* Sender);
  void Exit1Click(TvxObject* Sender);
  void btnLoadClick(TvxObject* Sender);
  void btnSaveClick(TvxObject* Sender);
  void btnAboutClick(TvxObject* Sender);
  void btnAboutCloseClick(TvxObject* Sender);
  void BitmapButton1Click(TvxObject* Sender);
  void Label5MouseUp(TvxObject* Sender);
  void Label6MouseUp(TvxObject* Sender);
  void btnRotateLeftClick(TvxObject* Sender);
  void btnOkAboutClick(TvxObject* Sender);
  void modelRotateXChange(TvxObject* Sender);
  void modelRotateYChange(TvxObject* Sender);
  void modelRotateZChange(TvxObject* Sender);
  void TrackBar1Change(TvxObject* Sender);
  void checkShadowChange(TvxObject* Sender);
  void shadowDirTrackChange(TvxObject* Sender);
  void shadowDistTrackChange(TvxObject* Sender);
  void shadowOpacityTrackChange(TvxObject* Sender);
  void shadowSoftnessTrackChange(TvxObject* Sender);
  void shadowColorClick(TvxObject* Sender);
  void MeshListChange(TvxObject* Sender);
  void UpdateTimerTimer(TTimer* Sender);
  void Root2MouseDown(TdxVisualObject& Sender, TMouseButton Button, TShiftState Shift, float X, float Y,
                      const TdxVector& rayPos, const TdxVector& rayDir);
  void Root2MouseMove(TdxVisualObject& Sender, TShiftState Shift, float X, float Y, const TdxVector& rayPos,
                      const TdxVector& rayDir);
  void Root2MouseUp(TdxVisualObject& Sender, TMouseButton Button, TShiftState Shift, float X, float Y,
                    const TdxVector& rayPos, const TdxVector& rayDir);
  void Root2MouseWheel(TdxVisualObject& Sender, TShiftState Shift, int WheelDelta, const TdxPoint& MousePos,
                       bool& Handled);
  // Mesh rows
  void MeshMouseUp(TdxVisualObject& Sender, TMouseButton Button, TShiftState Shift, float X, float Y,
                   const TdxVector& rayPos, const TdxVector& rayDir);
  void MeshColorClick(TvxObject* Sender);
  void MeshVisibleChange(TvxObject* Sender);

  // Restarts the render timer: a burst of changes renders once, after the last.
  void ScheduleUpdate();
  // Renders the model into the six previews.
  void RenderIcons();
  // One item per mesh of the model group, none selected.
  void FillMeshList();
  // Replaces the model by the file's (.3ds or .md3; a missing file changes nothing).
  void LoadModel(const std::string& fileName);

 private:
  // The controls of one row of MeshList and the mesh it shows now. The row, its eye box,
  // its colour button and the swatch all link to it.
  struct TMeshRow {
    TvxCheckBox* Eye = nullptr;
    TvxText* Caption = nullptr;
    TvxRectangle* Swatch = nullptr;
    TdxShape* Mesh = nullptr;
  };
  void BuildMeshRow(TvxListBoxRow& row);
  void ShowMeshRow(TvxListBoxRow& row);
  void KeepPanelsClearOfTheHintBar();
  // A slider's value as the whole number its label shows.
  static std::string RoundedText(float value);

  TdxPoint FDownPos;
  bool FDragging = false;
  std::unique_ptr<TvxBitmap> FRenderBitmap;
  std::unique_ptr<TdxBitmap> FSceneBitmap;
  std::string FFileName;    // the model file last loaded
  std::string saveFolder_;  // where the last save went, "" before the first

  sigc::connection resizeSoon_;  // FormResize, due once the window is laid out
  std::unique_ptr<TdxSceneView> sceneView_;
  std::vector<std::unique_ptr<TMeshRow>> meshRows_;  // one per row MeshList made
  int renderCount_ = 0;
};

extern TfrmMain* frmMain;

}  // namespace pictorra
