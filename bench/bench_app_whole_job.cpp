// The whole job as a user runs it, each step a process of its own: `pipeline MODEL OUTDIR`
// (load, render, save .icns, .ico and .png) against a peer chain that renders the model with
// f3d to a 1024 x 1024 PNG, then packs ready-made PNGs with png2icns (16, 32, 48, 128, 256)
// and icotool -c (16 to 256). Seven runs of each, alternating, after one unmeasured run of
// each (the page cache and the GL driver's shader cache warm up); the medians and their
// ratio are printed. f3d needs an X display: DISPLAY if set, else an Xvfb of our own, started
// before the runs and not counted. Without f3d (or without a display) the peer is skipped.
//
// Beside it, the peak resident memory of the pipeline on the 7,000-face model against
// egl_floor, a bare EGL context drawing one triangle into a 1024 x 1024 target and reading it
// back: the medians of seven alternating runs and their difference. Both benchmarks also run
// egl_floor_stack, the same floor with the shared libraries the pipeline loads: the part of
// our time and memory that goes before any work of ours.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>

#include "app/icon_render.h"
#include "bench/generated_models.h"
#include "bench/median.h"
#include "platform/dx/bitmap.h"
#include "platform/vx/bitmap.h"

using namespace pictorra;

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 7;

fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::optional<std::string> OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(at, end - at)) / name;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    at = end + 1;
  }
  return std::nullopt;
}

// An X server for f3d, which cannot render without one: DISPLAY as given, else an Xvfb
// started for this program and stopped at its end.
class TDisplay {
 public:
  TDisplay() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      ready_ = true;
      return;
    }
    const std::optional<std::string> xvfb = OnPath("Xvfb");
    int fds[2];
    if (!xvfb || ::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::freopen("/dev/null", "w", stderr);
      ::execl(xvfb->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char number[32] = {};
    ssize_t n = pid_ > 0 ? ::read(fds[0], number, sizeof number - 1) : -1;
    ::close(fds[0]);
    if (n <= 0) return;
    ::setenv("DISPLAY", (":" + std::to_string(std::atoi(number))).c_str(), 1);
    ready_ = true;
  }
  ~TDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct TRun {
  int Status = -1;  // the exit code, -1 when it did not start or was killed
  double Seconds = 0;
  double PeakMiB = 0;
};

// Runs Argv with its output thrown away. posix_spawn does not copy this process's page
// tables, so the start costs every program alike, however large this one has grown.
TRun Run(const std::vector<std::string>& argv) {
  TRun run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMiB = double(usage.ru_maxrss) / 1024;
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  return run;
}

// The models and the peer's ready-made PNGs, in a folder removed at the end. This process
// stays small: a child's peak memory as the kernel reports it is never below that of the
// process it was spawned from, so the models are written by a forked child and the icons
// come from a run of the pipeline.
struct TWork {
  fs::path dir;
  std::string model7k, model1M;
  std::vector<std::string> icnsPngs, icoPngs;

  TWork() {
    char pattern[] = "/tmp/pictorra_whole_job_XXXXXX";
    dir = ::mkdtemp(pattern);
    model7k = (dir / "lumpy7k.3ds").string();
    model1M = (dir / "lumpy1M.3ds").string();
    if (const pid_t child = ::fork(); child == 0) {
      bench_models::WriteFile(model7k, bench_models::Model7k());
      bench_models::WriteFile(model1M, bench_models::Model1M());
      ::_exit(0);
    } else {
      ::waitpid(child, nullptr, 0);
    }
    // The peer packs icons that already exist: ours of the 7,000-face model, one PNG a size.
    Run({(BuildDir() / "pipeline").string(), model7k, dir.string()});
    TdxBitmap icon;
    icon.LoadFromFile((dir / "icon.png").string());
    TvxBitmap large(icon.Width(), icon.Height());
    if (!large.IsEmpty()) {
      cairo_surface_flush(large.Surface());
      std::copy_n(std::as_const(icon).Bits(), size_t(icon.Width()) * size_t(icon.Height()), large.Bits());
      cairo_surface_mark_dirty(large.Surface());
    }
    for (const int size : kIconPreviewSizes) {
      TvxBitmap image(size, size);
      image.Canvas().DrawBitmap(large, {0, 0, float(large.Width()), float(large.Height())},
                                {0, 0, float(size), float(size)}, 1, false);
      const std::string png = (dir / ("icon" + std::to_string(size) + ".png")).string();
      image.SaveToFile(png);
      icoPngs.insert(icoPngs.begin(), png);
      if (size != 64) icnsPngs.insert(icnsPngs.begin(), png);
    }
  }
  ~TWork() { fs::remove_all(dir); }
};

TWork& Work() {
  static TWork work;
  return work;
}

struct TPeer {
  std::string f3d, png2icns, icotool;
};

std::optional<TPeer> Peer() {
  static TDisplay display;
  const auto f3d = OnPath("f3d"), png2icns = OnPath("png2icns"), icotool = OnPath("icotool");
  if (!f3d || !png2icns || !icotool || !display.Ready()) return std::nullopt;
  return TPeer{*f3d, *png2icns, *icotool};
}

// The wall time of the peer chain, or a negative time when a step failed.
double PeerSeconds(const TPeer& peer, const std::string& model, const fs::path& out) {
  std::vector<std::string> icns = {peer.png2icns, (out / "peer.icns").string()};
  icns.insert(icns.end(), Work().icnsPngs.begin(), Work().icnsPngs.end());
  std::vector<std::string> ico = {peer.icotool, "-c", "-o", (out / "peer.ico").string()};
  ico.insert(ico.end(), Work().icoPngs.begin(), Work().icoPngs.end());
  double seconds = 0;
  for (const auto& argv : {std::vector<std::string>{peer.f3d, "--output=" + (out / "peer.png").string(),
                                                    "--resolution=1024,1024", model},
                           icns, ico}) {
    const TRun run = Run(argv);
    if (run.Status != 0) return -1;
    seconds += run.Seconds;
  }
  return seconds;
}

void Report(benchmark::State& state, const char* name, double value) { state.counters[name] = value; }

void BM_WholeJob(benchmark::State& state, bool large, double target) {
  const std::string* model = large ? &Work().model1M : &Work().model7k;
  const std::string pipeline = (BuildDir() / "pipeline").string();
  const std::string floor = (BuildDir() / "egl_floor").string(), stack = (BuildDir() / "egl_floor_stack").string();
  const fs::path out = Work().dir / "out";
  fs::create_directories(out);
  const std::optional<TPeer> peer = Peer();
  std::vector<double> ours, theirs, bare, stacked;
  bool failed = false;
  for (auto _ : state) {
    for (int i = -1; i < kRuns; ++i) {
      const TRun run = Run({pipeline, *model, out.string()});
      failed |= run.Status != 0;
      if (i >= 0) ours.push_back(run.Seconds);
      const TRun a = Run({floor}), b = Run({stack});
      failed |= a.Status != 0 || b.Status != 0;
      if (i >= 0) bare.push_back(a.Seconds), stacked.push_back(b.Seconds);
      if (!peer) continue;
      const double s = PeerSeconds(*peer, *model, out);
      failed |= s < 0;
      if (i >= 0) theirs.push_back(s);
    }
    state.SetIterationTime(Median(ours));
  }
  Report(state, "ours_ms", Median(ours) * 1000);
  Report(state, "floor_ms", Median(bare) * 1000);
  Report(state, "floor_stack_ms", Median(stacked) * 1000);
  if (peer) {
    Report(state, "peer_ms", Median(theirs) * 1000);
    Report(state, "ratio", Median(ours) / Median(theirs));
    Report(state, "target", target);
  }
  state.SetLabel(failed ? "a run failed" : !peer ? "peer skipped (no f3d, png2icns, icotool or X display)"
                                                 : Median(ours) / Median(theirs) <= target ? "target met"
                                                                                           : "target missed");
}

void BM_PeakMemory(benchmark::State& state) {
  const std::string pipeline = (BuildDir() / "pipeline").string(), floor = (BuildDir() / "egl_floor").string();
  const fs::path out = Work().dir / "out";
  fs::create_directories(out);
  const std::string stack = (BuildDir() / "egl_floor_stack").string();
  std::vector<double> ours, bare, stacked;
  bool failed = false;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      const TRun a = Run({pipeline, Work().model7k, out.string()});
      const TRun b = Run({floor});
      const TRun c = Run({stack});
      failed |= a.Status != 0 || b.Status != 0 || c.Status != 0;
      ours.push_back(a.PeakMiB);
      bare.push_back(b.PeakMiB);
      stacked.push_back(c.PeakMiB);
    }
    state.SetIterationTime(0);
  }
  const double above = Median(ours) - Median(bare);
  Report(state, "pipeline_MiB", Median(ours));
  Report(state, "floor_MiB", Median(bare));
  Report(state, "floor_stack_MiB", Median(stacked));
  Report(state, "above_MiB", above);
  Report(state, "target_MiB", 6);
  state.SetLabel(failed ? "a run failed" : above <= 6 ? "target met" : "target missed");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("WholeJob/7k", BM_WholeJob, false, 0.2)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("WholeJob/1M", BM_WholeJob, true, 0.4)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PeakMemory/7k", BM_PeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
