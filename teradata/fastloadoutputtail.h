// The last lines of FastLoad's standard output, kept for every run whatever the debug setting says, so
// that a failed load can name FastLoad's own reason. Bounded: at most kMaxLines lines of at most
// kMaxLineLength characters each; older lines are dropped, never the whole output is held. Besides the
// lines it notes, over the whole output, whether FastLoad reported a paused load and the highest return
// code its listing announced.
//
// The output reader thread appends; the worker reads (after the reader stopped, or while it runs when a
// stall is reported). Every member function takes the object's own lock.
#pragma once
#include <QMutex>
#include <QString>
#include <QStringList>
#include <deque>

class FastLoadOutputTail
{
public:
    static constexpr int kMaxLines = 200;
    static constexpr int kMaxLineLength = 2000;

    // Forgets everything (a new run).
    void clear();
    // Appends bytes of FastLoad's standard output (UTF-8, lines ended by LF or CR LF).
    void append(const QByteArray &bytes);

    // The kept lines, oldest first (the unfinished last line included).
    QStringList lines() const;
    bool pausedSeen() const;
    // The highest return code of "Highest return code encountered = 'N'." lines; -1 when none came.
    int announcedReturnCode() const;

    // The lines that carry FastLoad's or the database's error (RDBMS errors, "error", "cannot",
    // "not found", "failed", "Paused", ...), at most maxLines of them, the latest; when none does, the
    // last maxLines lines. A LOGON line is cut after the comma that precedes its password, and the text
    // `secret` (when not empty) is masked wherever it occurs.
    QStringList reasonLines(const QString &secret, int maxLines = 20) const;

private:
    void addLine(QString line);   // the lock is held

    mutable QMutex mutex;
    std::deque<QString> kept;
    QByteArray partial;           // bytes after the last line end
    bool paused = false;
    int highestCode = -1;
};
