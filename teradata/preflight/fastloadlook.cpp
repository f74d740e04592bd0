/*
 * Puts one logon, a HELP TABLE and SHOW pair for each table and a logoff into a single FastLoad
 * script, runs it and reads the layouts back from the listing. Sections are matched to tables
 * purely by their order. If as many sections come back as tables were asked, the logon worked;
 * otherwise the run's leading reason decides the outcome.
 */
#include "fastloadlook.h"

#include "teradata/fastload/fastloadlisting.h"
#include "teradata/fastload/fastloadscriptrun.h"
#include "teradata/teradatasettings.h"

namespace {
constexpr QLatin1String showEcho(" show;\r\n");
}

FastLoadLook lookThroughFastLoad(const TeradataWriterSettings &s, const QStringList &tables, int timeoutMs)
{
    FastLoadLook look;
    QString script = FastLoadListing::logonStatement(s.tdPID, s.login, s.password);
    for (const QString &t : tables)
        script += QStringLiteral("help table ") + t + QStringLiteral(";\nshow;\n");
    script += QStringLiteral("logoff;\n");
    QByteArray bytes = script.toUtf8();
    // Script and bytes both hold the password and are blanked once used: the script after the
    // conversion, the bytes after the run.
    script.fill(QLatin1Char(' '));
    const FastLoadScriptRun run = runFastLoadScript(s.fastLoadPath, bytes, timeoutMs);
    bytes.fill(' ');
    if (!run.started) {
        look.outcome = FastLoadLook::NotStarted;
        look.reason = run.startError;
        return look;
    }
    const QString listing = QString::fromUtf8(run.output);
    qsizetype at = 0;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // The search starts behind the previous echo, so that the second table does not find the
        // first one's section again.
        const qsizetype show = listing.indexOf(showEcho, at);
        if (show < 0)
            break;
        at = show + showEcho.size();
        TableLayout layout;
        QStringList unreadable;
        for (const FastLoadListing::ShowLine &line : FastLoadListing::readShowSection(listing, at, &unreadable))
            layout.fields << LayoutField{line.name, line.size, line.typeWord};
        // A section whose lines could not be read still shows that there is a table; only an empty
        // one means it is missing.
        layout.exists = !layout.fields.isEmpty() || !unreadable.isEmpty();
        look.tables << layout;
    }
    if (look.tables.size() == tables.size()) {
        look.outcome = FastLoadLook::LoggedOn;
        return look;
    }
    // Layouts of a broken-off session are dropped, so that callers find either one per table or
    // none. A reason with neither prefix leaves the outcome at Failed.
    look.tables.clear();
    look.reason = run.leadingReason;
    if (look.reason.startsWith(QLatin1String("CLI error")))
        look.outcome = FastLoadLook::Unreachable;
    else if (look.reason.startsWith(QLatin1String("RDBMS error")))
        look.outcome = FastLoadLook::Refused;
    return look;
}
