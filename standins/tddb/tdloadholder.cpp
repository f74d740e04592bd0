#include "tdloadholder.h"

#include "platform/processliveness.h"

#include <QCoreApplication>
#include <QFile>

namespace tddb {

namespace {

// Field 22 of /proc/<pid>/stat: the start time in clock ticks since boot. Empty when unknown.
QString startTime(qint64 pid)
{
#if defined(__linux__)
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray stat = f.read(4096);
    // "pid (comm) state ppid ...": the command may hold blanks and ')', so count from the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return QString();
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state); the start time is field 22.
    return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
#else
    Q_UNUSED(pid);
    return QString();
#endif
}

} // namespace

ProcessIdentity thisProcess()
{
    ProcessIdentity p;
    p.pid = QCoreApplication::applicationPid();
    p.started = startTime(p.pid);
    return p;
}

bool processRuns(const ProcessIdentity &process)
{
    if (process.pid <= 0 || !platform::processIsAlive(process.pid))
        return false;
    return process.started.isEmpty() || startTime(process.pid) == process.started;
}

} // namespace tddb
