// The main window's view and model controls: orbiting, moving and zooming with the mouse,
// the zoom slider, the shadow panel, the about panel and the hint bar's place.

#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/main_form.h"
#include "platform/dx/canvas.h"
#include "platform/vx/color.h"

namespace pictorra {

std::string TfrmMain::RoundedText(float value) { return std::to_string(std::lround(value)); }

// --- Mouse on the view's background

void TfrmMain::Root2MouseDown(TdxVisualObject&, TMouseButton Button, TShiftState, float X, float Y,
                              const TdxVector&, const TdxVector&) {
  if (Button != mbLeft && Button != mbRight) return;
  FDownPos = {X, Y, 0};
  MeshList.SetItemIndex(-1);
  Root2.AutoCapture = true;
  FDragging = true;
}

void TfrmMain::Root2MouseUp(TdxVisualObject&, TMouseButton, TShiftState, float, float, const TdxVector&,
                            const TdxVector&) {
  FDragging = false;
}

void TfrmMain::Root2MouseMove(TdxVisualObject&, TShiftState Shift, float X, float Y, const TdxVector&,
                              const TdxVector&) {
  if (!FDragging || !(Shift & ssLeft)) return;
  if (!(Shift & ssShift)) {
    // One pixel turns one degree; the angles are not limited.
    CameraZ->RotateAngle.Z += X - FDownPos.X;
    CameraX->RotateAngle.X += Y - FDownPos.Y;
  } else {
    // The pointer's previous and current rays meet a plane through the model group; the
    // model moves by the difference of the two hits. The rays go through the pointer's
    // own pixels, so the model follows the pointer however it is turned.
    TdxCanvas& canvas = *MeshOwner->Canvas();
    canvas.SetCamera(*Camera1);
    TdxVector origin, d0, d1;
    canvas.PickRay(FDownPos.X, FDownPos.Y, &origin, &d0);
    canvas.PickRay(X, Y, &origin, &d1);
    // Z is up: with Ctrl the plane is horizontal, else it faces the camera.
    const TdxVector normal = (Shift & ssCtrl) ? VectorMake(0, 0, 1, 0) : Camera1->AbsoluteDirection();
    const TdxVector through = MeshOwner->AbsolutePosition();
    TdxVector h0, h1;
    if (RayCastPlane(origin, d0, through, normal, &h0) && RayCastPlane(origin, d1, through, normal, &h1)) {
      if (auto* parent = dynamic_cast<TdxVisualObject*>(MeshOwner->Parent())) {
        h0 = parent->AbsoluteToLocal(VectorMake(h0.x, h0.y, h0.z));
        h1 = parent->AbsoluteToLocal(VectorMake(h1.x, h1.y, h1.z));
      }
      MeshOwner->Position.X += h1.x - h0.x;
      MeshOwner->Position.Y += h1.y - h0.y;
      MeshOwner->Position.Z += h1.z - h0.z;
    }
  }
  FDownPos = {X, Y, 0};
  dxScene1.Invalidate();
  ScheduleUpdate();
}

void TfrmMain::Root2MouseWheel(TdxVisualObject&, TShiftState, int WheelDelta, const TdxPoint&, bool&) {
  // A notch of 120 moves the camera 0.3 units; it comes no closer than 2 units.
  Camera1->Position.Y += float(WheelDelta) / 120 * 0.3f;
  if (Camera1->Position.Y > -2) Camera1->Position.Y = -2;
  TrackBar1.SetValue(Camera1->Position.Y);
  // The slider keeps the camera within its range even when its value did not change (and
  // so did not report), as at -20 with the camera turned beyond it.
  Camera1->Position.Y = TrackBar1.Value();
  dxScene1.Invalidate();
  ScheduleUpdate();
}

// --- Zoom slider and shadow panel

void TfrmMain::TrackBar1Change(TvxObject*) {
  Camera1->Position.Y = TrackBar1.Value();
  dxScene1.Invalidate();
  ScheduleUpdate();
}

void TfrmMain::checkShadowChange(TvxObject*) { ScheduleUpdate(); }

void TfrmMain::shadowDirTrackChange(TvxObject*) {
  shadowDirLabel.SetText(RoundedText(shadowDirTrack.Value()));
  ScheduleUpdate();
}

void TfrmMain::shadowDistTrackChange(TvxObject*) {
  shadowDistLabel.SetText(RoundedText(shadowDistTrack.Value()));
  ScheduleUpdate();
}

void TfrmMain::shadowOpacityTrackChange(TvxObject*) {
  shadowOpacityLabel.SetText(RoundedText(shadowOpacityTrack.Value()) + "%");
  ScheduleUpdate();
}

void TfrmMain::shadowSoftnessTrackChange(TvxObject*) {
  // Steps of 2 from 20 to 100: no value lies halfway between two labels.
  shadowSoftnessLabel.SetText(RoundedText(shadowSoftnessTrack.Value() / 10));
  ScheduleUpdate();
}

void TfrmMain::shadowColorClick(TvxObject*) {
  ColorDialog1.Color = SwapRB(ParseColor(shadowColorRect.Fill())) & 0x00FFFFFF;
  if (ColorDialog1.Execute()) shadowColorRect.SetFill(FormatColor(SwapRB(ColorDialog1.Color) | 0xFF000000));
  ScheduleUpdate();
}

// --- About panel and hint bar

void TfrmMain::btnAboutClick(TvxObject*) {
  layerAbout.SetVisible(true);  // a hidden panel has no height
  const float h = float(layerAbout.Height()), t = float(layerToolbar.Height());
  // From above the window and behind, to just under the tool bar.
  layerAbout.SetPosition({layerAbout.Position().X, -(h / 2) - t, 5});
  layerAbout.AnimateFloat("Position.Y", std::trunc(h / 2) + t, 0.5);
  layerAbout.AnimateFloat("Position.Z", 0, 0.5);
}

void TfrmMain::btnAboutCloseClick(TvxObject*) {
  const float h = float(layerAbout.Height()), t = float(layerToolbar.Height());
  layerAbout.AnimateFloat("Position.Z", 5, 0.2);
  // Events go on while the panel slides out; it is hidden only at the end.
  layerAbout.AnimateFloatWait("Position.Y", -(h / 2) - t, 0.5);
  layerAbout.SetVisible(false);
}

void TfrmMain::FormResize(TvxObject*) {
  const TvxPosition at = HintLayout.Position();
  HintLayout.SetPosition({std::trunc(float(ClientWidth()) / 2), float(ClientHeight() - HintLayout.Height()), at.Z});
  KeepPanelsClearOfTheHintBar();
}

void TfrmMain::KeepPanelsClearOfTheHintBar() {
  // The side panels reach down to the bottom of the view; where the window is too narrow
  // for the hint bar to fit between them, a panel ends above the bar instead of under it,
  // so that the last rows of the list and the bottom of the largest preview stay in reach.
  constexpr int kGap = 6;
  const Gtk::Widget* overlay = HintLayout.Widget().get_parent();
  if (!overlay) return;
  const int width = overlay->get_allocated_width(), height = overlay->get_allocated_height();
  const TvxPosition hint = HintLayout.Position();
  const float hintLeft = hint.X - float(HintLayout.Width()) / 2, hintRight = hintLeft + float(HintLayout.Width());
  const float hintTop = hint.Y - float(HintLayout.Height()) / 2;
  for (TvxLayer* panel : {&ScreenVGLayer3, &ScreenVGLayer2}) {
    Gtk::Widget& w = panel->Widget();
    const int left = w.get_halign() == Gtk::ALIGN_END ? width - w.get_margin_end() - panel->Width() : w.get_margin_start();
    const bool under = float(left) < hintRight && hintLeft < float(left + panel->Width());
    const int bottom = under ? std::max(kGap, int(std::ceil(float(height) - hintTop)) + kGap) : kGap;
    if (w.get_margin_bottom() != bottom) w.set_margin_bottom(bottom);
  }
}

}  // namespace pictorra
