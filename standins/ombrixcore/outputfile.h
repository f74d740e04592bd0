// The one way the host writes an output file (graphs, status files, generated graphs, pictures): as a
// whole, under a temporary name in the target's folder that is moved into place on commit, so a failed
// run never leaves half a file behind, and never through a symbolic link that another user owns (a
// shared, sticky folder where someone else planted `name -> their-victim` stays harmless). A link of
// the user's own is followed to its final target, which is then replaced; the mode of a replaced file
// is kept, unless the file is written for its owner only.
#pragma once
#include "ombrixcore_global.h"
#include <QFile>
#include <QString>

class OMBRIXCORE_EXPORT OutputFile
{
public:
    enum Access {
        SharedAccess,   // the system's default for new files; a replaced file keeps its mode
        OwnerOnly,      // readable and writable by the owner only (files holding a stored password)
    };

    OutputFile() = default;
    ~OutputFile();   // an uncommitted file is dropped
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Starts the file. True on failure, *reason then says why in the system's words (without the path,
    // which the caller's message names).
    [[nodiscard]] bool open(const QString &path, Access access, QString *reason);
    // True on failure (the file is then void; commit refuses it).
    [[nodiscard]] bool write(const char *bytes, qint64 length, QString *reason);
    [[nodiscard]] bool write(const QByteArray &bytes, QString *reason) { return write(bytes.constData(), bytes.size(), reason); }
    // Puts the file in place. True on failure; nothing changes at the path then.
    [[nodiscard]] bool commit(QString *reason);
    // Drops the file: an older file at the path stays as it was.
    void cancel();
    bool isOpen() const { return file.isOpen(); }

    // Whether anything stands at the path, a dangling symbolic link included.
    static bool pathTaken(const QString &path);
    // Why nothing may be written at the path (a link owned by another user there or on the way to the
    // final target); empty when it may.
    static QString refusal(const QString &path);

private:
    QFile file;
    QString temporaryPath;
    QString finalPath;
    bool failed = false;
};
