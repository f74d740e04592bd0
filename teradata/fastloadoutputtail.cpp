#include "fastloadoutputtail.h"
#include "teradatamessages.h"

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

// "logon tdpid/user,password;" keeps "logon tdpid/user," and masks the rest of the line.
QString masked(QString line, const QString &secret)
{
    static const QRegularExpression logon(QStringLiteral("(\\blogon\\b[^,]*,).*$"), QRegularExpression::CaseInsensitiveOption);
    line.replace(logon, QStringLiteral("\\1") + TeradataText::text(TeradataText::maskedPassword));
    if (!secret.isEmpty())
        line.replace(secret, TeradataText::text(TeradataText::maskedPassword));
    return line;
}

} // namespace

void FastLoadOutputTail::clear()
{
    QMutexLocker lock(&mutex);
    kept.clear();
    partial.clear();
    paused = false;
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

int FastLoadOutputTail::announcedReturnCode() const
{
    QMutexLocker lock(&mutex);
    return highestCode;
}

QStringList FastLoadOutputTail::reasonLines(const QString &secret, int maxLines) const
{
    // A statement's echo ("0007 text") goes in front of the reason lines that follow it, so that the
    // reason names the statement it is about. The statistics lines ("Total Error Table 1 = 0") are no
    // reasons, nor is the database's "does not exist" (3807) answer to a DROP, which every first load
    // of a table meets. The last lines of the output always belong to the reasons: a crash or a hang
    // leaves its trace there.
    static const QRegularExpression echo(QStringLiteral("^\\d{4} "));
    static const QRegularExpression drop(QStringLiteral("^\\d{4} +DROP\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression statistic(QStringLiteral("^\\s+Total "));
    static const QRegularExpression missingObject(QStringLiteral("\\berror 3807\\b"), QRegularExpression::CaseInsensitiveOption);
    constexpr int lastLines = 5;

    const QStringList all = lines();
    std::vector<bool> take(size_t(all.size()), false);
    qsizetype lastEcho = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString &l = all[i];
        if (echo.match(l).hasMatch()) {
            lastEcho = i;
            if (!reasonPattern().match(l).hasMatch())
                continue;
        }
        if (statistic.match(l).hasMatch() || !reasonPattern().match(l).hasMatch())
            continue;
        if (lastEcho >= 0 && missingObject.match(l).hasMatch() && drop.match(all[lastEcho]).hasMatch())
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
            picked << masked(all[i], secret);
    if (picked.size() > maxLines)
        picked = picked.mid(picked.size() - maxLines);
    return picked;
}
