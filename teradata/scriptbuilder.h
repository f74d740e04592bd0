// The FastLoad script of a TeradataWriter run: the record columns with their encoders, and the script
// text filled from the template in the Script setting.
//
// Both steps run once per run, in the host's worker thread, on the first input row the run accepts:
// prepareRecordColumns first, then (after the memory window exists) buildScript.
#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <span>
#include <string_view>

class OneRow;
class TeradataWriter;

// The three column lists of the script, in record order, without their final commas.
struct RecordColumnLists
{
    QString defineFields;   // C1(INTEGER),C2(CHAR(20))
    QString insertNames;    // "id","name"
    QString insertValues;   // :C1,:C2
};

// The characters a column name may hold when the checkColumnNames setting is on, indexed by code unit
// below 128: A-Z, a-z, 0-9, "_" and ".". Nothing of code 128 or more.
inline constexpr std::array<bool, 128> columnNameCharacters = [] {
    std::array<bool, 128> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = table[c + ('a' - 'A')] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    table['_'] = table['.'] = true;
    return table;
}();


// Decides the record columns of the run and fills w.run: columnNames, sourceColumns (input column per
// record column), encoders and fieldWidths (through selectEncoder), indicatorBytes = (n + 7) / 8 and
// recordLength = indicatorBytes + the field widths; fills the three lists; logs "FastLoad: RowSize=..."
// at level 4. The record columns are all input columns of `row` in input order when writeAllColumns
// is on, else the Columns setting in its order.
// Returns true on failure, with the message in *errorMessage (the caller logs it at level 1 and fails
// the run); the run state and the lists are then partly filled and must not be used. Checks per
// column, in record order: a name, admissible characters (with checkColumnNames; the offending
// character nearest the end is named), no number character first, no reserved word, the column exists
// in the input, a CHAR width of at least 1 byte, a record length within 32 bits.
[[nodiscard]] bool prepareRecordColumns(TeradataWriter &w, const OneRow &row, RecordColumnLists &lists,
                                        QString *errorMessage);

// Fills the Script setting's placeholders, each everywhere and without regard to letter case, in this
// order: <MaxSession> ("*" for 0), <MinSession>, <TDPID>, <Login>, <TableName>, <CreateTable>, <Defines>,
// <Insert>, then (when outputScript is on) logs the script at level 4, then <Notify> (the module and the
// notification text "windowSize windowName") and last <Password>, so the log never holds the password.
// A placeholder inside an inserted value is replaced only when its own step comes later.
// Does not fail.
QString buildScript(const TeradataWriter &w, const RecordColumnLists &lists, const QString &modulePath,
                    const QString &windowName, quint32 windowSize);

// Looks, before anything of the run exists, at what the script would do to the user's table. The
// Script setting is read with its <TableName> and <CreateTable> placeholders filled; statements are
// split at semicolons outside quotes, comments dropped. True on failure with the message in
// *errorMessage (logged at level 1, the run fails, nothing is dropped or created):
//   - the tableName setting is empty;
//   - there is no BEGIN LOADING, or no END LOADING statement (FastLoad would load nothing, or pause the
//     load and apply nothing);
//   - a DROP TABLE of the target table is not followed by a CREATE TABLE (or CT) of it, which is what the
//     default script does when the CreateTable setting is empty: the user's table would be gone.
[[nodiscard]] bool checkScriptBeforeLoad(const struct TeradataWriterSettings &settings, QString *errorMessage);

// The statements of a script: split at semicolons outside single and double quotes, with /* */ and
// -- comments removed and white space collapsed; empty statements are left out.
QStringList scriptStatements(const QString &script);

// The Script setting as the checks of a script read it: <TableName> and <CreateTable> filled, each
// generated statement (defines, insert, notify) standing for an empty statement, the password (which
// may hold quotes) for nothing.
QString scriptFilledForChecks(const struct TeradataWriterSettings &settings);

// What a statement of scriptStatements() is to the checks of a script. For a DROP TABLE and a CREATE
// TABLE (or CT), *table is the table it names, as written.
enum class CheckedStatement { BeginLoading, EndLoading, DropTable, CreateTable, Other };
CheckedStatement checkedStatement(const QString &statement, QString *table);

// Two table names name one table as the database compares them: without double quotes, letter case
// ignored.
bool sameTableName(QString a, QString b);

// The two error tables of the script's "BEGIN LOADING t ERRORFILES e1, e2" (the default script's
// "<table>_Ombrix_error_1" and "_2" when the script names none).
void errorTableNames(const QString &script, const QString &tableName, QString *table1, QString *table2);

// The INMOD and notification-exit module: the short form of the host executable's folder followed by
// "/OmbrixTeradata.dll" (Windows) or "/OmbrixTeradata.so" (Linux). Compute it once per run.
QString inmodModulePath();
