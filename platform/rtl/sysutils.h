#pragma once
// File-name and text helpers.
#include <cstdarg>
#include <string>
#include <string_view>

namespace pictorra {

// The extension with its dot ("model.3DS" -> ".3DS"), or "" when the name has none.
std::string ExtractFileExt(const std::string& fileName);
// The folder part with its trailing '/' ("/a/b.3ds" -> "/a/"), or "".
std::string ExtractFilePath(const std::string& fileName);
// The name without its folder.
std::string ExtractFileName(const std::string& fileName);
// ASCII case mapping; other bytes are unchanged.
std::string LowerCase(const std::string& s);
std::string UpperCase(const std::string& s);
// Compares ASCII case-insensitively: <0, 0, >0.
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
// True when a regular file (or a link to one) exists at the path.
bool FileExists(const std::string& fileName);
// The characters of a zero-terminated buffer up to its first zero byte, all of them when it
// has none (a name that fills its field).
std::string StringFromBuffer(std::string_view buffer);
// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);

}  // namespace pictorra
