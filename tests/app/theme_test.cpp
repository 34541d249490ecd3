// The window's own look under the desktop's default theme and under a dark one. GTK reads
// its theme when it starts, so each look is taken by a child run of this test with
// GTK_THEME set (or not) in its environment; the child shows the window with the about
// panel in, draws it, and measures every caption it shows: its background, its ink and the
// contrast between them.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_seam.h"
#include "platform/ui/scene_view.h"
#include "tests/app/bounded_run.h"
#include "tests/ui/test_clock.h"
#include "tests/ui/ui_fixture.h"

namespace pictorra {
namespace {

using namespace std::chrono_literals;

// Set in a child run: where to write the look.
constexpr const char* kShotVariable = "PICTORRA_THEME_SHOT";

// Relative luminance and contrast ratio of sRGB colours 0xRRGGBB, as WCAG defines them.
double Luminance(uint32_t rgb) {
  auto linear = [](uint32_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}

double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int ChannelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8) d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  return d;
}

struct TCaption {
  uint32_t Background = 0, Ink = 0;
  double Contrast = 0;
};

// The background is the commonest colour among the pixels of the commonest brightness (a
// gradient varies a little across a caption); the ink is what stands out most from it,
// taken a few pixels down from the extreme so that a stray pixel does not decide.
TCaption Measure(const std::vector<uint32_t>& pixels) {
  std::map<int, std::map<uint32_t, int>> byBrightness;
  for (uint32_t p : pixels) ++byBrightness[int(Luminance(p) * 50)][p];
  const std::map<uint32_t, int>* common = nullptr;
  int most = 0;
  for (const auto& [level, colours] : byBrightness) {
    int n = 0;
    for (const auto& [colour, count] : colours) n += count;
    if (n > most) most = n, common = &colours;
  }
  TCaption c;
  c.Background = std::max_element(common->begin(), common->end(), [](auto& a, auto& b) { return a.second < b.second; })
                     ->first;
  std::vector<std::pair<double, uint32_t>> inks;
  for (uint32_t p : pixels) inks.push_back({Contrast(p, c.Background), p});
  std::sort(inks.rbegin(), inks.rend());
  const auto& ink = inks[std::min<size_t>(3, inks.size() - 1)];
  c.Contrast = ink.first;
  c.Ink = ink.second;
  return c;
}

// Every caption on show: labels by their first line, the chooser by its role.
void CollectCaptions(GtkWidget* widget, std::vector<std::pair<std::string, GtkWidget*>>& out) {
  if (!gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_LABEL(widget)) {
    std::string text = gtk_label_get_text(GTK_LABEL(widget));
    text = text.substr(0, text.find('\n'));
    if (!text.empty()) out.push_back({text, widget});
  } else if (GTK_IS_CELL_VIEW(widget)) {
    out.push_back({"the chooser's choice", widget});
  }
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          CollectCaptions(child, *static_cast<std::vector<std::pair<std::string, GtkWidget*>>*>(data));
        },
        &out);
}

// The background GTK's own dialogs get from the theme.
uint32_t DialogBackground() {
  Gtk::MessageDialog dialog("", false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 8, 8);
  auto cr = Cairo::Context::create(surface);
  dialog.get_style_context()->render_background(cr, 0, 0, 8, 8);
  surface->flush();
  return *reinterpret_cast<const uint32_t*>(surface->get_data() + 4 * surface->get_stride() + 16) & 0xFFFFFF;
}

// The child's part: the window shown, the about panel slid in, drawn, measured and written.
void TakeTheLook(const std::string& stem) {
  UseOwnDisplay();
  Application.Initialize();
  TDialogSeam::Enable();
  TTestClock clock;
  auto form = std::make_unique<TfrmMain>();
  frmMain = form.get();
  form->Show();
  ASSERT_TRUE(Application.ProcessMessagesUntil([&] { return form->SceneView().FramesPainted() > 0; }, kGuardMs));
  form->btnAbout.Click();
  clock.Advance(500ms);
  // In place once laid out where its position says.
  Gtk::Window& window = form->Window();
  TvxLayer& about = form->layerAbout;
  ASSERT_TRUE(Application.ProcessMessagesUntil(
      [&] {
        int x = 0, y = -1000;
        about.Widget().translate_coordinates(window, 0, 0, x, y);
        return about.Widget().get_mapped() && std::abs(y + about.Height() / 2.0 - about.Position().Y) <= 1;
      },
      kGuardMs));
  Application.ProcessMessages();

  const int width = window.get_allocated_width(), height = window.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  surface->flush();
  surface->write_to_png(stem + ".png");
  auto pixel = [&](int x, int y) {
    return *reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride() + 4 * x) & 0xFFFFFF;
  };

  std::vector<std::pair<std::string, GtkWidget*>> captions;
  CollectCaptions(GTK_WIDGET(window.gobj()), captions);
  std::ofstream report(stem + ".txt");
  report << "dialog\t" << DialogBackground() << "\n";
  for (const auto& [text, widget] : captions) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, GTK_WIDGET(window.gobj()), 0, 0, &x, &y);
    const int x1 = std::min(width, x + gtk_widget_get_allocated_width(widget));
    const int y1 = std::min(height, y + gtk_widget_get_allocated_height(widget));
    std::vector<uint32_t> pixels;
    for (int py = std::max(0, y); py < y1; ++py)
      for (int px = std::max(0, x); px < x1; ++px) pixels.push_back(pixel(px, py));
    if (pixels.empty()) continue;
    const TCaption c = Measure(pixels);
    report << text << "\t" << c.Background << "\t" << c.Ink << "\t" << c.Contrast << "\n";
  }
  form.reset();
  Application.ProcessMessages();
}

struct TLook {
  uint32_t Dialog = 0;
  std::map<std::string, TCaption> Captions;
};

// Runs this test again as a child with Environment and reads back what it measured.
TLook LookUnder(const std::vector<std::string>& environment, const std::string& stem) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> argv = {"/usr/bin/env"};
  argv.insert(argv.end(), environment.begin(), environment.end());
  argv.push_back(std::string(kShotVariable) + "=" + stem);
  argv.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
  argv.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
  app_fixtures::TBounds bounds;
  bounds.AddressSpaceBytes = 0;
  const app_fixtures::TBoundedRun run = app_fixtures::RunBounded(argv, bounds);
  EXPECT_EQ(run.Status, 0) << run.Output;
  TLook look;
  std::ifstream report(stem + ".txt");
  for (std::string line; std::getline(report, line);) {
    std::istringstream fields(line);
    std::string text;
    std::getline(fields, text, '\t');
    if (text == "dialog") {
      fields >> look.Dialog;
      continue;
    }
    TCaption& c = look.Captions[text];
    fields >> c.Background >> c.Ink >> c.Contrast;
  }
  return look;
}

TEST(Theme, CaptionsReadTheSameUnderADarkThemeAsUnderTheDefault) {
  if (const char* stem = std::getenv(kShotVariable)) return TakeTheLook(stem);

  const TLook light = LookUnder({"-u", "GTK_THEME"}, "theme_default");
  const TLook dark = LookUnder({"GTK_THEME=Adwaita:dark"}, "theme_dark");
  // The dark theme was in force, and GTK's own dialogs follow it.
  EXPECT_GT(Luminance(light.Dialog), 0.5);
  EXPECT_LT(Luminance(dark.Dialog), 0.1);

  for (const char* caption : {"Load...", "Save...", "About...", "Select Format:", "the chooser's choice",
                              "Model Transformation", "X Rotation:", "Show Shadow", "Blur:", "Meshs", "Rounded Cube",
                              "60%", "16x16", "256x256", "Mouse - Rotatation", "Pictorra", "Version 1.15", "OK"}) {
    EXPECT_TRUE(light.Captions.count(caption)) << caption;
    EXPECT_TRUE(dark.Captions.count(caption)) << caption;
  }
  EXPECT_EQ(light.Captions.size(), dark.Captions.size());

  // The rest of the window too (knobs, troughs, frames): the two pictures differ in next to
  // no pixel.
  auto lightShot = Cairo::ImageSurface::create_from_png("theme_default.png");
  auto darkShot = Cairo::ImageSurface::create_from_png("theme_dark.png");
  ASSERT_EQ(lightShot->get_width(), darkShot->get_width());
  ASSERT_EQ(lightShot->get_height(), darkShot->get_height());
  int differing = 0;
  for (int y = 0; y < lightShot->get_height(); ++y) {
    const auto* l = reinterpret_cast<const uint32_t*>(lightShot->get_data() + y * lightShot->get_stride());
    const auto* d = reinterpret_cast<const uint32_t*>(darkShot->get_data() + y * darkShot->get_stride());
    for (int x = 0; x < lightShot->get_width(); ++x) differing += ChannelDistance(l[x], d[x]) > 8;
  }
  EXPECT_LE(differing, lightShot->get_width() * lightShot->get_height() / 10000);
  for (const auto& [text, l] : light.Captions) {
    SCOPED_TRACE(text);
    EXPECT_GE(l.Contrast, 4.5) << std::hex << l.Ink << " on " << l.Background;
    auto d = dark.Captions.find(text);
    if (d == dark.Captions.end()) {
      ADD_FAILURE() << "not shown under the dark theme";
      continue;
    }
    EXPECT_GE(d->second.Contrast, 4.5) << std::hex << d->second.Ink << " on " << d->second.Background;
    EXPECT_LE(ChannelDistance(l.Background, d->second.Background), 8)
        << std::hex << l.Background << " and " << d->second.Background;
    EXPECT_LE(ChannelDistance(l.Ink, d->second.Ink), 24) << std::hex << l.Ink << " and " << d->second.Ink;
  }
}

}  // namespace
}  // namespace pictorra
