/*
 * Checks a Teradata load without sending a row: the script, the record layout, the logon, the
 * tables, sample rows and the machine. The constructor reads the script; the first row passed to
 * lookAtRow() fixes the columns and encoders and triggers the look at the database; each row is
 * then encoded into a scratch record and compared with the table's columns. Findings gather in one
 * list per subject, which finish() joins and closes with a verdict, so log() and problemCount()
 * are meaningful only after it. The check borrows the writer's run state and resets it at the end.
 */
#include "preflightcheck.h"

#include "databaselook.h"
#include "fastloadlook.h"
#include "preflightmessages.h"
#include "valuerules.h"
#include "platform/sharedmemoryroom.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "teradata/encoders.h"
#include "teradata/scriptbuilder.h"
#include "teradata/teradatamessages.h"
#include "teradata/teradatawriter.h"
#include "teradata/window/windowlayout.h"
#include "teradatanames/reservedwords.h"
#include "teradatanames/rowstatus.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstring>

using PreflightText::text;

namespace {

// FastLoad takes records of at most 64 KiB.
constexpr qint64 recordLimit = 64 * 1024;
// Lines about single rows; the rest is counted.
constexpr int rowLinesShown = 20;
// Characters of a value shown in a message before it is cut.
constexpr int valueShown = 60;

// The type of a DEFINE fragment: "C2(CHAR(20))," gives "CHAR(20)".
QString fieldType(const QString &fragment)
{
    // The outer pair of brackets is wanted, hence the first "(" and the last ")":
    // "C3(DECIMAL(10,2))," gives "DECIMAL(10,2)". A fragment without such a pair is returned
    // whole.
    const qsizetype open = fragment.indexOf(QLatin1Char('('));
    const qsizetype close = fragment.lastIndexOf(QLatin1Char(')'));
    return open >= 0 && close > open ? fragment.mid(open + 1, close - open - 1) : fragment;
}

// Turns a cell into the form refusalCode() and shown() work with. A null pointer or one of the
// missing marks below returns the CellValue as it was constructed.
CellValue cellOf(const OneRow &row, int column)
{
    CellValue v;
    const uint8_t *p = row.value(column);
    if (!p)
        return v;
    const int type = row.getMetaType(column).type;
    if (type == MetaInfo::Key) {
        // The bytes are copied because a cell need not be aligned for its type. All bits set marks
        // a missing key.
        quint32 k;
        std::memcpy(&k, p, sizeof k);
        if (k != 0xFFFFFFFFu) {
            v.kind = CellValue::Key;
            v.key = k;
        }
    } else if (type == MetaInfo::Float) {
        quint64 bits;
        std::memcpy(&bits, p, sizeof bits);
        // The missing mark is compared as bits: as a double, all bits set is a NaN, which is not
        // equal even to itself.
        if (bits != ~quint64(0)) {
            v.kind = CellValue::Float;
            v.text = row.col(column);
        }
    } else {
        uint32_t prefix = 0;
        const uint8_t *units = readTextPrefix(p, &prefix);
        // The prefix is the length plus one, so 0 is a missing text and 1 an empty one. A prefix
        // of 4 means 3 UTF-16 units, that is 6 bytes.
        if (prefix != 0) {
            v.kind = CellValue::Text;
            QString t(qsizetype(prefix - 1), Qt::Uninitialized);
            std::memcpy(t.data(), units, size_t(prefix - 1) * 2);
            v.text = t;
        }
    }
    return v;
}

QString shown(const CellValue &v)
{
    if (v.kind == CellValue::Missing)
        return text(PreflightText::rowMissingValue);
    const QString t = v.kind == CellValue::Key ? QString::number(v.key) : v.text;
    return t.size() > valueShown ? t.left(valueShown) + QStringLiteral("...") : t;
}

// A field of text (CHAR or VARCHAR) whose width the writer's Defs set.
bool isTextField(ColumnEncoder e)
{
    return e == encodeTextChar || e == encodeTextNumber || e == encodeTextVarChar;
}

QString statusMeaning(int status)
{
    return QString::fromLatin1(rowStatusMeaning(status));
}

} // namespace

// What the script does, read from its statements with the writer's own placeholders filled.
struct PreflightCheck::ScriptFacts
{
    QString table;
    QString errorTable1, errorTable2;
    bool begins = false, ends = false;
    // dropLeftUncreated follows the order of the statements: a DROP of the target sets it and a
    // later CREATE clears it. It stays true for a CREATE followed by a DROP, although
    // createsTarget is then true as well.
    bool dropsTarget = false, createsTarget = false, dropLeftUncreated = false;
    bool dropsError1 = false, dropsError2 = false;
};

PreflightCheck::PreflightCheck(TeradataWriter &w) : w(w)
{
    lookAtScript();
}

// Defined here because the unique_ptr needs the complete ScriptFacts to delete it, and that type
// is complete only in this source.
PreflightCheck::~PreflightCheck() = default;

int PreflightCheck::problemCount() const
{
    // Lines about single rows are left out, as finish() adds one summary line for them: 15
    // rejected rows count as one problem. The result is 0 until finish() has filled the list.
    return int(std::count_if(all.begin(), all.end(), [](const PreflightFinding &f) { return f.problem && !f.oneRow; }));
}

void PreflightCheck::add(QList<PreflightFinding> &to, bool problem, const QString &line)
{
    to << PreflightFinding{problem, line};
}

void PreflightCheck::lookAtScript()
{
    const TeradataWriterSettings &s = w.settings;
    script = std::make_unique<ScriptFacts>();
    ScriptFacts &f = *script;
    f.table = s.tableName.trimmed();
    // Placeholders are filled first, so that the names in the statements can be compared with the
    // table name from the settings.
    const QString filled = scriptFilledForChecks(s);
    errorTableNames(filled, s.tableName, &f.errorTable1, &f.errorTable2);

    for (const QString &statement : scriptStatements(filled)) {
        QString named;
        switch (checkedStatement(statement, &named)) {
        case CheckedStatement::BeginLoading:
            f.begins = true;
            break;
        case CheckedStatement::EndLoading:
            f.ends = true;
            break;
        case CheckedStatement::DropTable:
            // The target is tested before the error tables; a DROP of some other table is ignored.
            if (sameTableName(named, f.table)) {
                f.dropsTarget = f.dropLeftUncreated = true;
            } else if (sameTableName(named, f.errorTable1)) {
                f.dropsError1 = true;
            } else if (sameTableName(named, f.errorTable2)) {
                f.dropsError2 = true;
            }
            break;
        case CheckedStatement::CreateTable:
            if (sameTableName(named, f.table)) {
                f.createsTarget = true;
                f.dropLeftUncreated = false;
            }
            break;
        case CheckedStatement::Other:
            break;
        }
    }
    if (f.table.isEmpty())
        add(scriptLines, true, text(PreflightText::scriptNoTableName));
    if (!f.begins)
        add(scriptLines, true, text(PreflightText::scriptNoBegin));
    if (!f.ends)
        add(scriptLines, true, text(PreflightText::scriptNoEnd));
    if (f.dropLeftUncreated && !f.table.isEmpty())
        add(scriptLines, true, text(PreflightText::scriptDropWithoutCreate).arg(f.table));
    // If the script creates the target, the load will meet the columns of this text, not those of
    // a table that exists now. Otherwise lookAtTable() fills the columns from the database.
    if (f.createsTarget)
        columns = columnsOfCreateText(s.CreateTable);
}

void PreflightCheck::lookAtColumns(const OneRow &first)
{
    if (columnsLooked)
        return;
    columnsLooked = true;
    TeradataWriterSettings &s = w.settings;
    TeradataRunState &run = w.run;
    // Encoders, widths and names are appended per column below, so the lists have to start empty.
    run = TeradataRunState();
    if (!s.writeAllRows) {
        // If the test column is missing, that is reported once here, and the index below 0 makes
        // lookAtRow() look at the rows without a filter.
        testColumn = first.getIndexOfColumn(s.testCol);
        if (testColumn < 0)
            add(recordLines, true, text(PreflightText::recordNameProblem)
                                       .arg((TeradataText::text(TeradataText::testColumnNotFoundBegin) + s.testCol
                                             + TeradataText::text(TeradataText::testColumnNotFoundEnd)).trimmed()));
    }
    const QStringList names = s.writeAllColumns ? first.getColNamesDeep() : s.Columns;
    const int n = int(names.size());
    // One indicator bit per column, rounded up to whole bytes: 8 columns take 1 byte, 9 take 2.
    // These bytes lead the record, so its length starts with them.
    run.indicatorBytes = (n + 7) / 8;
    run.recordLength = run.indicatorBytes;
    QStringList fragments;
    bool namesFine = true;
    for (int j = 0; j < n; ++j) {
        const QString &name = names.at(j);
        // Holds the first problem found for this name; the later tests run only while it is empty,
        // so a name gets one line.
        QString problem;
        if (name.isEmpty()) {
            problem = TeradataText::text(TeradataText::columnWithoutName);
        } else if (s.checkColumnNames) {
            // Runs from the end of the name, so of several refused characters the last is
            // reported: of "éaü" it is the ü. Testing for 128 first keeps the index within the
            // ASCII range.
            for (qsizetype i = name.size() - 1; i >= 0 && problem.isEmpty(); --i) {
                const char16_t c = name.at(i).unicode();
                if (c >= 128 || !columnNameCharacters[c])
                    problem = TeradataText::text(TeradataText::columnSpecialCharacter).arg(name.at(i)).arg(name);
            }
        }
        if (problem.isEmpty() && !name.isEmpty() && name.at(0).unicode() < 128 && isNumberCharacter(name.at(0).unicode()))
            problem = TeradataText::text(TeradataText::columnStartsWithNumber).arg(name);
        if (problem.isEmpty() && isTeradataReservedWord(name))
            problem = TeradataText::text(TeradataText::columnReservedWord).arg(name);
        const int source = first.getIndexOfColumn(name);
        if (problem.isEmpty() && source < 0)
            problem = (TeradataText::text(TeradataText::columnNotFoundBegin) + name
                       + TeradataText::text(TeradataText::columnNotFoundEnd)).trimmed();
        if (!problem.isEmpty()) {
            add(recordLines, true, text(PreflightText::recordNameProblem).arg(problem));
            namesFine = false;
        }
        // A faulty name is still appended, so that index j means the same column in names,
        // sources, fragments and encoders. Its source may be -1, which does no harm since
        // namesFine then keeps lookAtRow() from encoding.
        run.columnNames.append(name);
        run.sourceColumns.push_back(source);
        fragments << selectEncoder(w, j, name, source >= 0 ? first.getMetaType(source).type : MetaInfo::Text);
    }
    for (const QString &fragment : std::as_const(fragments))
        fieldTypes << fieldType(fragment);
    // Possible only now, since selectEncoder() sets the widths. Fields that are not text are
    // passed over, as their width does not come from the Defs.
    for (int j = 0; j < n; ++j)
        if (run.fieldWidths.size() > size_t(j) && isTextField(run.encoders[size_t(j)]) && run.fieldWidths[size_t(j)] < 1) {
            add(recordLines, true, text(PreflightText::recordNameProblem)
                                       .arg(TeradataText::text(TeradataText::columnWidthBelowOne).arg(names.at(j)).arg(run.fieldWidths[size_t(j)])));
            namesFine = false;
        }
    if (run.recordLength > recordLimit) {
        // The widest fields, so that the user sees where the bytes go.
        std::vector<int> order(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            order[size_t(j)] = j;
        // Sorts column numbers and not the widths, so that name and type of the three widest can
        // still be looked up.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return run.fieldWidths[size_t(a)] > run.fieldWidths[size_t(b)]; });
        QStringList widest;
        for (size_t k = 0; k < order.size() && k < 3; ++k)
            widest << QStringLiteral("\"%1\" %2").arg(names.at(order[k]), fieldTypes.at(order[k]));
        add(recordLines, true, text(PreflightText::recordTooLong).arg(run.recordLength).arg(recordLimit).arg(widest.join(QStringLiteral(", "))));
    } else {
        add(recordLines, false, text(PreflightText::recordLength).arg(run.recordLength).arg(n));
    }
    // The gate for the row checks: lookAtRow() encodes only if each name is in order and the
    // record fits. A record of exactly 65536 bytes still passes.
    recordUsable = namesFine && run.recordLength <= recordLimit;
    if (recordUsable) {
        // The scratch record that the encoders fill again for each row; it has to be as long as a
        // whole record, as they write through raw pointers into it.
        record.assign(size_t(run.recordLength), 0);
        // Encoders log their warnings through the throttle: a check reports the rows itself.
        run.warningCount = 101;
    }
    // Has to come before the matching below, because it may fill the columns from the stored
    // definition of the table.
    lookAtTable();
    // Maps each field to its table column, -1 where there is none. Case is ignored, so a field
    // "Amount" finds a column AMOUNT.
    columnOf.assign(size_t(n), -1);
    for (int j = 0; j < n; ++j)
        for (qsizetype c = 0; c < columns.size(); ++c)
            if (columns.at(c).name.compare(names.at(j), Qt::CaseInsensitive) == 0)
                columnOf[size_t(j)] = int(c);
    lookAtDefines();
}

void PreflightCheck::lookAtDefines()
{
    // No known columns means that there is nothing to compare with; going on would report each
    // field as absent from the table.
    if (columns.isEmpty())
        return;
    const TeradataRunState &run = w.run;
    const QString table = script->table;
    for (int j = 0; j < int(run.columnNames.size()); ++j) {
        const QString &name = run.columnNames.at(j);
        const int c = columnOf[size_t(j)];
        if (c < 0) {
            add(scriptLines, true, text(PreflightText::columnNotInTable).arg(name, table));
            continue;
        }
        const TableColumn &col = columns.at(c);
        const ColumnEncoder e = run.encoders[size_t(j)];
        const bool charField = isTextField(e);
        // Fields are numbered from 1 in the script, so the field at index 0 is C1.
        const QString field = QStringLiteral("C%1").arg(j + 1);
        const QString &type = fieldTypes.at(j);
        // Widths count UTF-8 bytes, columns characters: a field may be wider than the column's
        // characters (new-load makes it so for accented text), not wider than they can ever take.
        if (charField && isTextType(col.type) && col.length > 0 && run.fieldWidths[size_t(j)] > utf8Capacity(col))
            add(scriptLines, true, text(PreflightText::fieldWiderThanColumn)
                                       .arg(field, type, name, typeText(col)).arg(utf8Capacity(col)));
        // Fields encoded by encodeTextNumber are not reported, though isTextField() counts them as
        // text.
        if ((e == encodeTextChar || e == encodeTextVarChar) && isNumericType(col.type))
            add(scriptLines, true, text(PreflightText::textFieldIntoNumber).arg(field, type, name, typeText(col)));
    }
    // The opposite direction: a table column that no field fills. It is a problem only if the
    // column is known to be NOT NULL and has no default, since the database then has no value to
    // put there.
    for (const TableColumn &col : std::as_const(columns)) {
        if (!col.nullKnown || !col.notNull || col.hasDefault)
            continue;
        bool filled = false;
        for (const QString &name : run.columnNames)
            filled = filled || name.compare(col.name, Qt::CaseInsensitive) == 0;
        if (!filled)
            add(scriptLines, true, text(PreflightText::columnNotFilled).arg(col.name, table));
    }
}

void PreflightCheck::lookAtTable()
{
    // Reached from the first row or, if none came, from finish(). The flag keeps the logon and the
    // findings to one time.
    if (tableLooked)
        return;
    tableLooked = true;
    const TeradataWriterSettings &s = w.settings;
    const ScriptFacts &f = *script;
    if (f.table.isEmpty())
        return;
    if (!QFileInfo(s.fastLoadPath).isFile()) {
        // Only a note, because lookAtMachine() reports the missing program as a problem; a second
        // one would count the same cause twice.
        add(logon, false, text(PreflightText::logonNotTried));
        return;
    }
    // The names go into FastLoad's script and the driver's requests as they stand.
    for (const QString &name : {f.table, f.errorTable1, f.errorTable2})
        if (!DatabaseLook::isPlainTableName(name)) {
            add(table, true, text(PreflightText::tableNameNotPlain).arg(text(PreflightText::notPlainName).arg(name)));
            return;
        }
    // The order of the three names matters: the layouts come back in it, target at index 0 and
    // error tables at 1 and 2.
    const FastLoadLook look = lookThroughFastLoad(s, {f.table, f.errorTable1, f.errorTable2});
    switch (look.outcome) {
    case FastLoadLook::LoggedOn:
        loggedOn = true;
        add(logon, false, text(PreflightText::logonAccepted).arg(s.tdPID, s.login));
        break;
    case FastLoadLook::Refused:
        add(logon, true, text(PreflightText::logonRefused).arg(s.tdPID, s.login, look.reason));
        break;
    case FastLoadLook::Unreachable:
        add(logon, true, text(PreflightText::systemUnreachable).arg(s.tdPID, look.reason));
        break;
    case FastLoadLook::NotStarted:
        add(machine, true, text(PreflightText::fastLoadNotRunnable).arg(s.fastLoadPath, look.reason));
        add(logon, false, text(PreflightText::logonNotTried));
        // Returns at once, whereas the other failed outcomes go on to the note that the table
        // checks were skipped.
        return;
    case FastLoadLook::Failed:
        add(logon, true, look.reason.isEmpty() ? text(PreflightText::logonFailedNoReason).arg(look.exitCode)
                                               : text(PreflightText::logonRefused).arg(s.tdPID, s.login, look.reason));
        break;
    }
    if (!loggedOn) {
        add(table, false, text(PreflightText::tableChecksSkipped));
        return;
    }
    const TableLayout &target = look.tables.at(0);
    // Connects only when first asked. If neither the target nor an error table exists, no ODBC
    // logon is made.
    DatabaseLook database(s);
    if (!target.exists) {
        // A missing target is a problem only if the script does not create it.
        add(table, !f.createsTarget, text(f.createsTarget ? PreflightText::tableMissingCreated
                                                         : PreflightText::tableMissingNotCreated).arg(f.table));
    } else {
        const TableState state = database.state(f.table);
        switch (state.kind) {
        case TableState::Locked:
            // Reported as a problem even if the script drops the target; the text then tells which
            // of the two cases it is.
            add(table, true, text(PreflightText::tableLocked)
                                 .arg(f.table,
                                      text(f.dropsTarget ? PreflightText::lockedScriptDrops : PreflightText::lockedScriptKeeps),
                                      w.globalParameters && !w.globalParameters->graphFilePath.isEmpty()
                                          ? w.globalParameters->graphFilePath : QStringLiteral("GRAPH")));
            break;
        case TableState::Rows:
        case TableState::Missing:
            // The Missing state carries 0 rows and so gets the same line as an empty table. With
            // rows in it, the table is a problem unless the script drops it, since FastLoad loads
            // only into an empty table.
            if (state.rows == 0)
                add(table, false, text(PreflightText::tableEmpty).arg(f.table));
            else if (f.dropsTarget)
                add(table, false, text(PreflightText::tableRowsDropped).arg(f.table).arg(state.rows));
            else
                add(table, true, text(PreflightText::tableRowsKept).arg(f.table).arg(state.rows));
            break;
        case TableState::Unknown:
            // With a DROP in the script the number of rows does not matter, so the failed count is
            // worth a note and no more.
            if (f.dropsTarget)
                add(table, false, text(PreflightText::tableExistsDropped).arg(f.table));
            else
                add(table, true, text(PreflightText::tableExistsUnknownRows).arg(f.table, state.reason));
            break;
        }
        if (!f.createsTarget) {
            // The table the load will find: its stored definition tells NOT NULL and DEFAULT, the
            // SHOW listing only names and types.
            QString reason;
            const QString create = database.createText(f.table, &reason);
            // The layout of the SHOW listing steps in twice: when the definition cannot be read,
            // and when no columns can be found in it.
            columns = create.isEmpty() ? columnsOfLayout(target.fields) : columnsOfCreateText(create);
            if (columns.isEmpty())
                columns = columnsOfLayout(target.fields);
        }
        if (state.kind == TableState::Locked)
            return; // its error tables belong to that load
    }
    // The index is the table's place in the list given to lookThroughFastLoad(). The names are
    // references into the script facts, which outlive this array.
    const struct { const QString &name; bool dropped; int index; } errorTables[] = {
        {f.errorTable1, f.dropsError1, 1}, {f.errorTable2, f.dropsError2, 2}};
    for (const auto &e : errorTables) {
        if (!look.tables.at(e.index).exists)
            continue;
        const TableState state = database.state(e.name);
        // Without a count the line stays, with nothing in the place for the rows; that the table
        // exists is already known from FastLoad.
        const QString rows = state.kind == TableState::Rows ? text(PreflightText::errorTableRows).arg(state.rows) : QString();
        add(table, !e.dropped, text(e.dropped ? PreflightText::errorTableLeftDropped : PreflightText::errorTableLeftKept)
                                   .arg(e.name, rows));
    }
}

void PreflightCheck::rowFinding(const QString &line)
{
    // Keeps the report short when many rows fail: of 25 bad rows, 20 get a line and finish() adds
    // one that speaks of 5 more.
    if (rowLines.size() < rowLinesShown)
        rowLines << PreflightFinding{true, line, true};
    else
        ++rowLinesDropped;
}

void PreflightCheck::lookAtRow(const OneRow &row)
{
    if (!columnsLooked)
        lookAtColumns(row);
    // Counted before the filter, so that the number in a message is the row's place in the input,
    // starting at 1, and not its place among the rows sent.
    ++rowsLooked;
    // The rows the writer's filter skips are not sent: nothing to look at in them.
    if (!recordUsable || (testColumn >= 0 && row.col(testColumn) != w.settings.testValue))
        return;
    TeradataRunState &run = w.run;
    run.rowNumber = rowsLooked;
    run.rowStatus = RowStatus::Sent;
    // The pointers go back to the start of the record for each row. Indicator bytes come first and
    // are cleared, so that no bit of the previous row remains; the field data starts right behind
    // them, with 9 columns at byte 2.
    run.indicatorPos = record.data();
    std::memset(record.data(), 0, size_t(run.indicatorBytes));
    run.writePos = record.data() + run.indicatorBytes;
    const size_t n = run.encoders.size();
    for (size_t j = 0; j < n; ++j) {
        // An encoder returns true to reject the row. The first rejection ends the look at this
        // row, so it is counted once however many of its fields are faulty.
        if (run.encoders[j](w, int(j), row.value(run.sourceColumns[j]))) {
            ++rowsRejected;
            rowFinding(text(PreflightText::rowRejected)
                           .arg(rowsLooked)
                           .arg(run.columnNames.at(int(j)), shown(cellOf(row, run.sourceColumns[j])))
                           .arg(run.rowStatus)
                           .arg(statusMeaning(run.rowStatus)));
            return;
        }
    }
    // A second pass, for rows that the encoders accept but the database would put into the first
    // error table. It starts only after all fields are encoded, so a row counts as rejected or as
    // refused, not as both.
    for (size_t j = 0; j < n; ++j) {
        const int c = columnOf.size() > j ? columnOf[j] : -1;
        if (c < 0)
            continue;
        const CellValue v = cellOf(row, run.sourceColumns[j]);
        // A code other than 0 is the reason for the refusal; as above, the first one ends the row.
        if (const int code = refusalCode(columns.at(c), v)) {
            ++rowsErrorTable;
            rowFinding(text(PreflightText::rowErrorTable1)
                           .arg(rowsLooked)
                           .arg(run.columnNames.at(int(j)), shown(v))
                           .arg(code)
                           .arg(refusalMeaning(code)));
            return;
        }
    }
}

void PreflightCheck::lookAtMachine()
{
    const TeradataWriterSettings &s = w.settings;
    const QFileInfo fastLoad(s.fastLoadPath);
    // An empty path is tested first. These findings use the file's properties alone; the program
    // is not started here.
    if (s.fastLoadPath.isEmpty() || !fastLoad.isFile())
        add(machine, true, text(PreflightText::fastLoadNotFound).arg(s.fastLoadPath));
    else if (!fastLoad.isExecutable())
        add(machine, true, text(PreflightText::fastLoadNotRunnable).arg(s.fastLoadPath, QStringLiteral("it is not executable")));
    const QString module = inmodModulePath();
    if (!QFileInfo(module).isFile())
        add(machine, true, text(PreflightText::inmodNotFound).arg(module));

    windowlayout::WindowSizes sizes;
    std::string error;
    // If no row came, the length is still 0 and 1 is used instead, so that the shared memory can
    // be judged from the buffer setting alone. This reads the run state, which finish() therefore
    // resets only afterwards.
    const uint32_t recordLength = uint32_t(std::max<int32_t>(w.run.recordLength, 1));
    // Both this call and sharedMemoryRoom() return true on failure, with the cause in error.
    if (windowlayout::computeWindowSizes(recordLength, s.memoryBufferSize, &sizes, &error)) {
        add(machine, true, text(PreflightText::windowRefused).arg(QString::fromStdString(error)));
        return;
    }
    uint64_t room = 0;
    if (platform::sharedMemoryRoom(&room, &error)) {
        // Not knowing the room is a note and no problem; only a size known to be too small counts
        // against the load.
        add(machine, false, text(PreflightText::shmUnknown).arg(QString::fromStdString(error)));
        return;
    }
    if (room < sizes.totalSize)
        add(machine, true, text(PreflightText::shmTooSmall).arg(room).arg(sizes.totalSize).arg(s.memoryBufferSize));
}

void PreflightCheck::finish(Source source)
{
    // Without a row the columns cannot be checked, but the logon and the table still can, so that
    // look is made up for here. The source decides which reason is given for the missing record
    // check.
    if (!columnsLooked) {
        add(recordLines, false, text(source == SourceRead ? PreflightText::recordNoRows : PreflightText::recordNotLooked));
        lookAtTable();
    }
    lookAtMachine();
    // No summary if the record was unusable: the rows were counted but not encoded, and a line
    // about them would suggest that they had been checked.
    if (recordUsable) {
        if (rowLinesDropped > 0)
            rowLines << PreflightFinding{true, text(PreflightText::rowsMore).arg(rowLinesDropped), true};
        if (rowsRejected + rowsErrorTable == 0)
            add(rowLines, false, text(PreflightText::rowsLooked).arg(rowsLooked));
        else
            add(rowLines, true, text(PreflightText::rowsProblems).arg(rowsLooked).arg(rowsRejected).arg(rowsErrorTable));
    }
    // Fixes the order of the report, whatever order the findings were made in. The lists are
    // copied, so a finding added to them later does not appear.
    all = logon + table + scriptLines + recordLines + rowLines + machine;
    // Counted after the lists are joined, because problemCount() reads the joined list. The
    // verdict itself is no problem, so adding it leaves the count as it is.
    const int problems = problemCount();
    all << PreflightFinding{false, problems == 0 ? text(PreflightText::verdictClean)
                                                 : text(PreflightText::verdictProblems).arg(problems)};
    // Drops what the check put into the writer, such as the encoders and the raised warning count,
    // as well as the pointers into the scratch record, which dies with this object.
    w.run = TeradataRunState();
}

void PreflightCheck::log() const
{
    for (const PreflightFinding &f : all)
        MainUI::addLog(f.problem ? MainUI::Error : MainUI::Report, f.text);
}

QString preflightPanelTitle()
{
    return text(PreflightText::panelTitle);
}

QString preflightLineForPanel(const PreflightFinding &finding)
{
    return text(finding.problem ? PreflightText::panelProblem : PreflightText::panelNote).arg(finding.text);
}

bool runTeradataWriterCheck(ActionItem *action)
{
    // The cast is not checked, so the action passed in has to be a TeradataWriter.
    auto &w = static_cast<TeradataWriter &>(*action);
    // A negative limit reads the input to its end, and 0 reads no row at all, which still leaves
    // the script, table and machine checks. Without global parameters 1000 rows are read.
    const qint64 limit = w.globalParameters ? w.globalParameters->checkRows : 1000;
    PreflightCheck check(w);
    for (qint64 n = 0; limit < 0 || n < limit; ++n) {
        // A run that was stopped or has failed elsewhere ends the check without a report. It is
        // asked before each row, so a long input can be left early.
        if (w.globalParameters && w.globalParameters->runState != GlobalParameters::Running)
            return true;
        const OneRow *row = w.getNextRowFromInPin(0);
        if (!row)
            break;
        check.lookAtRow(*row);
    }
    // Has to come before log() and problemCount(), as both read the list it builds.
    check.finish();
    check.log();
    // Problems fail the run through the run state and hasError; the return value is true either
    // way.
    if (check.problemCount() > 0) {
        if (w.globalParameters)
            w.globalParameters->runState = GlobalParameters::Failed;
        w.hasError = 1;
    }
    return true;
}
