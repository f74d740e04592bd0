#include "scriptbuilder.h"

#include "columntypes.h"
#include "encoders.h"
#include "teradata/fastload/fastloadmessages.h"
#include "teradata/fastload/fastloadscripttemplate.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "teradatanames/reservedwords.h"
#include "platform/filenaming.h"
#include "platform/shortpath.h"
#include "teradatamessages.h"
#include "teradatawriter.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <climits>

namespace {

// The most bytes a VARCHAR field holds.
constexpr int32_t kMostVarCharBytes = 64000;

// The range test comes first because it keeps the index inside the 128-entry table; any code unit
// from 128 up is refused without a lookup.
bool isColumnNameCharacter(char16_t c) { return c < 128 && columnNameCharacters[c]; }

// The result is true in every case, so a caller can report and leave in one return statement. A
// null errorMessage only drops the text.
[[nodiscard]] bool fail(QString *errorMessage, const QString &message)
{
    if (errorMessage)
        *errorMessage = message;
    return true;
}

// A double quote inside a name is doubled, so that no column name can end the quoted identifier.
QString quotedName(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The character reported for a name that fails the character test: the code unit at k, or the whole
// surrogate pair that ends there.
QString characterAt(const QString &name, qsizetype k)
{
    // The caller scans from the end and so meets the low half of a pair first; looking back one
    // unit finds the rest. An unpaired surrogate is returned alone.
    if (k > 0 && name[k].isLowSurrogate() && name[k - 1].isHighSurrogate())
        return name.mid(k - 1, 2);
    return QString(name[k]);
}

QString platformShortPath(const QString &folder)
{
    return QString::fromStdString(platform::shortPathOfDirectory(folder.toStdString()));
}

} // namespace

bool prepareRecordColumns(TeradataWriter &w, const OneRow &row, RecordColumnLists &lists, QString *errorMessage)
{
    const TeradataWriterSettings &settings = w.settings;
    TeradataRunState &run = w.run;

    QStringList names;
    if (settings.writeAllColumns) {
        for (int i = 0; i < row.nColumns(); ++i)
            names.append(row.getColName(i));
    } else {
        names = settings.Columns;
    }
    const int n = int(names.size());
    run.columnNames = QVector<QString>(names.cbegin(), names.cend());
    run.sourceColumns.assign(size_t(n), -1);
    run.encoders.assign(size_t(n), nullptr);
    run.fieldWidths.assign(size_t(n), 0);
    run.indicatorBytes = (n + 7) / 8;
    run.recordLength = run.indicatorBytes;
    lists = RecordColumnLists();
    int64_t recordLength = run.indicatorBytes;

    for (int j = 0; j < n; ++j) {
        const QString &name = names[j];
        if (name.isEmpty())
            return fail(errorMessage, TeradataText::text(TeradataText::columnWithoutName));
        if (settings.checkColumnNames) {
            for (qsizetype k = name.size() - 1; k >= 0; --k) {
                if (!isColumnNameCharacter(name[k].unicode()))
                    return fail(errorMessage, TeradataText::text(TeradataText::columnSpecialCharacter)
                                                  .arg(characterAt(name, k), name));
            }
        }
        if (isNumberCharacter(name[0].unicode()))
            return fail(errorMessage, TeradataText::text(TeradataText::columnStartsWithNumber).arg(name));
        if (isTeradataReservedWord(name))
            return fail(errorMessage, TeradataText::text(TeradataText::columnReservedWord).arg(name));

        lists.insertNames += quotedName(name) + QLatin1Char(',');
        lists.insertValues += TeradataText::text(TeradataText::insertValue).arg(j + 1);

        const int source = row.getIndexOfColumn(name);
        if (source < 0)
            return fail(errorMessage, TeradataText::text(TeradataText::columnNotFoundBegin) + name
                                          + TeradataText::text(TeradataText::columnNotFoundEnd));
        run.sourceColumns[size_t(j)] = source;

        lists.defineFields += selectEncoder(w, j, name, row.getMetaType(source).type);
        const int32_t width = run.fieldWidths[size_t(j)];
        const columntypes::FieldRule &rule = *columntypes::fieldRuleOf(run.encoders[size_t(j)]);
        if (rule.fixedWidth == 0 && width < 1)
            return fail(errorMessage, TeradataText::text(TeradataText::columnWidthBelowOne).arg(name, QString::number(width)));
        if (rule.lengthBytes != 0 && width > kMostVarCharBytes)
            return fail(errorMessage, TeradataText::text(TeradataText::columnVarCharTooWide).arg(name, QString::number(width)));
        recordLength += columntypes::recordBytes(rule, width);
        if (recordLength > INT32_MAX)
            return fail(errorMessage, TeradataText::text(TeradataText::recordTooLong).arg(name));
    }
    lists.defineFields.chop(1);
    lists.insertNames.chop(1);
    lists.insertValues.chop(1);
    MainUI::addLog(MainUI::Detail, TeradataText::text(TeradataText::rowSize).arg(run.recordLength));
    return false;
}

QString buildScript(const TeradataWriter &w, const RecordColumnLists &lists, const QString &modulePath,
                    const QString &windowName, quint32 windowSize)
{
    using namespace TeradataText;
    const TeradataWriterSettings &settings = w.settings;
    FastLoadScriptValues v;
    v.maxSession = settings.maxSession == 0 ? text(allSessions) : QString::number(settings.maxSession);
    v.minSession = QString::number(settings.minSession);
    v.tdPID = settings.tdPID;
    v.login = settings.login;
    v.tableName = settings.tableName;
    QString createTable = settings.CreateTable.trimmed();
    if (!createTable.endsWith(QLatin1Char(';')))
        createTable += QLatin1Char(';');
    v.createTable = createTable + QLatin1Char('\n');
    v.defines = text(defineBegin) + lists.defineFields + text(defineInmod) + modulePath + text(statementEnd);
    v.insert = text(insertBegin) + settings.tableName + text(insertNames) + lists.insertNames + text(insertValues)
        + lists.insertValues + text(insertEnd) + QLatin1Char('\n');
    v.notify = text(notifyBegin) + modulePath + text(notifyText) + QString::number(windowSize) + QLatin1Char(' ')
        + windowName + text(notifyEnd);
    v.password = settings.password;
    return fillScriptTemplate(settings.Script, v, [&settings](const QString &script) {
        if (settings.outputScript)
            MainUI::addLog(MainUI::Detail, text(scriptLogHeading) + script);
    });
}

QString inmodModulePath()
{
    return platformShortPath(QCoreApplication::applicationDirPath()) + QLatin1Char('/')
        + TeradataText::text(TeradataText::inmodModuleName) + QString::fromLatin1(platform::loadableModuleSuffix());
}

QStringList scriptStatements(const QString &script)
{
    QStringList out;
    QString current;
    const auto flush = [&] {
        // Collapsing and trimming white space lets the patterns anchored at "^" match a statement
        // that began on a new line or was indented.
        const QString t = current.simplified();
        if (!t.isEmpty())
            out << t;
        current.clear();
    };
    // Null means outside quotes; otherwise it holds the character that closes the quoted text. A
    // doubled quote, as in 'it''s', closes and reopens at once, so a semicolon after it still does
    // not split.
    QChar quote;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char('/') && i + 1 < script.size() && script[i + 1] == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            // Stops on the closing slash, which the loop's ++i then passes. An unclosed comment
            // swallows the rest of the script.
            i = end < 0 ? script.size() : end + 1;
            current += QLatin1Char(' ');
        } else if (c == QLatin1Char('-') && i + 1 < script.size() && script[i + 1] == QLatin1Char('-')) {
            const qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? script.size() : end;
            current += QLatin1Char(' ');
        } else if (c == QLatin1Char(';')) {
            flush();
        } else {
            current += c;
        }
    }
    // Keeps a last statement that has no semicolon.
    flush();
    return out;
}

namespace {

QRegularExpression statementPattern(const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

} // namespace

bool sameTableName(QString a, QString b)
{
    a.remove(QLatin1Char('"'));
    b.remove(QLatin1Char('"'));
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString scriptFilledForChecks(const TeradataWriterSettings &settings)
{
    using FastLoadText::placeholderCreateTable, FastLoadText::placeholderDefines, FastLoadText::placeholderInsert,
        FastLoadText::placeholderNotify, FastLoadText::placeholderPassword, FastLoadText::placeholderTableName;
    QString script = settings.Script;
    script.replace(QLatin1String(placeholderTableName), settings.tableName, Qt::CaseInsensitive);
    script.replace(QLatin1String(placeholderCreateTable), settings.CreateTable + QLatin1Char(';'), Qt::CaseInsensitive);
    for (const char *statement : {placeholderDefines, placeholderInsert, placeholderNotify})
        script.replace(QLatin1String(statement), QStringLiteral(";"), Qt::CaseInsensitive);
    script.replace(QLatin1String(placeholderPassword), QString(), Qt::CaseInsensitive);
    return script;
}

CheckedStatement checkedStatement(const QString &statement, QString *table)
{
    static const QRegularExpression dropTable = statementPattern("^DROP\\s+TABLE\\s+(.+)$");
    static const QRegularExpression createTable = statementPattern(
        "^(?:CREATE\\s+(?:(?:SET|MULTISET|VOLATILE|GLOBAL|TEMPORARY)\\s+)*TABLE|CT)\\s+(\"[^\"]*\"(?:\\.\"[^\"]*\")?|[^\\s(,]+)");
    static const QRegularExpression beginLoading = statementPattern("^BEGIN\\s+LOADING\\b");
    static const QRegularExpression endLoading = statementPattern("^END\\s+LOADING\\b");
    if (beginLoading.match(statement).hasMatch())
        return CheckedStatement::BeginLoading;
    if (endLoading.match(statement).hasMatch())
        return CheckedStatement::EndLoading;
    if (const QRegularExpressionMatch m = dropTable.match(statement); m.hasMatch()) {
        *table = m.captured(1);
        return CheckedStatement::DropTable;
    }
    if (const QRegularExpressionMatch c = createTable.match(statement); c.hasMatch()) {
        *table = c.captured(1);
        return CheckedStatement::CreateTable;
    }
    return CheckedStatement::Other;
}

bool checkScriptBeforeLoad(const TeradataWriterSettings &settings, QString *errorMessage)
{
    using namespace TeradataText;
    const QString table = settings.tableName.trimmed();
    if (table.isEmpty())
        return fail(errorMessage, text(noTableName));

    bool begins = false;
    bool ends = false;
    bool dropped = false;   // the target is dropped and not (yet) created again
    for (const QString &statement : scriptStatements(scriptFilledForChecks(settings))) {
        QString named;
        switch (checkedStatement(statement, &named)) {
        case CheckedStatement::BeginLoading:
            begins = true;
            break;
        case CheckedStatement::EndLoading:
            ends = true;
            break;
        case CheckedStatement::DropTable:
            if (sameTableName(named, table))
                dropped = true;
            break;
        case CheckedStatement::CreateTable:
            if (sameTableName(named, table))
                dropped = false;
            break;
        case CheckedStatement::Other:
            break;
        }
    }
    if (!begins)
        return fail(errorMessage, text(scriptWithoutBeginLoading));
    if (!ends)
        return fail(errorMessage, text(scriptWithoutEndLoading));
    if (dropped)
        return fail(errorMessage, text(scriptDropsTable).arg(table));
    return false;
}

// Both output pointers must be valid, as they are written on either path. Names found in the
// script are returned exactly as written there, including an unfilled placeholder.
void errorTableNames(const QString &script, const QString &tableName, QString *table1, QString *table2)
{
    // Not anchored, because it searches the whole script rather than one statement. Each name ends
    // at a blank, comma or semicolon: "BEGIN LOADING t ERRORFILES e1, e2;" gives e1 and e2.
    static const QRegularExpression errorFiles = statementPattern(
        "\\bBEGIN\\s+LOADING\\s+\\S+\\s+ERRORFILES\\s+([^\\s,;]+)\\s*,\\s*([^\\s,;]+)");
    const QRegularExpressionMatch m = errorFiles.match(script);
    if (m.hasMatch()) {
        *table1 = m.captured(1);
        *table2 = m.captured(2);
        return;
    }
    *table1 = tableName + TeradataText::text(TeradataText::errorTable1Suffix);
    *table2 = tableName + TeradataText::text(TeradataText::errorTable2Suffix);
}
