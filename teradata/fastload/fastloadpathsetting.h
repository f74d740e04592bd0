// The FastLoad path kept in the user settings (organisation "Korvi", application "Ombrix", key
// "fastLoadPath"): the fallback of an action without a path, written by the panel when the path changes.
#pragma once
#include <QString>

QString storedFastLoadPath();            // empty when the key is absent
void storeFastLoadPath(const QString &path);
