#include "fastloadoutputtail.h"
#include "fastloadmessages.h"

#include <QMutexLocker>
#include <QRegularExpression>

#include <vector>

namespace {

const QRegularExpression &highestCodePattern()
{
    static const QRegularExpression re(QStringLiteral("Highest return code encountered\\s*=\\s*'(\\d+)'"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &pausedPattern()
{
    static const QRegularExpression re(QStringLiteral("\\bFastLoad Paused\\b"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Words of FastLoad's and the database's error lines.
const QRegularExpression &reasonPattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\b(?:error|cannot|can't|not found|does not exist|failed|failure|refused|denied|invalid|"
                       "not understood|syntax|paused|aborted|fatal|not logged on|expected|"
                       "highest return code|must|unknown)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A LOGON statement or its echo ("0002 .LOGON tdpid/user,password;"): what precedes the comma before
// the password, and the rest of the line.
const QRegularExpression &logonPattern()
{
    static const QRegularExpression re(QStringLiteral("^(.*?\\blogon\\b[^,]*,)(.*)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &stampPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\*{4} \\d\\d:\\d\\d:\\d\\d "));
    return re;
}

} // namespace

QStringList FastLoadOutputTail::masked(const QStringList &lines)
{
    // The password stands after the comma of the LOGON statement: only there is it hidden. Hiding every
    // word equal to it elsewhere would show which word it is.
    const QString mask = FastLoadText::text(FastLoadText::maskedPassword);
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = logonPattern().match(line);
        if (!m.hasMatch()) {
            out << line;
            continue;
        }
        out << m.captured(1) + mask + (line.endsWith(QLatin1Char('\r')) ? QStringLiteral("\r") : QString());
    }
    return out;
}

QString FastLoadOutputTail::masked(const QString &output)
{
    QStringList lines = output.split(QLatin1Char('\n'));
    return masked(lines).join(QLatin1Char('\n'));
}


void FastLoadOutputTail::clear()
{
    QMutexLocker lock(&mutex);
    kept.clear();
    partial.clear();
    paused = false;
    completed = false;
    highestCode = -1;
}

void FastLoadOutputTail::addLine(QString line)
{
    while (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (line.size() > kMaxLineLength)
        line.truncate(kMaxLineLength);
    if (pausedPattern().match(line).hasMatch())
        paused = true;
    if (line.contains(QLatin1String("END LOADING COMPLETE"), Qt::CaseInsensitive))
        completed = true;
    const QRegularExpressionMatch m = highestCodePattern().match(line);
    if (m.hasMatch())
        highestCode = std::max(highestCode, m.captured(1).left(6).toInt());
    kept.push_back(std::move(line));
    while (kept.size() > size_t(kMaxLines))
        kept.pop_front();
}

void FastLoadOutputTail::append(const QByteArray &bytes)
{
    QMutexLocker lock(&mutex);
    partial += bytes;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = partial.indexOf('\n', start);
        if (end < 0)
            break;
        addLine(QString::fromUtf8(partial.constData() + start, end - start));
        start = end + 1;
    }
    partial.remove(0, start);
    // A line without an end is cut at the bound too (its bytes up to there are kept as one line).
    if (partial.size() > kMaxLineLength * 4) {
        addLine(QString::fromUtf8(partial));
        partial.clear();
    }
}

QStringList FastLoadOutputTail::lines() const
{
    QMutexLocker lock(&mutex);
    QStringList out;
    for (const QString &l : kept)
        out << l;
    if (!partial.isEmpty())
        out << QString::fromUtf8(partial).left(kMaxLineLength);
    return out;
}

bool FastLoadOutputTail::pausedSeen() const
{
    QMutexLocker lock(&mutex);
    return paused;
}

bool FastLoadOutputTail::applicationCompleted() const
{
    QMutexLocker lock(&mutex);
    return completed;
}

int FastLoadOutputTail::announcedReturnCode() const
{
    QMutexLocker lock(&mutex);
    return highestCode;
}

namespace {

bool isEcho(const QString &line)
{
    static const QRegularExpression echo(QStringLiteral("^\\d{4} "));
    return echo.match(line).hasMatch();
}

// Whether line i of `all` carries FastLoad's or the database's error. lastEcho: the statement echo
// last seen at or before it (-1: none). The statistics lines ("Total Error Table 1 = 0") are no
// reasons, nor is the database's "does not exist" (3807) answer to a DROP, which every first load of a
// table meets; an echo is a reason only when its own text carries one.
bool carriesReason(const QStringList &all, qsizetype i, qsizetype lastEcho)
{
    static const QRegularExpression drop(QStringLiteral("^\\d{4} +DROP\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression statistic(QStringLiteral("^\\s+Total "));
    static const QRegularExpression missingObject(QStringLiteral("\\berror 3807\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString &l = all[i];
    if (statistic.match(l).hasMatch() || !reasonPattern().match(l).hasMatch())
        return false;
    return !(lastEcho >= 0 && lastEcho != i && missingObject.match(l).hasMatch() && drop.match(all[lastEcho]).hasMatch());
}

} // namespace

QString FastLoadOutputTail::leadingReason() const
{
    // The database's own error comes first; else the first of FastLoad's refusals. Echoes of the
    // script's statements and the LOGON statement are never the reason.
    const QStringList all = masked(lines());
    QString first;
    qsizetype lastEcho = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (isEcho(all[i])) {
            lastEcho = i;
            continue;
        }
        if (logonPattern().match(all[i]).hasMatch() || highestCodePattern().match(all[i]).hasMatch()
            || !carriesReason(all, i, lastEcho))
            continue;
        QString line = all[i].trimmed().remove(stampPattern());
        if (line.contains(QLatin1String("RDBMS error"), Qt::CaseInsensitive))
            return line;
        if (first.isEmpty())
            first = line;
    }
    return first;
}

QStringList FastLoadOutputTail::reasonLines(int maxLines) const
{
    // A statement's echo ("0007 text") goes in front of the reason lines that follow it, so that the
    // reason names the statement it is about. The statistics lines ("Total Error Table 1 = 0") are no
    // reasons, nor is the database's "does not exist" (3807) answer to a DROP, which every first load
    // of a table meets. The last lines of the output always belong to the reasons: a crash or a hang
    // leaves its trace there.

    const QStringList all = masked(lines());
    std::vector<bool> take(size_t(all.size()), false);
    constexpr int lastLines = 5;
    qsizetype lastEcho = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (isEcho(all[i]))
            lastEcho = i;
        if (!carriesReason(all, i, lastEcho))
            continue;
        if (lastEcho >= 0)
            take[size_t(lastEcho)] = true;
        take[size_t(i)] = true;
    }
    int tail = 0;
    for (qsizetype i = all.size() - 1; i >= 0 && tail < lastLines; --i) {
        if (all[i].trimmed().isEmpty())
            continue;
        take[size_t(i)] = true;
        ++tail;
    }
    QStringList picked;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (take[size_t(i)])
            picked << all[i];
    if (picked.size() > maxLines)
        picked = picked.mid(picked.size() - maxLines);
    return picked;
}
