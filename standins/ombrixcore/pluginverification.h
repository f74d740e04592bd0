// The plug-in verification text: what a module was built against, checked by the host's loader
// against its own build. Both sides build it from the Qt they are compiled with:
//   "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=<major.minor.patch>\ndebug=<true|false>\n"
//   "buildkey=<os> <arch> <compiler> <release|debug> full-config"
// which for a Windows x64 MSVC release build of Qt 4.8.7 is exactly
//   "...version=4.8.7\ndebug=false\nbuildkey=Windows x64 msvc release full-config".
#pragma once
#include <QtCore/qglobal.h>

#include "platform/buildkey.h"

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
