// Shared pieces of the new-load tests: the programs of the build run as child processes, with the
// local database stand-in's data folder and the password on standard input.
#pragma once
#include "hosttestsupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

// Starts a program of the build, feeds it bytes on standard input and returns its exit code and
// both output streams as an Outcome. newLoad puts the sub-command in front and by default sends
// one password line; runProgram does the work. The limit of 120000 ms, two minutes, bounds the
// wait for each child.
inline constexpr int kTimeoutMs = 120000;
inline constexpr char kPassword[] = "New load 7";

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

inline QString binary(const char *name)
{
    return QDir(QStringLiteral(OMBRIX_BIN_DIR)).filePath(QLatin1String(name));
}

inline bool haveRealModule()
{
    return QFile::exists(binary("OmbrixPluginTeradata.so")) && QFile::exists(binary("fastload")) &&
           QFile::exists(binary("teradata-standin"));
}

inline Outcome runProgram(const QString &program, const QStringList &arguments, const QByteArray &input,
                   const QString &dataDir = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A default password inherited from the caller's environment must not reach the child, or a
    // test could pass without the one on standard input.
    env.remove(QStringLiteral("OMBRIX_DEFAULT_PASSWORD"));
    if (!dataDir.isEmpty())
        env.insert(QStringLiteral("OMBRIX_TD_DATA_DIR"), dataDir);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.write(input);
    // Signals end of input once the bytes are written, so a child that reads to the end does not
    // hang until the timeout.
    process.closeWriteChannel();
    Outcome o;
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "did not finish: " << program << ' ' << arguments.join(QLatin1Char(' '));
    }
    // A child that crashed or was killed above gives -1, which no normal Unix exit (0 to 255) can.
    o.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    o.out = QString::fromUtf8(process.readAllStandardOutput());
    o.err = QString::fromUtf8(process.readAllStandardError());
    return o;
}

inline Outcome newLoad(const QStringList &arguments, const QByteArray &input = QByteArray(kPassword) + '\n')
{
    return runProgram(QStringLiteral(OMBRIX_EXECUTABLE), QStringList{QStringLiteral("new-load")} + arguments, input);
}

