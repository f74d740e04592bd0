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
    // FastLoad's application phase completed ("END LOADING COMPLETE"): the loaded rows are in the table.
    bool applicationCompleted() const;
    // The highest return code of "Highest return code encountered = 'N'." lines; -1 when none came.
    int announcedReturnCode() const;

    // The lines that carry FastLoad's or the database's error (RDBMS errors, "error", "cannot",
    // "not found", "failed", "Paused", ...), each with the statement echo before it, and the last lines
    // of the output; at most maxLines of them, the latest. Masked as masked() does.
    QStringList reasonLines(int maxLines = 20) const;
    // The one line that says best why FastLoad failed: the first database error ("RDBMS error 8017:
    // ..."), else the first of FastLoad's refusals; without the time stamp FastLoad puts before it, never
    // a statement echo or a LOGON line. Empty when no line carries a reason.
    QString leadingReason() const;

    // FastLoad's output with the password hidden where it stands: a LOGON statement (or its echo) keeps
    // what precedes the comma before the password, the rest of its line becomes "********". Nothing
    // else is changed: a word that equals the password
    // elsewhere stays, so that the mask does not show which word the password is.
    static QStringList masked(const QStringList &lines);
    static QString masked(const QString &output);

private:
    void addLine(QString line);   // the lock is held

    mutable QMutex mutex;
    std::deque<QString> kept;
    QByteArray partial;           // bytes after the last line end
    bool paused = false;
    bool completed = false;
    int highestCode = -1;
};
