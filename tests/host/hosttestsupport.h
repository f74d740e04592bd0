// Shared pieces of the host tests: a private temporary folder, file helpers, the host log captured.
#pragma once
#include "standins/ombrixcore/mainui.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Collects the host log while alive; the standard-error output stays as it is.
class LogCapture
{
public:
    LogCapture()
    {
        MainUI::setLogSink([this](int level, const QString &text) { entries << QStringLiteral("[%1] %2").arg(level).arg(text); });
    }
    ~LogCapture() { MainUI::setLogSink({}); }
    QString text() const { return entries.join(QLatin1Char('\n')); }
    QStringList entries;
};

