// The `fastload` stand-in run as a child process with scripts as the product writes them, fed by the test
// INMOD: statements, listing, conversions, error tables, return codes and the fault options.

#include "standinsfixture.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const QString testModule = QStringLiteral(TEST_INMOD_PATH);

// The script the product's default template gives for table T with columns id (INTEGER), name (CHAR(10))
// and amount (FLOAT).
QString productScript(const QString &logon, const QString &notifyText, const QString &createTable,
                      const QString &define, const QString &insert)
{
    return QStringLiteral("sessions * 1;\n") + logon
        + QStringLiteral("NOTIFY HIGH EXIT %1 TEXT \"%2\";\n").arg(testModule, notifyText)
        + QStringLiteral("DROP TABLE T_Ombrix_error_1;\nDROP TABLE T_Ombrix_error_2;\nDROP TABLE T;\n")
        + createTable + QStringLiteral(";\nset record formatted trim trailing;\n")
        + QStringLiteral("define %1 inmod=%2;\n").arg(define, testModule)
        + QStringLiteral("begin loading T errorfiles T_Ombrix_error_1, T_Ombrix_error_2 NODROP INDICATORS;\n")
        + insert + QStringLiteral("\nend loading;\nlogoff;\n");
}

const QString simpleTable = QStringLiteral("CREATE MULTISET TABLE T, NO FALLBACK (id INTEGER NOT NULL, name VARCHAR(10), amount FLOAT) PRIMARY INDEX (id)");
const QString simpleDefine = QStringLiteral("C1(INTEGER),C2(CHAR(10)),C3(FLOAT)");
const QString simpleInsert = QStringLiteral("insert into T (\"id\",\"name\",\"amount\") values (:C1,:C2,:C3);");

QByteArray simpleRecord(int32_t id, const QByteArray &name, double amount)
{
    return RecordBuilder(3).i32(id).chars(name, 10).f64(amount).record();
}

QStringList rowTexts(const tddb::ResultSet &rs)
{
    QStringList out;
    for (const QVariantList &row : rs.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << tddb::displayText(v);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The listing's value of a statistics line such as "Total Records Read".
int64_t statistic(const QString &listing, const QString &label)
{
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral("\\s*=\\s*(\\d+)"));
    const QRegularExpressionMatch m = re.match(listing);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

class FastLoadTest : public StandinsTest
{};

TEST_F(FastLoadTest, ProductScriptLoadsRowsAndReportsCounts)
{
    const QString feed = serveRecords({simpleRecord(1, "alpha", 1.5), simpleRecord(2, "", 0.1),
                                       RecordBuilder(3).i32(3).null(10).null(8).record()});
    const ProcessResult r = fastload(productScript(logon(), feed, simpleTable, simpleDefine, simpleInsert));
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(rowTexts(rows(QStringLiteral("T"))), (QStringList{"1|alpha|1.5", "2||0.1", "3|?|?"}));

    // The listing: numbered echoes, CR LF lines, the logon without its password, the statistics.
    EXPECT_TRUE(r.output.contains(QStringLiteral("0001 sessions * 1;\r\n")));
    EXPECT_TRUE(r.output.contains(QStringLiteral("0002 logon local/loader,\r\n")));
    EXPECT_FALSE(r.output.contains(QLatin1String("s3cret")));
    EXPECT_TRUE(r.output.contains(QRegularExpression(QStringLiteral("\\*\\*\\*\\* \\d\\d:\\d\\d:\\d\\d END LOADING COMPLETE"))));
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Records Read")), 3);
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Error Table 1")), 0);
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Error Table 2")), 0);
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Inserts Applied")), 3);
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Duplicate Rows")), 0);
    EXPECT_FALSE(r.output.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
    // NODROP keeps the empty error tables.
    EXPECT_TRUE(tableExists(QStringLiteral("T_Ombrix_error_1")));
    EXPECT_TRUE(tableExists(QStringLiteral("T_Ombrix_error_2")));

    // The notify exit saw the start, both phase ends and the job's end, with the counts.
    // At the end of acquisition the rows are received, not yet loaded.
    EXPECT_EQ(events(feed), (QStringList{"1", "2 3 0 0 3 0 0 0 0", "3 3 0 0 3 3 0 0 0", "4 3 0 0 3 3 0 0 0"}));
}

TEST_F(FastLoadTest, ConversionFailuresAndDuplicatesGoWhereFastLoadPutsThem)
{
    const QString table = QStringLiteral(
        "CREATE SET TABLE T, NO FALLBACK (id INTEGER NOT NULL, small BYTEINT, price DECIMAL(6,2), "
        "day DATE, label VARCHAR(4) CHARACTER SET UNICODE NOT CASESPECIFIC) UNIQUE PRIMARY INDEX (id)");
    const QString define = QStringLiteral("C1(CHAR(12)),C2(SMALLINT),C3(CHAR(10)),C4(CHAR(10)),C5(CHAR(6))");
    const QString insert = QStringLiteral("insert into T (\"id\",\"small\",\"price\",\"day\",\"label\") values (:C1,:C2,:C3,:C4,:C5);");
    auto rec = [](const QByteArray &id, int16_t small, const QByteArray &price, const QByteArray &day, const QByteArray &label) {
        return RecordBuilder(5).chars(id, 12).i16(small).chars(price, 10).chars(day, 10).chars(label, 6).record();
    };
    const QList<QByteArray> records = {
        rec("1", 5, "12.345", "2024-02-29", "ab"),       // loaded; the price rounds to 12.35
        rec("x1", 5, "1", "2024-01-01", "ab"),           // 2679 in C1
        rec("2", 300, "1", "2024-01-01", "ab"),          // 2616: 300 is no BYTEINT
        rec("3", 1, "99999", "2024-01-01", "ab"),        // 2616: too many digits for DECIMAL(6,2)
        rec("4", 1, "1", "2023-02-29", "ab"),            // 2665: no such day
        rec("5", 1, "1", "2024-01-01", "abcde"),         // 3996: five characters for VARCHAR(4)
        RecordBuilder(5).null(12).i16(1).chars("1", 10).chars("2024-01-01", 10).chars("a", 6).record(), // 3604
        rec("1", 5, "12.345", "2024-02-29", "ab"),       // the same row again: a duplicate, dropped
        rec("1", 6, "1", "2024-01-01", "zz"),            // the same unique primary index: error table 2
        rec(" -7 ", 0, "-0.5", "1999/12/31", "\xc3\xa9t\xc3\xa9"), // loaded: blanks, sign, slashes, UTF-8
    };
    const QString feed = serveRecords(records);
    const ProcessResult r = fastload(productScript(logon(), feed, table, define, insert));
    EXPECT_EQ(r.exitCode, 4) << r.output.toStdString(); // rows in the error tables: a warning
    EXPECT_EQ(rowTexts(rows(QStringLiteral("T"))), (QStringList{"1|5|12.35|2024-02-29|ab", "-7|0|-0.50|1999-12-31|\u00e9t\u00e9"}));

    const tddb::ResultSet et1 = rows(QStringLiteral("T_Ombrix_error_1"));
    QStringList codes;
    for (const QVariantList &row : et1.rows)
        codes << QStringLiteral("%1 %2").arg(row.at(0).toString(), row.at(1).toString());
    EXPECT_EQ(codes, (QStringList{"2679 C1", "2616 C2", "2616 C3", "2665 C4", "3996 C5", "3604 C1"}));
    ASSERT_EQ(et1.rows.size(), 6);
    EXPECT_EQ(et1.rows.at(0).at(2).toByteArray(), records.at(1)); // the whole record is kept
    EXPECT_EQ(rowTexts(rows(QStringLiteral("T_Ombrix_error_2"))), (QStringList{"1|6|1.00|2024-01-01|zz"}));

    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Records Read")), 10);
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Error Table 1")), 6);
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Error Table 2")), 1);
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Inserts Applied")), 2);
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Duplicate Rows")), 1);
    EXPECT_EQ(events(feed).last(), QStringLiteral("4 10 0 0 10 2 6 1 4"));
}

TEST_F(FastLoadTest, BinaryFieldsConvertIntoEveryColumnType)
{
    const QString table = QStringLiteral(
        "CREATE MULTISET TABLE T (b BYTEINT, s SMALLINT, i INTEGER, g BIGINT, f FLOAT, d DECIMAL(12,3), c CHAR(8), dt DATE)");
    const QString define = QStringLiteral("F1(BYTEINT),F2(SMALLINT),F3(INTEGER),F4(BIGINT),F5(FLOAT),F6(INTEGER),F7(FLOAT),F8(INTEGER)");
    const QString insert = QStringLiteral("insert into T values (:F1,:F2,:F3,:F4,:F5,:F6,:F7,:F8);");
    const QByteArray r1 = RecordBuilder(8).i8(-5).i16(-300).i32(70000).i64(int64_t(1) << 40).f64(0.1).i32(42).f64(2.5).i32(1240229).record();
    const QString feed = serveRecords({r1});
    const ProcessResult r = fastload(productScript(logon(), feed, table, define, insert));
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(rowTexts(rows(QStringLiteral("T"))), (QStringList{"-5|-300|70000|1099511627776|0.1|42.000|2.5|2024-02-29"}));
}

TEST_F(FastLoadTest, VariableLengthAndDecimalFields)
{
    const QString table = QStringLiteral("CREATE MULTISET TABLE T (v VARCHAR(5), d DECIMAL(8,2), dt DATE, t CHAR(6))");
    const QString define = QStringLiteral("F1(VARCHAR(5)),F2(DECIMAL(8,2)),F3(DATE),F4(VARCHAR(6))");
    const QString insert = QStringLiteral("insert into T values (:F1,:F2,:F3,:F4);");
    // VARCHAR: a 2-byte length, then that many bytes; DECIMAL(8,2): 4 bytes, scaled by 100.
    const QByteArray r1 = RecordBuilder(4).i16(3).chars("abc", 3).i32(-12345).i32(991231).i16(0).record();
    const QByteArray r2 = RecordBuilder(4).i16(9).chars("abcdefghi", 9).i32(1).i32(1).i16(0).record(); // too long
    const QString feed = serveRecords({r1, r2});
    const ProcessResult r = fastload(productScript(logon(), feed, table, define, insert));
    EXPECT_EQ(r.exitCode, 4) << r.output.toStdString();
    EXPECT_EQ(rowTexts(rows(QStringLiteral("T"))), (QStringList{"abc|-123.45|1999-12-31|"}));
    const tddb::ResultSet et1 = rows(QStringLiteral("T_Ombrix_error_1"));
    ASSERT_EQ(et1.rows.size(), 1);
    EXPECT_EQ(et1.rows.at(0).at(0).toInt(), 2673);
}

TEST_F(FastLoadTest, ShowPrintsTheLayoutAtTheOptimizeToolsPositions)
{
    const QString name38 = QStringLiteral("c").repeated(38), name45 = QStringLiteral("d").repeated(45);
    sql(QStringLiteral("CREATE TABLE SALES (id INTEGER, tiny BYTEINT, small SMALLINT, big BIGINT, ratio FLOAT, "
                       "price DECIMAL(10,2), day DATE, at TIME(0), stamp TIMESTAMP(6), code CHAR(3), "
                       "\"Long Name\" VARCHAR(40), raw BYTE(4), blob VARBYTE(10), %1 INTEGER, %2 SMALLINT) PRIMARY INDEX (id)")
            .arg(name38, name45));
    const QString script = logon() + QStringLiteral("help table SALES;\nshow;\nlogoff;\n");
    const ProcessResult r = fastload(script);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();

    // Each line at the fixed positions: the name in 0-37, the size in 59-65, the type name from 66.
    const int start = r.output.indexOf(QLatin1String(" show;\r\n"));
    ASSERT_GE(start, 0);
    int end = r.output.indexOf(QLatin1String("TOTAL RECORD LENGTH"), start);
    ASSERT_GT(end, start);
    const QStringList lines = r.output.mid(start + 8, end - start - 8).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList parsed;
    for (const QString &line : lines) {
        const QString name = line.left(38).trimmed();
        if (name.isEmpty())
            continue;
        parsed << QStringLiteral("%1:%2:%3").arg(name).arg(line.mid(59, 7).trimmed().toInt()).arg(line.mid(66));
    }
    EXPECT_EQ(parsed, (QStringList{"id:4:INTEGER", "tiny:1:BYTEINT", "small:2:SMALLINT", "big:8:BIGINT", "ratio:8:FLOAT",
                                   "price:12:DECIMAL(10,2)", "day:10:DATE", "at:8:TIME", "stamp:26:TIMESTAMP(6)",
                                   "code:3:CHAR", "Long Name:40:VARCHAR", "raw:4:BYTE", "blob:10:VARBYTE",
                                   name38 + ":4:INTEGER", name45.left(38) + ":2:SMALLINT"}));
    EXPECT_TRUE(r.output.contains(QStringLiteral("     TOTAL RECORD LENGTH = 146\r\n"))) << r.output.toStdString();

    // A missing table has no fields: record length 0, which the tool takes as "create it first".
    const ProcessResult missing = fastload(logon() + QStringLiteral("help table NOPE;\nshow;\nlogoff;\n"));
    EXPECT_TRUE(missing.output.contains(QStringLiteral(" show;\r\n     TOTAL RECORD LENGTH = 0\r\n"))) << missing.output.toStdString();
    EXPECT_TRUE(missing.output.contains(QLatin1String("RDBMS error 3807")));
}

TEST_F(FastLoadTest, OptimizeToolsSecondScriptCreatesTheTable)
{
    const QString script = logon() + QStringLiteral("CREATE TABLE NEWT (a INTEGER, b CHAR(7));\nhelp table NEWT;\nshow;\nlogoff;\n");
    const ProcessResult r = fastload(script);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("     TOTAL RECORD LENGTH = 11\r\n"))) << r.output.toStdString();
    EXPECT_TRUE(tableExists(QStringLiteral("newt")));
}

TEST_F(FastLoadTest, LogonFailuresAreFatal)
{
    struct Case
    {
        const char *logonLine;
        const char *expected;
    } cases[] = {
        {"logon local/loader,wrong;\n", "RDBMS error 8017"},
        {"logon local/nobody,s3cret,pw;\n", "RDBMS error 8017"},
        {"logon local/loader;\n", "Syntax error in LOGON"},
    };
    for (const Case &c : cases) {
        const ProcessResult r = fastload(QString::fromLatin1(c.logonLine) + QStringLiteral("DROP TABLE X;\nlogoff;\n"));
        EXPECT_EQ(r.exitCode, 12) << c.logonLine;
        EXPECT_TRUE(r.output.contains(QLatin1String(c.expected))) << r.output.toStdString();
        EXPECT_FALSE(r.output.contains(QLatin1String("0002"))) << "the job goes no further";
        EXPECT_FALSE(r.output.contains(QLatin1String("wrong")));
    }
}

TEST_F(FastLoadTest, TdpidNamesAFileInTheDataFolder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString dataDir = path(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(dataDir));
    ASSERT_TRUE(QFile::copy(dbPath, dataDir + QStringLiteral("/prod.sqlite")));
    for (const auto &[tdpid, rc] : {std::pair{"PROD", 0}, std::pair{"other", 12}, std::pair{"../prod", 12}}) {
        QProcess p;
        env.insert(QStringLiteral("OMBRIX_TD_DATA_DIR"), dataDir);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(FASTLOAD_PATH), {QStringLiteral("-i"), QStringLiteral("UTF8"), QStringLiteral("-c"), QStringLiteral("UTF8")});
        ASSERT_TRUE(p.waitForStarted());
        p.write(QStringLiteral("logon %1/loader,s3cret,pw;\nlogoff;\n").arg(QLatin1String(tdpid)).toUtf8());
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), rc) << tdpid;
    }
}

TEST_F(FastLoadTest, ReturnCodesOfStatementFailures)
{
    struct Case
    {
        QString body;
        int rc;
        const char *expected;
    } cases[] = {
        {QStringLiteral("DROP TABLE NOT_THERE;\n"), 0, "RDBMS error 3807"},
        {QStringLiteral("FROBNICATE NOW;\nDROP TABLE NOT_THERE;\n"), 8, "Statement not understood"},
        {QStringLiteral("BEGIN LODING T errorfiles e1, e2;\n"), 8, "Syntax error"},
        {QStringLiteral("begin loading T errorfiles e1;\n"), 8, "Syntax error"},
        {QStringLiteral("CREATE TABLE BAD (a WIBBLE);\n"), 8, "RDBMS error 3706"},
        {QStringLiteral("CREATE TABLE T2 (a INTEGER);\nCREATE TABLE T2 (a INTEGER);\n"), 8, "RDBMS error 3803"},
        {QStringLiteral("set record vartext;\n"), 8, "FORMATTED records only"},
        {QStringLiteral("define C1(WIBBLE) inmod=%1;\n").arg(testModule), 8, "Syntax error in DEFINE"},
        {QStringLiteral("define C1(INTEGER) inmod=/no/such/OmbrixTeradata.so;\n"), 12, "does not exist"},
        {QStringLiteral("NOTIFY HIGH EXIT /no/such/module.so TEXT \"x\";\n"), 12, "does not exist"},
        {QStringLiteral("NOTIFY HIGH EXIT %1 TEXT \"refuse\";\n").arg(testModule), 12, "test exit refuses to start"},
        {QStringLiteral("begin loading NOT_THERE errorfiles e1, e2;\n"), 12, "RDBMS error 3807"},
        {QStringLiteral("end loading;\n"), 12, "no load is in progress"},
    };
    for (const Case &c : cases) {
        const ProcessResult r = fastload(logon() + c.body + QStringLiteral("logoff;\n"));
        EXPECT_EQ(r.exitCode, c.rc) << c.body.toStdString() << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QLatin1String(c.expected))) << c.body.toStdString() << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("Highest return code encountered = '%1'").arg(c.rc)));
    }
    // A user error ends the job at once: nothing after it runs, and a load it interrupts applies nothing.
    const ProcessResult r = fastload(logon() + QStringLiteral("FROBNICATE;\nCREATE TABLE AFTER_IT (a INTEGER);\nlogoff;\n"));
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_FALSE(tableExists(QStringLiteral("AFTER_IT")));
    EXPECT_FALSE(r.output.contains(QLatin1String("0003")));
    const QString feed = serveRecords({simpleRecord(1, "a", 1)});
    QString script = productScript(logon(), feed, simpleTable, simpleDefine, simpleInsert);
    script.replace(QStringLiteral("end loading;"), QStringLiteral("end lodaing;"));
    const ProcessResult misspelt = fastload(script);
    EXPECT_EQ(misspelt.exitCode, 8) << misspelt.output.toStdString();
    EXPECT_TRUE(sqlFailure(QStringLiteral("SEL * FROM T")).startsWith(QLatin1String("*** Failure 2652")));
}

TEST_F(FastLoadTest, LoadingRulesAreEnforced)
{
    const QString feed = serveRecords({simpleRecord(1, "a", 1)});
    // A target that is not empty cannot be fast-loaded.
    sql(simpleTable + QStringLiteral(";INSERT INTO T VALUES (9,'x',1)"));
    QString script = productScript(logon(), feed, QStringLiteral("CREATE TABLE Z (a INTEGER)"), simpleDefine, simpleInsert);
    script.replace(QStringLiteral("DROP TABLE T;\n"), QString());
    ProcessResult r = fastload(script);
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_TRUE(r.output.contains(QLatin1String("is not empty")));
    // The database's own refusal comes first, so that the writer's reason lines carry it.
    EXPECT_TRUE(r.output.contains(QLatin1String("RDBMS error 2636: T must be empty for Fast Loading.")))
        << r.output.toStdString();

    // Without NODROP the empty error tables are dropped at the end.
    script = productScript(logon(), feed, simpleTable, simpleDefine, simpleInsert);
    script.replace(QStringLiteral(" NODROP"), QString());
    r = fastload(script);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QLatin1String("Table has been dropped")));
    EXPECT_FALSE(tableExists(QStringLiteral("T_Ombrix_error_1")));
    EXPECT_FALSE(tableExists(QStringLiteral("T_Ombrix_error_2")));

    // An INSERT naming a NOT NULL column's value nowhere is refused before any record is read.
    script = productScript(logon(), feed, simpleTable, simpleDefine,
                           QStringLiteral("insert into T (\"name\") values (:C2);"));
    r = fastload(script);
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_TRUE(r.output.contains(QLatin1String("3811")));
}

TEST_F(FastLoadTest, FaultOptionsFailTheWayTheyAreNamed)
{
    QList<QByteArray> records;
    for (int i = 1; i <= 5; ++i)
        records << simpleRecord(i, "n", i);
    const QString feed = serveRecords(records);
    const QString script = productScript(logon(), feed, simpleTable, simpleDefine, simpleInsert);

    ProcessResult r = fastload(script, {QStringLiteral("--fail-after"), QStringLiteral("2")});
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_FALSE(r.crashed);
    EXPECT_TRUE(r.output.contains(QLatin1String("after 2 records")));
    EXPECT_EQ(events(feed).last(), QStringLiteral("4 2 0 0 2 0 0 0 12")) << "a failed load applies nothing";
    EXPECT_TRUE(r.output.contains(QLatin1String("FastLoad Paused")));

    r = fastload(script, {QStringLiteral("--crash-after"), QStringLiteral("3")});
    EXPECT_TRUE(r.crashed);

    {
        // A hang: the message comes, then nothing; the process stays until it is killed.
        QProcess p;
        p.start(QStringLiteral(FASTLOAD_PATH), {QStringLiteral("-i"), QStringLiteral("UTF8"), QStringLiteral("-c"),
                                                QStringLiteral("UTF8"), QStringLiteral("--database"), dbPath,
                                                QStringLiteral("--hang-after"), QStringLiteral("1")});
        ASSERT_TRUE(p.waitForStarted());
        p.write(script.toUtf8());
        p.closeWriteChannel();
        QByteArray out;
        while (!out.contains("Hanging after 1 records") && p.waitForReadyRead(60000))
            out += p.readAllStandardOutput();
        EXPECT_TRUE(out.contains("Hanging after 1 records"));
        EXPECT_FALSE(p.waitForFinished(500));
        EXPECT_EQ(p.state(), QProcess::Running);
        p.kill();
        p.waitForFinished(10000);
    }

    const QString dump = path(QStringLiteral("dump.bin"));
    r = fastload(script, {QStringLiteral("--no-store"), QStringLiteral("--dump-records"), dump});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(statistic(r.output, QStringLiteral("Total Records Read")), 5);
    EXPECT_TRUE(rows(QStringLiteral("T")).rows.isEmpty());
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), recordFile(records));
}

TEST_F(FastLoadTest, FailingInmodAndBadRecordsEndTheJob)
{
    // A records file that ends inside a record: the INMOD fails, FastLoad ends with 12 and applies nothing.
    QByteArray truncated = recordFile({simpleRecord(1, "a", 1), simpleRecord(2, "b", 2)});
    truncated.chop(3);
    const QString feed = path(QStringLiteral("feed"));
    QFile f(feed + QStringLiteral(".records"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(truncated);
    f.close();
    ProcessResult r = fastload(productScript(logon(), feed, simpleTable, simpleDefine, simpleInsert));
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_TRUE(r.output.contains(QLatin1String("the records file is truncated"))) << r.output.toStdString();

    // A record shorter than the DEFINE says goes to error table 1 with 2673, the load goes on.
    const QString feed2 = serveRecords({simpleRecord(1, "a", 1), QByteArray(5, '\0')});
    r = fastload(productScript(logon(), feed2, simpleTable, simpleDefine, simpleInsert));
    EXPECT_EQ(r.exitCode, 4);
    const tddb::ResultSet et1 = rows(QStringLiteral("T_Ombrix_error_1"));
    ASSERT_EQ(et1.rows.size(), 1);
    EXPECT_EQ(et1.rows.at(0).at(0).toInt(), 2673);
}

// A job that logs off before END LOADING pauses its load: nothing is applied, the three tables stay
// locked for SQL and for other loads, DROP TABLE still works, and the same script run again restarts it.
TEST_F(FastLoadTest, LogoffBeforeEndLoadingPausesTheLoad)
{
    const QString feed = serveRecords({simpleRecord(1, "a", 1), simpleRecord(2, "b", 2), simpleRecord(3, "c", 3)});
    QString script = productScript(logon(), feed, simpleTable, simpleDefine, simpleInsert);
    script.replace(QStringLiteral("end loading;\n"), QString());
    ProcessResult r = fastload(script);
    EXPECT_EQ(r.exitCode, 4) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QRegularExpression(QStringLiteral("\\r\\n\\*\\*\\*\\* \\d\\d:\\d\\d:\\d\\d FastLoad Paused\\r\\n$"))))
        << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QLatin1String("Highest return code encountered = '4'.")));
    EXPECT_EQ(events(feed).last(), QStringLiteral("4 3 0 0 3 0 0 0 4"));
    for (const auto &[asked, stored] : {std::pair{"T", "T"}, std::pair{"t_ombrix_error_1", "T_Ombrix_error_1"},
                                        std::pair{"T_Ombrix_error_2", "T_Ombrix_error_2"}})
        EXPECT_EQ(sqlFailure(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(asked))),
                  QStringLiteral("*** Failure 2652 Operation not allowed: loader.%1 is being Loaded.").arg(QLatin1String(stored)));
    EXPECT_TRUE(sqlFailure(QStringLiteral("INSERT INTO T VALUES (7, 'x', 1)")).contains(QLatin1String("2652")));

    // Another load of the table (other error tables) is refused.
    const QString other = logon() + QStringLiteral("define C1(INTEGER),C2(CHAR(10)),C3(FLOAT) inmod=%1;\n"
                                                   "begin loading T errorfiles E1, E2;\nlogoff;\n").arg(testModule);
    r = fastload(other);
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_TRUE(r.output.contains(QLatin1String("RDBMS error 2652: Operation not allowed: loader.T is being Loaded.")))
        << r.output.toStdString();

    // The same load again (no DROP, no CREATE) restarts from the first record and applies it.
    const QString again = logon() + QStringLiteral("NOTIFY HIGH EXIT %1 TEXT \"%2\";\n").arg(testModule, feed)
                        + QStringLiteral("set record formatted trim trailing;\ndefine %1 inmod=%2;\n").arg(simpleDefine, testModule)
                        + QStringLiteral("begin loading T errorfiles T_Ombrix_error_1, T_Ombrix_error_2 INDICATORS;\n")
                        + simpleInsert + QStringLiteral("\nend loading;\nlogoff;\n");
    r = fastload(again);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(rowTexts(rows(QStringLiteral("T"))), (QStringList{"1|a|1", "2|b|2", "3|c|3"}));
    EXPECT_FALSE(tableExists(QStringLiteral("T_Ombrix_error_1")));

    // A paused table can be dropped, and with it the hold ends.
    r = fastload(script);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(sqlFailure(QStringLiteral("DROP TABLE T_Ombrix_error_1")), QString());
    EXPECT_EQ(sqlFailure(QStringLiteral("DROP TABLE T")), QString());
    EXPECT_EQ(sqlFailure(QStringLiteral("SELECT * FROM T_Ombrix_error_2")), QString());
}

// Quoted names in the INSERT ("a""b" is the column a"b), a column named twice, a password with quote
// characters, LOGON written without a blank, and a NO PRIMARY INDEX table whose error table 2 is read.
TEST_F(FastLoadTest, QuotedNamesLogonFormsAndNoPrimaryIndexTables)
{
    const QByteArray password = "it's \"odd\"";
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dbPath));
        ASSERT_FALSE(db.addUser(QStringLiteral("quoter"), password));
    }
    const QString feed = serveRecords({RecordBuilder(2).i32(1).chars("x", 4).record()});
    const QString body = QStringLiteral("NOTIFY HIGH EXIT %1 TEXT \"%2\";\n").arg(testModule, feed)
                       + QStringLiteral("CREATE MULTISET TABLE Q (\"a\"\"b\" INTEGER, \"c d\" CHAR(4)) NO PRIMARY INDEX;\n"
                                        "define k(INTEGER), t(CHAR(4)) inmod=%1;\n"
                                        "begin loading Q errorfiles Q_e1, Q_e2 NODROP INDICATORS;\n").arg(testModule);
    const QString logonNoBlank = QStringLiteral("LOGON(local/quoter,%1;\n").arg(QString::fromUtf8(password));
    ProcessResult r = fastload(logonNoBlank + QStringLiteral("logoff;\n"));
    EXPECT_EQ(r.exitCode, 0) << "logon( is a LOGON: " << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QLatin1String("0001 LOGON(local/quoter,\r\n")));
    EXPECT_FALSE(r.output.contains(QLatin1String("odd"))) << r.output.toStdString();

    r = fastload(QStringLiteral("logon local/quoter,%1;\n").arg(QString::fromUtf8(password)) + body
                 + QStringLiteral("insert into Q (\"a\"\"b\", \"c d\") values (:k, :t);\nend loading;\nlogoff;\n"));
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(QLatin1String("odd")));
    // The tables are in the database of the user that made them.
    EXPECT_EQ(rowTexts(rows(QStringLiteral("quoter.Q"))), (QStringList{"1|x"}));
    EXPECT_EQ(rows(QStringLiteral("quoter.Q_e2")).columnNames, (QStringList{"a\"b", "c d"})) << "error table 2 of a NOPI table";
    r = fastload(logon() + body + QStringLiteral("insert into Q (\"a\"\"b\", \"A\"\"B\") values (:k, :k);\nlogoff;\n"));
    EXPECT_EQ(r.exitCode, 8) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QLatin1String("named twice")));
}

// A load into a table of another database, as the product's script names it: the target and the error
// tables qualified, or error tables without their database, which are then in the target's.
TEST_F(FastLoadTest, LoadsIntoATableOfAnotherDatabase)
{
    sql(QStringLiteral("CREATE DATABASE sales"));
    const QString feed = serveRecords({simpleRecord(1, "a", 1), simpleRecord(1, "b", 2)});
    const QString create = QStringLiteral(
        "CREATE MULTISET TABLE sales.T, NO FALLBACK (id INTEGER NOT NULL, name VARCHAR(10), amount FLOAT) UNIQUE PRIMARY INDEX (id)");
    for (const QString &errorFiles : {QStringLiteral("sales.T_e1, sales.T_e2"), QStringLiteral("T_e1, T_e2")}) {
        const QString script = logon() + QStringLiteral("NOTIFY HIGH EXIT %1 TEXT \"%2\";\n").arg(testModule, feed)
            + QStringLiteral("DROP TABLE sales.T_e1;\nDROP TABLE sales.T_e2;\nDROP TABLE sales.T;\n") + create
            + QStringLiteral(";\nset record formatted trim trailing;\ndefine %1 inmod=%2;\n").arg(simpleDefine, testModule)
            + QStringLiteral("begin loading sales.T errorfiles %1 INDICATORS;\n").arg(errorFiles)
            + QStringLiteral("insert into sales.T (\"id\",\"name\",\"amount\") values (:C1,:C2,:C3);\nend loading;\nlogoff;\n");
        const ProcessResult r = fastload(script);
        EXPECT_EQ(r.exitCode, 4) << r.output.toStdString(); // the second row's index is taken
        EXPECT_EQ(rowTexts(rows(QStringLiteral("sales.T"))), (QStringList{"1|a|1"})) << errorFiles.toStdString();
        EXPECT_EQ(rowTexts(rows(QStringLiteral("sales.T_e2"))), (QStringList{"1|b|2"})) << errorFiles.toStdString();
        EXPECT_FALSE(tableExists(QStringLiteral("sales.T_e1"))) << "left empty: dropped";
        EXPECT_FALSE(tableExists(QStringLiteral("T"))) << "nothing in the user's own database";
        EXPECT_FALSE(tableExists(QStringLiteral("T_e2")));
    }
    const ProcessResult r = fastload(logon() + QStringLiteral("CREATE TABLE nowhere.T (a INTEGER);\nlogoff;\n"));
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_TRUE(r.output.contains(QLatin1String("RDBMS error 3802: Database 'nowhere' does not exist.")))
        << r.output.toStdString();
}
