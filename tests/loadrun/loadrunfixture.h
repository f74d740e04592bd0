#pragma once

// The fixture of the load-run tests: a private folder with a stand-in Teradata database, a
// TeradataWriter whose input pin is a list of rows, the host's log captured, and checks that a run left
// nothing behind (no window names in /dev/shm, no FastLoad process).

#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/onerow.h"
#include "platform/processliveness.h"
#include "teradata/window/sharedmemorywindow.h"
#include "standins/tddb/tddatabase.h"
#include "teradata/teradatawriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

inline constexpr char loaderUser[] = "loader";
inline constexpr char loaderPassword[] = "Pw-7x!q";

struct LogEntry
{
    int level = 0;
    QString text;
};

// Collects every host log entry, from whichever thread logs.
class LogCapture
{
public:
    LogCapture()
    {
        MainUI::setLogLevel(0);   // keep the test output readable; the sink sees everything
        MainUI::setLogSink([this](int level, const QString &text) {
            std::lock_guard lock(mutex);
            entries.push_back({level, text});
        });
    }
    ~LogCapture() { MainUI::setLogSink({}); }

    std::vector<LogEntry> all() const
    {
        std::lock_guard lock(mutex);
        return entries;
    }
    QStringList at(int level) const
    {
        QStringList out;
        for (const LogEntry &e : all())
            if (e.level == level)
                out << e.text;
        return out;
    }
    bool contains(const QString &part) const
    {
        for (const LogEntry &e : all())
            if (e.text.contains(part))
                return true;
        return false;
    }
    QString dump() const
    {
        QString out;
        for (const LogEntry &e : all())
            out += QStringLiteral("[%1] %2\n").arg(e.level).arg(e.text);
        return out;
    }

private:
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
};

struct ColumnSpec
{
    QString name;
    int type = MetaInfo::Text;
};

// What a run did, as the host sees it.
struct RunOutcome
{
    int calls = 0;
    bool finished = false;            // the run function returned true
    QList<int> statuses;              // status cell of each row handed on, read after the call returned
    QList<QStringList> forwarded;     // the other cells of each row handed on
    std::string windowName;           // of the run's window, when one was made
    qint64 fastLoadPid = 0;
};

class LoadRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("td.sqlite"));
        tddb::Database db;
        ASSERT_FALSE(db.open(dbPath, tddb::Database::OpenMode::CreateIfMissing));
        ASSERT_FALSE(db.addUser(QString::fromLatin1(loaderUser), QByteArray(loaderPassword)));
        gp.runState = GlobalParameters::Running;
        writer = std::make_unique<TeradataWriter>(XMLNode::emptyNode(), &gp);
        TeradataWriterSettings &s = writer->settings;
        s.tableName = QStringLiteral("t_load");
        s.login = QString::fromLatin1(loaderUser);
        s.password = QString::fromLatin1(loaderPassword);
        s.tdPID = QStringLiteral("local");
        s.fastLoadPath = QStringLiteral(FASTLOAD_PATH);
        fastLoadOptions();
    }

    void TearDown() override
    {
        writer.reset();
    }

    // flOptions: the test's database plus `extra`.
    void fastLoadOptions(const QString &extra = QString())
    {
        writer->settings.flOptions = QStringLiteral("--database \"%1\" %2").arg(dbPath, extra);
    }

    void columns(std::vector<ColumnSpec> specs) { layout = std::move(specs); }

    // A new input row with the current column layout; fill it with setKey/setFloat/setText/setMissing.
    OneRow &addRow()
    {
        auto row = std::make_unique<OneRow>();
        row->setNumberOfColumns(int(layout.size()));
        for (size_t i = 0; i < layout.size(); ++i) {
            row->setColName(int(i), layout[i].name);
            MetaInfo m;
            m.type = layout[i].type;
            row->setMetaType(int(i), m);
            row->setMissing(int(i));
        }
        input.push_back(std::move(row));
        return *input.back();
    }

    // Connects the input pin and resets the run; the rows are handed out in order, then end of data.
    void prepare()
    {
        fetched.store(0);
        writer->connectInputPin(0, [this]() -> OneRow * {
            const size_t i = fetched.load();
            if (i >= input.size())
                return nullptr;
            fetched.store(i + 1);
            return input[i].get();
        });
        ASSERT_FALSE(writer->prepareRun());
        writer->setRunFunction();
        ASSERT_NE(writer->runFunction, nullptr);
    }

    // One call of the run function as the host makes it; the output row is read only after it returned.
    bool callOnce(RunOutcome &o)
    {
        const bool done = writer->runFunction(writer.get());
        ++o.calls;
        if (writer->takeRowReadyForOutput(0)) {
            const OneRow *out = writer->getOutputRowForOutputPin(0);
            const int n = out->nColumns();
            o.statuses << out->col(n - 1).toInt();
            QStringList cells;
            for (int i = 0; i < n - 1; ++i)
                cells << out->col(i);
            o.forwarded << cells;
        }
        if (writer->window && o.windowName.empty())
            o.windowName = writer->window->name();
        if (writer->fastLoad.pid())
            o.fastLoadPid = writer->fastLoad.pid();
        if (done)
            o.finished = true;
        return done;
    }

    // prepareRun, then the run function until it returns true (at most maxCalls calls).
    RunOutcome runToEnd(int maxCalls = 10000000)
    {
        prepare();
        RunOutcome o;
        while (o.calls < maxCalls && !callOnce(o)) {
        }
        return o;
    }

    // close(), then: no name of the run's window left in /dev/shm, FastLoad gone.
    void closeAndCheckReleased(const RunOutcome &o)
    {
        EXPECT_EQ(writer->close(), 0);
        expectReleased(o);
    }

    void expectReleased(const RunOutcome &o)
    {
        EXPECT_EQ(writer->window, nullptr);
        EXPECT_FALSE(writer->fastLoad.hasProcess());
        EXPECT_FALSE(writer->fastLoad.hasReader());
        if (!o.windowName.empty()) {
            const QString name = QString::fromStdString(o.windowName);
            for (const QString &entry : QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::System))
                EXPECT_FALSE(entry.contains(name)) << entry.toStdString();
        }
        if (o.fastLoadPid > 0) {
            EXPECT_FALSE(platform::processIsAlive(o.fastLoadPid)) << "FastLoad " << o.fastLoadPid << " survived";
        }
    }

    tddb::ResultSet tableRows(const QString &table = QStringLiteral("t_load"))
    {
        tddb::Database db;
        tddb::ResultSet rs;
        EXPECT_FALSE(db.open(dbPath));
        EXPECT_FALSE(db.tableRows(table, &rs)) << db.lastError().failureLine().toStdString();
        return rs;
    }

    QTemporaryDir dir;
    QString dbPath;
    GlobalParameters gp;
    std::unique_ptr<TeradataWriter> writer;
    LogCapture log;
    std::vector<ColumnSpec> layout;
    std::vector<std::unique_ptr<OneRow>> input;
    std::atomic<size_t> fetched{0};
};
