/*
 * Deals with a target table that an unfinished load holds, before FastLoad starts and after a load
 * has failed. Beforehand the lock state and the user's choice together decide whether the script
 * runs as it stands, loses its statements that drop, create or empty tables, or gets statements
 * that build the tables afresh. Afterwards the state is asked again, unless FastLoad's reason
 * already shows that the table was not touched, and the log says what is left behind. Both hooks
 * open their own database connection, which closes when they return.
 */
#include "lockedload.h"

#include "databaselook.h"
#include "preflightmessages.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "teradata/scriptbuilder.h"
#include "teradata/teradatawriter.h"

#include <QRegularExpression>

using PreflightText::text;

namespace {

// Whether the script drops the target (and so starts the load afresh).
bool scriptDropsTable(const QString &script, const QString &table)
{
    for (const QString &statement : scriptStatements(script)) {
        QString named;
        if (checkedStatement(statement, &named) == CheckedStatement::DropTable && sameTableName(named, table))
            return true;
    }
    return false;
}

// A statement that starts a line and runs to its semicolon (the default script writes one a line; a
// CREATE TABLE may span several).
QRegularExpression lineStatement(const char *head)
{
    // The match runs from the start of a line over line breaks to the next semicolon, and takes
    // trailing blanks and one line end with it, so that removing a statement leaves no empty line.
    // A statement that follows another on the same line is not matched.
    return QRegularExpression(QStringLiteral("^[ \\t]*(?:%1)[^;]*;[ \\t]*(?:\\r?\\n)?").arg(QLatin1String(head)),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
}

} // namespace

QString scriptForResume(const QString &script)
{
    // The table name is not looked at: a DROP TABLE of an error table goes as well as one of the
    // target. FastLoad needs its error tables to resume a paused load.
    static const QRegularExpression removed = lineStatement(
        "DROP\\s+TABLE\\b|CREATE\\s+(?:(?:SET|MULTISET)\\s+)?TABLE\\b|CT\\s|DELETE\\b|DEL\\s");
    QString out = script;
    out.remove(removed);
    return out;
}

QString scriptForRestart(const QString &script, const QStringList &tables, const QString &createText)
{
    static const QRegularExpression logon = lineStatement("\\.?LOGON\\b");
    QString statements;
    for (const QString &t : tables)
        statements += QStringLiteral("DROP TABLE ") + t + QStringLiteral(";\n");
    QString create = createText.trimmed();
    if (!create.isEmpty()) {
        // The text comes from a setting or from the database and may lack its semicolon; without
        // one it would run into the script's next statement.
        if (!create.endsWith(QLatin1Char(';')))
            create += QLatin1Char(';');
        statements += create + QLatin1Char('\n');
    }
    const QRegularExpressionMatch m = logon.match(script);
    QString out = script;
    // The statements need a session, so they go right behind the LOGON statement and its line end.
    // A script without a LOGON gets them at its head.
    if (m.hasMatch())
        out.insert(m.capturedEnd(), statements);
    else
        out.prepend(statements);
    return out;
}

bool lookAtLockedTable(TeradataWriter &w, QString *script, QString *errorMessage)
{
    // A writer without global parameters is treated as AsScripted, the choice that never fails the
    // run in this function.
    const int choice = w.globalParameters ? w.globalParameters->lockedLoadChoice : GlobalParameters::AsScripted;
    const QString &table = w.settings.tableName;
    const QString option = choice == GlobalParameters::Resume ? QStringLiteral("--resume") : QStringLiteral("--restart");
    DatabaseLook database(w.settings);
    const TableState state = database.lockState(table);
    // Resume and Restart both depend on the table being locked, so without an answer they fail the
    // run. AsScripted logs the reason and lets FastLoad find out.
    if (state.kind == TableState::Unknown) {
        if (choice != GlobalParameters::AsScripted) {
            *errorMessage = text(PreflightText::lockUnknown).arg(option, table, state.reason);
            return true;
        }
        MainUI::addLog(MainUI::Detail, text(PreflightText::lookBeforeLoadFailed).arg(table, state.reason));
        return false;
    }
    // Rows and Missing both count as not locked here. Resume and Restart are refused with the
    // script unchanged.
    if (state.kind != TableState::Locked) {
        if (choice == GlobalParameters::Resume) {
            *errorMessage = text(PreflightText::resumeNotPaused).arg(table);
            return true;
        }
        if (choice == GlobalParameters::Restart) {
            *errorMessage = text(PreflightText::restartNotLocked).arg(table);
            return true;
        }
        return false;
    }
    // Read before the switch, as Resume takes the DROP statements out of the script.
    const bool drops = scriptDropsTable(*script, table);
    switch (choice) {
    case GlobalParameters::Resume:
        *script = scriptForResume(*script);
        MainUI::addLog(MainUI::Odbc, text(PreflightText::resumeChosen).arg(table));
        return false;
    case GlobalParameters::Restart:
        // A script that drops the target already starts afresh and is left as it is; adding a
        // second DROP and CREATE would repeat its work.
        if (!drops) {
            // The CreateTable setting comes first, then the stored definition, which has to be
            // fetched now, while the table still exists. With neither, the run fails before
            // anything is dropped, because the table could not be created again.
            QString create = w.settings.CreateTable;
            QString reason;
            if (create.trimmed().isEmpty())
                create = database.createText(table, &reason);
            if (create.trimmed().isEmpty()) {
                *errorMessage = text(PreflightText::restartNeedsDefinition).arg(table, reason);
                return true;
            }
            *script = scriptForRestart(*script, {table, w.run.errorTable1, w.run.errorTable2}, create);
        }
        MainUI::addLog(MainUI::Odbc, text(PreflightText::restartChosen).arg(table));
        return false;
    default:
        MainUI::addLog(MainUI::Odbc, text(drops ? PreflightText::lockedRunDrops : PreflightText::lockedRunKeeps).arg(table));
        return false;
    }
}

void tellWhatTheLoadLeft(TeradataWriter &w, bool fastLoadStarted, bool pausedSeen, const QString &fastLoadReason)
{
    const QString &table = w.settings.tableName;
    // The reasons are compared by their beginning, so they have to arrive with the "RDBMS error"
    // or "CLI error" prefix in front.
    const bool notLoggedOn = fastLoadReason.startsWith(QLatin1String("RDBMS error 8017"))
                             || fastLoadReason.startsWith(QLatin1String("CLI error"));
    // 2636: BEGIN LOADING refused a target that holds rows, before it took the table.
    const bool notBegun = fastLoadReason.startsWith(QLatin1String("RDBMS error 2636"));
    if (!fastLoadStarted || notLoggedOn || notBegun) {
        MainUI::addLog(MainUI::Odbc, text(PreflightText::tableLeftUnchanged).arg(table));
        return;
    }
    DatabaseLook database(w.settings);
    const TableState state = database.lockState(table);
    // If the database cannot be asked, pausedSeen stands in for its answer. A table that answers
    // and is not locked gets no line.
    if (state.kind == TableState::Locked || (state.kind == TableState::Unknown && pausedSeen))
        MainUI::addLog(MainUI::Odbc, text(PreflightText::tableLeftLocked).arg(table));
}
