#pragma once
// Runs a program of the build (the pipeline driver, say) as a child with an address-space
// limit and a watchdog, and reports its exit, its output and its peak resident memory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pictorra::app_fixtures {

struct TBoundedRun {
  int Status = -1;         // exit code; -1 when killed by a signal or not started
  int Signal = 0;          // the signal that ended it, 0 if none
  bool TimedOut = false;   // the watchdog killed it
  std::string Output;      // stdout and stderr together
  int64_t PeakKiB = 0;     // largest resident set
  double Seconds = 0;      // wall time
};

struct TBounds {
  uint64_t AddressSpaceBytes = uint64_t(4) << 30;  // as prlimit --as; 0 for none
  int WatchdogSeconds = 120;                       // a last guard, far above any normal run
};

// Runs Argv (Argv[0] a path) with Bounds; the child's output is collected whole.
inline TBoundedRun RunBounded(const std::vector<std::string>& argv, const TBounds& bounds = {}) {
  TBoundedRun run;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (bounds.AddressSpaceBytes) {
      const rlimit limit{bounds.AddressSpaceBytes, bounds.AddressSpaceBytes};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  const auto deadline = start + std::chrono::seconds(bounds.WatchdogSeconds);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.TimedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    run.Output.append(buf, size_t(n));
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
  return run;
}

}  // namespace pictorra::app_fixtures
