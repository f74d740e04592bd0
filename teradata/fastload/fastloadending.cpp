/*
 * Turns what is known of an exited FastLoad into one ending, and an ending into the message that
 * reports it. The judgement is a chain of tests in which the first match wins, so their order
 * decides between facts that hold together. Refused logons and unreachable systems are recognised
 * apart from that chain, by matching FastLoad's reason text, and have messages of their own.
 */
#include "fastloadending.h"
#include "fastloadmessages.h"

#include <QRegularExpression>

#include <algorithm>

using FastLoadText::text;

int64_t duplicateRows(const std::array<int64_t, 8> &counts)
{
    // With 1000 rows sent, 950 loaded and 10 and 20 in the error tables, 1000 - 950 - 10 - 20
    // gives 20 duplicates.
    const int64_t dropped = counts[3] - counts[4] - counts[5] - counts[6];
    return dropped > 0 ? dropped : 0;
}

FastLoadEnding judgeFastLoadEnding(const FastLoadFacts &f)
{
    // Tested before the exit code, so that an exit with code 0 still counts as EndedEarly while
    // records are left.
    if (f.recordsLeft)
        return f.crashed ? FastLoadEnding::CrashedEarly : FastLoadEnding::EndedEarly;
    if (f.crashed)
        return FastLoadEnding::Crashed;
    // Must precede the code tests, or a paused load that exited with 0 or 4 would be judged
    // completed.
    if (f.paused)
        return FastLoadEnding::Paused;
    // The last operand catches exit codes outside the known ones: 2 fails the load even when the
    // highest return code is 0.
    if (f.exitCode >= 8 || f.highestReturnCode >= 8 || (f.exitCode != 0 && f.exitCode != 4))
        return f.applicationCompleted ? FastLoadEnding::CompletedWithErrors : FastLoadEnding::Failed;
    if (f.exitCode == 4 || f.highestReturnCode == 4)
        return FastLoadEnding::CompletedWithErrorRows;
    return FastLoadEnding::Completed;
}

QString fastLoadFailureMessage(FastLoadEnding ending, const FastLoadFacts &f, const QString &tableName,
                               int64_t sentRecords, int64_t rowsInTable, const QString &reason)
{
    switch (ending) {
    case FastLoadEnding::EndedEarly:
        return text(FastLoadText::fastLoadExitedEarly).arg(f.exitCode).arg(sentRecords);
    case FastLoadEnding::CrashedEarly:
        return text(FastLoadText::fastLoadCrashedEarly).arg(f.exitCode).arg(sentRecords);
    case FastLoadEnding::Crashed:
        return text(FastLoadText::fastLoadCrashed).arg(f.exitCode);
    case FastLoadEnding::Paused:
        return text(FastLoadText::fastLoadPaused).arg(tableName).arg(f.exitCode);
    case FastLoadEnding::Failed:
        return text(FastLoadText::fastLoadFailed).arg(f.exitCode).arg(f.highestReturnCode);
    case FastLoadEnding::CompletedWithErrors:
        // One pass, so that a "%" in FastLoad's reason is shown as it stands.
        return text(FastLoadText::loadCompletedWithErrors)
            .arg(QString::number(rowsInTable), reason.isEmpty() ? text(FastLoadText::noReasonGiven) : reason,
                 QString::number(f.exitCode), QString::number(f.highestReturnCode));
    case FastLoadEnding::Completed:
    case FastLoadEnding::CompletedWithErrorRows:
        break;
    }
    // The endings that do not fail the run have no message.
    return QString();
}

bool isLogonRefusal(const QString &reason)
{
    // 8017: the user id, password or account is invalid; 8018: the account is invalid.
    static const QRegularExpression refusal(QStringLiteral("^RDBMS error 801[78]\\b"));
    // The match is anchored at the start, so leading blanks prevent it, and the word boundary
    // keeps a longer number such as 80171 out.
    return refusal.match(reason).hasMatch();
}

QString logonRefusedMessage(const QString &reason, const QString &login, const QString &tdPID, int exitCode)
{
    QString cause = reason.trimmed();
    // Trimming comes first so that a full stop before trailing blanks is found; only one is
    // removed.
    if (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    // One pass, so that a "%" in the reason or the names is shown as it stands.
    return text(FastLoadText::logonRefused).arg(cause, login, tdPID, QString::number(exitCode));
}

bool isUnreachableSystem(const QString &reason, const QStringList &outputTail)
{
    if (!reason.startsWith(QLatin1String("CLI error")))
        return false;
    static const QRegularExpression logonFailed(QStringLiteral("\\bLogon failed\\b"), QRegularExpression::CaseInsensitiveOption);
    // One matching line in any letter case is enough; an empty tail gives false.
    return std::any_of(outputTail.begin(), outputTail.end(),
                       [](const QString &line) { return logonFailed.match(line).hasMatch(); });
}

QString unreachableSystemMessage(const QString &reason, const QString &tdPID, int exitCode)
{
    QString cause = reason.trimmed();
    if (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    // One pass, so that a "%" in the reason or the TDPID is shown as it stands.
    return text(FastLoadText::systemUnreachable).arg(cause, tdPID, QString::number(exitCode));
}
