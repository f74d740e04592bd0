#include "newloadcommand.h"

#include "csvnodes.h"
#include "csvtypeinference.h"
#include "hostcommands.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostgraph.h"
#include "hostsession.h"
#include "loadmessages.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "standins/ombrixcore/outputfile.h"
#include "passwords/passwordsettings.h"
#include "platform/terminal.h"
#include "passwords/storedpassword.h"
#include "teradatanames.h"
#include "teradatanames/logonpassword.h"
#include "standins/ombrixcore/xmlnode.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>


namespace {

using namespace ombrixexit;

constexpr char kWriterType[] = "TeradataWriter";
constexpr char kWriterVersion[] = "2.08";
constexpr char kGraphExtension[] = ".ombrix";
constexpr char kStatusSuffix[] = "-status.csv";
constexpr char kFastLoadProgram[] = "fastload";
// The error tables of the writer's default script: the table's name and these suffixes.
constexpr int kErrorTableSuffixLength = 15;   // "_Ombrix_error_1"
constexpr qint64 kMaxIntegerLine = 2147483647;
constexpr qint64 kNearlyAllDistinctPercent = 95;
constexpr qint64 kEnoughDistinct = 1000;
// The writer's type code for text columns: VARCHAR fields, which carry a text's trailing blanks.
constexpr int kVarCharFieldType = 7;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

int fail(const QString &message)
{
    MainUI::addLog(MainUI::Error, message);
    return kFailure;
}

// One problem line per refused name; empty when every name can be used.
QString nameProblem(const QString &label, const TeradataNameCheck &check, bool quoteNames, bool isColumn,
                    const QString &name)
{
    switch (check.problem) {
    case TeradataNameCheck::Valid:
    case TeradataNameCheck::Empty:
        return QString();
    case TeradataNameCheck::TooLong:
        return loadtext::nameTooLong(label, isColumn ? kTeradataNameLength
                                                     : kTeradataNameLength - kErrorTableSuffixLength,
                                     check.suggestion);
    case TeradataNameCheck::StartsWithNumber:
        return isColumn ? loadtext::nameStartsWithNumber(label, check.suggestion)
                        : loadtext::tableNameStartsWithNumber(label, check.suggestion);
    case TeradataNameCheck::Reserved:
        return isColumn ? loadtext::nameReserved(label, check.suggestion)
                        : loadtext::tableNameReserved(label, check.suggestion);
    case TeradataNameCheck::SpecialCharacter:
        if (isColumn && check.quotable) {
            if (quoteNames)
                return QString();
            return loadtext::nameSpecialQuotable(label, check.character, check.suggestion, quotedTeradataName(name));
        }
        return loadtext::nameSpecial(label, check.character, check.suggestion);
    }
    return QString();
}

// The table name: a plain name, or database.table with two plain names.
QStringList tableProblems(const QString &table)
{
    QStringList problems;
    const QStringList parts = table.split(QLatin1Char('.'));
    if (parts.size() > 2 || table.isEmpty()) {
        problems << loadtext::nameSpecial(loadtext::tableLabel(table), QStringLiteral("."),
                                          suggestTeradataName(table));
        return problems;
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool tablePart = i == parts.size() - 1;
        const int max = tablePart ? kTeradataNameLength - kErrorTableSuffixLength : kTeradataNameLength;
        const TeradataNameCheck check = checkTeradataName(parts[i], max);
        if (check.problem == TeradataNameCheck::Empty) {
            problems << loadtext::nameSpecial(loadtext::tableLabel(table), QStringLiteral("."),
                                              suggestTeradataName(table));
            continue;
        }
        const QString problem = nameProblem(loadtext::tableLabel(table), check, false, false, parts[i]);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

// The password from the first line of standard input; on a terminal with a prompt and without echo.
bool readPassword(const QString &login, const QString &tdpid, QString *password)
{
    const bool terminal = platform::isTerminal(platform::StandardStream::Input);
    std::optional<platform::StandardInputEchoOff> quiet;
    if (terminal) {
        std::fputs(loadtext::passwordPrompt(login, tdpid).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        quiet.emplace();
    }
    std::string line;
    bool any = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    if (terminal) {
        quiet.reset();
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *password = QString::fromStdString(line);
    // The line is no longer needed in this buffer.
    std::fill(line.begin(), line.end(), '\0');
    return !any || password->isEmpty();
}

QString xml(const QString &text)
{
    ToXMLStringTool tool;
    return tool.toXML(text);
}

QString sqlName(const QString &name, bool quote)
{
    return quote && checkTeradataName(name).problem != TeradataNameCheck::Valid ? quotedTeradataName(name) : name;
}

// The primary index of the table and why it was chosen.
struct IndexChoice
{
    QStringList columns;   // empty: NO PRIMARY INDEX
    QString why;
};

QString createTable(const QString &table, const QVector<CsvColumnType> &columns, bool quoteNames,
                    const IndexChoice &index)
{
    QStringList lines;
    for (const CsvColumnType &c : columns)
        lines << QStringLiteral("  %1 %2").arg(sqlName(c.name, quoteNames), c.sqlType());
    QStringList indexNames;
    for (const QString &name : index.columns)
        indexNames << sqlName(name, quoteNames);
    const QString indexText = indexNames.isEmpty()
                                  ? QStringLiteral("NO PRIMARY INDEX")
                                  : QStringLiteral("PRIMARY INDEX (%1)").arg(indexNames.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE MULTISET TABLE %1 (\n%2\n) %3")
        .arg(table, lines.join(QStringLiteral(",\n")), indexText);
}

// Teradata spreads the rows over its units by the primary index: a column of (nearly) all distinct
// values spreads them evenly, a FLOAT or a column of few values piles them up on a few.
IndexChoice chooseIndex(const QVector<CsvColumnType> &columns, qint64 rows)
{
    IndexChoice choice;
    const CsvColumnType *best = nullptr;
    for (const CsvColumnType &c : columns) {
        if (c.kind == CsvColumnType::Float)
            continue;
        if (c.lineNumber) {
            choice.columns << c.name;
            choice.why = loadtext::indexLineNumbers();
            return choice;
        }
        if (c.distinct * 100 >= rows * kNearlyAllDistinctPercent) {
            choice.columns << c.name;
            choice.why = loadtext::indexDistinct(c.distinct, rows, c.distinctEstimated);
            return choice;
        }
        if (!best || c.distinct > best->distinct)
            best = &c;
    }
    const qint64 enough = std::min<qint64>(kEnoughDistinct, std::max<qint64>(2, rows / 2));
    if (best && best->distinct >= enough) {
        choice.columns << best->name;
        choice.why = loadtext::indexMostDistinct(best->distinct, rows, best->distinctEstimated);
        return choice;
    }
    choice.why = best ? loadtext::indexNone(best->name, best->distinct, rows) : loadtext::indexNoneAllFloat();
    return choice;
}

// The graph as the host and the writer read it; the host's graph then saves it in their own forms.
QString graphText(const NewLoadRequest &request, const QVector<CsvColumnType> &columns, const QString &csvInGraph,
                  const QString &statusInGraph, const QString &password, const QString &createText,
                  bool needsQuotedNames)
{
    QString text;
    QTextStream s(&text);
    s << "<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n<GlobalParameters/>\n";
    s << "<readCSV id='1' version='1' file='" << xml(csvInGraph) << '\'';
    if (request.skipLines > 0)
        s << " skipLines='" << request.skipLines << '\'';
    if (request.noHeader)
        s << " header='no'";
    s << ">\n<Columns>";
    for (const CsvColumnType &c : columns) {
        s << "<Column name='" << xml(c.name) << "' type='" << ReadCSVAction::typeWord(c.readType) << '\'';
        if (c.lineNumber)
            s << " source='line'";
        if (!c.headerName.isEmpty() && c.headerName != c.name)
            s << " from='" << xml(c.headerName) << '\'';
        // Numbers and dates travel as text: "" is missing there, as in key and float columns.
        if (c.quotedEmptyMissing())
            s << " quotedEmpty='missing'";
        s << "/>";
    }
    s << "</Columns>\n";
    for (const QString &marker : request.nullMarkers)
        s << "<Null text='" << xml(marker) << "'/>";
    s << "</readCSV>\n";

    const QString fastLoad = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kFastLoadProgram));
    s << '<' << kWriterType << " id='2' version='" << kWriterVersion << "' tableName='" << xml(request.table)
      << "' login='" << xml(request.login) << "' tdPID='" << xml(request.tdpid) << "' password='"
      << storedPasswordText(password) << "' fastLoadPath='"
      << xml(QFileInfo(fastLoad).isExecutable() ? fastLoad : QString()) << '\'';
    if (needsQuotedNames)
        s << " checkColumnNames='0'";
    s << ">\n<Script>" << xml(newLoadScriptTemplate()) << "</Script>\n<CreateTable>" << xml(createText)
      << "</CreateTable>\n<Definitions>";
    for (const CsvColumnType &c : columns) {
        s << "<Def name='" << xml(c.name) << "' len='" << c.fieldLength << '\'';
        if (c.defType != 0)
            s << " t='" << c.defType << '\'';
        s << "/>";
    }
    s << "</Definitions>\n</" << kWriterType << ">\n";
    s << "<writeCSV id='3' version='1' file='" << xml(statusInGraph) << "'/>\n</OmbrixGraph>\n";
    s.flush();
    return text;
}

// A path as the user is shown it: relative to the working folder when below it, else absolute.
QString shownPath(const QString &path)
{
    const QString relative = QDir::current().relativeFilePath(path);
    return relative.startsWith(QLatin1String("..")) ? path : relative;
}

void printColumns(const CsvSurvey &survey, const QVector<CsvColumnType> &columns, bool sampled)
{
    QTextStream &o = out();
    o << loadtext::columnsHeading(survey.path, survey.rows, survey.sampledRows, !sampled) << '\n';
    const QStringList heads = loadtext::columnsTableHeader().split(QLatin1Char('|'));
    QVector<QStringList> rows;
    rows << heads;
    for (const CsvColumnType &c : columns)
        rows << QStringList{c.name, c.sqlType(),
                            c.lineNumber ? loadtext::lineNumberReadAs() : ReadCSVAction::typeWord(c.readType),
                            c.fieldType()};
    QVector<qsizetype> widths(heads.size(), 0);
    for (const QStringList &r : rows)
        for (qsizetype k = 0; k < r.size(); ++k)
            widths[k] = std::max(widths[k], r[k].size());
    for (const QStringList &r : rows) {
        QString line = QStringLiteral("  ");
        for (qsizetype k = 0; k < r.size(); ++k)
            line += k + 1 < r.size() ? r[k].leftJustified(widths[k] + 2) : r[k];
        o << line << '\n';
    }
    for (const QString &note : survey.notes)
        o << loadtext::noteLine(note) << '\n';
}

// A line of progress on standard error while a large file is read, when it is a terminal.
class SurveyProgress
{
public:
    explicit SurveyProgress(const QString &path) : path(path)
    {
        terminal = platform::isTerminal(platform::StandardStream::Error);
        clock.start();
    }
    ~SurveyProgress()
    {
        if (shown) {
            std::fputs("\r\x1b[K", stderr);
            std::fflush(stderr);
        }
    }
    void operator()(qint64 consumed, qint64 size, qint64 rows)
    {
        if (!terminal || clock.elapsed() < kFirstAfterMs || clock.elapsed() - last < kEveryMs)
            return;
        last = clock.elapsed();
        shown = true;
        const int percent = size > 0 ? int(100 * consumed / size) : 100;
        std::fputs(("\r" + loadtext::surveyProgress(path, percent, rows) + "\x1b[K").toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }

private:
    static constexpr qint64 kFirstAfterMs = 500;
    static constexpr qint64 kEveryMs = 250;
    QString path;
    QElapsedTimer clock;
    qint64 last = 0;
    bool terminal = false;
    bool shown = false;
};

} // namespace

const QString &newLoadScriptTemplate()
{
    // The writer's default template, but records are read without TRIM TRAILING: a text's trailing
    // blanks arrive (its VARCHAR field carries them), and number and date fields convert all the same.
    static const QString script = QStringLiteral(
        "sessions <MaxSession> <MinSession>;\n"
        "logon <TDPID>/<Login>,<Password>;\n"
        "<Notify>\n"
        "DROP TABLE <TableName>_Ombrix_error_1;\n"
        "DROP TABLE <TableName>_Ombrix_error_2;\n"
        "DROP TABLE <TableName>;\n"
        "<CreateTable>\n"
        "set record formatted;\n"
        "<Defines>\n"
        "begin loading <TableName> errorfiles <TableName>_Ombrix_error_1, <TableName>_Ombrix_error_2 NODROP "
        "INDICATORS;\n"
        "<Insert>\n"
        "end loading;\n"
        "logoff;\n");
    return script;
}

int newLoadCommand(const HostSession &session, const NewLoadRequest &request)
{
    const QString csvPath = QFileInfo(request.csv).absoluteFilePath();
    const QFileInfo csvInfo(csvPath);

    CsvSurveyOptions options;
    options.sampleRows = request.sample;
    options.read.nullMarkers = request.nullMarkers;
    options.read.skipLines = request.skipLines;
    options.read.header = !request.noHeader;
    options.names = request.names;
    options.varCharFieldType = kVarCharFieldType;
    auto progress = std::make_shared<SurveyProgress>(request.csv);
    options.progress = [progress](qint64 consumed, qint64 size, qint64 rows) { (*progress)(consumed, size, rows); };
    CsvSurvey survey;
    QString error;
    const bool unusable = surveyCsv(request.csv, options, &survey, &error);
    progress.reset();
    if (unusable)
        return fail(error);
    if (!survey.headerAsData.isEmpty() && !request.header)
        return fail(loadtext::headerLooksLikeData(request.csv, request.skipLines + 1, survey.headerAsData));

    QVector<CsvColumnType> columns = survey.columns;
    for (const QString &rename : request.renames) {
        const qsizetype eq = rename.indexOf(QLatin1Char('='));
        const QString from = rename.left(eq);
        const QString to = rename.mid(eq + 1);
        qsizetype found = -1;
        for (qsizetype i = 0; i < columns.size() && found < 0; ++i)
            if (columns[i].name == from)
                found = i;
        for (qsizetype i = 0; i < columns.size() && found < 0; ++i)
            if (columns[i].name.compare(from, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0) {
            QStringList names;
            for (const CsvColumnType &c : survey.columns)
                names << c.name;
            return fail(loadtext::renameUnknown(rename, from, names.join(QStringLiteral(", "))));
        }
        columns[found].name = to;
    }
    for (qsizetype i = 0; i < columns.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (columns[i].name.compare(columns[j].name, Qt::CaseInsensitive) == 0)
                return fail(loadtext::renamedTwice(int(j) + 1, int(i) + 1, columns[i].name));
    if (!request.lineNumbers.isEmpty()) {
        for (const CsvColumnType &c : columns)
            if (c.name.compare(request.lineNumbers, Qt::CaseInsensitive) == 0)
                return fail(loadtext::lineNumbersNameTaken(request.lineNumbers));
        CsvColumnType line;
        line.name = request.lineNumbers;
        line.lineNumber = true;
        line.readType = MetaInfo::Key;
        const bool integer = survey.lastLine <= kMaxIntegerLine;
        line.kind = integer ? CsvColumnType::Integer : CsvColumnType::BigInt;
        line.defType = integer ? 5 : 6;
        line.fieldLength = integer ? 4 : 8;
        line.distinct = survey.sampledRows;
        columns.prepend(line);
    }

    // FastLoad takes the fields at their widest: a record beyond its limit fails every load of the graph.
    qint64 record = (columns.size() + 7) / 8;   // the indicator bytes
    for (const CsvColumnType &c : columns)
        record += c.recordBytes();
    if (record > kMaxRecordBytes) {
        QVector<const CsvColumnType *> widest;
        for (const CsvColumnType &c : columns)
            widest << &c;
        std::stable_sort(widest.begin(), widest.end(),
                         [](const CsvColumnType *a, const CsvColumnType *b) { return a->recordBytes() > b->recordBytes(); });
        QStringList shown;
        for (qsizetype k = 0; k < widest.size() && k < 3; ++k)
            shown << QStringLiteral("'%1' %2").arg(widest[k]->name, widest[k]->fieldType());
        return fail(loadtext::recordTooWide(request.csv, record, kMaxRecordBytes, shown.join(QStringLiteral(", "))));
    }

    QStringList problems = tableProblems(request.table);
    bool needsQuotedNames = false;
    bool writerCheckOff = false;
    QStringList fixes;          // the options that load the file as it is
    QStringList fixedColumns;   // the header names they rename
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const CsvColumnType &c = columns[i];
        const QString &name = c.name;
        const TeradataNameCheck check = checkTeradataName(name);
        if (check.problem == TeradataNameCheck::SpecialCharacter && check.quotable && request.quoteNames)
            needsQuotedNames = true;
        if (check.problem == TeradataNameCheck::Valid && needsWriterNameCheckOff(name))
            writerCheckOff = true;
        const int fileColumn = int(i) + (request.lineNumbers.isEmpty() ? 1 : 0);
        const QString label = c.lineNumber ? loadtext::lineNumbersLabel(name) : loadtext::columnLabel(fileColumn, name);
        const QString problem = nameProblem(label, check, request.quoteNames, true, name);
        if (problem.isEmpty())
            continue;
        problems << problem;
        // The new name is checked again: a suggestion taken by another column gets a number.
        QString suggestion = check.suggestion;
        for (int n = 2;; ++n) {
            bool taken = false;
            for (const CsvColumnType &other : columns)
                taken = taken || (&other != &c && other.name.compare(suggestion, Qt::CaseInsensitive) == 0);
            if (!taken)
                break;
            suggestion = check.suggestion + QString::number(n);
        }
        if (c.lineNumber) {
            fixes << loadtext::shellWord(QStringLiteral("--line-numbers=") + suggestion);
            continue;
        }
        // A renamed column is renamed again from its header's name.
        const QString from = c.headerName.isEmpty() ? survey.columns[fileColumn - 1].name : c.headerName;
        fixes << QStringLiteral("--rename ") + loadtext::shellWord(from + QLatin1Char('=') + suggestion);
        fixedColumns << from;
    }
    if (!problems.isEmpty()) {
        QString message = loadtext::namesRefused(int(problems.size()));
        for (const QString &p : problems)
            message += QStringLiteral("\n  ") + p;
        if (!fixes.isEmpty()) {
            // Renames given already stay in the command; the new ones replace any of the same column.
            QStringList kept;
            for (const QString &rename : request.renames) {
                const QString from = rename.left(rename.indexOf(QLatin1Char('=')));
                if (!fixedColumns.contains(from, Qt::CaseInsensitive))
                    kept << QStringLiteral("--rename ") + loadtext::shellWord(rename);
            }
            message += QLatin1Char('\n') + loadtext::renameFix((kept + fixes).join(QLatin1Char(' ')));
        }
        // One column whose name holds another separator: the file is most likely not comma-separated.
        const QString only = survey.columns.size() == 1 ? survey.columns.first().name : QString();
        if (only.contains(QLatin1Char(';')))
            message += QLatin1Char('\n') + loadtext::separatorHint(QStringLiteral("';'"), QStringLiteral(";"), request.csv).trimmed();
        else if (only.contains(QLatin1Char('\t')))
            message += QLatin1Char('\n') + loadtext::separatorHint(QStringLiteral("tabs"), QStringLiteral("\\t"), request.csv).trimmed();
        return fail(message);
    }

    IndexChoice index;
    if (request.noPrimaryIndex) {
        index.why = loadtext::indexNoneAsked();
    } else if (!request.primaryIndex.isEmpty()) {
        for (const QString &wanted : request.primaryIndex) {
            const CsvColumnType *match = nullptr;
            for (const CsvColumnType &c : columns)
                if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
                    match = &c;
            if (!match) {
                QStringList names;
                for (const CsvColumnType &c : columns)
                    names << c.name;
                return fail(loadtext::indexUnknown(wanted, names.join(QStringLiteral(", "))));
            }
            index.columns << match->name;
        }
        index.why = loadtext::indexAsked();
    } else {
        index = chooseIndex(columns, survey.sampledRows);
    }

    ActionItem *writer = session.prototype(QLatin1String(kWriterType));
    if (!writer)
        return fail(loadtext::noWriterType());

    const QString graphPath = QFileInfo(request.out.isEmpty() ? csvInfo.dir().filePath(csvInfo.completeBaseName() +
                                                                                        QLatin1String(kGraphExtension))
                                                              : request.out)
                                  .absoluteFilePath();
    if (OutputFile::pathTaken(graphPath) && !request.force) {
        const QFileInfo at(graphPath);
        return fail(at.isSymLink() ? loadtext::graphExistsAsLink(graphPath, at.symLinkTarget())
                                   : loadtext::graphExists(graphPath));
    }
    const QDir graphDir = QFileInfo(graphPath).dir();
    const QString statusPath = csvInfo.dir().filePath(csvInfo.completeBaseName() + QLatin1String(kStatusSuffix));

    QString password;
    if (readPassword(request.login, request.tdpid, &password))
        return fail(loadtext::noPassword());
    if (const QString refusal = logonPasswordRefusal(password); !refusal.isEmpty()) {
        password.fill(QLatin1Char('\0'));
        return fail(refusal);
    }
    if (password == defaultPassword())
        MainUI::addLog(MainUI::Error, loadtext::passwordIsDefault());

    const QString createText = createTable(request.table, columns, needsQuotedNames, index);
    // The host expands parameters in file names: the names go in escaped, so every character stays.
    const QString text = graphText(request, columns, GlobalParameters::escapeExpansion(graphDir.relativeFilePath(csvPath)),
                                   GlobalParameters::escapeExpansion(graphDir.relativeFilePath(statusPath)), password,
                                   createText, needsQuotedNames || writerCheckOff);
    password.fill(QLatin1Char('\0'));

    HostGraph graph;
    if (graph.loadFromString(text, graphPath, session.lookup(), &error))
        return fail(error);
    graph.setFilePath(graphPath);
    if (graph.saveFile(graphPath, &error))
        return fail(error);

    printColumns(survey, columns, request.sample > 0);
    QTextStream &o = out();
    o << loadtext::indexLine(index.columns.join(QStringLiteral(", ")), index.why) << '\n';
    o << '\n' << loadtext::createTableHeading() << '\n' << createText << ";\n\n"
      << loadtext::graphWritten(shownPath(graphPath), request.table, shownPath(statusPath), request.tdpid, request.login)
      << '\n';
    o.flush();
    return kSuccess;
}
