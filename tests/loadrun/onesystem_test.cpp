// `ombrix run` against one stand-in Teradata system: two runs into one table at once (one loads, the
// other is refused at once, naming the run that loads), loads into several tables side by side, and a
// load into a table of another database read back as CSV.
//
// FastLoad is started through a wrapper that waits for a file the test makes, so a run holds its load
// for as long as the test needs; the runs still do all their work for real.

#include "tests/support/graphrunsetup.h"
#include "standins/tddb/tddatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr char password[] = "Side by side 7";

class OneSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pluginModuleBuilt())
            GTEST_SKIP() << "the plug-in module is not part of this build";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_NO_FATAL_FAILURE(createLoaderDatabase(dir.filePath(QStringLiteral("local.sqlite")), password));
        write(QStringLiteral("gated-fastload.sh"),
              QStringLiteral("#!/bin/sh\nwhile [ ! -e \"$TEST_GO_FILE\" ]; do sleep 0.01; done\nexec '%1' \"$@\"\n")
                  .arg(QStringLiteral(FASTLOAD_PATH))
                  .toUtf8());
        QFile::setPermissions(dir.filePath(QStringLiteral("gated-fastload.sh")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void write(const QString &name, const QByteArray &bytes) { writeTestFile(dir.filePath(name), bytes); }

    // Rows first..first+n-1 of a CSV file with an id, an amount and a name.
    void writeCsv(const QString &name, int first, int n)
    {
        QByteArray csv = "id:K,amount:F,name\n";
        for (int i = first; i < first + n; ++i)
            csv += QByteArray::number(i) + ",1.5,n" + QByteArray::number(i) + "\n";
        write(name, csv);
    }

    // A graph loading `csv` into `table` of TDPID 'local'; returns its path.
    QString writeGraph(const QString &name, const QString &csv, const QString &table,
                       const QString &login = QStringLiteral("loader"))
    {
        const QString graph = QStringLiteral(
            "<?xml version='1.0' encoding='UTF-8'?>\n"
            "<OmbrixGraph version='1'>\n"
            "<readCSV id='1' version='1' file='%1'/>\n"
            "<TeradataWriter id='2' version='2.08' tableName='%2' login='%4' tdPID='local' fastLoadPath='%3'>\n"
            "<CreateTable>CREATE TABLE %2 (id INTEGER, amount FLOAT, name VARCHAR(10))</CreateTable>\n"
            "<Definitions><Def name='name' len='10'/></Definitions>\n"
            "</TeradataWriter>\n"
            "</OmbrixGraph>\n")
                                  .arg(csv, table, dir.filePath(QStringLiteral("gated-fastload.sh")), login);
        write(name, graph.toUtf8());
        return dir.filePath(name);
    }

    std::unique_ptr<QProcess> start(const QString &graph, const QString &goFile)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMBRIX_DEFAULT_PASSWORD"), QString::fromLatin1(password));
        env.insert(QStringLiteral("OMBRIX_TD_DATA_DIR"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TEST_GO_FILE"), goFile);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("run"), graph});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    void go(const QString &goFile) { write(QFileInfo(goFile).fileName(), "go"); }

    // The ids in the table, in load order; empty on failure.
    QList<qint64> ids(const QString &table)
    {
        tddb::Database db;
        tddb::ResultSet rs;
        EXPECT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
        EXPECT_FALSE(db.tableRows(table, &rs)) << db.lastError().failureLine().toStdString();
        QList<qint64> out;
        for (const QVariantList &row : rs.rows)
            out << row.at(0).toLongLong();
        return out;
    }

    QTemporaryDir dir;
};

QList<qint64> range(int first, int n)
{
    QList<qint64> out;
    for (int i = first; i < first + n; ++i)
        out << i;
    return out;
}

} // namespace

// Two runs into one table started at the same moment, the same graph twice and two different graphs:
// one loads, the other exits at once with the reason naming the first; the table holds the rows once.
TEST_F(OneSystemTest, SecondRunIntoTheSameTableIsRefusedNamingTheFirst)
{
    writeCsv(QStringLiteral("a.csv"), 1, 300);
    writeCsv(QStringLiteral("b.csv"), 1001, 200);
    const QString same = writeGraph(QStringLiteral("a.ombrix"), QStringLiteral("a.csv"), QStringLiteral("customers"));
    // The same table named with its database (the login's) and in other letters.
    const QString other = writeGraph(QStringLiteral("b.ombrix"), QStringLiteral("b.csv"), QStringLiteral("LOADER.Customers"));
    for (int pair = 0; pair < 24; ++pair) {
        const bool twoGraphs = pair >= 20;
        const QString goFile = dir.filePath(QStringLiteral("go%1").arg(pair));
        std::unique_ptr<QProcess> runs[2] = {start(same, goFile), start(twoGraphs ? other : same, goFile)};
        // The refused run ends by itself; the loading one waits in front of FastLoad for the go.
        int refused = -1;
        for (int waited = 0; refused < 0 && waited < 20000; waited += 10)
            for (int i = 0; i < 2 && refused < 0; ++i)
                if (runs[i]->waitForFinished(5))
                    refused = i;
        ASSERT_GE(refused, 0) << "pair " << pair << ": neither run was refused";
        const int loading = 1 - refused;
        const QString log = QString::fromUtf8(runs[refused]->readAllStandardError());
        EXPECT_EQ(runs[refused]->exitCode(), 1) << log.toStdString();
        const QString table = refused == 0 || !twoGraphs ? QStringLiteral("customers") : QStringLiteral("LOADER.Customers");
        EXPECT_TRUE(log.contains(QStringLiteral("another load into '%1' on 'local' is running, pid %2")
                                     .arg(table)
                                     .arg(runs[loading]->processId())))
            << "pair " << pair << ": " << log.toStdString();
        EXPECT_EQ(runs[loading]->state(), QProcess::Running) << "pair " << pair;

        go(goFile);
        ASSERT_TRUE(runs[loading]->waitForFinished(60000));
        EXPECT_EQ(runs[loading]->exitCode(), 0) << runs[loading]->readAllStandardError().toStdString();
        const bool loadedA = !twoGraphs || loading == 0;
        EXPECT_EQ(ids(QStringLiteral("customers")), loadedA ? range(1, 300) : range(1001, 200)) << "pair " << pair;
    }
}

// A run that was killed left its pid in the table's lock file, and the next holder has the lock but has
// not yet written its own (this test holds the lock so): a run refused meanwhile never names the run
// that is gone.
TEST_F(OneSystemTest, RefusalNeverNamesARunThatIsGone)
{
    writeCsv(QStringLiteral("a.csv"), 1, 10);
    const QString graph = writeGraph(QStringLiteral("a.ombrix"), QStringLiteral("a.csv"), QStringLiteral("customers"));
    const QString goFile = dir.filePath(QStringLiteral("go"));
    go(goFile);
    std::unique_ptr<QProcess> first = start(graph, goFile);
    const qint64 gone = first->processId();
    ASSERT_TRUE(first->waitForFinished(60000));
    ASSERT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
    const QDir locks(dir.filePath(QStringLiteral("runtime/ombrix-loads")));
    const QStringList files = locks.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();

    const int fd = ::open(QFile::encodeName(locks.filePath(files[0])).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const QByteArray stale = QByteArray::number(gone) + '\n';
    ASSERT_EQ(::pwrite(fd, stale.constData(), size_t(stale.size()), 0), stale.size());
    std::unique_ptr<QProcess> refused = start(graph, goFile);
    const bool ended = refused->waitForFinished(60000);
    ::close(fd);
    ASSERT_TRUE(ended);
    const QString log = QString::fromUtf8(refused->readAllStandardError());
    EXPECT_EQ(refused->exitCode(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("another load into 'customers' on 'local' is running, pid ?"))) << log.toStdString();
}

// Two users load a table of the same name at once: each into its own database, so both load.
TEST_F(OneSystemTest, UsersLoadTablesOfTheSameNameIntoTheirOwnDatabasesAtOnce)
{
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
        ASSERT_FALSE(db.addUser(QStringLiteral("clerk"), QByteArray(password)));
    }
    writeCsv(QStringLiteral("l.csv"), 1, 100);
    writeCsv(QStringLiteral("c.csv"), 501, 50);
    const QString goFile = dir.filePath(QStringLiteral("go"));
    std::unique_ptr<QProcess> runs[2] = {
        start(writeGraph(QStringLiteral("l.ombrix"), QStringLiteral("l.csv"), QStringLiteral("orders")), goFile),
        start(writeGraph(QStringLiteral("c.ombrix"), QStringLiteral("c.csv"), QStringLiteral("orders"), QStringLiteral("clerk")),
              goFile)};
    QThread::msleep(300); // both past their table lock, waiting in front of FastLoad
    EXPECT_EQ(runs[0]->state(), QProcess::Running);
    EXPECT_EQ(runs[1]->state(), QProcess::Running) << runs[1]->readAllStandardError().toStdString();
    go(goFile);
    for (auto &run : runs) {
        ASSERT_TRUE(run->waitForFinished(60000));
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    }
    EXPECT_EQ(ids(QStringLiteral("loader.orders")), range(1, 100));
    EXPECT_EQ(ids(QStringLiteral("clerk.orders")), range(501, 50));
}

// Eight runs into eight tables of one system at once all load exactly their rows.
TEST_F(OneSystemTest, EightRunsIntoEightTablesOfOneSystemAllLoad)
{
    constexpr int runs = 8;
    const QString goFile = dir.filePath(QStringLiteral("go"));
    std::vector<std::unique_ptr<QProcess>> started;
    for (int i = 0; i < runs; ++i) {
        writeCsv(QStringLiteral("t%1.csv").arg(i), 10000 * i, 3000);
        started.push_back(start(writeGraph(QStringLiteral("t%1.ombrix").arg(i), QStringLiteral("t%1.csv").arg(i),
                                           QStringLiteral("table%1").arg(i)),
                                goFile));
    }
    go(goFile);
    for (int i = 0; i < runs; ++i) {
        ASSERT_TRUE(started[size_t(i)]->waitForFinished(120000));
        EXPECT_EQ(started[size_t(i)]->exitCode(), 0) << "run " << i << ": "
                                                     << started[size_t(i)]->readAllStandardError().toStdString();
    }
    for (int i = 0; i < runs; ++i)
        EXPECT_EQ(ids(QStringLiteral("table%1").arg(i)), range(10000 * i, 3000)) << "table" << i;
}

// A load into database sales (made by init) reads back with `rows --csv` as RFC 4180 CSV: a tab and a
// line break inside quotes, NULL as an empty field, an empty text as "".
TEST_F(OneSystemTest, LoadIntoAnotherDatabaseReadsBackAsCsv)
{
    {
        tddb::Database db;
        ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
        ASSERT_FALSE(db.createDatabase(QStringLiteral("sales")));
    }
    write(QStringLiteral("tabs.csv"), "id:K,amount:F,name\n1,1.5,\"a\tb\"\n2,,\"two\nlines\"\n3,2,\"\"\n");
    const QString graph = writeGraph(QStringLiteral("tabs.ombrix"), QStringLiteral("tabs.csv"), QStringLiteral("sales.tabs"));
    const QString goFile = dir.filePath(QStringLiteral("go"));
    go(goFile);
    std::unique_ptr<QProcess> run = start(graph, goFile);
    ASSERT_TRUE(run->waitForFinished(60000));
    ASSERT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();

    QProcess rows;
    rows.start(QStringLiteral(ADMIN_PATH), {QStringLiteral("rows"), QStringLiteral("--database"),
                                            dir.filePath(QStringLiteral("local.sqlite")), QStringLiteral("--table"),
                                            QStringLiteral("sales.tabs"), QStringLiteral("--csv")});
    ASSERT_TRUE(rows.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(rows.readAllStandardOutput()),
              QStringLiteral("id,amount,name\r\n1,1.5,\"a\tb\"\r\n2,,\"two\nlines\"\r\n3,2,\"\"\r\n"));
    tddb::Database db;
    ASSERT_FALSE(db.open(dir.filePath(QStringLiteral("local.sqlite"))));
    EXPECT_FALSE(db.tableExists(QStringLiteral("tabs"))) << "nothing in the user's own database";
}
