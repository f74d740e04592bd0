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
