/*
 * Lets one load at a time work on a table by holding that table's file open in the user's runtime
 * folder. acquire() first gives up a lock held before, then opens the file and writes its process
 * id there, which a refused opener reads for its message. It returns true on failure, with the
 * text in *message. The open handle is the lock, so release() or the destructor ends it while the
 * file itself stays.
 */
#include "tableloadlock.h"

#include "loadmessages.h"

#include <QDir>
#include <QStandardPaths>

#include <windows.h>

QString TableLoadLock::folder(QString *why)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/ombrix-loads");
    if (!QDir().mkpath(dir)) {
        *why = QStringLiteral("%1 cannot be made").arg(dir);
        return QString();
    }
    return dir;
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
    const QString path = QDir::toNativeSeparators(dir + QLatin1Char('/') + fileName(tdpid, table));
    // Opened without sharing: a second opener fails until this handle is closed, also by the system
    // when the process ends.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION) {
            // Stays "?" when the holder has opened the file but not yet written its id, or when
            // reading fails.
            QString pid = QStringLiteral("?");
            // Write sharing is needed here because the holder has the file open for writing; with
            // read sharing alone this open would be refused too.
            HANDLE r = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (r != INVALID_HANDLE_VALUE) {
                char buf[32] = {};
                DWORD n = 0;
                if (ReadFile(r, buf, sizeof buf - 1, &n, nullptr) && n > 0)
                    pid = QString::fromLatin1(QByteArray(buf, int(n)).trimmed());
                CloseHandle(r);
            }
            *message = loadtext::anotherLoadRunning(shown, tdpid, pid);
        } else {
            *message = loadtext::tableLockFailed(shown, tdpid, QStringLiteral("%1: error %2").arg(path).arg(GetLastError()));
        }
        return true;
    }
    const QByteArray pid = QByteArray::number(qint64(GetCurrentProcessId())) + "\r\n";
    DWORD written = 0;
    // OPEN_ALWAYS keeps old content and the handle stands at offset 0, so this empties the file;
    // otherwise 95 written over 12345 would leave the old tail.
    SetEndOfFile(h);
    WriteFile(h, pid.constData(), DWORD(pid.size()), &written, nullptr);
    handle_ = reinterpret_cast<long long>(h);
    return false;
}

void TableLoadLock::release()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

TableLoadLock::~TableLoadLock()
{
    release();
}
