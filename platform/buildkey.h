// The system, processor and compiler words of a build key ("Linux x86_64 g++"), as the plug-in loader's
// verification text names the build a module was made for. Compile-time texts; no Qt.
#pragma once

#if defined(_WIN32)
#define OMBRIX_BUILDKEY_OS "Windows"
#elif defined(__linux__) || defined(__linux)
#define OMBRIX_BUILDKEY_OS "Linux"
#else
#define OMBRIX_BUILDKEY_OS "Unix"
#endif

#if defined(__x86_64__) || defined(_M_X64) || defined(_M_AMD64)
#if defined(_WIN32)
#define OMBRIX_BUILDKEY_ARCH "x64"
#else
#define OMBRIX_BUILDKEY_ARCH "x86_64"
#endif
#elif defined(__aarch64__) || defined(_M_ARM64)
#define OMBRIX_BUILDKEY_ARCH "arm64"
#else
#define OMBRIX_BUILDKEY_ARCH "unknown"
#endif

#if defined(_MSC_VER)
#define OMBRIX_BUILDKEY_CC "msvc"
#elif defined(__clang__)
#define OMBRIX_BUILDKEY_CC "clang"
#elif defined(__GNUC__)
#define OMBRIX_BUILDKEY_CC "g++"
#else
#define OMBRIX_BUILDKEY_CC "cc"
#endif
