#include "outputfile.h"

#include "platform/outputpath.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

constexpr int kMaxLinkDepth = 40;   // as the system's own limit on links in a row
constexpr int kNameAttempts = 100;

std::string nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdString();   // UTF-8, as the platform layer takes paths
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(platform::systemErrorText(code).c_str());
}

QString foreignLinkText(const QString &link)
{
    return QStringLiteral("'%1' is a symbolic link owned by another user; it is not written through")
        .arg(QDir::toNativeSeparators(link));
}

// The file a write at `path` ends in: `path` itself, or the final target of the user's own links.
// True on refusal (*reason set).
bool resolveTarget(const QString &path, QString *target, QString *reason)
{
    QString at = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        const platform::OutputPathLook look = platform::lookAtOutputPath(nativePath(at));
        if (look.errorCode) {
            *reason = systemText(look.errorCode);
            return true;
        }
        switch (look.entry) {
        case platform::PathEntry::Missing:
        case platform::PathEntry::Present:
            *target = at;
            return false;
        case platform::PathEntry::ForeignLink:
            *reason = foreignLinkText(at);
            return true;
        case platform::PathEntry::OwnLink:
            at = QFileInfo(at).symLinkTarget();
            if (at.isEmpty()) {
                *reason = QStringLiteral("the symbolic link cannot be read");
                return true;
            }
            break;
        }
    }
    *reason = QStringLiteral("too many levels of symbolic links");
    return true;
}

} // namespace

OutputFile::~OutputFile() { cancel(); }

bool OutputFile::pathTaken(const QString &path)
{
    return platform::lookAtOutputPath(nativePath(path)).entry != platform::PathEntry::Missing;
}

QString OutputFile::refusal(const QString &path)
{
    QString target;
    QString reason;
    return resolveTarget(path, &target, &reason) ? reason : QString();
}

bool OutputFile::open(const QString &path, Access access, QString *reason)
{
    cancel();
    failed = false;
    if (path.isEmpty()) {
        *reason = QStringLiteral("no file name");
        return true;
    }
    if (resolveTarget(QFileInfo(path).absoluteFilePath(), &finalPath, reason))
        return true;
    const QFileInfo target(finalPath);
    if (target.isDir()) {
        *reason = QStringLiteral("it is a folder");
        return true;
    }
    const QString folder = target.absolutePath();
    int descriptor = -1;
    int code = 0;
    for (int attempt = 0; attempt < kNameAttempts && descriptor < 0; ++attempt) {
        temporaryPath = QDir(folder).filePath(
            QStringLiteral(".%1.%2.part").arg(target.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        descriptor = platform::createNewFile(nativePath(temporaryPath), access == OwnerOnly, &code);
        if (descriptor < 0 && !pathTaken(temporaryPath))
            break;   // not a name clash: the folder refuses
    }
    if (descriptor < 0) {
        temporaryPath.clear();
        *reason = systemText(code);
        return true;
    }
    if (access == SharedAccess && target.exists())
        platform::copyPermissions(descriptor, nativePath(finalPath));
    if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        QFile::remove(temporaryPath);
        temporaryPath.clear();
        return true;
    }
    return false;
}

bool OutputFile::write(const char *bytes, qint64 length, QString *reason)
{
    if (!file.isOpen() || failed) {
        *reason = QStringLiteral("the file is not open");
        return true;
    }
    qint64 done = 0;
    while (done < length) {
        const qint64 n = file.write(bytes + done, length - done);
        if (n <= 0) {
            failed = true;
            *reason = file.errorString();
            return true;
        }
        done += n;
    }
    return false;
}

bool OutputFile::commit(QString *reason)
{
    if (!file.isOpen() || failed) {
        *reason = QStringLiteral("the file was not written whole");
        cancel();
        return true;
    }
    int code = 0;
    if (platform::flushToDisk(file.handle(), &code)) {
        *reason = systemText(code);
        cancel();
        return true;
    }
    file.close();
    if (platform::replaceFile(nativePath(temporaryPath), nativePath(finalPath), &code)) {
        *reason = systemText(code);
        cancel();
        return true;
    }
    temporaryPath.clear();
    return false;
}

void OutputFile::cancel()
{
    if (file.isOpen())
        file.close();
    if (!temporaryPath.isEmpty())
        QFile::remove(temporaryPath);
    temporaryPath.clear();
}
