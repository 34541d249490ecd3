#pragma once
// The main window shown and painted once, with dialogs answered by the seam.
#include <gtest/gtest.h>

#include <memory>

#include "app/main_form.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_seam.h"
#include "platform/ui/scene_view.h"
#include "tests/ui/ui_fixture.h"

namespace pictorra {

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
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
  void Wait(int ms) { Application.ProcessMessagesUntil([] { return false; }, ms); }
  bool WaitForRender(int count, int ms = kGuardMs) {
    return Application.ProcessMessagesUntil([&] { return form->RenderCount() >= count; }, ms);
  }
  // The display names the mesh list shows, in order.
  std::vector<std::string> Rows() const {
    std::vector<std::string> names;
    for (int i = 0; i < form->MeshList.Count(); ++i)
      names.push_back(dynamic_cast<TvxText&>(*form->MeshList.ListItem(i)->Child(1)).Text());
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
