// The host's application services: the log, the stop signal, identifiers and notifications.
#include "standins/ombrixcore/actionitem.h"
#include "standins/ombrixcore/mainui.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Captures the log sink for one test and restores the host's defaults afterwards.
class LogCapture
{
public:
    LogCapture()
    {
        MainUI::setLogSink([this](int level, const QString &text) {
            QMutexLocker lock(&mutex);
            entries.append({level, text});
        });
    }
    ~LogCapture()
    {
        MainUI::setLogSink({});
        MainUI::setLogLevel(MainUI::Report);
        MainUI::setStopping(false);
    }
    QList<QPair<int, QString>> taken()
    {
        QMutexLocker lock(&mutex);
        return entries;
    }

private:
    QMutex mutex;
    QList<QPair<int, QString>> entries;
};

// What the process writes to standard error while `body` runs.
template <typename F>
QByteArray standardErrorOf(F body)
{
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture";
    fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    body();
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}

} // namespace

TEST(MainUI, LogGoesToStandardErrorByLevelAndToTheSinkAlways)
{
    LogCapture capture;
    MainUI::setLogLevel(MainUI::Report);
    const QByteArray err = standardErrorOf([] {
        MainUI::addLog(MainUI::Error, QStringLiteral("broken é"));
        MainUI::addLog(MainUI::Report, QStringLiteral("report"));
        MainUI::addLog(MainUI::Detail, QStringLiteral("detail"));
    });
    EXPECT_EQ(err, QByteArray("[1] broken \xc3\xa9\n[3] report\n"));
    const auto entries = capture.taken();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[2], qMakePair(4, QStringLiteral("detail")));

    MainUI::setLogLevel(MainUI::Error);
    EXPECT_EQ(standardErrorOf([] { MainUI::addLog(MainUI::Odbc, QStringLiteral("odbc")); }), QByteArray());
}

TEST(MainUI, LoggingInsertLogsAndSignalsStopping)
{
    LogCapture capture;
    EXPECT_EQ(MainUI::LoggingInsert(3, nullptr, QStringLiteral("FastLoad t")), 0);
    MainUI::setStopping(true);
    EXPECT_NE(MainUI::LoggingInsert(3, nullptr, QStringLiteral("again")), 0);
    MainUI::setStopping(false);
    EXPECT_EQ(MainUI::LoggingInsert(3, nullptr, QStringLiteral("after")), 0);
    EXPECT_EQ(capture.taken().size(), 3);
}

TEST(MainUI, LogIsSafeFromManyThreads)
{
    LogCapture capture;
    MainUI::setLogLevel(0); // keep standard error quiet
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                MainUI::addLog(MainUI::Detail, QStringLiteral("t%1 %2").arg(t).arg(i));
                MainUI::documentWasModified();
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(capture.taken().size(), 1600);
    MainUI::resetCounters();
}

TEST(MainUI, NotificationsAreCountedAndSignalled)
{
    MainUI::resetCounters();
    QSignalSpy modified(HostNotifier::instance(), &HostNotifier::documentModified);
    QSignalSpy changed(HostNotifier::instance(), &HostNotifier::propertiesChanged);
    UpdateClassWidget panel;
    QSignalSpy panelChanged(&panel, &UpdateClassWidget::propertiesChangedSignal);
    MainUI::documentWasModified();
    panel.propertiesChanged();
    panel.propertiesChanged();
    EXPECT_EQ(MainUI::documentModifiedCount(), 1);
    EXPECT_EQ(MainUI::propertiesChangedCount(), 2);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(panelChanged.count(), 2);
    MainUI::resetCounters();
    EXPECT_EQ(MainUI::documentModifiedCount() + MainUI::propertiesChangedCount(), 0);
}

TEST(MainUI, IdentifiersJobAndSizes)
{
    std::set<uint64_t> ids;
    bool highBits = false;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t id = MainUI::getNearUniqueRandomID();
        ids.insert(id);
        highBits = highBits || (id >> 32) != 0;
    }
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_TRUE(highBits);
    EXPECT_EQ(MainUI::getJobHandle(), nullptr);
    EXPECT_GT(MainUI::pixelSize(), 0);
    EXPECT_EQ(MainUI::editedGraph(), nullptr);
}
