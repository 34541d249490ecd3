/*
 * Builds a small form from GtkBuilder text and checks how its controls are found, wired, placed
 * and animated. The form constructor creates the controls, then handlers are registered by name,
 * and only then are the design's signals connected to them. The layout test needs the real main
 * loop, because GTK allocates sizes there, while the animation test moves a hand-driven clock and
 * ticks the animations itself.
 */
#include "platform/ui/form.h"

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/dx/animation.h"
#include "platform/rtl/exceptions.h"
#include "tests/ui/test_clock.h"
#include "tests/ui/ui_fixture.h"

using namespace pictorra;
using namespace std::chrono_literals;

namespace {

// The signal handler names here must match those registered in TestForm. The adjustment's upper
// bound of 10 leaves room for the value 4 that a test sets.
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

// Records the sender of each wired event in order of arrival. Passing false leaves "buttonClick"
// unregistered, so the constructor itself throws.
class TestForm : public TForm {
 public:
  explicit TestForm(bool withButton) : TForm(FromText{kDesign}) {
    RegisterHandler("sliderChange", [this](TvxObject* s) { senders.push_back(s); });
    if (withButton) RegisterHandler("buttonClick", [this](TvxObject* s) { senders.push_back(s); });
    // This must follow the registrations, because a signal whose handler name is not yet known
    // raises an exception.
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
  // The overlay is in the design but has no component of its own. It is still reachable as a plain
  // widget through FindWidget, which the centring test uses.
  EXPECT_EQ(form.FindComponent("overlay"), nullptr);
  // Find throws both for a control of another type and for an unknown name, whereas FindComponent
  // returns null.
  EXPECT_THROW(form.Find<TvxCheckBox>("slider"), Exception);
  EXPECT_THROW(form.Find<TvxCheckBox>("nothing"), Exception);

  slider.SetValue(4);
  button.Click();
  EXPECT_EQ(form.senders, (std::vector<TvxObject*>{&slider, &button}));
  auto wired = form.WiredHandlers();
  // Sorting keeps the check independent of the order in which the signals were connected.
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
  // Overlay children sit in windows of their own: measure in the overlay's frame, once the
  // overlay has laid the layer out.
  auto centre = [&] {
    int x = -1, y = -1;
    // Until the layer is allocated its width is at most 1. The pair of -1 then returned cannot
    // pass the check against (200, 150), so the wait goes on.
    if (layer.Widget().get_allocated_width() <= 1 ||
        !layer.Widget().translate_coordinates(*form.FindWidget("overlay"), 0, 0, x, y))
      return std::pair{-1.0, -1.0};
    return std::pair{x + layer.Width() / 2.0, y + layer.Height() / 2.0};
  };
  // One pixel of slack covers whole-pixel placement: a layer 75 wide has its centre on a half
  // pixel.
  auto at = [](std::pair<double, double> c) { return std::abs(c.first - 200) <= 1 && std::abs(c.second - 150) <= 1; };
  EXPECT_TRUE(Application.ProcessMessagesUntil([&] { return at(centre()); }, kGuardMs))
      << centre().first << ", " << centre().second;
}

// No scene view here: the test ticks the animation clock, as the view's frames would.
TEST_F(Form, LayersSlideOnTheAnimationClockAndAWaitReturnsWhenTheyArrive) {
  // Declared outside the form's block so that the clock outlives the form and can still be ticked
  // after the layer is destroyed.
  TTestClock clock;
  auto tick = [&](std::chrono::milliseconds step) {
    clock.Advance(step);
    TdxAnimationClock::Tick(clock.Now());
  };
  {
    TestForm form(true);
    auto& layer = form.Find<TvxLayer>("layer");
    form.Show();
    layer.SetPosition({100, -50, 5});
    layer.AnimateFloat("Position.Y", 80, 0.5);
    EXPECT_EQ(layer.Position().Y, -50);
    tick(250ms);
    // From -50 to 80 is 130, and half of that added to -50 gives 15.
    EXPECT_NEAR(layer.Position().Y, 15, 1e-3f);  // half way at half time
    EXPECT_EQ(layer.Position().Z, 5);

    int rounds = 0;
    // The wait calls this repeatedly until its animation ends. Without it the hand-moved clock
    // would stand still and the wait could not finish.
    TdxAnimationClock::SetWaitHandler([&] {
      ++rounds;
      tick(125ms);
    });
    layer.AnimateFloat("Position.Z", 0, 0.25);
    layer.AnimateFloatWait("Position.Y", 100, 0.5);  // replaces the running one, from 15
    // The handler captures locals by reference, so it is removed before they go out of scope.
    TdxAnimationClock::SetWaitHandler(nullptr);
    // 0.5 s in steps of 125 ms takes four rounds. The Z animation lasts 0.25 s and is over after
    // two.
    EXPECT_EQ(rounds, 4);
    EXPECT_EQ(layer.Position().Y, 100);
    EXPECT_EQ(layer.Position().Z, 0);  // the shorter one ended first
    EXPECT_EQ(layer.Position().X, 100);
    EXPECT_FALSE(layer.Animating());

    layer.AnimateFloat("Opacity", 0.5f, 0);     // no duration: at once
    EXPECT_NEAR(layer.Opacity(), 0.5f, 0.01f);  // the toolkit keeps 8 bits
    EXPECT_THROW(layer.AnimateFloat("Width", 3), Exception);
    // Left running on purpose: the form is destroyed with a second still to go, which the check
    // after the block relies on.
    layer.AnimateFloat("Position.X", 0, 1);
  }
  // A layer that is gone takes its animations with it.
  EXPECT_FALSE(TdxAnimationClock::Running());
  // Well past the end of the abandoned animation, this tick must not reach the destroyed layer.
  tick(2000ms);
}
