// Several sessions of one stand-in database at once: FastLoad jobs that load one table (one of them
// loads, the others are refused with 2652 before they change anything), a load that runs while another
// job's script starts, and a database whose lock another session holds (busy, never unreachable).

#include "standinsfixture.h"

#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

#include <memory>

namespace {

const QString testModule = QStringLiteral(TEST_INMOD_PATH);

const QString table = QStringLiteral("CREATE MULTISET TABLE T, NO FALLBACK (id INTEGER NOT NULL, name VARCHAR(10)) PRIMARY INDEX (id)");
const QString define = QStringLiteral("C1(INTEGER),C2(CHAR(10))");

// The product's default script: drop the three tables, create the target, load it.
QString defaultScript(const QString &logon, const QString &feed, const QString &e1 = QStringLiteral("T_e1"),
                      const QString &e2 = QStringLiteral("T_e2"), bool ddl = true, const QString &target = QStringLiteral("T"))
{
    QString s = QStringLiteral("sessions * 1;\n") + logon
        + QStringLiteral("NOTIFY HIGH EXIT %1 TEXT \"%2\";\n").arg(testModule, feed);
    if (ddl)
        s += QStringLiteral("DROP TABLE %1;\nDROP TABLE %2;\nDROP TABLE %3;\n").arg(e1, e2, target)
            + QString(table).replace(QStringLiteral("TABLE T,"), QStringLiteral("TABLE %1,").arg(target)) + QStringLiteral(";\n");
    return s + QStringLiteral("set record formatted trim trailing;\ndefine %1 inmod=%2;\n").arg(define, testModule)
        + QStringLiteral("begin loading %1 errorfiles %2, %3 INDICATORS;\n").arg(target, e1, e2)
        + QStringLiteral("insert into %1 (\"id\",\"name\") values (:C1,:C2);").arg(target)
        + QStringLiteral("\nend loading;\nlogoff;\n");
}

QList<QByteArray> records(int n, int first = 1)
{
    QList<QByteArray> out;
    for (int i = first; i < first + n; ++i)
        out << RecordBuilder(2).i32(i).chars("n" + QByteArray::number(i), 10).record();
    return out;
}

QStringList fastloadArgs(const QString &dbPath)
{
    return {QStringLiteral("-i"), QStringLiteral("UTF8"), QStringLiteral("-c"), QStringLiteral("UTF8"),
            QStringLiteral("--database"), dbPath};
}

} // namespace

class ConcurrencyTest : public StandinsTest
{
protected:
    QString feed(const QString &name, const QList<QByteArray> &recs)
    {
        const QString prefix = path(name);
        QFile f(prefix + QStringLiteral(".records"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recordFile(recs));
        return prefix;
    }

    qint64 count(const QString &name)
    {
        tddb::Database db;
        EXPECT_FALSE(db.open(dbPath));
        return db.rowCount(name);
    }
};

// A job that starts while another job loads the table stops at its first statement that touches one of
// the three tables, with 2652, and nothing of the running load is dropped; that load then completes.
TEST_F(ConcurrencyTest, ScriptOfASecondJobIsRefusedWhileTheFirstLoads)
{
    // The first job's records come through a pipe: it holds the load until the test writes them.
    const QString slow = path(QStringLiteral("slow"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(slow + QStringLiteral(".records")).constData(), 0600), 0);
    QProcess first;
    first.start(QStringLiteral(FASTLOAD_PATH), fastloadArgs(dbPath));
    ASSERT_TRUE(first.waitForStarted());
    first.write(defaultScript(logon(), slow).toUtf8());
    first.closeWriteChannel();
    first.waitForBytesWritten();
    auto holding = [&] {
        tddb::Database db;
        tddb::LoadLock lock;
        return !db.open(dbPath) && db.loadHolding(QStringLiteral("T"), &lock) && lock.running();
    };
    for (int i = 0; i < 2000 && !holding(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(holding());

    // The same script, and a bare BEGIN LOADING with other error tables: both refused at once.
    const ProcessResult again = fastload(defaultScript(logon(), feed(QStringLiteral("other"), records(3, 100))));
    EXPECT_EQ(again.exitCode, 12) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains(QLatin1String("0004 DROP TABLE T_e1;\r\n"))) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains(QRegularExpression(QStringLiteral(
        "0004 DROP TABLE T_e1;\\r\\n\\*\\*\\*\\* \\d\\d:\\d\\d:\\d\\d RDBMS error 2652: Operation not allowed: loader\\.T_e1 is being Loaded\\.\\r\\n"))))
        << again.output.toStdString();
    EXPECT_FALSE(again.output.contains(QLatin1String("0005 "))) << "nothing after the refused statement runs";
    const ProcessResult bare = fastload(defaultScript(logon(), feed(QStringLiteral("bare"), records(3, 200)),
                                                      QStringLiteral("X_e1"), QStringLiteral("X_e2"), false));
    EXPECT_EQ(bare.exitCode, 12) << bare.output.toStdString();
    EXPECT_TRUE(bare.output.contains(QLatin1String("RDBMS error 2652: Operation not allowed: loader.T is being Loaded.")))
        << bare.output.toStdString();
    EXPECT_TRUE(tableExists(QStringLiteral("T_e1")));
    EXPECT_FALSE(tableExists(QStringLiteral("X_e1")));

    // A load into another table runs from start to end meanwhile: a load holds no lock of the database
    // while it waits for records.
    const ProcessResult beside = fastload(defaultScript(logon(), feed(QStringLiteral("beside"), records(4)),
                                                        QStringLiteral("U_e1"), QStringLiteral("U_e2"), true, QStringLiteral("U")));
    EXPECT_EQ(beside.exitCode, 0) << beside.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("U")), 4);

    QFile pipe(slow + QStringLiteral(".records"));
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
    pipe.write(recordFile(records(5)));
    pipe.close();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardOutput().toStdString();
    EXPECT_EQ(count(QStringLiteral("T")), 5);

    // A job that has ended (here: killed) no longer runs its load: the load is paused, and DROP TABLE
    // is the way out again.
    QProcess killed;
    killed.start(QStringLiteral(FASTLOAD_PATH), fastloadArgs(dbPath) << QStringLiteral("--crash-after") << QStringLiteral("2"));
    ASSERT_TRUE(killed.waitForStarted());
    killed.write(defaultScript(logon(), feed(QStringLiteral("crash"), records(4))).toUtf8());
    killed.closeWriteChannel();
    ASSERT_TRUE(killed.waitForFinished(60000));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(sqlFailure(QStringLiteral("SEL * FROM T")).startsWith(QLatin1String("*** Failure 2652")));
    const ProcessResult rerun = fastload(defaultScript(logon(), feed(QStringLiteral("rerun"), records(3, 50))));
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("T")), 3);
}

// Jobs that begin loading one empty table at the same moment: the emptiness check and the lock are one
// step, so exactly one loads; every other is refused with 2652 and the table holds the rows once. Each
// job's records come through a pipe, so the one that won holds its load until the others have ended.
TEST_F(ConcurrencyTest, OfJobsBeginningAtOnceExactlyOneLoads)
{
    constexpr int jobs = 6;
    for (int round = 0; round < 3; ++round) {
        (void)sqlFailure(QStringLiteral("DROP TABLE T"));
        sql(table);
        std::vector<std::unique_ptr<QProcess>> running;
        for (int j = 0; j < jobs; ++j) {
            const QString prefix = path(QStringLiteral("r%1j%2").arg(round).arg(j));
            ASSERT_EQ(::mkfifo(QFile::encodeName(prefix + QStringLiteral(".records")).constData(), 0600), 0);
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->setProperty("feed", prefix);
            p->start(QStringLiteral(FASTLOAD_PATH), fastloadArgs(dbPath));
            ASSERT_TRUE(p->waitForStarted());
            p->write(defaultScript(logon(), prefix, QStringLiteral("E%1_1").arg(j), QStringLiteral("E%1_2").arg(j), false)
                         .toUtf8());
            running.push_back(std::move(p));
        }
        for (auto &p : running) {
            p->closeWriteChannel();
            p->waitForBytesWritten();
        }
        // Every job but the one loading ends by itself; the loading one waits for its records.
        std::vector<QProcess *> waiting;
        for (auto &p : running)
            waiting.push_back(p.get());
        for (int waited = 0; waiting.size() > 1 && waited < 30000; waited += 20)
            std::erase_if(waiting, [&](QProcess *p) {
                if (!p->waitForFinished(20 / int(waiting.size()) + 1))
                    return false;
                const QString out = QString::fromUtf8(p->readAll());
                EXPECT_EQ(p->exitCode(), 12) << out.toStdString();
                EXPECT_TRUE(out.contains(QLatin1String("RDBMS error 2652: Operation not allowed: loader.T is being Loaded.")))
                    << out.toStdString();
                return true;
            });
        ASSERT_EQ(waiting.size(), 1u) << "round " << round << ": jobs loading T at once";
        QProcess *winner = waiting.front();
        QFile pipe(winner->property("feed").toString() + QStringLiteral(".records"));
        ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
        pipe.write(recordFile(records(300)));
        pipe.close();
        ASSERT_TRUE(winner->waitForFinished(60000));
        EXPECT_EQ(winner->exitCode(), 0) << winner->readAll().toStdString();
        EXPECT_EQ(count(QStringLiteral("T")), 300) << "round " << round;
    }
}

// Another session holding the database's write lock makes a job wait a bounded time and then fail with
// the database's reason: busy, with the wait. Reading is never held up (the logon works), and the file
// is never taken for something that is not a stand-in database.
TEST_F(ConcurrencyTest, BusyDatabaseIsReportedAsBusy)
{
    tddb::Database holder;
    ASSERT_FALSE(holder.open(dbPath));
    ASSERT_FALSE(holder.begin());
    ASSERT_FALSE(holder.execute(QStringLiteral("CREATE TABLE Held (a INTEGER)")));

    qputenv("OMBRIX_TD_LOCK_WAIT_MS", "300");
    const ProcessResult r = fastload(defaultScript(logon(), feed(QStringLiteral("busy"), records(2))));
    QProcess admin;
    admin.setProcessChannelMode(QProcess::MergedChannels);
    admin.start(QStringLiteral(ADMIN_PATH), {QStringLiteral("sql"), QStringLiteral("--database"), dbPath,
                                             QStringLiteral("CREATE TABLE Other (a INTEGER)")});
    ASSERT_TRUE(admin.waitForFinished(60000));
    qunsetenv("OMBRIX_TD_LOCK_WAIT_MS");
    const QString adminOutput = QString::fromUtf8(admin.readAll());

    EXPECT_EQ(r.exitCode, 12) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QLatin1String("FastLoad user loader logged on"))) << r.output.toStdString();
    const QString busy = QStringLiteral("RDBMS error 9902: Local database busy: creating table 'T': '%1' is locked by "
                                        "another session; waited 0.3 s").arg(dbPath);
    EXPECT_TRUE(r.output.contains(busy)) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(QLatin1String("cannot be reached")));
    EXPECT_EQ(admin.exitCode(), 1) << adminOutput.toStdString();
    EXPECT_TRUE(adminOutput.contains(QStringLiteral("*** Failure 9902 Local database busy: ")))
        << adminOutput.toStdString();

    holder.rollback();
    EXPECT_FALSE(tableExists(QStringLiteral("Held")));
    EXPECT_FALSE(tableExists(QStringLiteral("Other")));
}
