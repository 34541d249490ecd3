#include "platform/ui/form.h"

#include <gtkmm.h>

#include <algorithm>
#include <chrono>

#include "platform/rtl/exceptions.h"
#include "tests/ui/ui_fixture.h"

using namespace pictorra;

namespace {

const char* const kDesign = R"(<interface>
  <object class="GtkAdjustment" id="adj"><property name="upper">10</property></object>
  <object class="GtkWindow" id="frm">
    <property name="title">Test</property>
    <child><object class="GtkOverlay" id="overlay"><property name="visible">True</property>
      <child><object class="GtkDrawingArea" id="view"><property name="visible">True</property></object></child>
      <child type="overlay"><object class="GtkBox" id="layer">
        <property name="visible">True</property>
        <child><object class="GtkScale" id="slider">
          <property name="visible">True</property><property name="adjustment">adj</property>
          <signal name="value-changed" handler="sliderChange"/>
        </object></child>
        <child><object class="GtkButton" id="button">
          <property name="visible">True</property><property name="label">Go</property>
          <signal name="clicked" handler="buttonClick"/>
        </object></child>
      </object></child>
    </object></child>
  </object>
</interface>)";

class TestForm : public TForm {
 public:
  explicit TestForm(bool withButton) : TForm(FromText{kDesign}) {
    RegisterHandler("sliderChange", [this](TvxObject* s) { senders.push_back(s); });
    if (withButton) RegisterHandler("buttonClick", [this](TvxObject* s) { senders.push_back(s); });
    WireHandlers();
  }
  std::vector<TvxObject*> senders;
};

}  // namespace

using Form = UiTest;

TEST_F(Form, BuildsControlsByTypeAndWiresHandlersByName) {
  TestForm form(true);
  EXPECT_EQ(form.Window().get_title(), "Test");
  auto& slider = form.Find<TvxTrackBar>("slider");
  auto& button = form.Find<TvxSpeedButton>("button");
  EXPECT_NE(dynamic_cast<TvxLayer*>(form.FindComponent("layer")), nullptr);
  EXPECT_EQ(form.FindComponent("overlay"), nullptr);
  EXPECT_THROW(form.Find<TvxCheckBox>("slider"), Exception);
  EXPECT_THROW(form.Find<TvxCheckBox>("nothing"), Exception);

  slider.SetValue(4);
  button.Click();
  EXPECT_EQ(form.senders, (std::vector<TvxObject*>{&slider, &button}));
  auto wired = form.WiredHandlers();
  std::sort(wired.begin(), wired.end());
  EXPECT_EQ(wired, (std::vector<std::string>{"buttonClick", "sliderChange"}));
}

TEST_F(Form, AHandlerTheFormLacksIsAnError) {
  try {
    TestForm form(false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message.find("buttonClick"), std::string::npos);
  }
}

TEST_F(Form, LayersWithAPositionAreCentredOnIt) {
  TestForm form(true);
  auto& layer = form.Find<TvxLayer>("layer");
  form.Window().set_default_size(400, 300);
  form.Show();
  layer.SetPosition({200, 150, 0});
  Application.ProcessMessagesUntil([&] { return layer.Widget().get_allocated_width() > 1; }, 2000);
  Application.ProcessMessagesUntil([] { return false; }, 50);
  // Overlay children sit in windows of their own: measure in the overlay's frame.
  int x = -1, y = -1;
  ASSERT_TRUE(layer.Widget().translate_coordinates(*form.FindWidget("overlay"), 0, 0, x, y));
  EXPECT_NEAR(x + layer.Width() / 2.0, 200, 1);
  EXPECT_NEAR(y + layer.Height() / 2.0, 150, 1);
}

TEST_F(Form, LayersSlideToANewPlaceAndAWaitReturnsWhenTheyArrive) {
  TestForm form(true);
  auto& layer = form.Find<TvxLayer>("layer");
  form.Show();
  layer.SetPosition({100, -50, 5});
  auto start = std::chrono::steady_clock::now();
  layer.AnimateFloat("Position.Z", 0, 0.2);
  layer.AnimateFloatWait("Position.Y", 80, 0.3);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 0.29);
  EXPECT_EQ(layer.Position().Y, 80);
  EXPECT_EQ(layer.Position().Z, 0);  // the shorter one ended first
  EXPECT_EQ(layer.Position().X, 100);
  EXPECT_FALSE(layer.Animating());

  layer.AnimateFloat("Opacity", 0.5f, 0);  // no duration: at once
  EXPECT_NEAR(layer.Opacity(), 0.5f, 0.01f);  // the toolkit keeps 8 bits
  EXPECT_THROW(layer.AnimateFloat("Width", 3), Exception);
}
