/*
 * Runs the main window: it builds the controls from the design data, ties them and the 3D scene to
 * handlers, and keeps the six previews in step with the model. Changing a rotation, a mesh colour
 * or a mesh's visibility writes to the scene at once, redraws the view and restarts UpdateTimer.
 * When the timer fires, RenderIcons reads the shadow controls and renders MeshOwner into the image
 * controls. Rows of the mesh list are made on demand and reach their current mesh through a
 * TMeshRow. The scene has to exist before FormCreate, which fills the list and renders for the
 * first time.
 */
#include "app/main_form.h"

#include <gtkmm.h>

#include <cmath>
#include <utility>

#include "app/icon_render.h"
#include "app/start_scene.h"
#include "platform/ui/application.h"
#include "platform/ui/scene_view.h"
#include "platform/vx/color.h"

// C linkage keeps the name unmangled, so that it matches the symbol of the compiled-in resources.
extern "C" void pictorra_resources_register_resource(void);

namespace pictorra {

// Still null while the constructor and its first render run, because main sets it only afterwards.
TfrmMain* frmMain = nullptr;

namespace {

// The design data, compiled into the program.
TForm::FromResource DesignData() {
  // The resources and the style sheet belong to the whole process, so a second form must not add
  // them again.
  static bool registered = false;
  if (!registered) {
    // Comes first, since both the style sheet below and the returned .ui path are looked up in
    // these resources.
    pictorra_resources_register_resource();
    auto css = Gtk::CssProvider::create();
    css->load_from_resource("/org/pictorra/app/main_form.css");
    // There is a default screen only once the toolkit has opened a display, so
    // Application.Initialize has to run before a form is built.
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Set last: if loading the style sheet throws, the next call tries again.
    registered = true;
  }
  return {"/org/pictorra/app/main_form.ui"};
}

// Handlers that the design data names.
using TNotifyMethod = void (TfrmMain::*)(TvxObject*);
// The names are matched as text, so renaming a handler in the design data means changing its row
// here too.
constexpr struct {
  const char* name;
  TNotifyMethod method;
} kHandlers[] = {
    {"Exit1Click", &TfrmMain::Exit1Click},
    {"btnLoadClick", &TfrmMain::btnLoadClick},
    {"btnSaveClick", &TfrmMain::btnSaveClick},
    {"btnAboutClick", &TfrmMain::btnAboutClick},
    {"btnAboutCloseClick", &TfrmMain::btnAboutCloseClick},
    {"BitmapButton1Click", &TfrmMain::BitmapButton1Click},
    {"Label5MouseUp", &TfrmMain::Label5MouseUp},
    {"Label6MouseUp", &TfrmMain::Label6MouseUp},
    {"modelRotateXChange", &TfrmMain::modelRotateXChange},
    {"modelRotateYChange", &TfrmMain::modelRotateYChange},
    {"modelRotateZChange", &TfrmMain::modelRotateZChange},
    {"TrackBar1Change", &TfrmMain::TrackBar1Change},
    {"checkShadowChange", &TfrmMain::checkShadowChange},
    {"shadowDirTrackChange", &TfrmMain::shadowDirTrackChange},
    {"shadowDistTrackChange", &TfrmMain::shadowDistTrackChange},
    {"shadowOpacityTrackChange", &TfrmMain::shadowOpacityTrackChange},
    {"shadowSoftnessTrackChange", &TfrmMain::shadowSoftnessTrackChange},
    {"shadowColorClick", &TfrmMain::shadowColorClick},
    {"MeshListChange", &TfrmMain::MeshListChange},
};

// Slider steps; ranges and start values are in the design data.
constexpr struct {
  // Has to be the name of a track bar in the design data, because the constructor looks each one
  // up by it.
  const char* name;
  float frequency;
} kSliderSteps[] = {
    {"modelRotateX", 2},   {"modelRotateY", 2},       {"modelRotateZ", 2},        {"shadowDirTrack", 5},
    {"shadowDistTrack", 1}, {"shadowOpacityTrack", 2}, {"shadowSoftnessTrack", 2}, {"TrackBar1", 0},
};

// The window's icons, from the icon theme.
void SetWindowIcons(Gtk::Window& window) {
  auto theme = Gtk::IconTheme::get_default();
  std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    // The try is inside the loop, so that one size that fails to load does not cost the window the
    // others.
    try {
      if (auto icon = theme->load_icon("applications-graphics", size, Gtk::ICON_LOOKUP_FORCE_SIZE)) icons.push_back(icon);
    } catch (const Glib::Error&) {
      // A theme without the icon leaves the window with the toolkit's default.
    }
  }
  if (!icons.empty()) window.set_icon_list(icons);
}

}  // namespace

// The order matters. DesignData runs before the form base is built, and the base before the Find
// calls, which need its controls. Root2 refers into dxScene1, which is declared ahead of it and so
// already exists.
TfrmMain::TfrmMain()
    : TForm(DesignData()),
      Root2(dxScene1.Root()),
      layerToolbar(Find<TvxLayer>("layerToolbar")),
      ScreenVGLayer2(Find<TvxLayer>("ScreenVGLayer2")),
      ScreenVGLayer3(Find<TvxLayer>("ScreenVGLayer3")),
      HintLayout(Find<TvxLayer>("HintLayout")),
      layerAbout(Find<TvxLayer>("layerAbout")),
      MainMenu1(Find<TvxControl>("MainMenu1")),
      btnLoad(Find<TvxSpeedButton>("btnLoad")),
      btnSave(Find<TvxSpeedButton>("btnSave")),
      btnAbout(Find<TvxSpeedButton>("btnAbout")),
      btnAboutClose(Find<TvxSpeedButton>("btnAboutClose")),
      popupFormat(Find<TvxPopupBox>("popupFormat")),
      modelTransform(Find<TvxCheckBox>("modelTransform")),
      modelRotateX(Find<TvxTrackBar>("modelRotateX")),
      modelRotateY(Find<TvxTrackBar>("modelRotateY")),
      modelRotateZ(Find<TvxTrackBar>("modelRotateZ")),
      modelRotateXlabel(Find<TvxLabel>("modelRotateXlabel")),
      modelRotateYlabel(Find<TvxLabel>("modelRotateYlabel")),
      modelRotateZlabel(Find<TvxLabel>("modelRotateZlabel")),
      checkShadow(Find<TvxCheckBox>("checkShadow")),
      shadowDirTrack(Find<TvxTrackBar>("shadowDirTrack")),
      shadowDistTrack(Find<TvxTrackBar>("shadowDistTrack")),
      shadowOpacityTrack(Find<TvxTrackBar>("shadowOpacityTrack")),
      shadowSoftnessTrack(Find<TvxTrackBar>("shadowSoftnessTrack")),
      shadowDirLabel(Find<TvxLabel>("shadowDirLabel")),
      shadowDistLabel(Find<TvxLabel>("shadowDistLabel")),
      shadowOpacityLabel(Find<TvxLabel>("shadowOpacityLabel")),
      shadowSoftnessLabel(Find<TvxLabel>("shadowSoftnessLabel")),
      shadowColor(Find<TvxSpeedButton>("shadowColor")),
      shadowColorRect(Find<TvxRectangle>("shadowColorRect")),
      MeshList(Find<TvxListBox>("MeshList")),
      TrackBar1(Find<TvxTrackBar>("TrackBar1")),
      labelVersion(Find<TvxLabel>("labelVersion")),
      image16(Find<TvxImage>("image16")),
      image32(Find<TvxImage>("image32")),
      image48(Find<TvxImage>("image48")),
      image64(Find<TvxImage>("image64")),
      image128(Find<TvxImage>("image128")),
      image256(Find<TvxImage>("image256")) {
  // Each lambda copies its own method pointer but keeps the form's address, so the form must stay
  // where it was built.
  for (const auto& h : kHandlers) RegisterHandler(h.name, [this, m = h.method](TvxObject* s) { (this->*m)(s); });
  // The window tells of its new size while the toolkit lays it out, and a layer moved or
  // resized then is not laid out again (nor is anything inside the window after it, until
  // the next resize): FormResize runs as soon as the layout is done.
  RegisterHandler("FormResize", [this](TvxObject*) {
    // Several size notices in a row share one pending call. The callback returns false, which
    // removes it after one run, so a later resize can schedule the next.
    if (!resizeSoon_.connected())
      resizeSoon_ = Glib::signal_idle().connect(
          [this] {
            FormResize(nullptr);
            return false;
          },
          Glib::PRIORITY_HIGH_IDLE);
  });
  // Both row callbacks are set before FormCreate fills the list, so the first rows already get
  // their controls.
  MeshList.OnBuildRow = [this](TvxListBoxRow& row) { BuildMeshRow(row); };
  MeshList.OnShowRow = [this](TvxListBoxRow& row) { ShowMeshRow(row); };
  for (const auto& s : kSliderSteps) Find<TvxTrackBar>(s.name).SetFrequency(s.frequency);
  // Items and dialogs follow the table's order, so one index serves the chooser, SaveDialogs and
  // kIconFormats alike.
  for (size_t i = 0; i < kIconFormats.size(); ++i) {
    popupFormat.AddItem(kIconFormats[i].Caption);
    SaveDialogs[i].Filter = kIconFormats[i].Filter();
    SaveDialogs[i].SetDefaultExt(kIconFormats[i].Extension);
  }
  popupFormat.SetItemIndex(0);
  layerAbout.SetPosition({511, 156, 0});
  // The fill is also the setting: RenderIcons takes the shadow colour from this rectangle, so this
  // is the colour it starts with.
  shadowColorRect.SetFill("#FF000000");
  shadowColorRect.SetCorners(6, 6);
  shadowColorRect.SetHitTest(false);
  UpdateTimer.SetInterval(500);
  UpdateTimer.OnTimer = [this](TTimer* t) { UpdateTimerTimer(t); };
  SetWindowIcons(Window());

  // The form keeps plain pointers to the scene's objects. FormCreate uses RoundCube1, MeshOwner,
  // Camera1 and Light1 without a null check, so they are filled in before it runs.
  TStartScene start = BuildStartScene(dxScene1);
  CameraZ = start.CameraZ;
  CameraX = start.CameraX;
  Camera1 = start.Camera1;
  Light1 = start.Light1;
  Light2 = start.Light2;
  MeshOwner = start.MeshOwner;
  RoundCube1 = start.RoundCube1;

  Root2.OnMouseDown = [this](TdxVisualObject& s, TMouseButton b, TShiftState sh, float x, float y,
                             const TdxVector& p, const TdxVector& d) { Root2MouseDown(s, b, sh, x, y, p, d); };
  Root2.OnMouseMove = [this](TdxVisualObject& s, TShiftState sh, float x, float y, const TdxVector& p,
                             const TdxVector& d) { Root2MouseMove(s, sh, x, y, p, d); };
  Root2.OnMouseUp = [this](TdxVisualObject& s, TMouseButton b, TShiftState sh, float x, float y,
                           const TdxVector& p, const TdxVector& d) { Root2MouseUp(s, b, sh, x, y, p, d); };
  // handled is passed on by reference, so that what Root2MouseWheel decides gets back to the
  // caller.
  Root2.OnMouseWheel = [this](TdxVisualObject& s, TShiftState sh, int delta, const TdxPoint& pos, bool& handled) {
    Root2MouseWheel(s, sh, delta, pos, handled);
  };

  // The maker's notice glows while the pointer is over it: its style's hover state, which
  // the toolkit gives buttons of itself but not a plain event box.
  Gtk::Widget& notice = *FindWidget("Label5");
  notice.signal_enter_notify_event().connect([&notice](GdkEventCrossing*) {
    // The false adds the hover flag to the states already set instead of replacing them.
    notice.set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
    // Returning false lets the event go on to other handlers.
    return false;
  });
  notice.signal_leave_notify_event().connect([&notice](GdkEventCrossing*) {
    notice.unset_state_flags(Gtk::STATE_FLAG_PRELIGHT);
    return false;
  });

  sceneView_ = std::make_unique<TdxSceneView>(*FindWidget("dxScene1"), dxScene1);
  WireHandlers();
  // Closing a gtkmm window hides it, so this is where closing the window ends the program.
  Window().signal_hide().connect([] { Application.Terminate(); });
  FormCreate(nullptr);
}

TfrmMain::~TfrmMain() {
  // The pending idle call holds this form's address and must not run once the form is going away.
  resizeSoon_.disconnect();
  FormDestroy(nullptr);
  // The view lets go of its widget first; then the controls and the window go, before the
  // scene they show.
  sceneView_.reset();
  // meshRows_ is a member and is freed only after this body, so the links that the row controls
  // hold into it stay valid while they are destroyed.
  DestroyComponents();
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate(TvxObject*) {
  labelVersion.SetText("Version 1.15");
  auto& menu = static_cast<Gtk::Container&>(MainMenu1.Widget());
  // get_children returns a list of its own, so destroying the items does not disturb the loop.
  for (Gtk::Widget* item : menu.get_children()) gtk_widget_destroy(GTK_WIDGET(item->gobj()));
  // At exactly 1024 square the shadow step can reuse the 256 reduction instead of reducing the
  // large picture a second time.
  FRenderBitmap = std::make_unique<TvxBitmap>(1024, 1024);
  // Takes the render bitmap's size because RenderIconImages reads the picture straight into that
  // bitmap only when both sizes agree.
  FSceneBitmap = std::make_unique<TdxBitmap>(FRenderBitmap->Width(), FRenderBitmap->Height());
  // Named before the list is filled, since a row copies DisplayName when it is shown.
  RoundCube1->DisplayName = "Rounded Cube";
  FillMeshList();
  // Renders directly, not through the timer, so the previews are ready before main shows the
  // window.
  RenderIcons();
}

// No render may follow, because RenderIcons dereferences both bitmaps without a check.
void TfrmMain::FormDestroy(TvxObject*) {
  FSceneBitmap.reset();
  FRenderBitmap.reset();
}

void TfrmMain::Exit1Click(TvxObject*) { Application.Terminate(); }

// Empty, but kHandlers refers to it and to the two label handlers below, so removing one means
// removing its row as well.
void TfrmMain::BitmapButton1Click(TvxObject*) {}

void TfrmMain::Label5MouseUp(TvxObject*) {}

void TfrmMain::Label6MouseUp(TvxObject*) {}

void TfrmMain::btnRotateLeftClick(TvxObject*) {}

void TfrmMain::btnOkAboutClick(TvxObject*) {}

// The model turns by the slider's exact value, while the label shows it rounded. The Y and Z
// handlers do the same for their axes.
void TfrmMain::modelRotateXChange(TvxObject*) {
  MeshOwner->RotateAngle.X = modelRotateX.Value();
  modelRotateXlabel.SetText(RoundedText(modelRotateX.Value()));
  dxScene1.Invalidate();
  ScheduleUpdate();
}

void TfrmMain::modelRotateYChange(TvxObject*) {
  MeshOwner->RotateAngle.Y = modelRotateY.Value();
  modelRotateYlabel.SetText(RoundedText(modelRotateY.Value()));
  dxScene1.Invalidate();
  ScheduleUpdate();
}

void TfrmMain::modelRotateZChange(TvxObject*) {
  MeshOwner->RotateAngle.Z = modelRotateZ.Value();
  modelRotateZlabel.SetText(RoundedText(modelRotateZ.Value()));
  dxScene1.Invalidate();
  ScheduleUpdate();
}

// --- Rendering

void TfrmMain::ScheduleUpdate() {
  // Switching the timer off and on starts the wait again: with an interval of 500 and changes at 0
  // and 300, the render comes at 800.
  if (UpdateTimer.Enabled()) UpdateTimer.SetEnabled(false);
  UpdateTimer.SetEnabled(true);
}

void TfrmMain::UpdateTimerTimer(TTimer*) {
  // Switched off before rendering, so that one schedule gives one render.
  UpdateTimer.SetEnabled(false);
  RenderIcons();
}

void TfrmMain::RenderIcons() {
  ++renderCount_;
  TdxShape* selected = nullptr;
  // The selected mesh is wireframe on screen. RenderIconImages needs to know it to draw it solid
  // in the icons and then set it back.
  if (TvxListBoxItem* item = MeshList.Selected()) selected = item->DataObject.As<TdxShape>();
  TIconShadow shadow;
  shadow.Show = checkShadow.IsChecked();
  shadow.Effect.Direction = shadowDirTrack.Value();
  shadow.Effect.Distance = shadowDistTrack.Value();
  shadow.Effect.ShadowColor = shadowColorRect.Fill();
  // The sliders count in hundredths: 50 becomes an opacity of 0.5.
  shadow.Effect.Opacity = shadowOpacityTrack.Value() / 100;
  shadow.Effect.Softness = shadowSoftnessTrack.Value() / 100;
  // Has to run largest first like kIconPreviewSizes, because RenderIconImages sizes each bitmap by
  // its index; swapping two entries would put the 48 picture into image64.
  TvxImage* images[] = {&image256, &image128, &image64, &image48, &image32, &image16};
  TIconPreviews previews;
  for (size_t i = 0; i < previews.size(); ++i) previews[i] = &images[i]->Bitmap();
  RenderIconImages(*MeshOwner, *Camera1, *Light1, selected, shadow, *FSceneBitmap, *FRenderBitmap, previews);
  // The bitmaps were drawn without going through their controls, so each control is told to show
  // its new picture.
  for (TvxImage* image : images) image->Repaint();
}

// --- Mesh list

void TfrmMain::FillMeshList() {
  MeshList.Clear();
  for (const auto& child : MeshOwner->Children()) {
    // Children that are not shapes get no item, so an item's index can differ from the child's
    // index.
    auto* mesh = dynamic_cast<TdxShape*>(child.get());
    if (!mesh) continue;
    // The link goes both ways: the item leads to the mesh for the rows and the selection, and the
    // mesh leads to its item for clicks in the 3D view.
    mesh->DataObject = MeshList.AddItem(mesh);
    mesh->HitTest = true;
    mesh->OnMouseUp = [this](TdxVisualObject& s, TMouseButton b, TShiftState sh, float x, float y,
                             const TdxVector& p, const TdxVector& d) { MeshMouseUp(s, b, sh, x, y, p, d); };
  }
  MeshList.SetItemIndex(-1);
}

// The list makes a row only for the meshes in view and gives it another mesh as it scrolls.
void TfrmMain::BuildMeshRow(TvxListBoxRow& row) {
  // Each TMeshRow is allocated on its own, so the plain pointers to it stay good when the vector
  // grows.
  TMeshRow& links = *meshRows_.emplace_back(std::make_unique<TMeshRow>());
  row.DataObject = &links;

  auto box = std::make_unique<TvxCheckBox>();
  box->SetWidth(30);
  box->Align = TvxAlign::vaLeft;
  box->SetMargins({4, 2, 4, 2});
  box->SetStyleLookup("eyecheckboxstyle");
  box->OnChange = [this](TvxObject* s) { MeshVisibleChange(s); };
  // The handlers find the mesh through this link and never capture one, since the row may show a
  // different mesh later.
  box->DataObject = &links;
  // The row takes ownership of the box; Eye only points to it.
  links.Eye = row.AddObject(std::move(box));

  auto name = std::make_unique<TvxText>();
  name->Align = TvxAlign::vaClient;
  name->SetHitTest(false);
  name->SetColor("#FF000000");
  name->SetAlignNear();
  name->SetMargins({4, 2, 4, 2});
  links.Caption = row.AddObject(std::move(name));

  auto button = std::make_unique<TvxSpeedButton>();
  button->SetWidth(60);
  button->Align = TvxAlign::vaRight;
  button->SetMargins({4, 2, 4, 2});
  button->OnClick = [this](TvxObject* s) { MeshColorClick(s); };
  button->DataObject = &links;
  auto* colorButton = row.AddObject(std::move(button));

  auto swatch = std::make_unique<TvxRectangle>();
  swatch->SetMargins({5, 3, 5, 3});
  swatch->SetCorners(5, 5);
  // The swatch fills the colour button, so it ignores the mouse and leaves the click to the
  // button.
  swatch->SetHitTest(false);
  swatch->Align = TvxAlign::vaClient;
  swatch->DataObject = &links;
  links.Swatch = colorButton->AddObject(std::move(swatch));
}

void TfrmMain::ShowMeshRow(TvxListBoxRow& row) {
  TMeshRow& links = *row.DataObject.As<TMeshRow>();
  TdxShape* mesh = row.Item()->DataObject.As<TdxShape>();
  // Replaced each time the row is shown; with an old link, the eye and the colour button would
  // change the mesh shown before.
  links.Mesh = mesh;
  // The eye shows the mesh as it is, also for a mesh hidden before the list was rebuilt;
  // showing it fires no handler.
  auto onChange = std::exchange(links.Eye->OnChange, nullptr);
  // With the handler in place, merely scrolling the list could restart the render timer through
  // MeshVisibleChange.
  links.Eye->SetIsChecked(mesh->Visible);
  links.Eye->OnChange = std::move(onChange);
  links.Caption->SetText(mesh->DisplayName);
  links.Swatch->SetFill(mesh->Material.Diffuse());
}

void TfrmMain::MeshMouseUp(TdxVisualObject& Sender, TMouseButton, TShiftState, float, float, const TdxVector&,
                           const TdxVector&) {
  // A sender without a list item leaves the selection as it is.
  if (auto* item = Sender.DataObject.As<TvxListBoxItem>()) MeshList.SetItemIndex(item->Index());
}

void TfrmMain::MeshColorClick(TvxObject* Sender) {
  TMeshRow& links = *Sender->DataObject.As<TMeshRow>();
  // The dialog wants red in the low byte and no alpha: the fill 0xFFFF8000 becomes 0x000080FF.
  ColorDialog1.Color = SwapRB(ParseColor(links.Swatch->Fill())) & 0x00FFFFFF;
  if (ColorDialog1.Execute()) {
    // The way back: 0x000080FF becomes 0x00FF8000, and the OR makes it opaque again as 0xFFFF8000.
    std::string text = FormatColor(SwapRB(ColorDialog1.Color) | 0xFF000000);
    links.Swatch->SetFill(text);
    // The mesh gets the same text as the swatch, because ShowMeshRow later refills the swatch from
    // the material.
    links.Mesh->Material.SetDiffuse(text);
    dxScene1.Invalidate();
  }
  ScheduleUpdate();
}

void TfrmMain::MeshVisibleChange(TvxObject* Sender) {
  TMeshRow& links = *Sender->DataObject.As<TMeshRow>();
  // links.Mesh is the mesh the row shows at this moment, so the eye acts on what the user sees
  // beside it.
  links.Mesh->Visible = links.Eye->IsChecked();
  dxScene1.Invalidate();
  ScheduleUpdate();
}

void TfrmMain::MeshListChange(TvxObject*) {
  // The previous selection is not remembered, so every shape is made solid before the selected one
  // turns to wireframe.
  for (const auto& child : MeshOwner->Children())
    if (auto* shape = dynamic_cast<TdxShape*>(child.get())) shape->Material.FillMode = dxSolid;
  if (TvxListBoxItem* item = MeshList.Selected())
    if (auto* mesh = item->DataObject.As<TdxShape>()) mesh->Material.FillMode = dxWireframe;
  // No render is scheduled: wireframe only marks the selection in the view, and the icons draw
  // that mesh solid anyway.
  dxScene1.Invalidate();
}

}  // namespace pictorra
