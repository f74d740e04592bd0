// The texts the user sees from `ombrix new-load`, from the progress line of `ombrix run` and from the
// summary after a load: written once, here.
#pragma once
#include "teradatanames/rowstatus.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace loadtext {

// ---- new-load: the CSV file
inline QString csvMissing(const QString &path)
{
    return QStringLiteral("Cannot read CSV file '%1': no such file").arg(path);
}
inline QString csvUnreadable(const QString &path, const QString &cause)
{
    return QStringLiteral("Cannot read CSV file '%1': %2").arg(path, cause);
}
inline QString csvEmpty(const QString &path)
{
    return QStringLiteral("CSV file '%1' is empty: it needs a header row naming the columns, then the rows")
        .arg(path);
}
inline QString csvHeaderOnly(const QString &path)
{
    return QStringLiteral("CSV file '%1' has a header (line 1) but no rows: nothing to load").arg(path);
}
inline QString csvNoRows(const QString &path)
{
    return QStringLiteral("CSV file '%1' has no rows: nothing to load").arg(path);
}
inline QString csvAtLine(const QString &path, qint64 line, const QString &cause)
{
    return QStringLiteral("CSV file '%1', line %2: %3").arg(path).arg(line).arg(cause);
}
inline QString emptyHeader() { return QStringLiteral("the header row is empty"); }
inline QString columnWithoutName(int column)
{
    return QStringLiteral("column %1 of the header has no name").arg(column);
}
inline QString duplicateColumn(int first, int second, const QString &name)
{
    return QStringLiteral("columns %1 and %2 of the header are both named '%3' (Teradata names ignore letter case)")
        .arg(first)
        .arg(second)
        .arg(name);
}
// The fields at their widest make a record FastLoad cannot take. %2 the bytes, %3 the limit, %4 the widest
// columns with their fields.
inline QString recordTooWide(const QString &path, qint64 bytes, qint64 limit, const QString &widest)
{
    return QStringLiteral("CSV file '%1': a row of its columns at their widest takes %2 bytes, more than the %3 bytes "
                          "a FastLoad record may have (the widest: %4); nothing was written: leave columns out of "
                          "the file or shorten their longest values")
        .arg(path)
        .arg(bytes)
        .arg(limit)
        .arg(widest);
}
// After a header's blank or repeated name: the options that skip the header line and name every column.
// %1 the cause above, %2 the options.
inline QString headerNamesFix(const QString &cause, const QString &options)
{
    return QStringLiteral("%1; to load the file as it is, run new-load again with: %2").arg(cause, options);
}
// An option as the user types it in a shell: quoted when it holds anything but plain characters.
inline QString shellWord(const QString &word)
{
    const auto plain = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringView(u"_=.,:/+@%-").contains(c);
    };
    if (!word.isEmpty() && std::all_of(word.begin(), word.end(), plain))
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
inline QString raggedRow(qint64 fields, int header)
{
    return QStringLiteral("%1 fields where the header has %2").arg(fields).arg(header);
}
inline QString mixedLineEndings(const char *kind, qint64 firstLine, const char *firstKind)
{
    return QStringLiteral("the line ends in %1 where line %2 ends in %3: mixed line endings (convert the file "
                          "to one kind)")
        .arg(QLatin1String(kind))
        .arg(firstLine)
        .arg(QLatin1String(firstKind));
}
inline QString bareCarriageReturn()
{
    return QStringLiteral("a carriage return (CR) without a line feed: lines must end in LF or CR LF");
}
inline QString quoteInsideField(int column)
{
    return QStringLiteral("a quote inside an unquoted field (column %1)").arg(column);
}
inline QString charactersAfterQuote(int column)
{
    return QStringLiteral("characters follow a closing quote (column %1)").arg(column);
}
inline QString quoteNotClosed() { return QStringLiteral("a quoted field is not closed"); }
inline QString headerColumnLabel(int column) { return QStringLiteral("column %1 of the header").arg(column); }
inline QString valueColumnLabel(const QString &name) { return QStringLiteral("column '%1'").arg(name); }
inline QString notUtf8(const QString &columnLabel, qsizetype byteNumber, unsigned byte, const QString &path)
{
    return QStringLiteral("%1 holds text that is not valid UTF-8 (byte %2 of the value is 0x%3): convert the "
                          "file to UTF-8, for example with iconv -f WINDOWS-1252 -t UTF-8 '%4' > converted.csv "
                          "(with the file's own encoding after -f)")
        .arg(columnLabel, QString::number(byteNumber),
             QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')), path);
}
inline QString notKey(const QString &value, const QString &column)
{
    return QStringLiteral("'%1' in column '%2' is not a key (a whole number from 0 to 4294967294)").arg(value, column);
}
inline QString notFloat(const QString &value, const QString &column)
{
    return QStringLiteral("'%1' in column '%2' is not a number").arg(value, column);
}
inline QString floatOutOfRange(const QString &value, const QString &column)
{
    return QStringLiteral("'%1' in column '%2' is a number beyond the range of a double (it would become infinity "
                          "or zero)")
        .arg(value, column);
}
inline QString textTooLong(const QString &column)
{
    return QStringLiteral("the text in column '%1' is too long").arg(column);
}
inline QString lineNumberTooLarge(const QString &column)
{
    return QStringLiteral("the line number is too large for the line-number column '%1' (a key: at most "
                          "4294967294)")
        .arg(column);
}
// Why the reader took the column as key or float, appended to a refused value.
inline QString typeBySuffix(const char *suffix)
{
    return QStringLiteral(", as its header suffix %1 says").arg(QLatin1String(suffix));
}
inline QString typeByColumnList(const QString &column, const QString &type)
{
    return QStringLiteral("; the graph's column list reads column '%1' as %2: make the graph again with new-load "
                          "(its types come from every row), or give the column the type text there")
        .arg(column, type);
}

// A one-field header holding another separator: %1 the separator as shown (';' or a tab), %2 its Python
// spelling, %3 the file.
inline QString separatorHint(const QString &shown, const QString &python, const QString &path)
{
    return QStringLiteral(" (the header holds %1 and no comma: the file looks separated by %1, and CSV files are "
                          "read separated by commas only; convert it first, for example with python3 -c \"import "
                          "csv,sys; csv.writer(sys.stdout).writerows(csv.reader(sys.stdin, delimiter='%2'))\" < '%3' "
                          "> converted.csv)")
        .arg(shown, python, path);
}
// %1 the lines above the line that failed: with them skipped, that line is read as the header.
inline QString headerOptionsHint(qint64 linesAbove)
{
    return QStringLiteral(" (lines above the header? --skip-lines %1 skips them, so that line %2 is the header; a "
                          "file without a header takes --no-header)")
        .arg(linesAbove)
        .arg(linesAbove + 1);
}
inline QString cellOfType(const QString &cell, const QString &type)
{
    return QStringLiteral("'%1' fits %2").arg(cell, type);
}
inline QString headerAllNumbers() { return QStringLiteral("every field of it is a number"); }
inline QString headerFitsTypes(const QString &examples)
{
    return QStringLiteral("its fields have the types of the rows below (%1)").arg(examples);
}
inline QString headerLooksLikeData(const QString &path, qint64 line, const QString &why)
{
    return QStringLiteral("CSV file '%1', line %2 is read as the header, but it looks like data: %3. A file "
                          "without a header takes --no-header (columns c1, c2, ..., or --names a,b,c); lines above "
                          "the header are skipped with --skip-lines N; if it is the header (years as column names, "
                          "say), --header keeps it")
        .arg(path, QString::number(line), why);
}
inline QString namesCountMismatch(int names, int fields)
{
    return QStringLiteral("--names gives %1 names but the first record has %2 fields").arg(names).arg(fields);
}
inline QString valuePastSample(const QString &value, const QString &column, const QString &type, qint64 sampled)
{
    return QStringLiteral("'%1' in column '%2' does not fit %3, the type the first %4 rows gave it: leave out "
                          "--sample to type every column from every row")
        .arg(value, column, type, QString::number(sampled));
}
inline QString numbersAsVarChar(const QString &column, const QString &value, qint64 line)
{
    return QStringLiteral("column '%1' holds numbers but is typed VARCHAR: a FLOAT would not keep its value '%2' "
                          "(line %3) exactly")
        .arg(column, value, QString::number(line));
}

// ---- readCSV: the graph's column list against the header
inline QString columnListMismatch(const QString &path, qint64 line, int column, const QString &header,
                                  const QString &listed)
{
    const QString at = QStringLiteral("CSV file '%1', line %2: ").arg(path, QString::number(line));
    if (header.isEmpty())
        return at + QStringLiteral("the graph's column list names column %1 '%2', which the header does not have")
                        .arg(QString::number(column), listed);
    if (listed.isEmpty())
        return at + QStringLiteral("the header's column %1 '%2' is not in the graph's column list")
                        .arg(QString::number(column), header);
    return at + QStringLiteral("column %1 is '%2' in the header but '%3' in the graph's column list")
                    .arg(QString::number(column), header, listed);
}
inline QString columnCountMismatch(const QString &path, int listed, int fields)
{
    return QStringLiteral("CSV file '%1': the graph's column list names %2 columns of the file but its first record "
                          "has %3 fields").arg(path).arg(listed).arg(fields);
}
inline QString badSkipLines(const QString &path)
{
    return QStringLiteral("readCSV of '%1': skipLines must be a number of lines from 0 up").arg(path);
}
inline QString noHeaderNeedsColumns(const QString &path)
{
    return QStringLiteral("readCSV of '%1': header='no' needs the graph's column list to name the columns")
        .arg(path);
}
inline QString lineNumberNotKey(const QString &path, const QString &column)
{
    return QStringLiteral("readCSV of '%1': the line-number column '%2' must have the type key").arg(path, column);
}
inline QString columnListBadType(const QString &path, const QString &column)
{
    return QStringLiteral("CSV file '%1': the graph's column list gives column '%2' a type other than key, float or "
                          "text")
        .arg(path, column);
}
inline QString columnTypeMismatch(const QString &path, qint64 line, const QString &column, const QString &header,
                                  const QString &listed)
{
    return QStringLiteral("CSV file '%1', line %2: column '%3' is %4 by its header suffix but %5 in the graph's "
                          "column list")
        .arg(path, QString::number(line), column, header, listed);
}

// ---- new-load: names
inline QString namesRefused(int count)
{
    return QStringLiteral("%1 name(s) cannot be used in Teradata; nothing was written:").arg(count);
}
inline QString valueTooWide(const QString &column, qint64 chars, qint64 bytes, int maxChars, int maxBytes)
{
    return QStringLiteral("%1 holds a value of %2 characters (%3 bytes), more than a FastLoad field can carry "
                          "(a row is at most 64 KiB: a text of at most %4 characters and %5 bytes)")
        .arg(column)
        .arg(chars)
        .arg(bytes)
        .arg(maxChars)
        .arg(maxBytes);
}
inline QString columnLabel(int column, const QString &name)
{
    return QStringLiteral("column %1 '%2'").arg(column).arg(name);
}
inline QString tableLabel(const QString &name) { return QStringLiteral("--table '%1'").arg(name); }
inline QString nameTooLong(const QString &label, int max, const QString &suggestion)
{
    return QStringLiteral("%1 is longer than %2 characters: give it a new name (for example '%3')")
        .arg(label)
        .arg(max)
        .arg(suggestion);
}
inline QString nameStartsWithNumber(const QString &label, const QString &suggestion)
{
    return QStringLiteral("%1 starts with a digit, a blank or a full stop, which the writer cannot load even "
                          "quoted: give it a new name (for example '%2')")
        .arg(label, suggestion);
}
inline QString tableNameReserved(const QString &label, const QString &suggestion)
{
    return QStringLiteral("%1 is a Teradata reserved word: choose another table name (for example '%2')")
        .arg(label, suggestion);
}
inline QString tableNameStartsWithNumber(const QString &label, const QString &suggestion)
{
    return QStringLiteral("%1 starts with a digit, a blank or a full stop: choose another table name (for "
                          "example '%2')")
        .arg(label, suggestion);
}
inline QString nameReserved(const QString &label, const QString &suggestion)
{
    return QStringLiteral("%1 is a Teradata reserved word, which the writer cannot load even quoted: give it a "
                          "new name (for example '%2')")
        .arg(label, suggestion);
}
inline QString nameSpecialQuotable(const QString &label, const QString &character, const QString &suggestion,
                                   const QString &quoted)
{
    return QStringLiteral("%1 holds '%2' (plain Teradata names are letters, digits, _, $ and #): give it a new name "
                          "(for example '%3'), or keep it quoted as %4 with --quote-names")
        .arg(label, character, suggestion, quoted);
}
inline QString nameSpecial(const QString &label, const QString &character, const QString &suggestion)
{
    return QStringLiteral("%1 holds '%2' (plain Teradata names are letters, digits, _, $ and #): give it a new name "
                          "(for example '%3')")
        .arg(label, character, suggestion);
}
inline QString renameFix(const QString &options)
{
    return QStringLiteral("To load the file as it is, run new-load again with: %1").arg(options);
}
inline QString renameUnknown(const QString &rename, const QString &from, const QString &columns)
{
    return QStringLiteral("--rename %1: the CSV has no column '%2' (its columns: %3)").arg(rename, from, columns);
}
inline QString renamedTwice(int first, int second, const QString &name)
{
    return QStringLiteral("columns %1 and %2 would both be named '%3' (Teradata names ignore letter case): "
                          "give one of them another --rename")
        .arg(QString::number(first), QString::number(second), name);
}
inline QString indexLine(const QString &columns, const QString &why)
{
    if (columns.isEmpty())
        return QStringLiteral("No primary index: %1.").arg(why);
    return QStringLiteral("Primary index: %1 (%2).").arg(columns, why);
}
inline QString indexLineNumbers()
{
    return QStringLiteral("the line numbers: every row has its own, so the rows spread evenly");
}
inline QString indexDistinct(qint64 distinct, qint64 rows, bool estimated)
{
    if (distinct >= rows && !estimated)
        return QStringLiteral("its values are all distinct, so the rows spread evenly");
    return QStringLiteral("its values are nearly all distinct (%1%2 in %3 rows), so the rows spread evenly")
        .arg(estimated ? QStringLiteral("about ") : QString(), QString::number(std::min(distinct, rows)),
             QString::number(rows));
}
inline QString indexMostDistinct(qint64 distinct, qint64 rows, bool estimated)
{
    return QStringLiteral("no column is nearly all distinct; this one has the most values, %1%2 in %3 rows")
        .arg(estimated ? QStringLiteral("about ") : QString(), QString::number(distinct), QString::number(rows));
}
inline QString indexNone(const QString &best, qint64 distinct, qint64 rows)
{
    return QStringLiteral("no column has enough distinct values to spread the rows (the most: '%1', %2 in %3 "
                          "rows); Teradata spreads the rows of a table without one at random; choose one with "
                          "--primary-index COL")
        .arg(best, QString::number(distinct), QString::number(rows));
}
inline QString indexNoneAllFloat()
{
    return QStringLiteral("every column is FLOAT, which spreads rows badly; choose one with --primary-index COL");
}
inline QString indexNoneAsked() { return QStringLiteral("--no-primary-index"); }
inline QString indexAsked() { return QStringLiteral("chosen with --primary-index"); }
inline QString indexUnknown(const QString &column, const QString &columns)
{
    return QStringLiteral("--primary-index: the table has no column '%1' (its columns: %2)").arg(column, columns);
}

// ---- new-load: the rest
inline QString graphExists(const QString &path)
{
    return QStringLiteral("The graph '%1' exists already: give another --out, or --force to replace it").arg(path);
}
// A symbolic link at the graph's path, dangling or not, is taken as the file it stands for.
inline QString graphExistsAsLink(const QString &path, const QString &target)
{
    return QStringLiteral("The graph '%1' exists already as a symbolic link to '%2': give another --out, or --force "
                          "to replace it")
        .arg(path, target);
}
inline QString passwordPrompt(const QString &login, const QString &tdpid)
{
    return QStringLiteral("Password of %1 on %2: ").arg(login, tdpid);
}
inline QString noPassword()
{
    return QStringLiteral("No password on standard input: new-load reads the Teradata password from the first "
                          "line of standard input (never from the command line)");
}
inline QString passwordIsDefault()
{
    return QStringLiteral("The password equals the default password (OMBRIX_DEFAULT_PASSWORD or the built-in "
                          "one), so the graph stores none: its runs take the default password of the machine "
                          "that runs them");
}
inline QString noWriterType()
{
    return QStringLiteral("The plug-in module has no TeradataWriter action: new-load needs it");
}
inline QString columnsHeading(const QString &path, qint64 rows, qint64 sampled, bool all)
{
    if (all)
        return QStringLiteral("Columns of %1 (%2 rows, types from every row):").arg(path).arg(rows);
    return QStringLiteral("Columns of %1 (%2 rows, types from the first %3 (--sample) with room to grow; every "
                          "later row fits them):")
        .arg(path)
        .arg(rows)
        .arg(sampled);
}
inline QString lineNumberReadAs() { return QStringLiteral("line number"); }
inline QString noteLine(const QString &note) { return QStringLiteral("Note: %1").arg(note); }
inline QString surveyProgress(const QString &path, int percent, qint64 rows)
{
    return QStringLiteral("Reading %1: %2% (%3 rows)").arg(path).arg(percent).arg(rows);
}
inline QString lineNumbersLabel(const QString &name) { return QStringLiteral("--line-numbers '%1'").arg(name); }
inline QString lineNumbersNameTaken(const QString &name)
{
    return QStringLiteral("--line-numbers: the CSV has a column named '%1' already: name the line-number column "
                          "with --line-numbers=NAME")
        .arg(name);
}
inline QString columnsTableHeader() { return QStringLiteral("column|Teradata type|read as|sent as"); }
inline QString createTableHeading()
{
    return QStringLiteral("The table the load creates (the writer's CreateTable; check it, edit it with "
                          "'ombrix edit GRAPH'):");
}
// %4 the TDPID and %5 the login the writer logs on with (the writer's defaults when not given).
inline QString graphWritten(const QString &graph, const QString &table, const QString &status, const QString &tdpid,
                            const QString &login)
{
    return QStringLiteral("Wrote %1: readCSV -> TeradataWriter (table %2 on %4 as %5, password stored encrypted) -> "
                          "writeCSV (%3).\nCheck it and load it with:\n  ombrix check %1\n  ombrix run %1")
        .arg(graph, table, status, tdpid, login);
}

// ---- run: progress
inline QString elapsedText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
// The parts of the progress line, the most useful first; with maxWidth > 0 only as many as fit in it.
inline QString progressLine(qint64 read, qint64 sent, qint64 rejected, bool haveStatus, qint64 rate,
                            qint64 elapsedSeconds, qint64 fastLoadRead, int maxWidth = 0)
{
    QStringList parts{QStringLiteral("%1 rows read").arg(read)};
    if (haveStatus)
        parts << QStringLiteral("%1 sent").arg(sent) << QStringLiteral("%1 rejected").arg(rejected);
    parts << elapsedText(elapsedSeconds) + QStringLiteral(" elapsed");
    if (fastLoadRead >= 0)
        parts << QStringLiteral("FastLoad read %1").arg(fastLoadRead);
    parts << QStringLiteral("%1 rows/s").arg(rate);
    QString text = parts.takeFirst();
    for (const QString &part : parts) {
        if (maxWidth > 0 && text.size() + 2 + part.size() > maxWidth)
            break;
        text += QStringLiteral(", ") + part;
    }
    return text;
}
inline QString progressLogLine(const QString &line) { return QStringLiteral("Progress: %1").arg(line); }

// ---- run: the summary
inline QString statusMeaning(int status) { return QString::fromLatin1(rowStatusMeaning(status)); }
inline QString summaryHeading(const QString &table)
{
    return QStringLiteral("Summary of the load into %1:").arg(table);
}
// The first line of the writer's failure, first in the summary of a failed run.
inline QString summaryFailure(const QString &why) { return QStringLiteral("  the load failed: %1").arg(why); }
inline QString summaryRowsRead(qint64 rows) { return QStringLiteral("  rows read: %1").arg(rows); }
inline QString summaryLoaded(qint64 rows) { return QStringLiteral("  rows loaded: %1").arg(rows); }
inline QString summaryLoadedUnknown()
{
    return QStringLiteral("  rows loaded: unknown (the writer gave no report)");
}
inline QString summarySkipped(qint64 rows)
{
    return QStringLiteral("  rows skipped by the writer's filter (status 1): %1").arg(rows);
}
inline QString summaryRejected(qint64 rows) { return QStringLiteral("  rows rejected by the writer: %1").arg(rows); }
inline QString summaryStatus(int status, qint64 rows)
{
    return QStringLiteral("    status %1 (%2): %3").arg(status).arg(statusMeaning(status)).arg(rows);
}
inline QString summaryErrorTable(const QString &name, qint64 rows, int table)
{
    const QString what = table == 1 ? QStringLiteral("values Teradata could not convert")
                                    : QStringLiteral("rows whose unique primary index value was taken");
    return QStringLiteral("  rows in error table %1: %2 (%3)").arg(name).arg(rows).arg(what);
}
inline QString summaryDuplicates(qint64 rows)
{
    return QStringLiteral("  rows dropped by FastLoad as duplicates: %1").arg(rows);
}
inline QString summaryTime(const QString &seconds, qint64 rate)
{
    return QStringLiteral("  time: %1 s, %2 rows/s").arg(seconds).arg(rate);
}
inline QString summaryStatusFile(const QString &path)
{
    return QStringLiteral("  status of every row: %1").arg(path);
}
inline QString summaryStatusFileMissing(const QString &path)
{
    return QStringLiteral("  status file %1: not written (the run did not complete)").arg(path);
}
// inTable: the rows the writer's report gives as loaded (-1: no report); read: the rows read (-1: not
// known). Whenever not every row read is in the table, the line says how many are.
inline QString summaryResult(bool succeeded, const char *outcome, qint64 inTable, qint64 read)
{
    const bool partial = inTable >= 0 && read >= 0 && inTable < read;
    if (succeeded)
        return partial ? QStringLiteral("Result: the graph finished; %1 of %2 rows are in the table").arg(inTable).arg(read)
                       : QStringLiteral("Result: the graph finished; the load is done");
    return partial ? QStringLiteral("Result: the graph %1; %2 of %3 rows are in the table; see the errors above")
                         .arg(QLatin1String(outcome))
                         .arg(inTable)
                         .arg(read)
                   : QStringLiteral("Result: the graph %1; see the errors above").arg(QLatin1String(outcome));
}
// After a failed load that left its table locked, or left it unchanged (the writer says which).
inline QString summaryResultLocked(const char *outcome, const QString &table, const QString &graph)
{
    return QStringLiteral("Result: the graph %1; table %2 is left locked by the load that did not finish: "
                          "`ombrix run %3 --resume` finishes that load, `ombrix run %3 --restart` drops it and "
                          "loads from the first row")
        .arg(QLatin1String(outcome), table, graph);
}
inline QString summaryResultUnchanged(const char *outcome, const QString &table)
{
    return QStringLiteral("Result: the graph %1; table %2 was left unchanged; see the errors above")
        .arg(QLatin1String(outcome), table);
}
// What the writer logs after a failed load (its fixed texts): "<start><table><end>".
inline constexpr char kTableLeftStart[] = "TeradataWriter: table ";
inline constexpr char kTableLeftLockedEnd[] = " is left locked by a load that did not finish";
inline constexpr char kTableLeftUnchangedEnd[] = " was left unchanged";

// ---- check: a finding about one row starts with this and the row number, then a comma; the host
// puts the row's line in the file after the number.
inline constexpr char kCheckRowPrefix[] = "Rows: row ";
inline QString checkRowLine(qint64 line) { return QStringLiteral(" (line %1)").arg(line); }
// A load of the checked table runs now (the machine's lock is held: `message` names the run).
inline QString checkWhileLoading(const QString &message)
{
    return QStringLiteral("Table: %1; the check looks at a table only while no load runs into it: check "
                          "again when that load has ended")
        .arg(message);
}

// ---- run --restart: the question on a terminal.
inline QString restartQuestion(const QString &graph)
{
    return QStringLiteral("--restart drops the table of each bulk writer of '%1' and both its error tables "
                          "when a load that did not finish left them locked, then loads from the first row. "
                          "Go on? [y/N] ")
        .arg(graph);
}
inline QString restartDeclined()
{
    return QStringLiteral("Not restarted: nothing was changed");
}

// The writer's report (its fixed texts): the first line, and the counts of the lines after it.
inline constexpr char kReportStart[] = "FastLoading \"";
inline constexpr char kReportRecordsRead[] = "Records Read";
inline constexpr char kReportRecordsSent[] = "Records Sent";
inline constexpr char kReportSentToFastLoad[] = "Records sent to FastLoad";
inline constexpr char kReportRecordsLoaded[] = "Records Loaded";
inline constexpr char kReportErrorTable1[] = "Rows in Error Table1 (Records dropped)";
inline constexpr char kReportErrorTable2[] = "Rows in Error Table2 (Records dropped)";
inline constexpr char kReportRejected[] = "Records with Errors detected by Ombrix";
inline constexpr char kReportSkipped[] = "Records Skipped by Ombrix";
// The writer's failure messages (level 1) begin so.
inline constexpr char kWriterErrorStart[] = "TeradataWriter Error: ";
// The writer's failure after FastLoad applied the load (its rows and their statuses are final).
inline constexpr char kLoadCompletedWithErrors[] = "TeradataWriter Error: the load completed with errors: ";
// The writer's default status column and error tables (its default script).
inline constexpr char kDefaultStatusColumn[] = "FASTLOAD_STATUS";
inline constexpr char kErrorTable1Suffix[] = "_Ombrix_error_1";
inline constexpr char kErrorTable2Suffix[] = "_Ombrix_error_2";

// ---- run: one load per table on this machine
inline QString anotherLoadRunning(const QString &table, const QString &tdpid, const QString &pid)
{
    return QStringLiteral("another load into '%1' on '%2' is running, pid %3").arg(table, tdpid, pid);
}
inline QString tableLockFailed(const QString &table, const QString &tdpid, const QString &cause)
{
    return QStringLiteral("cannot make sure that no other load into '%1' on '%2' runs: %3").arg(table, tdpid, cause);
}

} // namespace loadtext
