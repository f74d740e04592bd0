// The real OmbrixTeradata module inside the `fastload` stand-in, reading from a real window that this
// test process writes with the product's writer side; and a writer that goes away mid-load.

#include "standinsfixture.h"

#include "platform/childlifetime.h"
#include "platform/processliveness.h"
#include "teradata/window/sharedmemorywindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

const QString realModule = QStringLiteral(OMBRIX_MODULE_PATH);

uint64_t uniqueId()
{
    static std::atomic<uint64_t> n{0};
    return uint64_t(platform::currentProcessId()) * 1000 + n++;
}

// The product's script for table T (id INTEGER, name CHAR(8)) with the window's NOTIFY text.
QString windowScript(const QString &logon, const SharedMemoryWindow &w)
{
    return QStringLiteral("sessions * 1;\n") + logon
        + QStringLiteral("NOTIFY HIGH EXIT %1 TEXT \"%2 %3\";\n").arg(realModule).arg(w.totalSize()).arg(QString::fromStdString(w.name()))
        + QStringLiteral("DROP TABLE T_Ombrix_error_1;\nDROP TABLE T_Ombrix_error_2;\nDROP TABLE T;\n"
                         "CREATE TABLE T (id INTEGER, name CHAR(8)) PRIMARY INDEX (id);\n"
                         "set record formatted trim trailing;\n")
        + QStringLiteral("define C1(INTEGER),C2(CHAR(8)) inmod=%1;\n").arg(realModule)
        + QStringLiteral("begin loading T errorfiles T_Ombrix_error_1, T_Ombrix_error_2 NODROP INDICATORS;\n"
                         "insert into T (\"id\",\"name\") values (:C1,:C2);\nend loading;\nlogoff;\n");
}

QByteArray record(int i)
{
    return RecordBuilder(2).i32(i).chars(QByteArray::number(i), 8).record();
}

// Writes the records and the end command as the action does; gives up when `stop` is set (FastLoad has
// ended) instead of waiting for a slot forever. True when everything was written.
bool writeRecords(SharedMemoryWindow &w, int count, const std::atomic<bool> &stop, bool writeEnd = true)
{
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    auto slot = [&] {
        while (w.waitForFreeSlot(needFreeSlot, 100))
            if (stop)
                return false;
        return true;
    };
    for (int i = 1; i <= count; ++i) {
        if (!slot() || w.beginRecord(writePos, needFreeSlot))
            return false;
        const QByteArray r = record(i);
        std::memcpy(writePos, r.constData(), size_t(r.size()));
        writePos += r.size();
        w.commitRecord(writePos);
    }
    if (!writeEnd)
        return true;
    return slot() && !w.writeEnd(writePos, needFreeSlot);
}

} // namespace

class WindowLoadTest : public StandinsTest
{
protected:
    // Runs fastload on the script while a thread writes `count` records into the window.
    ProcessResult load(SharedMemoryWindow &w, int count, const QStringList &extra = {})
    {
        QStringList args{QStringLiteral("-i"), QStringLiteral("UTF8"), QStringLiteral("-c"), QStringLiteral("UTF8"),
                         QStringLiteral("--database"), dbPath};
        args << extra;
        QProcess p;
        p.start(QStringLiteral(FASTLOAD_PATH), args);
        EXPECT_TRUE(p.waitForStarted(30000));
        p.write(windowScript(logon(), w).toUtf8());
        p.closeWriteChannel();
        std::atomic<bool> stop{false};
        bool written = false;
        std::thread writer([&] { written = writeRecords(w, count, stop); });
        ProcessResult r;
        r.timedOut = !p.waitForFinished(120000);
        if (r.timedOut)
            p.kill();
        p.waitForFinished(5000);
        stop = true;
        writer.join();
        EXPECT_TRUE(written);
        r.output = QString::fromUtf8(p.readAllStandardOutput());
        r.exitCode = p.exitCode();
        r.crashed = p.exitStatus() == QProcess::CrashExit;
        return r;
    }
};

TEST_F(WindowLoadTest, ProductLoadEndsWithRowsCountsAndStatistics)
{
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(uint32_t(record(1).size()), 1, uniqueId(), 1, &error)) << error;
    const ProcessResult r = load(w, 3);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const tddb::ResultSet rs = rows(QStringLiteral("T"));
    ASSERT_EQ(rs.rows.size(), 3);
    EXPECT_EQ(rs.rows.at(2).at(0).toLongLong(), 3);
    EXPECT_EQ(rs.rows.at(2).at(1).toString(), QStringLiteral("3"));
    const auto stats = w.readStatistics();
    EXPECT_EQ((std::vector<int64_t>(stats.begin(), stats.end())), (std::vector<int64_t>{3, 0, 0, 3, 3, 0, 0, 0}));
    EXPECT_TRUE(r.output.contains(QRegularExpression(QStringLiteral("Total Inserts Applied\\s*=\\s*3"))));
}

TEST_F(WindowLoadTest, RecordsArriveInOrderAcrossTheRingsWrap)
{
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(uint32_t(record(1).size()), 1, uniqueId(), 2, &error)) << error;
    const int count = w.nSlots() + 1000;
    const QString dump = path(QStringLiteral("dump.bin"));
    const ProcessResult r = load(w, count, {QStringLiteral("--no-store"), QStringLiteral("--dump-records"), dump});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    QList<QByteArray> expected;
    for (int i = 1; i <= count; ++i)
        expected << record(i);
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == recordFile(expected));
    EXPECT_EQ(w.readStatistics()[windowlayout::RecordsRead], count);
}

// The writer as a process of its own: creates the window, starts fastload with the listing going to a
// file, writes two records and ends without the end command, as a writer that dies mid-load.
int runWriterChild(const QStringList &args)
{
    const QString dbPath = args.value(0), listingPath = args.value(1), pidPath = args.value(2);
    SharedMemoryWindow w;
    std::string error;
    if (w.create(uint32_t(record(1).size()), 1, uniqueId(), 9, &error))
        return 2;
    QProcess p;
    p.setStandardOutputFile(listingPath);
    p.start(QStringLiteral(FASTLOAD_PATH), {QStringLiteral("-i"), QStringLiteral("UTF8"), QStringLiteral("-c"),
                                            QStringLiteral("UTF8"), QStringLiteral("--database"), dbPath});
    if (!p.waitForStarted(30000))
        return 3;
    p.write(windowScript(QStringLiteral("logon local/%1,%2;\n").arg(QLatin1String(testUser), QLatin1String(testPassword)), w).toUtf8());
    p.waitForBytesWritten(30000);
    p.closeWriteChannel();
    std::atomic<bool> stop{false};
    if (!writeRecords(w, 2, stop, false))
        return 4;
    QFile pid(pidPath);
    if (!pid.open(QIODevice::WriteOnly))
        return 5;
    pid.write(QByteArray::number(qint64(p.processId())));
    pid.close();
    // Wait until the module has taken both records, then go away without a word.
    QElapsedTimer t;
    t.start();
    // (The writer gathers its posts; its poster thread posts the two soon.)
    while ((w.postedSlots() < 2 || w.filledSlots().value() > 0) && t.elapsed() < 30000)
        QThread::msleep(20);
    w.release();
    std::_Exit(0);
}

TEST_F(WindowLoadTest, ModuleStopsWaitingWhenTheWriterHasGone)
{
    const QString listing = path(QStringLiteral("listing.txt")), pidFile = path(QStringLiteral("fastload.pid"));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer-child"), dbPath, listing, pidFile});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0);
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const int64_t fastloadPid = pid.readAll().toLongLong();
    ASSERT_GT(fastloadPid, 0);
    QElapsedTimer t;
    t.start();
    while (platform::processIsAlive(fastloadPid) && t.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_FALSE(platform::processIsAlive(fastloadPid)) << "fastload still waits for a writer that has gone";
    QFile f(listing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString out = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(out.contains(QLatin1String("the writing process has gone"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("Highest return code encountered = '12'")));
}
