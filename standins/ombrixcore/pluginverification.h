// The plug-in verification text: what a module was built against, checked by the host's loader
// against its own build. Both sides build it from the Qt they are compiled with:
//   "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=<major.minor.patch>\ndebug=<true|false>\n"
//   "buildkey=<os> <arch> <compiler> <release|debug> full-config"
// which for a Windows x64 MSVC release build of Qt 4.8.7 is exactly
//   "...version=4.8.7\ndebug=false\nbuildkey=Windows x64 msvc release full-config".
#pragma once
#include <QtCore/qglobal.h>

#if defined(Q_OS_WIN)
#define OMBRIX_BUILDKEY_OS "Windows"
#elif defined(Q_OS_LINUX)
#define OMBRIX_BUILDKEY_OS "Linux"
#else
#define OMBRIX_BUILDKEY_OS "Unix"
#endif

#if defined(Q_PROCESSOR_X86_64)
#if defined(Q_OS_WIN)
#define OMBRIX_BUILDKEY_ARCH "x64"
#else
#define OMBRIX_BUILDKEY_ARCH "x86_64"
#endif
#elif defined(Q_PROCESSOR_ARM_64)
#define OMBRIX_BUILDKEY_ARCH "arm64"
#else
#define OMBRIX_BUILDKEY_ARCH "unknown"
#endif

#if defined(Q_CC_MSVC)
#define OMBRIX_BUILDKEY_CC "msvc"
#elif defined(Q_CC_CLANG)
#define OMBRIX_BUILDKEY_CC "clang"
#elif defined(Q_CC_GNU)
#define OMBRIX_BUILDKEY_CC "g++"
#else
#define OMBRIX_BUILDKEY_CC "cc"
#endif

#if defined(QT_NO_DEBUG)
#define OMBRIX_BUILDKEY_DEBUG_FLAG "false"
#define OMBRIX_BUILDKEY_MODE "release"
#else
#define OMBRIX_BUILDKEY_DEBUG_FLAG "true"
#define OMBRIX_BUILDKEY_MODE "debug"
#endif

#define OMBRIX_PLUGIN_VERIFICATION_DATA                                                             \
    "pattern=QT_PLUGIN_VERIFICATION_DATA\n"                                                         \
    "version=" QT_VERSION_STR "\n"                                                                  \
    "debug=" OMBRIX_BUILDKEY_DEBUG_FLAG "\n"                                                        \
    "buildkey=" OMBRIX_BUILDKEY_OS " " OMBRIX_BUILDKEY_ARCH " " OMBRIX_BUILDKEY_CC " "             \
    OMBRIX_BUILDKEY_MODE " full-config"
