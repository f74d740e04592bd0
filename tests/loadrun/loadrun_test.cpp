// The load run's main paths end to end: values land exactly in the table, statuses on the output pin,
// the filter, stopAfterFirstRow, the empty input, a ring that wraps, the reports, debug and script logs.

#include "loadrunfixture.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace {

// Drives the writer through whole load runs and checks what it leaves behind: statuses, log
// entries and table rows. A test sets the columns, settings and input rows, then calls runToEnd,
// or prepare followed by repeated callOnce where it has to look at the run midway. The RunOutcome,
// the captured log and the rows from tableRows are then compared with values written out by hand.
// closeAndCheckReleased ends every run, and a test that runs the writer twice closes the first run
// before it starts the second. A failed ASSERT leaves the test at once, so it also skips that
// closing step.
QVariant null() { return QVariant(); }

// Gives the text for a run in which FastLoad took part. QString::arg replaces every occurrence of
// a marker, so the one value for %5 fills both Records Read and Records Sent. The error table
// counts and the return code are fixed at 0, so a run that fills an error table can't be compared
// with this text as a whole.
QString longReport(qint64 inOmbrix, qint64 skipped, qint64 rejected, qint64 sent, qint64 read, qint64 loaded,
                   int exitCode)
{
    // Written out in full here on purpose: the run's text must match this, character for character.
    return QStringLiteral("FastLoading \"t_load\":\n"
                          "  Records in Ombrix=%1\n"
                          "  Records Skipped by Ombrix=%2\n"
                          "  Records with Errors detected by Ombrix=%3\n"
                          "  Records sent to FastLoad=%4\n"
                          "  Records Read=%5\n"
                          "  Records Skipped=0\n"
                          "  Records Rejected=0\n"
                          "  Records Sent=%5\n"
                          "  Records Loaded=%6\n"
                          "  Rows in Error Table1 (Records dropped)=0\n"
                          "  Rows in Error Table2 (Records dropped)=0\n"
                          "  Highest FastLoad Return Code=0\n"
                          "  FastLoad Process ExitCode=%7")
        .arg(inOmbrix)
        .arg(skipped)
        .arg(rejected)
        .arg(sent)
        .arg(read)
        .arg(loaded)
        .arg(exitCode);
}

// Gives the text for a run in which no row was accepted. It ends at the line for records sent to
// FastLoad, and errors and sent records are fixed at 0, so it doesn't fit a run that rejected
// rows.
QString shortReport(qint64 inOmbrix, qint64 skipped)
{
    return QStringLiteral("FastLoading \"t_load\":\n"
                          "  Records in Ombrix=%1\n"
                          "  Records Skipped by Ombrix=%2\n"
                          "  Records with Errors detected by Ombrix=0\n"
                          "  Records sent to FastLoad=0")
        .arg(inOmbrix)
        .arg(skipped);
}

// The tests pass a length for String, VarChar and Decimal fields and leave it at 1 for the integer
// and float types. The name is decoded as UTF-8.
Def def(const char *name, int t, int len = 1)
{
    Def d;
    d.name = QString::fromUtf8(name);
    d.t = t;
    d.len = len;
    return d;
}

} // namespace

// Four rows cover ordinary values, all values missing, the upper limits, and zeros with an empty
// text. All four must load with status 0, so no value here may go past its field's range or width.
TEST_F(LoadRunTest, EveryColumnTypeAndMissingValuesLandExactly)
{
    columns({{QStringLiteral("id"), MetaInfo::Key},
             {QStringLiteral("k_int"), MetaInfo::Key},
             {QStringLiteral("k_byte"), MetaInfo::Key},
             {QStringLiteral("k_small"), MetaInfo::Key},
             {QStringLiteral("k_float"), MetaInfo::Key},
             {QStringLiteral("amount"), MetaInfo::Float},
             {QStringLiteral("name"), MetaInfo::Text},
             {QStringLiteral("code"), MetaInfo::Text},
             {QStringLiteral("ratio"), MetaInfo::Text}});
    TeradataWriterSettings &s = writer->settings;
    // K_BYTE is spelled in a different case from its column k_byte. The columns id and amount have
    // no definition at all, and their values are still expected to land unchanged.
    s.Definitions = {def("k_int", Def::Integer), def("K_BYTE", Def::ByteInt), def("k_small", Def::SmallInt),
                     def("k_float", Def::Float), def("name", Def::String, 24), def("code", Def::Decimal, 12),
                     def("ratio", Def::Float)};
    s.CreateTable = QStringLiteral("CREATE MULTISET TABLE t_load (id BIGINT, k_int INTEGER, k_byte BYTEINT, "
                                   "k_small SMALLINT, k_float FLOAT, amount FLOAT, name VARCHAR(24), "
                                   "code DECIMAL(12,2), ratio FLOAT)");

    OneRow &r0 = addRow();
    r0.setKey(0, 1), r0.setKey(1, 7), r0.setKey(2, 5), r0.setKey(3, 300), r0.setKey(4, 9);
    r0.setFloat(5, 12.5), r0.setText(6, QStringLiteral("Émile Zoë Ångström")), r0.setText(7, QStringLiteral("1234.50"));
    r0.setText(8, QStringLiteral("3.25"));
    addRow();   // every value missing
    OneRow &r2 = addRow();
    // 2147483647, 127 and 32767 are the largest INTEGER, BYTEINT and SMALLINT values, so they
    // check that each limit itself is accepted. RejectedRowsCarryTheirStatusAndAreNotLoaded covers
    // values beyond the limits.
    r2.setKey(0, 4294967294u), r2.setKey(1, 2147483647), r2.setKey(2, 127), r2.setKey(3, 32767), r2.setKey(4, 0);
    r2.setFloat(5, -1.5e300), r2.setText(6, QStringLiteral("☃ ∑ 日本")), r2.setText(7, QStringLiteral("0.01"));
    r2.setText(8, QStringLiteral("1e-3"));
    OneRow &r3 = addRow();
    // Zeros that are set must come back as 0 and not as missing, unlike the untouched row above.
    // The large key goes to a FLOAT column and is expected back exactly, since a double holds
    // every 32-bit whole number. The text 42 comes back as 42.00 because its column is
    // DECIMAL(12,2).
    r3.setKey(0, 0), r3.setKey(1, 0), r3.setKey(2, 0), r3.setKey(3, 0), r3.setKey(4, 4294967294u);
    r3.setFloat(5, 0.1), r3.setText(6, QString()), r3.setText(7, QStringLiteral("42")), r3.setText(8, QStringLiteral("0"));

    const RunOutcome o = runToEnd();
    ASSERT_TRUE(o.finished) << log.dump().toStdString();
    EXPECT_EQ(gp.runState, GlobalParameters::Running) << log.dump().toStdString();
    EXPECT_FALSE(writer->hasError);
    EXPECT_EQ(o.statuses, QList<int>({0, 0, 0, 0}));
    // The output carries the input's own cells.
    ASSERT_EQ(o.forwarded.size(), 4);
    EXPECT_EQ(o.forwarded[0].at(6), QStringLiteral("Émile Zoë Ångström"));
    EXPECT_EQ(o.forwarded[1].at(0), QString());

    const tddb::ResultSet rs = tableRows();
    // This has to stop the test on failure, because the loops below index four rows without
    // checking again.
    ASSERT_EQ(rs.rows.size(), 4);
    const QList<QVariantList> expected = {
        {qint64(1), qint64(7), qint64(5), qint64(300), 9.0, 12.5, QStringLiteral("Émile Zoë Ångström"),
         QStringLiteral("1234.50"), 3.25},
        {null(), null(), null(), null(), null(), null(), null(), null(), null()},
        {qint64(4294967294), qint64(2147483647), qint64(127), qint64(32767), 0.0, -1.5e300, QStringLiteral("☃ ∑ 日本"),
         QStringLiteral("0.01"), 1e-3},
        {qint64(0), qint64(0), qint64(0), qint64(0), 4294967294.0, 0.1, QString(), QStringLiteral("42.00"), 0.0},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 9; ++c) {
            const QVariant got = rs.rows[r].at(c), want = expected[r].at(c);
            // Whether the value is missing is compared on its own, because a missing value and an
            // empty text both give an empty string from toString. Comparing text afterwards also
            // keeps the check independent of which integer type the table hands back.
            EXPECT_EQ(got.isNull(), want.isNull()) << "row " << r << " column " << c;
            if (!want.isNull()) {
                EXPECT_EQ(got.toString(), want.toString()) << "row " << r << " column " << c;
            }
        }

    // The filter keeps each entry that contains the word, so comparing with a one-element list
    // checks both the exact text and that the report was logged just once.
    EXPECT_EQ(log.at(MainUI::Report).filter(QStringLiteral("FastLoading")),
              QStringList{longReport(4, 0, 0, 4, 4, 4, 0)});
    EXPECT_TRUE(log.at(MainUI::Report).contains(QStringLiteral("FastLoad t_load")));
    for (const QString &entry : log.at(MainUI::Report))
        EXPECT_FALSE(entry.startsWith(QStringLiteral("FastLoad output="))) << "debug is off";
    closeAndCheckReleased(o);
    EXPECT_TRUE(log.at(MainUI::Report).contains(QStringLiteral("4 sent rows")));
}

// VARCHAR fields between fixed ones: each text arrives with exactly its own bytes, trailing blanks
// included when the script does not trim; with the default script's TRIM TRAILING they go. A text too
// long for its VARCHAR width is rejected with status 2, as for CHAR.
TEST_F(LoadRunTest, VarCharFieldsCarryTheTextsOwnBlanks)
{
    columns({{QStringLiteral("id"), MetaInfo::Key},
             {QStringLiteral("note"), MetaInfo::Text},
             {QStringLiteral("n"), MetaInfo::Key},
             {QStringLiteral("last"), MetaInfo::Text}});
    TeradataWriterSettings &s = writer->settings;
    // Integer fields stand before and between the texts, so a wrong length for note would also
    // shift n and last and show up in their values.
    s.Definitions = {def("id", Def::Integer), def("note", Def::VarChar, 10), def("n", Def::Integer),
                     def("last", Def::VarChar, 4)};
    s.CreateTable = QStringLiteral("CREATE MULTISET TABLE t_load (id INTEGER, note VARCHAR(10), n INTEGER, "
                                   "last VARCHAR(4))");
    // A null note leaves the cell unset, while a pointer to an empty QString sets an empty text.
    // Rows 3 and 4 differ in just this way and must come back as an empty text and as a missing
    // value.
    const auto row = [this](uint32_t id, const QString *note, const QString &last) {
        OneRow &r = addRow();
        r.setKey(0, id), r.setKey(2, id * 10), r.setText(3, last);
        if (note)
            r.setText(1, *note);
    };
    const QString notes[] = {QStringLiteral("abc   "), QStringLiteral("   "), QString(),
                             QStringLiteral("\u65E5\u672C\u8A9Ex"), QStringLiteral("abcdefghijk")};
    row(1, &notes[0], QStringLiteral("z "));
    // Both texts are nothing but blanks, and last fills its width of 4 completely. Untrimmed, they
    // must keep all their blanks; trimmed, they must become empty texts and not missing values.
    row(2, &notes[1], QStringLiteral("    "));
    row(3, &notes[2], QString());
    row(4, nullptr, QStringLiteral("q"));
    row(5, &notes[3], QStringLiteral("end"));   // 10 bytes of UTF-8: the whole width
    row(6, &notes[4], QStringLiteral("x"));     // 11 bytes: rejected

    struct Variant
    {
        const char *label;
        QString setRecord;
        // Holds five entries for six input rows, as row 6 is rejected and never reaches the table.
        QStringList expected;   // id|note|n|last per loaded row, "<null>" for a missing value
    };
    const std::vector<Variant> variants = {
        {"untrimmed", QStringLiteral("set record formatted;"),
         {"1|abc   |10|z ", "2|   |20|    ", "3||30|", "4|<null>|40|q",
          QStringLiteral("5|\u65E5\u672C\u8A9Ex|50|end")}},
        {"trim trailing", QStringLiteral("set record formatted trim trailing;"),
         {"1|abc|10|z", "2||20|", "3||30|", "4|<null>|40|q", QStringLiteral("5|\u65E5\u672C\u8A9Ex|50|end")}},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.label);
        // The script is taken afresh from the template on each pass, because the replacement
        // changes it in place. QString::replace does nothing when the searched text is absent, so
        // if the template's record line is reworded, this search text must change with it, or the
        // untrimmed pass would run with the template's own setting.
        s.Script = defaultScriptTemplate();
        s.Script.replace(QStringLiteral("set record formatted trim trailing;"), v.setRecord);
        const RunOutcome o = runToEnd();
        ASSERT_TRUE(o.finished) << log.dump().toStdString();
        EXPECT_FALSE(writer->hasError) << log.dump().toStdString();
        EXPECT_EQ(o.statuses, QList<int>({0, 0, 0, 0, 0, 2}));
        QStringList got;
        for (const QVariantList &r : tableRows().rows) {
            QStringList cells;
            for (const QVariant &c : r)
                cells << (c.isNull() ? QStringLiteral("<null>") : c.toString());
            got << cells.join(QLatin1Char('|'));
        }
        // The comparison covers the whole list in order, so the second pass also fails if rows of
        // the first pass are still in the table.
        EXPECT_EQ(got, v.expected);
        closeAndCheckReleased(o);
    }
}

// Seven bad rows stand between two good ones. The good row at the end shows that rejects neither
// stop the run nor spoil the rows that follow.
TEST_F(LoadRunTest, RejectedRowsCarryTheirStatusAndAreNotLoaded)
{
    columns({{QStringLiteral("id"), MetaInfo::Key},
             {QStringLiteral("b"), MetaInfo::Key},
             {QStringLiteral("s"), MetaInfo::Key},
             {QStringLiteral("i"), MetaInfo::Key},
             {QStringLiteral("name"), MetaInfo::Text},
             {QStringLiteral("num"), MetaInfo::Text},
             {QStringLiteral("f"), MetaInfo::Text}});
    writer->settings.Definitions = {def("b", Def::ByteInt), def("s", Def::SmallInt), def("i", Def::Integer),
                                    def("name", Def::String, 5), def("num", Def::Decimal, 6), def("f", Def::Float)};
    writer->settings.CreateTable = QStringLiteral("CREATE TABLE t_load (id INTEGER, b BYTEINT, s SMALLINT, i INTEGER, "
                                                  "name VARCHAR(5), num DECIMAL(6,0), f FLOAT)");
    struct Case
    {
        // Each bad row breaks one rule only, so its status can come from a single check. For
        // example, 12a has 3 characters and fits the width of 6, leaving just the letter to object
        // to, while 1234567 is all digits and fails only by its 7 characters.
        uint32_t b, s, i;
        const char *name, *num, *f;
        int status;
    };
    const Case cases[] = {
        {1, 1, 1, "ok", "12", "1.5", 0},
        {200, 1, 1, "ok", "12", "1", 6},          // BYTEINT too large
        {1, 40000, 1, "ok", "12", "1", 7},        // SMALLINT too large
        {1, 1, 3000000000u, "ok", "12", "1", 5},  // INTEGER too large
        {1, 1, 1, "toolong", "12", "1", 2},       // wider than CHAR(5)
        {1, 1, 1, "ok", "12a", "1", 4},           // not a number character
        {1, 1, 1, "ok", "1234567", "1", 3},       // number wider than 6
        {1, 1, 1, "ok", "12", "x1", 8},           // not a float
        {2, 2, 2, "last", "7", "2", 0},
    };
    uint32_t id = 0;
    for (const Case &c : cases) {
        OneRow &r = addRow();
        // The ids run from 1 to 9 in input order, so the two rows that survive are recognised
        // below by ids 1 and 9.
        r.setKey(0, ++id), r.setKey(1, c.b), r.setKey(2, c.s), r.setKey(3, c.i);
        r.setText(4, QString::fromUtf8(c.name)), r.setText(5, QString::fromUtf8(c.num)), r.setText(6, QString::fromUtf8(c.f));
    }

    const RunOutcome o = runToEnd();
    ASSERT_TRUE(o.finished);
    EXPECT_FALSE(writer->hasError) << log.dump().toStdString();
    // Rejected rows count as a warning and not as an error, so the run still finishes normally.
    EXPECT_TRUE(writer->hasWarning);
    QList<int> want;
    for (const Case &c : cases)
        want << c.status;
    EXPECT_EQ(o.statuses, want);
    // Seven warnings, one per rejected row, at level 4.
    EXPECT_EQ(log.at(MainUI::Detail).filter(QStringLiteral("Fastload Warning")).size(), 7);

    const tddb::ResultSet rs = tableRows();
    ASSERT_EQ(rs.rows.size(), 2);
    EXPECT_EQ(rs.rows[0].at(0).toLongLong(), 1);
    EXPECT_EQ(rs.rows[1].at(0).toLongLong(), 9);
    EXPECT_EQ(rs.rows[1].at(4).toString(), QStringLiteral("last"));
    // The counts add up: 9 records in, 0 skipped and 7 rejected leave 2 sent, and FastLoad read
    // and loaded both.
    EXPECT_EQ(log.at(MainUI::Report).filter(QStringLiteral("FastLoading")),
              QStringList{longReport(9, 0, 7, 2, 2, 2, 0)});
    // At the default level, after the report: one line per status that occurred, in code order.
    EXPECT_EQ(log.at(MainUI::Odbc), QStringList({
                  QStringLiteral("1 rows rejected: text longer than its CHAR width (status 2)"),
                  QStringLiteral("1 rows rejected: number text longer than its width (status 3)"),
                  QStringLiteral("1 rows rejected: number text with a character that is not a digit, blank, comma or full stop (status 4)"),
                  QStringLiteral("1 rows rejected: key too large for INTEGER (status 5)"),
                  QStringLiteral("1 rows rejected: key too large for BYTEINT (status 6)"),
                  QStringLiteral("1 rows rejected: key too large for SMALLINT (status 7)"),
                  QStringLiteral("1 rows rejected: text that is not a floating-point number (status 8)"),
              }));
    closeAndCheckReleased(o);
}

// Every row sent is accounted for after the report: rows FastLoad loaded, rows of each error table (a
// date that does not exist, a taken unique primary index) and rows it dropped as duplicates of another
// row, derived from its counts; the report itself stays as it is.
TEST_F(LoadRunTest, DuplicateRowsAreCountedBesideBothErrorTablesAndTheRejects)
{
    columns({{QStringLiteral("id"), MetaInfo::Key}, {QStringLiteral("visit"), MetaInfo::Text}});
    // A date such as 2024-01-31 is exactly 10 characters, so valid dates just fit and the longer
    // text of id 4 is rejected before it is sent.
    writer->settings.Definitions = {def("visit", Def::String, 10)};
    writer->settings.CreateTable =
        QStringLiteral("CREATE TABLE t_load (id INTEGER, visit DATE) UNIQUE PRIMARY INDEX (id)");
    // Seven rows go in and one is rejected, so 6 are sent. The repeats of id 1 match the first row
    // in every column and count as duplicates, whereas the second row of id 3 has another date and
    // so breaks the unique index instead.
    const std::pair<uint32_t, const char *> rows[] = {
        {1, "2024-01-31"},
        {2, "2024-02-30"},          // error table 1: no such date
        {1, "2024-01-31"},          // the same row again: dropped as a duplicate
        {3, "2024-03-01"},
        {3, "2024-03-02"},          // error table 2: id 3 is taken
        {4, "2024-03-01 too long"}, // rejected by the writer: wider than its CHAR(10)
        {1, "2024-01-31"},          // once more
    };
    for (const auto &[id, day] : rows) {
        OneRow &r = addRow();
        r.setKey(0, id);
        r.setText(1, QString::fromLatin1(day));
    }
    const RunOutcome o = runToEnd();
    ASSERT_TRUE(o.finished);
    EXPECT_FALSE(writer->hasError) << log.dump().toStdString();
    EXPECT_TRUE(writer->hasWarning);
    const QStringList report = log.at(MainUI::Report).filter(QStringLiteral("FastLoading"));
    ASSERT_EQ(report.size(), 1);
    // Only this part is compared, because longReport has both error table counts fixed at 0.
    EXPECT_TRUE(report[0].contains(QStringLiteral("  Records Sent=6\n  Records Loaded=2\n"
                                                  "  Rows in Error Table1 (Records dropped)=1\n"
                                                  "  Rows in Error Table2 (Records dropped)=1\n")))
        << report[0].toStdString();
    // The number comes from the report's counts: 6 sent, less 2 loaded, less 1 in each error
    // table, leaves 2.
    EXPECT_EQ(log.at(MainUI::Odbc).filter(QStringLiteral("duplicate")),
              QStringList{QStringLiteral("2 duplicate rows were not loaded: FastLoad never loads a row twice; a column "
                                         "that tells rows apart, such as the line number, keeps them")});
    EXPECT_EQ(log.at(MainUI::Odbc).filter(QStringLiteral("rows rejected")),
              QStringList{QStringLiteral("1 rows rejected: text longer than its CHAR width (status 2)")});
    EXPECT_EQ(tableRows().rows.size(), 2);
    closeAndCheckReleased(o);
}

// A script far larger than a pipe holds reaches FastLoad whole (it goes out while the run waits on
// FastLoad, never in one blocking write) and the load completes.
TEST_F(LoadRunTest, AScriptLargerThanAPipeReachesFastLoadWhole)
{
    columns({{QStringLiteral("id"), MetaInfo::Key}, {QStringLiteral("body"), MetaInfo::Text}});
    writer->settings.Definitions = {def("body", Def::String, 20)};
    writer->settings.CreateTable = QStringLiteral("CREATE TABLE t_load (id INTEGER, body VARCHAR(20))");
    // Puts a script comment of 1,048,576 letters before the CREATE statement, against a default
    // Linux pipe buffer of 64 KiB. The placeholder is written back after it so that the table
    // definition can still be filled in; QString::replace doesn't search its own inserted text, so
    // this happens once.
    writer->settings.Script = QString(defaultScriptTemplate())
                                  .replace(QStringLiteral("<CreateTable>"),
                                           QStringLiteral("/* %1 */\n<CreateTable>").arg(QString(1 << 20, QLatin1Char('x'))));
    for (uint32_t i = 0; i < 3; ++i) {
        OneRow &r = addRow();
        r.setKey(0, i);
        r.setText(1, QStringLiteral("row %1").arg(i));
    }
    const RunOutcome o = runToEnd();
    ASSERT_TRUE(o.finished);
    EXPECT_FALSE(writer->hasError) << log.dump().toStdString();
    EXPECT_EQ(tableRows().rows.size(), 3);
    closeAndCheckReleased(o);
}

// Rows that fail the filter are still handed on, with status 1 and their own cells, but are not
// loaded.
TEST_F(LoadRunTest, FilterSkipsRowsAndTheSetupWaitsForTheFirstAcceptedRow)
{
    columns({{QStringLiteral("id"), MetaInfo::Key}, {QStringLiteral("city"), MetaInfo::Text}});
    writer->settings.writeAllRows = false;
    writer->settings.testCol = QStringLiteral("city");
    writer->settings.testValue = QStringLiteral("Lyon");
    writer->settings.CreateTable = QStringLiteral("CREATE TABLE t_load (id INTEGER, city VARCHAR(20))");
    // Besides another city, the list holds near misses: different case, a missing value and a
    // trailing blank. The filter compares exactly, so only rows 2 and 5 pass.
    const char *cities[] = {"Paris", "Lyon", "lyon", nullptr, "Lyon", "Lyon "};
    uint32_t id = 0;
    for (const char *c : cities) {
        OneRow &r = addRow();
        r.setKey(0, ++id);
        if (c)
            r.setText(1, QString::fromUtf8(c));
    }
    const RunOutcome o = runToEnd();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.statuses, QList<int>({1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(o.forwarded[0], QStringList({QStringLiteral("1"), QStringLiteral("Paris")}));
    const tddb::ResultSet rs = tableRows();
    ASSERT_EQ(rs.rows.size(), 2);
    EXPECT_EQ(rs.rows[0].at(0).toLongLong(), 2);
    EXPECT_EQ(rs.rows[1].at(0).toLongLong(), 5);
    // Of 6 records, 4 are skipped and 2 sent. Skipped rows have their own count and don't show up
    // as rejects.
    EXPECT_EQ(log.at(MainUI::Report).filter(QStringLiteral("FastLoading")),
              QStringList{longReport(6, 4, 0, 2, 2, 2, 0)});
    closeAndCheckReleased(o);
}

// The same three rows go through two runs on one writer, and only writeAllRows decides whether
// they are skipped or loaded.
TEST_F(LoadRunTest, WriteAllRowsIgnoresTheFilterAndAllSkippedGivesTheShortReport)
{
    columns({{QStringLiteral("id"), MetaInfo::Key}, {QStringLiteral("city"), MetaInfo::Text}});
    for (uint32_t id = 1; id <= 3; ++id) {
        OneRow &r = addRow();
        r.setKey(0, id);
        r.setText(1, QStringLiteral("Paris"));
    }
    writer->settings.testCol = QStringLiteral("city");
    writer->settings.testValue = QStringLiteral("Lyon");

    // Filter on: nothing reaches the setup, so no window, no FastLoad, the short report.
    writer->settings.writeAllRows = false;
    // No CreateTable is set yet, which is enough here because this run never starts FastLoad.
    RunOutcome o = runToEnd();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.statuses, QList<int>({1, 1, 1}));
    EXPECT_TRUE(o.windowName.empty());
    EXPECT_EQ(o.fastLoadPid, 0);
    EXPECT_EQ(log.at(MainUI::Report).filter(QStringLiteral("FastLoading")), QStringList{shortReport(3, 3)});
    closeAndCheckReleased(o);

    // writeAllRows on: the same rows are all loaded.
    writer->settings.writeAllRows = true;
    writer->settings.CreateTable = QStringLiteral("CREATE TABLE t_load (id INTEGER, city VARCHAR(20))");
    // The outcome is replaced as a whole, so nothing recorded in the first run can slip into the
    // checks of the second.
    o = runToEnd();
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.statuses, QList<int>({0, 0, 0}));
    EXPECT_EQ(tableRows().rows.size(), 3);
    closeAndCheckReleased(o);
}

// With no rows, a single call must finish the run, and the report must still be written.
TEST_F(LoadRunTest, EmptyInputGivesTheShortReportWithZeros)
{
    columns({{QStringLiteral("id"), MetaInfo::Key}});
    const RunOutcome o = runToEnd();
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.calls, 1);
    EXPECT_TRUE(o.statuses.isEmpty());
    EXPECT_EQ(log.at(MainUI::Report).filter(QStringLiteral("FastLoading")), QStringList{shortReport(0, 0)});
    closeAndCheckReleased(o);
    EXPECT_TRUE(log.at(MainUI::Report).contains(QStringLiteral("0 sent rows")));
}

// Although three rows are waiting, one call hands on the first with status 0 and ends the run.
// Neither the window nor the FastLoad process may exist, no report is logged, and the run state
// stays at Running.
TEST_F(LoadRunTest, StopAfterFirstRowHandsOnOneRowAndLoadsNothing)
{
    columns({{QStringLiteral("id"), MetaInfo::Key}});
    for (uint32_t id = 1; id <= 3; ++id)
        addRow().setKey(0, id);
    gp.stopAfterFirstRow = 1;
    const RunOutcome o = runToEnd();
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.statuses, QList<int>({0}));
    EXPECT_EQ(o.fastLoadPid, 0);
    EXPECT_TRUE(o.windowName.empty());
    EXPECT_FALSE(log.contains(QStringLiteral("FastLoading")));
    EXPECT_EQ(gp.runState, GlobalParameters::Running);
    closeAndCheckReleased(o);
}

// Unlike the stop after the first row, this stop comes late enough that the window and the
// FastLoad process already exist. Closing must therefore release both, even though no record was
// sent.
TEST_F(LoadRunTest, HostStoppingAtTheRunLogLineEndsTheRunBeforeTheFirstRecord)
{
    columns({{QStringLiteral("id"), MetaInfo::Key}});
    writer->settings.CreateTable = QStringLiteral("CREATE TABLE t_load (id INTEGER)");
    for (uint32_t id = 1; id <= 3; ++id)
        addRow().setKey(0, id);
    MainUI::setStopping(true);   // LoggingInsert answers non-zero
    const RunOutcome o = runToEnd();
    // The stopping flag is set through MainUI itself and not through this test's writer, so it is
    // cleared right after the run, before any check, to keep it out of later runs.
    MainUI::setStopping(false);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.calls, 1);
    EXPECT_TRUE(o.statuses.isEmpty());   // the row is not fed
    EXPECT_FALSE(o.windowName.empty());
    EXPECT_GT(o.fastLoadPid, 0);
    // Read before closeAndCheckReleased, while the state of the run is still there to look at.
    EXPECT_EQ(writer->run.sentRows, 0);
    EXPECT_FALSE(log.contains(QStringLiteral("FastLoading")));
    EXPECT_EQ(gp.runState, GlobalParameters::Running);
    EXPECT_FALSE(writer->hasError);
    closeAndCheckReleased(o);
}

// Wide rows and a small buffer leave far fewer slots than rows, so slots must be reused. Any slot
// overwritten too early or read twice would show as a wrong id or body.
TEST_F(LoadRunTest, MoreRowsThanTheRingHoldsWrapAroundIntact)
{
    constexpr int width = 60000;
    constexpr int rows = 60;
    columns({{QStringLiteral("id"), MetaInfo::Key}, {QStringLiteral("body"), MetaInfo::Text}});
    writer->settings.Definitions = {def("body", Def::String, width)};
    writer->settings.memoryBufferSize = 1;
    writer->settings.CreateTable = QStringLiteral("CREATE TABLE t_load (id INTEGER, body VARCHAR(%1))").arg(width);
    QStringList bodies;
    for (int i = 0; i < rows; ++i) {
        // Lengths and letters vary so that leftovers of an earlier row in a reused slot would
        // show. Row 1 has 59993 letters b plus é1, so 59995 characters. Row 0 would exceed the
        // width and is cut to 60000 letters a, which fills the field completely. The é takes 2
        // bytes in UTF-8, and the rows that keep it are still within the width.
        bodies << QString(width - i * 7, QChar(u'a' + i % 26)) + QStringLiteral("é%1").arg(i);
        bodies.last().truncate(width);
        OneRow &r = addRow();
        r.setKey(0, uint32_t(i));
        r.setText(1, bodies.last());
    }
    prepare();
    RunOutcome o;
    int nSlots = 0;
    // The run is stepped by hand because the slot count can be read only while the window exists.
    // callOnce returns true once the run has finished, and nSlots keeps the last count seen.
    while (!callOnce(o))
        if (writer->window)
            nSlots = writer->window->nSlots();
    ASSERT_GT(nSlots, 0);
    // At most 29 slots are allowed for 60 rows, so the rows go round the ring more than twice.
    ASSERT_LT(nSlots, rows / 2) << "the test must wrap the ring more than once";
    EXPECT_FALSE(writer->hasError) << log.dump().toStdString();
    const tddb::ResultSet rs = tableRows();
    ASSERT_EQ(rs.rows.size(), rows);
    for (int i = 0; i < rows; ++i) {
        EXPECT_EQ(rs.rows[i].at(0).toInt(), i);
        EXPECT_EQ(rs.rows[i].at(1).toString(), bodies[i]) << "row " << i;
    }
    closeAndCheckReleased(o);
}

// Checks two logging switches together, and that the password shows up neither in the log nor
// among the arguments of the FastLoad process.
TEST_F(LoadRunTest, DebugLogsFastLoadOutputOnceAndTheScriptLogHasNoPassword)
{
    columns({{QStringLiteral("id"), MetaInfo::Key}});
    addRow().setKey(0, 1);
    writer->settings.CreateTable = QStringLiteral("CREATE TABLE t_load (id INTEGER)");
    writer->settings.debug = true;
    writer->settings.outputScript = true;
    prepare();
    RunOutcome o;
    QByteArray commandLine;
    while (!callOnce(o)) {
        // The command line is read between calls because its /proc entry goes away with the
        // process. Reading is tried again until something comes back, and then the first result is
        // kept.
        if (o.fastLoadPid && commandLine.isEmpty()) {
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(o.fastLoadPid));
            if (f.open(QIODevice::ReadOnly))
                commandLine = f.readAll();
        }
    }
    EXPECT_FALSE(writer->hasError) << log.dump().toStdString();

    // The caret ties the match to the start of an entry, so an entry that only quotes these words
    // further on isn't counted.
    const QStringList outputs = log.at(MainUI::Report).filter(QRegularExpression(QStringLiteral("^FastLoad output=\n")));
    ASSERT_EQ(outputs.size(), 1) << log.dump().toStdString();
    EXPECT_TRUE(outputs[0].contains(QStringLiteral("FastLoad user loader logged on")));
    EXPECT_TRUE(outputs[0].contains(QStringLiteral("Highest return code encountered = '0'")));

    const QStringList scripts = log.at(MainUI::Detail).filter(QRegularExpression(QStringLiteral("^FastLoad Script:\n")));
    ASSERT_EQ(scripts.size(), 1);
    // The user name is filled in, but the logged text keeps the placeholders for the password and
    // the notify line.
    EXPECT_TRUE(scripts[0].contains(QStringLiteral("logon local/loader,<Password>;\n")));
    EXPECT_TRUE(scripts[0].contains(QStringLiteral("\n<Notify>\n")));
    // Searches the whole captured log and not just the script entry, so the password may not
    // appear in FastLoad's logged output either.
    EXPECT_FALSE(log.contains(QString::fromLatin1(loaderPassword)));
    EXPECT_FALSE(commandLine.contains(loaderPassword));
    closeAndCheckReleased(o);
}
