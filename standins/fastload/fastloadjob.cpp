#include "fastloadjob.h"

#include "rowstore.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

// Listing texts.
constexpr char bannerRule[] = "     ===================================================================";
constexpr char bannerTitle[] = "     =          FASTLOAD UTILITY  (local Teradata stand-in)            =";
constexpr char bannerBlank[] = "     =                                                                 =";
constexpr char totalRecordLength[] = "     TOTAL RECORD LENGTH = %1";
constexpr char notLoggedOn[] = "Not logged on: LOGON must come first";
constexpr char completed[] = "Command completed successfully";
constexpr char fastLoadPaused[] = "FastLoad Paused";
constexpr char fastLoadTerminated[] = "FastLoad Terminated";
constexpr char pausedNote[] = "The job ends before END LOADING: the load of %1 is paused, nothing of it is applied; "
                              "its tables stay locked until the same script runs again or they are dropped";

// Record buffer: the largest record a DEFINE can describe is far below this.
constexpr int recordCapacity = 1 << 20;

const QRegularExpression &re(const char *pattern)
{
    // Patterns are few and fixed; each is compiled once.
    static std::map<const char *, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.emplace(pattern, QRegularExpression(QString::fromLatin1(pattern),
                                                       QRegularExpression::CaseInsensitiveOption
                                                           | QRegularExpression::DotMatchesEverythingOption))
                 .first;
    return it->second;
}

using tddb::withoutLeadingComments;

// Where the word LOGON (with its optional '.') ends.
int logonWordEnd(const QString &s)
{
    int i = s.startsWith(QLatin1Char('.')) ? 1 : 0;
    while (i < s.size() && s.at(i).isLetter())
        ++i;
    return i;
}

// The echo of a statement. A LOGON, in any form, is shown up to the first comma and never further: what
// follows it is the password.
QString echoText(const QString &statement)
{
    if (!tddb::isLogonStatement(statement))
        return statement + QLatin1Char(';');
    const QString s = withoutLeadingComments(statement);
    const int comma = s.indexOf(QLatin1Char(','));
    return comma < 0 ? s.left(logonWordEnd(s)) + QStringLiteral(" ...") : s.left(comma + 1);
}

// Splits at commas outside parentheses and quotes.
QStringList splitTopLevel(const QString &s)
{
    QStringList out;
    int depth = 0;
    QChar quote;
    QString cur;
    for (const QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty() || !out.isEmpty())
        out << cur.trimmed();
    return out;
}

// A name or text without its quotes; a quote written twice inside stands for one ("a""b" is a"b).
QString unquoted(QString s)
{
    s = s.trimmed();
    for (const QChar q : {QLatin1Char('"'), QLatin1Char('\'')})
        if (s.size() >= 2 && s.startsWith(q) && s.endsWith(q))
            return s.mid(1, s.size() - 2).replace(QString(2, q), QString(q));
    return s;
}

QString leftPadded(const QString &s, int width)
{
    return s.size() >= width ? s : s + QString(width - s.size(), QLatin1Char(' '));
}

} // namespace

FastLoadJob::FastLoadJob(const FastLoadOptions &options, Listing &listing) : options(options), listing(listing) {}

FastLoadJob::~FastLoadJob() = default;

FastLoadJob::Next FastLoadJob::userError(const QString &text)
{
    // An error in the script ends the job at once, as FastLoad does: nothing after it runs.
    listing.message(text);
    raiseCode(rcUserError);
    return Next::Stop;
}

FastLoadJob::Next FastLoadJob::fatal(const QString &text)
{
    listing.message(text);
    raiseCode(rcFatal);
    return Next::Stop;
}

void FastLoadJob::databaseError(const tddb::TdError &e)
{
    listing.message(QStringLiteral("RDBMS error %1: %2").arg(e.code).arg(e.message));
}

bool FastLoadJob::requireLogon()
{
    if (loggedOn)
        return true;
    userError(QString::fromLatin1(notLoggedOn));
    return false;
}

std::array<int64_t, OMBRIX_COUNT_TOTAL> FastLoadJob::counts(int event) const
{
    // Rows count as loaded only once END LOADING has applied them. At the end of the acquisition phase the
    // records are received and the conversion errors known; the unique index is checked when applying.
    const bool phase1 = event == OMBRIX_NOTIFY_PHASE1_END;
    std::array<int64_t, OMBRIX_COUNT_TOTAL> c{};
    c[OMBRIX_COUNT_RECORDS_READ] = recordsRead;
    c[OMBRIX_COUNT_RECORDS_SKIPPED] = 0;
    c[OMBRIX_COUNT_RECORDS_REJECTED] = 0;
    c[OMBRIX_COUNT_RECORDS_SENT] = recordsRead;
    c[OMBRIX_COUNT_RECORDS_LOADED] = applied ? inserted : 0;
    c[OMBRIX_COUNT_ERROR_TABLE1] = applied || phase1 ? errorRows1 : 0;
    c[OMBRIX_COUNT_ERROR_TABLE2] = applied ? errorRows2 : 0;
    c[OMBRIX_COUNT_HIGHEST_RETURN_CODE] = highestReturnCode;
    return c;
}

void FastLoadJob::notify(int event)
{
    if (!notifyModule)
        return;
    const auto c = counts(event);
    if (notifyModule->notify(event, notifyText.constData(), c.data()) != 0)
        listing.message(QStringLiteral("Notify exit failed: %1")
                            .arg(notifyModule->lastError(QStringLiteral("no reason given"))));
}

InmodModule *FastLoadJob::module(const QString &path, QString *why)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    auto it = modules.find(key);
    if (it != modules.end())
        return it->second.get();
    auto m = std::make_unique<InmodModule>();
    if (m->load(path, why))
        return nullptr;
    return modules.emplace(key, std::move(m)).first->second.get();
}

int FastLoadJob::run(const QString &script)
{
    started = QDateTime::currentDateTime();
    listing.line(QString::fromLatin1(bannerRule));
    listing.line(QString::fromLatin1(bannerBlank));
    listing.line(QString::fromLatin1(bannerTitle));
    listing.line(QString::fromLatin1(bannerBlank));
    listing.line(QString::fromLatin1(bannerRule));
    listing.blank();
    listing.message(QStringLiteral("Processing starting at: %1").arg(started.toString(QStringLiteral("ddd MMM d hh:mm:ss yyyy"))));
    listing.blank();

    const QStringList statements = tddb::splitStatements(script);
    int number = 0;
    for (const QString &s : statements) {
        if (withoutLeadingComments(s).isEmpty())
            continue;
        listing.echo(++number, echoText(s));
        const Next next = execute(s);
        listing.flush();
        if (next == Next::Stop)
            break;
    }
    if (!finished)
        finish();
    listing.flush();
    return highestReturnCode;
}

FastLoadJob::Next FastLoadJob::execute(const QString &statement)
{
    const QString s = withoutLeadingComments(statement);
    if (tddb::isLogonStatement(s))
        return doLogon(s);
    const QString first = s.section(QRegularExpression(QStringLiteral("[\\s(]")), 0, 0).toUpper();
    if (first == QLatin1String("SESSIONS"))
        return doSessions(s);
    if (first == QLatin1String("NOTIFY"))
        return doNotify(s);
    if (first == QLatin1String("DROP"))
        return doDropTable(s);
    if (first == QLatin1String("CREATE") || first == QLatin1String("CT"))
        return doCreateTable(s);
    if (first == QLatin1String("SET") || first == QLatin1String("RECORD"))
        return doSetRecord(s);
    if (first == QLatin1String("DEFINE"))
        return doDefine(s);
    if (first == QLatin1String("BEGIN"))
        return doBeginLoading(s);
    if (first == QLatin1String("INSERT") || first == QLatin1String("INS"))
        return doInsert(s);
    if (first == QLatin1String("END")) {
        if (!s.contains(re("^end\\s+loading\\s*$")))
            return userError(QStringLiteral("Syntax error: expected END LOADING"));
        return doEndLoading();
    }
    if (first == QLatin1String("HELP"))
        return doHelpTable(s);
    if (first == QLatin1String("SHOW") && s.compare(QLatin1String("show"), Qt::CaseInsensitive) == 0)
        return doShow();
    if (first == QLatin1String("LOGOFF") || first == QLatin1String("QUIT"))
        return doLogoff();
    return userError(QStringLiteral("Statement not understood by this FastLoad: '%1'").arg(s.left(60)));
}

FastLoadJob::Next FastLoadJob::doSessions(const QString &s)
{
    const QRegularExpressionMatch m = re("^sessions\\s+(\\*|\\d+)(?:\\s+(\\d+))?\\s*$").match(s);
    if (!m.hasMatch())
        return userError(QStringLiteral("Syntax error: SESSIONS max [min], with * for one session per AMP"));
    maxSessions = m.captured(1) == QLatin1String("*") ? 0 : m.captured(1).toInt();
    minSessions = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    if (minSessions < 1 || (maxSessions > 0 && minSessions > maxSessions))
        return userError(QStringLiteral("SESSIONS: the minimum must be between 1 and the maximum"));
    listing.message(QStringLiteral("SESSIONS command accepted"));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doLogon(const QString &s)
{
    if (loggedOn)
        return userError(QStringLiteral("Already logged on"));
    QString rest = s.mid(logonWordEnd(s)).trimmed();
    QString tdpid;
    const int slash = rest.indexOf(QLatin1Char('/'));
    const int comma = rest.indexOf(QLatin1Char(','), slash < 0 ? 0 : slash);
    if (comma < 0)
        return fatal(QStringLiteral("Syntax error in LOGON: expected tdpid/user,password"));
    if (slash >= 0 && slash < comma)
        tdpid = rest.left(slash).trimmed();
    const QString user = rest.mid(slash + 1, comma - slash - 1).trimmed();
    QString password = rest.mid(comma + 1);
    // An account string may follow the password: ,'account'
    const QRegularExpressionMatch account = re(",\\s*'[^']*'\\s*$").match(password);
    if (account.hasMatch())
        password.truncate(account.capturedStart());
    if (tdpid.isEmpty())
        tdpid = QStringLiteral("dbc");

    bool bad;
    if (!options.database.isEmpty())
        bad = db.open(options.database);
    else
        bad = db.openTdpid(tdpid);
    if (bad && db.lastError().code == tddb::Busy) {
        databaseError(db.lastError());
        return fatal(QStringLiteral("Logon failed: the Teradata system '%1' is busy").arg(tdpid));
    }
    if (bad) {
        listing.message(QStringLiteral("CLI error: the Teradata system '%1' cannot be reached: %2")
                            .arg(tdpid, db.lastError().message));
        return fatal(QStringLiteral("Logon failed"));
    }
    if (db.checkLogon(user, password.toUtf8())) {
        databaseError(db.lastError());
        return fatal(QStringLiteral("Logon failed"));
    }
    loggedOn = true;
    logonUser = user;
    const int sessions = maxSessions == 0 ? 1 : maxSessions; // the stand-in has one AMP
    listing.message(QStringLiteral("Teradata stand-in database: %1").arg(db.path()));
    listing.message(QStringLiteral("Number of FastLoad sessions requested = %1").arg(maxSessions == 0 ? QStringLiteral("*") : QString::number(maxSessions)));
    listing.message(QStringLiteral("Number of FastLoad sessions connected = %1").arg(sessions));
    listing.message(QStringLiteral("FastLoad user %1 logged on").arg(user));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doNotify(const QString &s)
{
    const QRegularExpressionMatch m = re("^notify\\s+(off|low|medium|high)\\b\\s*(.*)$").match(s);
    if (!m.hasMatch())
        return userError(QStringLiteral("Syntax error: NOTIFY OFF|LOW|MEDIUM|HIGH [EXIT name] [TEXT 'text']"));
    if (m.captured(1).compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        notifyModule = nullptr;
        listing.message(QStringLiteral("NOTIFY is off"));
        return Next::Continue;
    }
    const QString rest = m.captured(2).trimmed();
    if (rest.isEmpty()) {
        listing.message(QStringLiteral("NOTIFY accepted without an exit module"));
        return Next::Continue;
    }
    const QRegularExpressionMatch e = re("^exit(?:64|eon)?\\s+(.+?)(?:\\s+text\\s+(\"|')(.*)\\2)?\\s*$").match(rest);
    if (!e.hasMatch())
        return userError(QStringLiteral("Syntax error in NOTIFY: expected EXIT name [TEXT \"text\"]"));
    const QString path = unquoted(e.captured(1));
    QString why;
    InmodModule *m2 = module(path, &why);
    if (!m2)
        return fatal(QStringLiteral("NOTIFY EXIT: %1").arg(why));
    if (!m2->notify)
        return fatal(QStringLiteral("NOTIFY EXIT: the module '%1' has no entry point %2").arg(path, QLatin1String(OMBRIX_NOTIFY_SYMBOL)));
    notifyText = e.captured(3).toUtf8();
    if (m2->notify(OMBRIX_NOTIFY_INITIALIZE, notifyText.constData(), nullptr) != 0)
        return fatal(QStringLiteral("NOTIFY EXIT: the exit refused to start: %1").arg(m2->lastError(QStringLiteral("no reason given"))));
    notifyModule = m2;
    listing.message(QStringLiteral("NOTIFY exit %1 initialized").arg(path));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doDropTable(const QString &s)
{
    const QRegularExpressionMatch m = re("^drop\\s+table\\s+(.+)$").match(s);
    int used = 0;
    const QString name = m.hasMatch() ? tddb::readObjectName(m.captured(1), &used) : QString();
    if (name.isEmpty() || !m.captured(1).mid(used).trimmed().isEmpty())
        return userError(QStringLiteral("Syntax error: DROP TABLE name"));
    if (!requireLogon())
        return Next::Continue;
    if (db.dropTable(name)) {
        databaseError(db.lastError());
        // Dropping what is not there is the normal start of a load script: reported, not an error. A
        // table that a running job loads ends this job at once, before it changes anything.
        if (db.lastError().code == tddb::BeingLoaded || db.lastError().code == tddb::Busy)
            return fatal(QStringLiteral("DROP TABLE failed"));
        if (db.lastError().code != tddb::ObjectMissing)
            raiseCode(rcUserError);
        return Next::Continue;
    }
    listing.message(QString::fromLatin1(completed));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doCreateTable(const QString &s)
{
    if (!requireLogon())
        return Next::Continue;
    if (loading)
        return userError(QStringLiteral("CREATE TABLE is not allowed while loading"));
    if (db.createTable(s)) {
        databaseError(db.lastError());
        if (db.lastError().code == tddb::Busy)
            return fatal(QStringLiteral("CREATE TABLE failed"));
        raiseCode(rcUserError);
        return Next::Continue;
    }
    listing.message(QString::fromLatin1(completed));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doSetRecord(const QString &s)
{
    const QRegularExpressionMatch m =
        re("^(?:set\\s+)?record\\s+(\\w+)(?:\\s+trim\\s+(none|trailing))?\\s*$").match(s);
    if (!m.hasMatch())
        return userError(QStringLiteral("Syntax error: SET RECORD FORMATTED [TRIM NONE|TRAILING]"));
    if (m.captured(1).compare(QLatin1String("formatted"), Qt::CaseInsensitive) != 0)
        return userError(QStringLiteral("SET RECORD %1: this FastLoad reads FORMATTED records only").arg(m.captured(1)));
    trimTrailing = m.captured(2).compare(QLatin1String("trailing"), Qt::CaseInsensitive) == 0;
    listing.message(QStringLiteral("Now set to read 'Formatted' records%1").arg(trimTrailing ? QStringLiteral(", trailing blanks trimmed") : QString()));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doDefine(const QString &s)
{
    if (loading && acquired)
        return userError(QStringLiteral("DEFINE is not allowed after the INSERT"));
    QString body = s.mid(6).trimmed();
    QString source;
    // The input source follows the field list: INMOD=path (FILE= is not supported here).
    const QRegularExpressionMatch src = re("(?:^|[\\s,)])(inmod|file|ddname)\\s*=\\s*(.*)$").match(body);
    if (src.hasMatch()) {
        if (src.captured(1).compare(QLatin1String("inmod"), Qt::CaseInsensitive) != 0)
            return userError(QStringLiteral("DEFINE %1=: this FastLoad reads its records from an INMOD only").arg(src.captured(1).toUpper()));
        source = unquoted(src.captured(2));
        body = body.left(src.capturedStart(1)).trimmed();
        if (body.endsWith(QLatin1Char(',')))
            body.chop(1);
    }
    QList<FieldDef> added;
    if (!body.trimmed().isEmpty()) {
        for (const QString &piece : splitTopLevel(body)) {
            const int open = piece.indexOf(QLatin1Char('('));
            if (open <= 0 || !piece.endsWith(QLatin1Char(')')))
                return userError(QStringLiteral("Syntax error in DEFINE: '%1' is not name(TYPE)").arg(piece));
            FieldDef f;
            f.name = unquoted(piece.left(open));
            QString why;
            if (f.name.isEmpty() || parseFieldType(piece.mid(open + 1, piece.size() - open - 2), &f, &why))
                return userError(QStringLiteral("Syntax error in DEFINE: %1").arg(why.isEmpty() ? piece : why));
            for (const FieldDef &g : std::as_const(fields) + added)
                if (tddb::sameName(g.name, f.name))
                    return userError(QStringLiteral("DEFINE: field '%1' is defined twice").arg(f.name));
            added << f;
        }
    }
    if (!source.isEmpty()) {
        QString why;
        InmodModule *m = module(source, &why);
        if (!m)
            return fatal(QStringLiteral("INMOD: %1").arg(why));
        if (!m->open || !m->read)
            return fatal(QStringLiteral("INMOD: the module '%1' has no entry points %2 and %3")
                             .arg(source, QLatin1String(OMBRIX_INMOD_OPEN_SYMBOL), QLatin1String(OMBRIX_INMOD_READ_SYMBOL)));
        inmod = m;
    }
    fields << added;
    listing.message(QStringLiteral("FastLoad is now expecting %1 field(s)%2").arg(fields.size())
                        .arg(inmod ? QStringLiteral(" from the INMOD ") + inmod->path() : QString()));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doBeginLoading(const QString &s)
{
    const QRegularExpressionMatch m = re("^begin\\s+loading\\s+(.*)$").match(s);
    if (!m.hasMatch())
        return userError(QStringLiteral("Syntax error: BEGIN LOADING table ERRORFILES e1, e2"));
    QString rest = m.captured(1);
    int used = 0;
    const QString table = tddb::readObjectName(rest, &used);
    rest = rest.mid(used).trimmed();
    const QRegularExpressionMatch ef = re("^errorfiles\\s+(.*)$").match(rest);
    if (table.isEmpty() || !ef.hasMatch())
        return userError(QStringLiteral("Syntax error: BEGIN LOADING table ERRORFILES e1, e2 [NODROP] [INDICATORS]"));
    rest = ef.captured(1);
    const QString e1 = tddb::readObjectName(rest, &used);
    rest = rest.mid(used).trimmed();
    if (e1.isEmpty() || !rest.startsWith(QLatin1Char(',')))
        return userError(QStringLiteral("Syntax error: ERRORFILES needs two table names"));
    rest = rest.mid(1);
    const QString e2 = tddb::readObjectName(rest, &used);
    rest = rest.mid(used).trimmed();
    if (e2.isEmpty())
        return userError(QStringLiteral("Syntax error: ERRORFILES needs two table names"));
    noDrop = indicators = false;
    const QStringList words = rest.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        const QString w = words.at(i).toUpper();
        if (w == QLatin1String("NODROP"))
            noDrop = true;
        else if (w == QLatin1String("INDICATORS"))
            indicators = true;
        else if (w == QLatin1String("CHECKPOINT") && i + 1 < words.size())
            ++i;
        else
            return userError(QStringLiteral("Syntax error in BEGIN LOADING near '%1'").arg(words.at(i)));
    }
    if (!loggedOn)
        return fatal(QString::fromLatin1(notLoggedOn));
    if (loading)
        return fatal(QStringLiteral("BEGIN LOADING: a load is already in progress"));
    if (db.table(table, &target)) {
        databaseError(db.lastError());
        return fatal(QStringLiteral("BEGIN LOADING failed"));
    }
    // Error tables named without their database are in the target's.
    QString stored1, stored2;
    if (db.resolve(tddb::Database::inDatabaseOf(target.name, e1), &stored1)
        || db.resolve(tddb::Database::inDatabaseOf(target.name, e2), &stored2)) {
        databaseError(db.lastError());
        return fatal(QStringLiteral("BEGIN LOADING failed"));
    }
    if (tddb::sameName(stored1, stored2) || tddb::sameName(stored1, target.name) || tddb::sameName(stored2, target.name))
        return fatal(QStringLiteral("BEGIN LOADING: the target and the two error tables must be different tables"));
    tddb::TableDef et1;
    tddb::TdError parseError;
    if (tddb::parseCreateTable(QStringLiteral("CREATE MULTISET TABLE %1, NO FALLBACK (ErrorCode INTEGER, "
                                              "ErrorFieldName VARCHAR(30), DataParcel VARBYTE(64000)) "
                                              "PRIMARY INDEX (ErrorCode)").arg(tddb::sqliteQuoted(stored1)),
                               &et1, &parseError)) {
        databaseError(parseError);
        return fatal(QStringLiteral("BEGIN LOADING: the error tables cannot be created"));
    }
    tddb::TableDef et2 = target;
    et2.name = stored2;
    et2.multiset = true;
    et2.uniquePrimaryIndex = false;
    et2.createText.clear();
    // Checks, error tables and the hold on all three tables are one step: of two jobs that begin loading
    // one table at once, one loads and the other is refused (2652). A paused load of the same three
    // tables is restarted from its first record (the stand-in keeps no checkpoints). The hold lasts
    // beyond this job; the rows are written in short transactions of their own.
    loadLock = tddb::LoadLock{target.name, stored1, stored2, logonUser, {}};
    tddb::Database::BeginResult begun;
    if (db.beginLoad(loadLock, et1, et2, &begun)) {
        switch (begun.refusal) {
        case tddb::Database::BeginResult::TargetNotEmpty:
            // The database's refusal, as FastLoad prints it, then FastLoad's own word on it.
            databaseError(tddb::makeError(tddb::NotEmptyForFastLoad, table));
            return fatal(QStringLiteral("BEGIN LOADING: the target table '%1' is not empty; FastLoad loads empty tables only").arg(table));
        case tddb::Database::BeginResult::ErrorTableExists:
            databaseError(db.lastError());
            return fatal(QStringLiteral("BEGIN LOADING: error table '%1' exists already; drop it first").arg(begun.table));
        default:
            databaseError(db.lastError());
            return fatal(QStringLiteral("BEGIN LOADING failed"));
        }
    }
    if (begun.restarted)
        listing.message(QStringLiteral("Restarting the paused load of %1 from its first record").arg(table));
    if (db.table(table, &target)) { // as it stands now that the load holds it
        databaseError(db.lastError());
        return fatal(QStringLiteral("BEGIN LOADING failed"));
    }
    loading = true;
    acquired = false;
    applied = false;
    errorTable1 = stored1;
    errorTable2 = stored2;
    recordsRead = inserted = errorRows1 = errorRows2 = duplicates = 0;
    listing.message(QStringLiteral("Number of AMPs available: 1"));
    listing.message(QStringLiteral("BEGIN LOADING COMPLETE"));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doInsert(const QString &s)
{
    const QRegularExpressionMatch m = re("^ins(?:ert)?\\s+(?:into\\s+)?(.*)$").match(s);
    if (!m.hasMatch())
        return userError(QStringLiteral("Syntax error: INSERT INTO table (columns) VALUES (:fields)"));
    if (!loading)
        return fatal(QStringLiteral("INSERT: BEGIN LOADING must come first"));
    if (acquired)
        return fatal(QStringLiteral("INSERT: only one INSERT per load"));
    QString rest = m.captured(1);
    int used = 0;
    const QString table = tddb::readObjectName(rest, &used);
    rest = rest.mid(used).trimmed();
    QString insertTarget;
    if (db.resolve(table, &insertTarget) || !tddb::sameName(insertTarget, target.name))
        return fatal(QStringLiteral("INSERT: the table must be the one of BEGIN LOADING (%1)").arg(target.name));
    QStringList columnNames;
    QStringList valueTexts;
    bool starForm = false;
    if (rest.startsWith(QLatin1String(".*"))) {
        starForm = true;
        if (!rest.mid(2).trimmed().isEmpty())
            return userError(QStringLiteral("Syntax error after INSERT INTO %1.*").arg(table));
    } else {
        QRegularExpressionMatch v = re("^(?:\\((.*)\\)\\s*)?values\\s*\\((.*)\\)\\s*$").match(rest);
        if (!v.hasMatch())
            return userError(QStringLiteral("Syntax error: INSERT INTO table (columns) VALUES (:fields)"));
        if (!v.captured(1).isNull())
            columnNames = splitTopLevel(v.captured(1));
        valueTexts = splitTopLevel(v.captured(2));
    }
    columnFields = QList<int>(target.columns.size(), -1);
    auto fieldIndex = [&](const QString &name) {
        for (int i = 0; i < fields.size(); ++i)
            if (tddb::sameName(fields.at(i).name, name))
                return i;
        return -1;
    };
    if (starForm) {
        for (int c = 0; c < target.columns.size(); ++c)
            columnFields[c] = fieldIndex(target.columns.at(c).name);
    } else {
        QList<int> cols;
        if (columnNames.isEmpty()) {
            for (int c = 0; c < target.columns.size(); ++c)
                cols << c;
        } else {
            for (const QString &n : columnNames) {
                const int c = target.columnIndex(unquoted(n));
                if (c < 0) {
                    databaseError(tddb::makeError(tddb::ColumnMissing, QStringLiteral("%1 in %2").arg(unquoted(n), target.name)));
                    return fatal(QStringLiteral("INSERT failed"));
                }
                if (cols.contains(c))
                    return userError(QStringLiteral("Syntax error: column '%1' is named twice in the INSERT").arg(unquoted(n)));
                cols << c;
            }
        }
        if (cols.size() != valueTexts.size()) {
            listing.message(QStringLiteral("RDBMS error 3812: The positional assignment list has too %1 values.")
                                .arg(cols.size() > valueTexts.size() ? QStringLiteral("few") : QStringLiteral("many")));
            return fatal(QStringLiteral("INSERT failed"));
        }
        for (int i = 0; i < cols.size(); ++i) {
            const QString v = valueTexts.at(i).trimmed();
            if (!v.startsWith(QLatin1Char(':')))
                return userError(QStringLiteral("INSERT: value '%1' is not a :field of the DEFINE").arg(v));
            const int f = fieldIndex(unquoted(v.mid(1)));
            if (f < 0)
                return userError(QStringLiteral("INSERT: field '%1' is not defined").arg(v.mid(1)));
            columnFields[cols.at(i)] = f;
        }
    }
    for (int c = 0; c < target.columns.size(); ++c)
        if (columnFields.at(c) < 0 && target.columns.at(c).notNull) {
            listing.message(QStringLiteral("RDBMS error 3811: Column '%1' is NOT NULL. Give the column a value.").arg(target.columns.at(c).name));
            return fatal(QStringLiteral("INSERT failed"));
        }
    if (fields.isEmpty())
        return fatal(QStringLiteral("INSERT: no fields are defined"));
    if (!inmod)
        return fatal(QStringLiteral("INSERT: no INMOD is defined (DEFINE ... INMOD=path)"));
    return acquire();
}

void FastLoadJob::faultCheck()
{
    if (options.crashAfter >= 0 && recordsRead >= options.crashAfter) {
        listing.message(QStringLiteral("Crashing after %1 records, as --crash-after asks").arg(recordsRead));
        listing.flush();
        std::fflush(nullptr);
        std::raise(SIGKILL);
    }
    if (options.hangAfter >= 0 && recordsRead >= options.hangAfter) {
        listing.message(QStringLiteral("Hanging after %1 records, as --hang-after asks").arg(recordsRead));
        listing.flush();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (options.recordDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options.recordDelayMs));
}

FastLoadJob::Next FastLoadJob::acquire()
{
    acquired = true;
    std::FILE *dump = nullptr;
    if (!options.dumpRecords.isEmpty()) {
        dump = std::fopen(QFile::encodeName(options.dumpRecords).constData(), "ab");
        if (!dump)
            return fatal(QStringLiteral("Cannot open the record dump file '%1'").arg(options.dumpRecords));
    }
    struct DumpCloser
    {
        std::FILE *f;
        ~DumpCloser()
        {
            if (f)
                std::fclose(f);
        }
    } closer{dump};

    if (!options.noStore) {
        RowStore::Layout layout;
        layout.target = target;
        layout.errorTable1 = errorTable1;
        layout.errorTable2 = errorTable2;
        layout.fields = fields;
        layout.columnFields = columnFields;
        layout.indicators = indicators;
        layout.trimTrailing = trimTrailing;
        store = std::make_unique<RowStore>(db.handle(), std::move(layout));
        QString why;
        if (store->prepare(&why))
            return fatal(why);
    }
    void *ctx = inmod->open();
    if (!ctx)
        return fatal(QStringLiteral("INMOD: the module cannot start reading: %1").arg(inmod->lastError(QStringLiteral("no reason given"))));
    listing.message(QStringLiteral("Starting to read records from the INMOD%1").arg(options.noStore ? QStringLiteral(" (--no-store: counting only)") : QString()));
    listing.flush();

    std::vector<unsigned char> buffer(static_cast<size_t>(recordCapacity));
    Next next = Next::Continue;
    RecordBatch batch;
    for (;;) {
        if (options.failAfter >= 0 && recordsRead >= options.failAfter) {
            if (inmod->close)
                inmod->close(ctx);
            return fatal(QStringLiteral("Ending with a fatal error after %1 records, as --fail-after asks").arg(recordsRead));
        }
        faultCheck();
        int length = 0;
        const int r = inmod->read(ctx, buffer.data(), recordCapacity, &length);
        if (r == OMBRIX_INMOD_END)
            break;
        if (r != OMBRIX_INMOD_RECORD || length < 0 || length > recordCapacity) {
            next = fatal(QStringLiteral("INMOD: reading record %1 failed: %2").arg(recordsRead + 1)
                             .arg(inmod->lastError(QStringLiteral("no reason given"))));
            break;
        }
        ++recordsRead;
        if (dump) {
            const uint32_t n = uint32_t(length);
            const unsigned char le[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
            if (std::fwrite(le, 1, 4, dump) != 4 || std::fwrite(buffer.data(), 1, size_t(length), dump) != size_t(length)) {
                next = fatal(QStringLiteral("Cannot write the record dump file '%1'").arg(options.dumpRecords));
                break;
            }
        }
        if (!store)
            continue;
        batch.add(buffer.data(), length);
        if (batch.full() && storeBatch(batch) == Next::Stop) {
            next = Next::Stop;
            break;
        }
    }
    if (inmod->close)
        inmod->close(ctx);
    if (next == Next::Stop)
        return next;
    if (store && storeBatch(batch) == Next::Stop)
        return Next::Stop;
    listing.message(QStringLiteral("Finished reading: %1 records").arg(recordsRead));
    notify(OMBRIX_NOTIFY_PHASE1_END);
    return Next::Continue;
}

void FastLoadJob::RecordBatch::add(const unsigned char *record, int length)
{
    if (lengths.empty())
        started = std::chrono::steady_clock::now();
    bytes.insert(bytes.end(), record, record + length);
    lengths.push_back(length);
}

bool FastLoadJob::RecordBatch::full() const
{
    // Checked once per record: a batch that has waited long enough for more records goes at the next one.
    return bytes.size() >= maxBytes || lengths.size() >= maxRecords
        || std::chrono::steady_clock::now() - started >= maxAge;
}

void FastLoadJob::RecordBatch::clear()
{
    bytes.clear();
    lengths.clear();
}

FastLoadJob::Next FastLoadJob::storeBatch(RecordBatch &batch)
{
    // The records received since the last batch are stored in one short write transaction: other
    // sessions of the database (other loads among them) wait at most for one batch, never for the load.
    if (batch.lengths.empty())
        return Next::Continue;
    if (db.begin()) {
        databaseError(db.lastError());
        return fatal(QStringLiteral("Cannot store the records"));
    }
    const unsigned char *record = batch.bytes.data();
    for (const int length : batch.lengths) {
        QString why;
        switch (store->store(record, length, &why)) {
        case RowStore::Outcome::Loaded: ++inserted; break;
        case RowStore::Outcome::ErrorTable1: ++errorRows1; break;
        case RowStore::Outcome::ErrorTable2: ++errorRows2; break;
        case RowStore::Outcome::Duplicate: ++duplicates; break;
        case RowStore::Outcome::Failed:
            db.rollback();
            return fatal(why);
        }
        record += length;
    }
    batch.clear();
    if (db.commit()) {
        databaseError(db.lastError());
        return fatal(QStringLiteral("Cannot store the records"));
    }
    return Next::Continue;
}

void FastLoadJob::pauseLoading()
{
    // The rows taken so far are rolled back; the error tables and the hold on the tables stay, so that
    // the load can only be restarted (or its tables dropped). Nothing was applied: no counts but the
    // records received remain.
    if (!loading)
        return;
    store.reset();
    db.rollback();
    loading = false;
    paused = true;
    inserted = errorRows1 = errorRows2 = duplicates = 0;
    if (db.pauseLoad(loadLock))
        listing.message(QStringLiteral("The rows of the paused load stay hidden until it is restarted or its tables are dropped: %1")
                            .arg(db.lastError().failureLine()));
}

FastLoadJob::Next FastLoadJob::doEndLoading()
{
    if (!loading)
        return fatal(QStringLiteral("END LOADING: no load is in progress"));
    store.reset();
    QString note1 = QStringLiteral("  ---- Table has been dropped"), note2 = note1;
    const bool drop1 = !noDrop && errorRows1 == 0;
    const bool drop2 = !noDrop && errorRows2 == 0;
    if (!drop1)
        note1.clear();
    if (!drop2)
        note2.clear();
    // The rows are in place already; ending the hold makes them the table's.
    if (db.endLoad(loadLock, drop1, drop2)) {
        databaseError(db.lastError());
        return fatal(QStringLiteral("END LOADING failed"));
    }
    loading = false;
    applied = true;
    if (errorRows1 > 0 || errorRows2 > 0)
        raiseCode(rcWarning);
    listing.message(QStringLiteral("END LOADING COMPLETE"));
    listing.blank();
    auto stat = [&](const char *label, int64_t n, const QString &note = QString()) {
        listing.line(QStringLiteral("     %1= %2%3").arg(leftPadded(QString::fromLatin1(label), 32)).arg(n, 10).arg(note));
    };
    stat("Total Records Read", recordsRead);
    stat("Total Error Table 1", errorRows1, note1);
    stat("Total Error Table 2", errorRows2, note2);
    stat("Total Inserts Applied", inserted);
    stat("Total Duplicate Rows", duplicates);
    listing.blank();
    notify(OMBRIX_NOTIFY_PHASE2_END);
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doHelpTable(const QString &s)
{
    const QRegularExpressionMatch m = re("^help\\s+table\\s+(.+)$").match(s);
    int used = 0;
    const QString name = m.hasMatch() ? tddb::readObjectName(m.captured(1), &used) : QString();
    if (name.isEmpty() || !m.captured(1).mid(used).trimmed().isEmpty())
        return userError(QStringLiteral("Syntax error: HELP TABLE name"));
    if (!requireLogon())
        return Next::Continue;
    if (loading)
        return userError(QStringLiteral("HELP TABLE is not allowed while loading"));
    fields.clear();
    tddb::TableDef def;
    if (db.table(name, &def)) {
        databaseError(db.lastError());
        raiseCode(rcUserError);
        return Next::Continue;
    }
    for (const tddb::ColumnDef &c : def.columns)
        fields << fieldForColumn(c);
    listing.message(QStringLiteral("FastLoad is now expecting %1 field(s) as table %2 holds them").arg(fields.size()).arg(name));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doShow()
{
    // Layout read by the product's optimize tool: the name in columns 0-37 (indented by 5 when it fits,
    // cut at 38 characters when longer, so that nothing after it moves), the start position in 38-47,
    // the size in 59-64, a blank, the type name from column 66.
    int total = 0;
    int position = 1;
    for (const FieldDef &f : std::as_const(fields)) {
        const int width = f.type == FieldType::Decimal || f.type == FieldType::Date ? f.length : f.size();
        const QString name = f.name.left(38);
        QString line = leftPadded(QString(name.size() <= 33 ? 5 : 38 - int(name.size()), QLatin1Char(' ')) + name, 38);
        line += QStringLiteral("%1").arg(position, 10);
        line += QString(11, QLatin1Char(' '));
        line += QStringLiteral("%1 ").arg(f.shownSize(), 6);
        line += f.shownType();
        listing.line(line);
        total += width;
        position += width;
    }
    listing.line(QString::fromLatin1(totalRecordLength).arg(total));
    return Next::Continue;
}

FastLoadJob::Next FastLoadJob::doLogoff()
{
    finish();
    return Next::Stop;
}

void FastLoadJob::finish()
{
    if (finished)
        return;
    finished = true;
    if (loading) {
        pauseLoading();
        listing.message(QString::fromLatin1(pausedNote).arg(target.name));
        raiseCode(rcWarning);
    }
    listing.message(QStringLiteral("Logging off all sessions"));
    db.close();
    loggedOn = false;
    const double cpu = double(std::clock()) / CLOCKS_PER_SEC;
    const QDateTime ended = QDateTime::currentDateTime();
    const QString format = QStringLiteral("ddd MMM d hh:mm:ss yyyy");
    listing.message(QStringLiteral("Total processor time used = '%1 Seconds'").arg(cpu, 0, 'f', 3));
    listing.line(QStringLiteral("     .        Start : %1").arg(started.toString(format)));
    listing.line(QStringLiteral("     .        End   : %1").arg(ended.toString(format)));
    listing.line(QStringLiteral("     .        Highest return code encountered = '%1'.").arg(highestReturnCode));
    notify(OMBRIX_NOTIFY_EXIT);
    listing.message(QString::fromLatin1(paused ? fastLoadPaused : fastLoadTerminated));
}
