/*
 * Splits paths, compares text and formats strings in free functions that keep no state, with
 * Format handing its arguments to FormatV and SameText resting on CompareText.
 */
#include "platform/rtl/sysutils.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

namespace pictorra {

std::string ExtractFileExt(const std::string& fileName) {
  // Stopping at a slash as well keeps a dot in a folder name out: "/a.b/c" stops at the last '/'
  // and gives "".
  auto dot = fileName.find_last_of("./");
  if (dot == std::string::npos || fileName[dot] != '.') return "";
  return fileName.substr(dot);
}

std::string ExtractFilePath(const std::string& fileName) {
  auto slash = fileName.rfind('/');
  return slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& fileName) {
  auto slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

int CompareText(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    // Letters fold to upper case, so '_' (95) sorts after them: "a_" comes after "ab", since 'B'
    // is 66.
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(const std::string& a, const std::string& b) { return CompareText(a, b) == 0; }

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// With no zero byte, find gives npos and substr takes the whole view.
std::string StringFromBuffer(std::string_view buffer) { return std::string(buffer.substr(0, buffer.find('\0'))); }

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up the list it reads, so it gets a copy and args stays fresh for the
  // second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return "";
  // One extra byte holds the terminator vsnprintf writes; the returned string leaves it out.
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string r = FormatV(format, args);
  va_end(args);
  return r;
}

}  // namespace pictorra
