/* The mark of an entry point that a loadable module exports (the INMOD module's functions, which FastLoad
   looks up by name). C and C++. */
#pragma once
#if defined(_WIN32)
#define OMBRIX_MODULE_EXPORT __declspec(dllexport)
#else
#define OMBRIX_MODULE_EXPORT __attribute__((visibility("default")))
#endif
