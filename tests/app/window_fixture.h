#pragma once
// The main window shown and painted once, with dialogs answered by the seam.
#include <gtest/gtest.h>

#include <memory>

#include "app/main_form.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_seam.h"
#include "platform/ui/scene_view.h"
#include "tests/ui/own_display.h"
#include "tests/ui/ui_fixture.h"

namespace pictorra {

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    UseOwnDisplay();
    Application.Initialize();
    TDialogSeam::Disable();
    TDialogSeam::Enable();
    form = std::make_unique<TfrmMain>();
    frmMain = form.get();
    form->Show();
    ASSERT_TRUE(Application.ProcessMessagesUntil([&] { return form->SceneView().FramesPainted() > 0; }, kGuardMs));
  }
  void TearDown() override {
    form.reset();
    Application.ProcessMessages();
    TDialogSeam::Disable();
  }
  // Has the view paint a frame anew and waits for it: that frame shows the window's layout
  // and scene as they are now.
  bool WaitForFreshFrame() {
    const int frames = form->SceneView().FramesPainted();
    form->dxScene1.Invalidate();
    return Application.ProcessMessagesUntil([&] { return form->SceneView().FramesPainted() > frames; }, kGuardMs);
  }
  bool WaitForRender(int count, int ms = kGuardMs) {
    return Application.ProcessMessagesUntil([&] { return form->RenderCount() >= count; }, ms);
  }
  // The controls of a mesh's row (scrolled into view): eye, name, colour button and its swatch.
  TvxCheckBox& RowBox(int row) const { return dynamic_cast<TvxCheckBox&>(*form->MeshList.RowOf(row).Child(0)); }
  TvxText& RowName(int row) const { return dynamic_cast<TvxText&>(*form->MeshList.RowOf(row).Child(1)); }
  TvxSpeedButton& RowButton(int row) const {
    return dynamic_cast<TvxSpeedButton&>(*form->MeshList.RowOf(row).Child(2));
  }
  TvxRectangle& RowSwatch(int row) const { return dynamic_cast<TvxRectangle&>(*RowButton(row).Child(0)); }
  // The display names the mesh list shows, in order.
  std::vector<std::string> Rows() const {
    std::vector<std::string> names;
    for (int i = 0; i < form->MeshList.Count(); ++i)
      names.push_back(RowName(i).Text());
    return names;
  }
  // Every row refers to a mesh that the model group holds, in the group's order.
  void ExpectRowsMatchTheModel() const {
    ASSERT_EQ(form->MeshList.Count(), form->MeshOwner->ChildCount());
    for (int i = 0; i < form->MeshList.Count(); ++i) {
      EXPECT_EQ(form->MeshList.ListItem(i)->DataObject, &form->MeshOwner->Child(i)) << i;
      EXPECT_EQ(form->MeshOwner->Child(i).DataObject, form->MeshList.ListItem(i)) << i;
    }
  }

  std::unique_ptr<TfrmMain> form;
};

}  // namespace pictorra
