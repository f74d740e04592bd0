// Export macro of the host core library stand-in (a shared library, as the real host core is).
#pragma once
#include <QtCore/qglobal.h>
#if defined(OMBRIXCORE_LIBRARY)
#define OMBRIXCORE_EXPORT Q_DECL_EXPORT
#else
#define OMBRIXCORE_EXPORT Q_DECL_IMPORT
#endif
