// Chain runs in the process: readCSV -> test action -> writeCSV, failures, stops from another thread.
#include "standins/host/csvnodes.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/host/graphrunner.h"
#include "standins/ombrixcore/hostgraph.h"
#include "standins/host/hostsession.h"
#include "hosttestsupport.h"
#include "tests/host/plugins/testactions.h"

#include <QThread>
#include <thread>

namespace {

class ChainRun : public ::testing::Test
{
protected:
    ChainRun()
    {
        session.addPrototype(&passPrototype);
        session.addPrototype(&slowPrototype);
    }

    // Loads a graph file written into the temporary folder.
    void loadGraph(const QByteArray &actions)
    {
        const QByteArray xml = "<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n"
                               "<GlobalParameters>\n</GlobalParameters>\n" + actions + "</OmbrixGraph>\n";
        QString error;
        ASSERT_FALSE(graph.load(writeFile(dir, QStringLiteral("g.ombrix"), xml), session.lookup(), &error)) << error;
    }

    QTemporaryDir dir;
    TestPassAction passPrototype{XMLNode::emptyNode(), nullptr};
    TestSlowAction slowPrototype{XMLNode::emptyNode(), nullptr};
    HostSession session;
    HostGraph graph;
    LogCapture log;
};

TEST_F(ChainRun, StatusIsReadAfterTheRunFunctionReturned)
{
    writeFile(dir, QStringLiteral("in.csv"), "id:K,name\n1,\"a,b\"\n2,\n3,\"\"\n");
    loadGraph("<readCSV id='1' version='1' file='in.csv'/>\n<testPass id='2' version='1'/>\n"
              "<writeCSV id='3' version='1' file='out/../out.csv'/>\n");
    GraphRunner runner(graph);
    EXPECT_EQ(runner.run(), GraphRunner::Succeeded) << log.text();
    // Row n carries status n*10, set after the row was handed on.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("out.csv"))),
              QByteArray("id:K,name,TEST_STATUS:K\n1,\"a,b\",10\n2,,20\n3,\"\",30\n"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("readCSV: 3 rows read from '%1'").arg(dir.filePath("in.csv"))))
        << log.text();
    EXPECT_TRUE(log.text().contains(QStringLiteral("writeCSV: 3 rows written to '"))) << log.text();
    EXPECT_EQ(graph.globalParameters().runState, GlobalParameters::Idle);
}

TEST_F(ChainRun, ABadValueFailsTheGraphAndLeavesNoOutput)
{
    const QString input = writeFile(dir, QStringLiteral("in.csv"), "id:K\n1\n2\nthree\n4\n");
    loadGraph("<readCSV id='1' version='1' file='in.csv'/>\n<testPass id='2' version='1'/>\n"
              "<writeCSV id='3' version='1' file='out.csv'/>\n");
    GraphRunner runner(graph);
    EXPECT_EQ(runner.run(), GraphRunner::Failed);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[1] CSV file '%1', line 4: 'three'").arg(input))) << log.text();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"g.ombrix", "in.csv"}));
    EXPECT_TRUE(graph.action(0)->hasError);
}

TEST_F(ChainRun, AMissingInputFailsBeforeAnyRowRuns)
{
    loadGraph("<readCSV id='1' version='1' file='absent.csv'/>\n<writeCSV id='2' version='1' file='out.csv'/>\n");
    GraphRunner runner(graph);
    EXPECT_EQ(runner.run(), GraphRunner::Failed);
    EXPECT_TRUE(log.text().contains(QStringLiteral("absent.csv"))) << log.text();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
}

TEST_F(ChainRun, AnEmptyInputWritesAnEmptyFile)
{
    writeFile(dir, QStringLiteral("in.csv"), "id:K\n");
    loadGraph("<readCSV id='1' version='1' file='in.csv'/>\n<writeCSV id='2' version='1' file='out.csv'/>\n");
    GraphRunner runner(graph);
    EXPECT_EQ(runner.run(), GraphRunner::Succeeded) << log.text();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("out.csv"))), QByteArray());
}

TEST_F(ChainRun, StopWakesTheBlockedWorkerFromAnotherThreadThenCloses)
{
    loadGraph("<testSlow id='1' version='1'/>\n");
    auto *slow = static_cast<TestSlowAction *>(graph.action(0));
    GraphRunner runner(graph);
    // The poll runs on this (the calling) thread; ask for the stop once the worker waits.
    const GraphRunner::Outcome outcome = runner.run([&] { return log.text().contains(QLatin1String(testactions::kWaiting)); });
    EXPECT_EQ(outcome, GraphRunner::Stopped);
    EXPECT_EQ(slow->wakeCount(), 1);
    const qsizetype stopping = log.text().indexOf(QStringLiteral("Stopping the graph"));
    const qsizetype closed = log.text().indexOf(QLatin1String(testactions::kClosed));
    EXPECT_GE(stopping, 0) << log.text();
    EXPECT_GT(closed, stopping) << log.text();
}

TEST_F(ChainRun, AGraphWithoutActionsSucceeds)
{
    loadGraph("");
    GraphRunner runner(graph);
    EXPECT_EQ(runner.run(), GraphRunner::Succeeded);
}

} // namespace
