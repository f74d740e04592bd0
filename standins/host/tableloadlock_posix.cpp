#include "tableloadlock.h"

#include "loadmessages.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder of this user's that nobody else can enter; made when missing. Empty with *why otherwise.
QString privateFolder(const QString &path, QString *why)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("%1: %2").arg(path, systemReason(errno));
        return QString();
    }
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0) {
        *why = QStringLiteral("%1: %2").arg(path, systemReason(errno));
        return QString();
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        *why = QStringLiteral("%1 is not a folder of this user's that only this user can enter").arg(path);
        return QString();
    }
    return path;
}

} // namespace

QString TableLoadLock::folder(QString *why)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        QString ignored;
        if (!privateFolder(runtime, &ignored).isEmpty())
            return privateFolder(runtime + QStringLiteral("/ombrix-loads"), why);
    }
    return privateFolder(QStringLiteral("/tmp/ombrix-%1").arg(::geteuid()), why);
}

bool TableLoadLock::acquire(const QString &tdpid, const QString &table, const QString &shown, QString *message)
{
    release();
    QString why;
    const QString dir = folder(&why);
    if (dir.isEmpty()) {
        *message = loadtext::tableLockFailed(shown, tdpid, why);
        return true;
    }
    const QString path = dir + QLatin1Char('/') + fileName(tdpid, table);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *message = loadtext::tableLockFailed(shown, tdpid, QStringLiteral("%1: %2").arg(path, systemReason(errno)));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            *message = loadtext::tableLockFailed(shown, tdpid, QStringLiteral("%1: %2").arg(path, systemReason(error)));
            return true;
        }
        // The holder writes its pid just after it took the lock: give it up to two seconds (a busy
        // machine may hold it up in between). Only a living process's pid is the holder's: a run that
        // was killed left its own, which the holder has not yet cleared.
        QByteArray pid;
        for (int i = 0; i < 1000 && pid.isEmpty(); ++i) {
            char buf[32] = {};
            const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
            pid = QByteArray(buf, n > 0 ? int(n) : 0).trimmed();
            bool number = false;
            const qint64 holder = pid.toLongLong(&number);
            if (!number || holder <= 0 || (::kill(pid_t(holder), 0) != 0 && errno != EPERM))
                pid.clear();
            if (pid.isEmpty())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(fd);
        *message = loadtext::anotherLoadRunning(shown, tdpid, pid.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(pid));
        return true;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
        const int error = errno;
        ::close(fd);
        *message = loadtext::tableLockFailed(shown, tdpid, QStringLiteral("%1: %2").arg(path, systemReason(error)));
        return true;
    }
    handle_ = fd;
    return false;
}

void TableLoadLock::release()
{
    // The file stays: removing it would let a run that opened it just before take a lock nobody else sees.
    if (handle_ >= 0) {
        ::ftruncate(int(handle_), 0);
        ::close(int(handle_));
    }
    handle_ = -1;
}

TableLoadLock::~TableLoadLock()
{
    release();
}
