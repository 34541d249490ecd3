#include "models/textures/texture_decoder.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "models/textures/texture_decode.h"
#include "platform/rtl/byte_order.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define PICTORRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PICTORRA_ADDRESS_SANITIZER 1
#endif
#endif

namespace pictorra {

namespace {

// The request: a tag, the file's size and the budgets as stored and as kept, with the
// file's descriptor beside them. The answer: a tag, whether it was decoded, the pixels
// taken and the size, then the pixels, row by row.
constexpr uint32_t kRequestTag = 0x51524450, kAnswerTag = 0x41524450;  // "PDRQ", "PDRA"
constexpr size_t kRequestBytes = 32, kAnswerBytes = 24;

// The decoder beside the program first, where an installed program finds it; then where
// the build put it, which tests, benchmarks and the fuzz targets find.
const std::string& DecoderPath() {
  static const std::string path = [] {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      std::string beside(self, size_t(n));
      beside = beside.substr(0, beside.rfind('/') + 1) + "pictorra-decoder";
      if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
#ifdef PICTORRA_DECODER_PATH
    if (::access(PICTORRA_DECODER_PATH, X_OK) == 0) return std::string(PICTORRA_DECODER_PATH);
#endif
    return std::string();
  }();
  return path;
}

// Nanoseconds the process has waited for a processor while it could run: time that a busy
// machine takes from it, which its share does not count. 0 where the kernel does not say.
int64_t WaitedNs(pid_t pid) {
  char name[64], text[128];
  std::snprintf(name, sizeof name, "/proc/%d/schedstat", int(pid));
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  long long run = 0, waited = 0;
  return std::sscanf(text, "%lld %lld", &run, &waited) == 2 ? waited : 0;
}

bool SendAll(int socket, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n, size -= size_t(n);
  }
  return true;
}

bool ReceiveAll(int socket, uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(socket, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n, size -= size_t(n);
  }
  return true;
}

// The request's bytes, and the descriptor that came with them (-1 if none).
bool ReceiveRequest(int socket, uint8_t (&request)[kRequestBytes], int& fd) {
  fd = -1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  iovec io{request, kRequestBytes};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
  return ReceiveAll(socket, request + n, kRequestBytes - size_t(n));
}

// What the file holds, no more than the request says: the descriptor is the file the
// import checked, read from its start whatever was done with it.
bool ReadFile(int fd, int64_t size, std::vector<uint8_t>& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size < 0 || st.st_size < size) return false;
  bytes.resize(size_t(size));
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::pread(fd, bytes.data() + at, bytes.size() - at, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

// Sets a limit of the process, no higher than this process's own, which it inherited.
bool Lower(pid_t pid, decltype(RLIMIT_AS) resource, rlim_t soft, rlim_t hard) {
  rlimit own{};
  if (::getrlimit(resource, &own) != 0) return false;
  const rlimit limit{std::min(soft, own.rlim_max), std::min(hard, own.rlim_max)};
  return ::prlimit(pid, resource, &limit, nullptr) == 0;
}

}  // namespace

int ServeTextureDecoder(int socket, const TDecoderHooks& hooks) {
  for (;;) {
    uint8_t request[kRequestBytes];
    int fd = -1;
    if (!ReceiveRequest(socket, request, fd)) return 0;  // the import is done
    const int64_t size = LoadLE<int64_t>(request + 8), budget = LoadLE<int64_t>(request + 16),
                  kept = LoadLE<int64_t>(request + 24);
    std::vector<uint8_t> bytes;
    const bool read = LoadLE<uint32_t>(request) == kRequestTag && fd >= 0 && ReadFile(fd, size, bytes);
    if (fd >= 0) ::close(fd);
    if (size == hooks.CrashOnBytes) {
      ::signal(SIGSEGV, SIG_DFL);
      ::raise(SIGSEGV);
    }
    while (size == hooks.StallOnBytes) ::pause();
    TDecodedTexture texture;
    if (read) texture = DecodeTexture(bytes, budget, kept);
    bytes = {};
    uint8_t answer[kAnswerBytes] = {};
    StoreLE<uint32_t>(answer, kAnswerTag);
    StoreLE<uint32_t>(answer + 4, texture.Decoded ? 1 : 0);
    StoreLE<int64_t>(answer + 8, texture.Pixels);
    StoreLE<uint32_t>(answer + 16, uint32_t(texture.Width));
    StoreLE<uint32_t>(answer + 20, uint32_t(texture.Height));
    if (!SendAll(socket, answer, kAnswerBytes) ||
        !SendAll(socket, reinterpret_cast<const uint8_t*>(texture.Words.data()), texture.Words.size() * 4))
      return 1;
  }
}

TTextureDecoder::~TTextureDecoder() { Stop(false); }

bool TTextureDecoder::Start() {
  const std::string& path = DecoderPath();
  if (path.empty()) return false;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  // The decoder's end becomes its descriptor 3; one that is 3 already would keep its
  // close-on-exec flag through the move.
  if (pair[1] == 3) {
    const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 4);
    ::close(pair[1]);
    pair[1] = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  // Whatever this process blocks or ignores, the decoder starts with the defaults.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = pair[1] >= 0 ? ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ) : -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (pair[1] >= 0) ::close(pair[1]);
  if (spawned != 0) {
    ::close(pair[0]);
    return false;
  }
  pid_ = pid, socket_ = pair[0];
  // Its limits, set before it is sent a byte to decode: the processor time of a whole
  // import, past which it is killed should this side not be there to; no core file; and,
  // except under the address sanitizer, whose shadow memory needs terabytes of address
  // space, its memory.
  const auto cpu = rlim_t(std::ceil(kImportSeconds)) + 1;
  bool limited = Lower(pid_, RLIMIT_CPU, cpu, cpu + 1) && Lower(pid_, RLIMIT_CORE, 0, 0);
#ifndef PICTORRA_ADDRESS_SANITIZER
  limited = limited && Lower(pid_, RLIMIT_AS, rlim_t(kAddressSpaceBytes), rlim_t(kAddressSpaceBytes));
#endif
  if (!limited) {
    Stop(true);
    return false;
  }
  return true;
}

void TTextureDecoder::Stop(bool force) {
  if (pid_ < 0) return;
  ::close(socket_);
  socket_ = -1;
  // An idle decoder ends when its socket closes; one that does not end soon is killed.
  if (!force) {
    const int process = int(::syscall(SYS_pidfd_open, pid_, 0));
    pollfd p{process, POLLIN, 0};
    force = process < 0 || ::poll(&p, 1, 1000) != 1;
    if (process >= 0) ::close(process);
  }
  if (force) ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

bool TTextureDecoder::Decode(int fd, int64_t size, int64_t budget, int64_t keptBudget, const TTexturePixels& room,
                             int64_t& pixels) {
  pixels = 0;
  const double share = std::min(kTextureSeconds, kImportSeconds - spent_);
  if (share <= 0) return false;
  using TClock = std::chrono::steady_clock;
  const TClock::time_point start = TClock::now();
  const bool fresh = pid_ < 0;
  if (fresh && !Start()) return false;
  const int64_t waited = fresh ? 0 : WaitedNs(pid_);
  // The time this texture has taken, less what the decoder waited for a processor: a busy
  // machine takes from the wall clock, not from the share.
  const auto taken = [&] {
    const double wall = std::chrono::duration<double>(TClock::now() - start).count();
    return wall < share ? wall : wall - double(std::max<int64_t>(0, WaitedNs(pid_) - waited)) * 1e-9;
  };
  const auto receive = [&](uint8_t* data, size_t bytes) {
    while (bytes > 0) {
      const double left = share - taken();
      if (left <= 0) return false;
      pollfd p{socket_, POLLIN, 0};
      const int ready = ::poll(&p, 1, int(std::ceil(left * 1000)));
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      const ssize_t n = ::recv(socket_, data, bytes, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;  // the decoder ended
      data += n, bytes -= size_t(n);
    }
    return true;
  };

  uint8_t request[kRequestBytes] = {}, answer[kAnswerBytes];
  StoreLE<uint32_t>(request, kRequestTag);
  StoreLE<int64_t>(request + 8, size);
  StoreLE<int64_t>(request + 16, budget);
  StoreLE<int64_t>(request + 24, keptBudget);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec io{request, kRequestBytes};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
  ssize_t sent;
  do sent = ::sendmsg(socket_, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);

  if (sent != ssize_t(kRequestBytes) && !fresh) {
    Stop(true);  // it ended while idle: a new one takes the texture
    return Decode(fd, size, budget, keptBudget, room, pixels);
  }
  bool ok = sent == ssize_t(kRequestBytes) && receive(answer, kAnswerBytes) && LoadLE<uint32_t>(answer) == kAnswerTag;
  const int64_t took = ok ? LoadLE<int64_t>(answer + 8) : 0;
  const bool decoded = ok && LoadLE<uint32_t>(answer + 4) == 1;
  const uint32_t width = ok ? LoadLE<uint32_t>(answer + 16) : 0, height = ok ? LoadLE<uint32_t>(answer + 20) : 0;
  // Nothing the decoder says is taken on trust.
  ok = ok && took >= 0 && took <= budget &&
       (decoded ? width >= 1 && height >= 1 && width <= uint32_t(kTextureKeptSide) &&
                      height <= uint32_t(kTextureKeptSide) && int64_t(width) * height <= keptBudget
                : width == 0 && height == 0);
  if (ok && decoded) {
    ok = receive(reinterpret_cast<uint8_t*>(room(int(width), int(height))), size_t(width) * height * 4);
  }
  spent_ += taken();
  if (!ok) {
    Stop(true);  // crashed, out of time, or not to be trusted: the next texture gets a new one
    return false;
  }
  pixels = took;
  return decoded;
}

}  // namespace pictorra
