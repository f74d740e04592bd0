#pragma once

// The set-up that the tests running `ombrix` on a graph share: whether the plug-in module was built
// beside the `ombrix` executable (the including test program defines OMBRIX_EXECUTABLE), a stand-in
// database with the user loader, and the files a test writes. Failures are fatal test failures of the
// caller's test (wrap the call in ASSERT_NO_FATAL_FAILURE to stop where it fails).

#include "testfiles.h"
#include "standins/tddb/tddatabase.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// The tests that run `ombrix` skip themselves in a build without the plug-in module.
inline bool pluginModuleBuilt()
{
    return QFile::exists(
        QFileInfo(QStringLiteral(OMBRIX_EXECUTABLE)).dir().filePath(QStringLiteral("OmbrixPluginTeradata.so")));
}

// A new stand-in database in the file `path` (the database of TDPID "local" of a test's folder) with the
// user loader and `password`.
inline void createLoaderDatabase(const QString &path, const char *password)
{
    tddb::Database db;
    ASSERT_FALSE(db.open(path, tddb::Database::OpenMode::CreateIfMissing));
    ASSERT_FALSE(db.addUser(QStringLiteral("loader"), QByteArray(password)));
}
