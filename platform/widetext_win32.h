// Internal to the Win32 forms: UTF-8 paths and texts to the wide (UTF-16) form the W calls take, and
// back. Invalid sequences become U+FFFD, as MultiByteToWideChar and WideCharToMultiByte make them.
#pragma once
#include <string>

namespace platform {

std::wstring toWide(const std::string &utf8);
std::string toUtf8(const std::wstring &wide);

} // namespace platform
