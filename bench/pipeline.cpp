// pipeline MODEL OUTDIR: loads MODEL, renders the six icon images with the window's start
// settings (shadow on) and saves OUTDIR/icon.icns, icon.ico and icon.png, printing the time
// of each stage. The window's own load, render and save code does the work.
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "app/icon_files.h"
#include "app/icon_render.h"
#include "app/model_files.h"
#include "app/start_scene.h"
#include "platform/dx/bitmap.h"
#include "platform/dx/scene.h"
#include "platform/rtl/exceptions.h"
#include "platform/vx/bitmap.h"

using namespace pictorra;

namespace {

// Runs work on the calling thread and returns when it is done. If work throws, the exception
// passes straight through, so a failed stage prints no time.
void Stage(const char* name, const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
  std::printf("%-8s %8.1f ms\n", name, ms.count());
}

// ".3ds or .md3"
std::string ModelExtensions() {
  std::string text;
  for (const TModelFormat& format : kModelFormats) text += (text.empty() ? "" : " or ") + std::string(format.Extension);
  return text;
}

int Run(const std::string& model, const std::string& outDir) {
  TdxScene scene;
  TStartScene start = BuildStartScene(scene);
  TdxBitmapList bitmaps;
  TdxBitmap sceneBitmap(1024, 1024);
  TvxBitmap renderBitmap(1024, 1024);
  TvxBitmap images[6];
  // Holds pointers into images: the render stage fills the pictures through them and the save
  // stages read them back, so images has to outlive both.
  const TIconPreviews previews = {&images[0], &images[1], &images[2], &images[3], &images[4], &images[5]};

  const auto begin = std::chrono::steady_clock::now();
  Stage("load", [&] {
    // A false result becomes an exception, which leaves Run before anything is rendered or saved.
    if (!ImportModelFile(model, &bitmaps, *start.MeshOwner))
      throw Exception("Not a model file (" + ModelExtensions() + "): " + model);
  });
  Stage("render", [&] {
    RenderIconImages(*start.MeshOwner, *start.Camera1, *start.Light1, nullptr, TIconShadow{}, sceneBitmap,
                     renderBitmap, previews);
  });
  // "out" and "out/" both give "out/icon.ico"; an empty outDir stays empty, so the files land in
  // the current folder rather than in "/".
  const std::string base = outDir.empty() || outDir.back() == '/' ? outDir : outDir + "/";
  for (size_t i = 0; i < kIconFormats.size(); ++i) {
    // The + 1 skips the dot of the extension: ".icns" gives "saveicns", which just fills the
    // eight-character name column.
    const std::string name = std::string("save") + (kIconFormats[i].Extension + 1);
    Stage(name.c_str(), [&] { SaveIconFile(int(i), previews, base + "icon" + kIconFormats[i].Extension); });
  }
  // Counted from just before the load, so building the start scene and allocating the bitmaps is
  // left out.
  const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - begin;
  std::printf("%-8s %8.1f ms\n", "total", ms.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means wrong usage, 1 a failed run.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODEL OUTDIR\n", argv[0]);
    return 2;
  }
  try {
    return Run(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
