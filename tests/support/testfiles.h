#pragma once

// The files a test writes and reads back.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// `bytes` as the file `path`; a fatal failure of the calling test when it cannot be opened.
inline void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
