// The `teradata-standin` admin command as a child process.

#include "standinsfixture.h"

namespace {

ProcessResult admin(const QStringList &args, const QByteArray &input = {})
{
    return runProcess(QStringLiteral(ADMIN_PATH), args, input);
}

} // namespace

TEST(AdminTest, SubCommandsCreateFillAndShowADatabase)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.sqlite"));
    const QStringList on{QStringLiteral("--database"), db};

    EXPECT_EQ(admin(QStringList{QStringLiteral("init"), QStringLiteral("--user"), QStringLiteral("dbc")} + on, "pw one\n").exitCode, 0);
    EXPECT_EQ(admin(QStringList{QStringLiteral("adduser"), QStringLiteral("--user"), QStringLiteral("etl")} + on, "pw two\r\n").exitCode, 0);
    EXPECT_EQ(admin(QStringList{QStringLiteral("adduser"), QStringLiteral("--user"), QStringLiteral("etl")} + on, "x\n").exitCode, 1);
    EXPECT_EQ(admin(QStringList{QStringLiteral("sql")} + on,
                    "CREATE TABLE T (id INTEGER, f FLOAT, s VARCHAR(5));\n"
                    "INSERT INTO T VALUES (1, 0.1, 'a'); INSERT INTO T VALUES (2, 1e300, NULL);\n").exitCode, 0);

    const ProcessResult rows = admin(QStringList{QStringLiteral("rows"), QStringLiteral("--table"), QStringLiteral("t")} + on);
    EXPECT_EQ(rows.exitCode, 0);
    EXPECT_EQ(rows.output, QStringLiteral("id\tf\ts\n1\t0.1\ta\n2\t1e+300\t?\n"));

    const ProcessResult ddl = admin(QStringList{QStringLiteral("ddl"), QStringLiteral("T")} + on);
    EXPECT_EQ(ddl.output, QStringLiteral("CREATE TABLE T (id INTEGER, f FLOAT, s VARCHAR(5));\n"));

    const ProcessResult missing = admin(QStringList{QStringLiteral("ddl"), QStringLiteral("NOPE")} + on);
    EXPECT_EQ(missing.exitCode, 1);

    const ProcessResult select = admin(QStringList{QStringLiteral("sql")} + on + QStringList{QStringLiteral("SEL COUNT(*) AS n FROM T")});
    EXPECT_EQ(select.output, QStringLiteral("n\n2\n"));

    tddb::Database d;
    ASSERT_FALSE(d.open(db));
    EXPECT_FALSE(d.checkLogon(QStringLiteral("etl"), "pw two"));
    EXPECT_FALSE(d.checkLogon(QStringLiteral("dbc"), "pw one"));
}

TEST(AdminTest, RefusesPasswordsOnTheCommandLineAndBadUse)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.sqlite"));
    EXPECT_EQ(admin({QStringLiteral("init"), QStringLiteral("--database"), db, QStringLiteral("--user"), QStringLiteral("u"),
                     QStringLiteral("--password"), QStringLiteral("pw")}).exitCode, 2);
    EXPECT_EQ(admin({QStringLiteral("init"), QStringLiteral("--database"), db, QStringLiteral("--user"), QStringLiteral("u")}).exitCode, 2)
        << "no password on standard input";
    EXPECT_EQ(admin({QStringLiteral("rows"), QStringLiteral("--table"), QStringLiteral("t")}).exitCode, 2) << "no --database";
    EXPECT_EQ(admin({QStringLiteral("frob"), QStringLiteral("--database"), db}).exitCode, 1) << "no such database yet";
    const ProcessResult help = admin({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains(QLatin1String("adduser")));
}

// init says what it made; a second init for the same user changes nothing and says how to set a new
// password; --create-database makes a database that DB.TABLE names reach, and --user picks the default.
TEST(AdminTest, InitSaysWhatItMadeAndWhatToDoForAnExistingUser)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.sqlite"));
    const QStringList on{QStringLiteral("--database"), db};
    const ProcessResult made = admin(QStringList{QStringLiteral("init"), QStringLiteral("--user"), QStringLiteral("loader"),
                                                 QStringLiteral("--create-database"), QStringLiteral("sales")} + on,
                                     "first pw\n");
    EXPECT_EQ(made.exitCode, 0);
    EXPECT_EQ(made.output, QStringLiteral("Made the Teradata stand-in database %1 with user loader (its default database: loader)\n"
                                          "Made database sales\n").arg(db));

    QProcess again;
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(QStringLiteral(ADMIN_PATH), QStringList{QStringLiteral("init"), QStringLiteral("--user"), QStringLiteral("LOADER")} + on);
    again.write("other pw\n");
    again.closeWriteChannel();
    ASSERT_TRUE(again.waitForFinished());
    EXPECT_EQ(again.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(again.readAll()),
              QStringLiteral("teradata-standin: User LOADER already exists in the Teradata stand-in database %1: nothing was "
                             "changed. To set a new password: teradata-standin passwd --database %1 --user LOADER (the password "
                             "on standard input)\n").arg(db));
    tddb::Database d;
    ASSERT_FALSE(d.open(db));
    EXPECT_FALSE(d.checkLogon(QStringLiteral("loader"), "first pw")) << "the password stays";

    EXPECT_EQ(admin(QStringList{QStringLiteral("adduser"), QStringLiteral("--user"), QStringLiteral("clerk")} + on, "pw\n").exitCode, 0);
    EXPECT_EQ(admin(QStringList{QStringLiteral("sql"), QStringLiteral("CREATE TABLE sales.t (a INTEGER); CREATE TABLE t (b INTEGER)")} + on).exitCode, 0);
    EXPECT_EQ(admin(QStringList{QStringLiteral("sql"), QStringLiteral("--user"), QStringLiteral("clerk"),
                                QStringLiteral("CREATE TABLE t (c INTEGER)")} + on).exitCode, 0);
    EXPECT_EQ(admin(QStringList{QStringLiteral("tables")} + on).output, QStringLiteral("clerk.t\nloader.t\nsales.t\n"));
    EXPECT_EQ(admin(QStringList{QStringLiteral("rows"), QStringLiteral("--table"), QStringLiteral("t"), QStringLiteral("--user"),
                                QStringLiteral("clerk")} + on).output, QStringLiteral("c\n"));
    EXPECT_EQ(admin(QStringList{QStringLiteral("rows"), QStringLiteral("--table"), QStringLiteral("sales.t")} + on).output,
              QStringLiteral("a\n"));
    EXPECT_EQ(admin(QStringList{QStringLiteral("rows"), QStringLiteral("--table"), QStringLiteral("nowhere.t")} + on).exitCode, 1);
}

// rows --csv writes RFC 4180 CSV; the default output escapes what would break its lines and fields
// and keeps NULL apart from a text "?".
TEST(AdminTest, RowsAsCsvAndAsEscapedText)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.sqlite"));
    const QStringList on{QStringLiteral("--database"), db};
    ASSERT_EQ(admin(QStringList{QStringLiteral("init"), QStringLiteral("--user"), QStringLiteral("u")} + on, "pw\n").exitCode, 0);
    tddb::Database d;
    ASSERT_FALSE(d.open(db));
    ASSERT_FALSE(d.execute(QStringLiteral("CREATE TABLE t (id INTEGER, s VARCHAR(20), b VARBYTE(4))")));
    const QVariantList texts = {QVariant(), QStringLiteral(""), QStringLiteral("?"), QStringLiteral("a,b"),
                                QStringLiteral("say \"hi\""), QStringLiteral("tab\there"), QStringLiteral("two\r\nlines"),
                                QStringLiteral("back\\slash\x01")};
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_FALSE(d.execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"),
                               nullptr, {qint64(i), texts.at(i), i == 0 ? QVariant(QByteArray("\x01\xff", 2)) : QVariant()}))
            << d.lastError().failureLine().toStdString();
    d.close();

    const ProcessResult csv = admin(QStringList{QStringLiteral("rows"), QStringLiteral("--csv"), QStringLiteral("--table"),
                                                QStringLiteral("t")} + on);
    EXPECT_EQ(csv.exitCode, 0);
    EXPECT_EQ(csv.output, QStringLiteral("id,s,b\r\n"
                                         "0,,01FF\r\n"
                                         "1,\"\",\r\n"
                                         "2,?,\r\n"
                                         "3,\"a,b\",\r\n"
                                         "4,\"say \"\"hi\"\"\",\r\n"
                                         "5,\"tab\there\",\r\n"
                                         "6,\"two\r\nlines\",\r\n"
                                         "7,\"back\\slash\x01\",\r\n"));

    const ProcessResult text = admin(QStringList{QStringLiteral("rows"), QStringLiteral("--table"), QStringLiteral("t")} + on);
    EXPECT_EQ(text.output, QStringLiteral("id\ts\tb\n"
                                          "0\t?\t01FF\n"
                                          "1\t\t?\n"
                                          "2\t\\?\t?\n"
                                          "3\ta,b\t?\n"
                                          "4\tsay \"hi\"\t?\n"
                                          "5\ttab\\there\t?\n"
                                          "6\ttwo\\r\\nlines\t?\n"
                                          "7\tback\\\\slash\\x01\t?\n"));
}
