// The way out of a table left locked, end to end: a load paused at random points (FastLoad ending with a
// fatal error) or killed, then `ombrix run --resume`, `--restart --yes` or a plain run, with every row in
// the table exactly once; and the two options on a table that is not locked, which explain and change
// nothing.

#include "loadenv.h"

#include <QRandomGenerator>
#include <QThread>
#include "tests/support/testseed.h"

#include <algorithm>

namespace {

// Sets the size of the CSV, the ids expected after recovery and the range of the random stopping
// points, so the three stay in step when it changes.
constexpr int rowCount = 60;

// With no DROP and no CREATE, running this script again on a locked table resumes the paused load.
// It also means that a test must create the table before the first load.
const QString keepingScript = QStringLiteral(
    "sessions <MaxSession> <MinSession>;\nlogon <TDPID>/<Login>,<Password>;\n<Notify>\n"
    "set record formatted trim trailing;\n<Defines>\n"
    "begin loading <TableName> errorfiles <TableName>_e1, <TableName>_e2 INDICATORS;\n<Insert>\nend loading;\nlogoff;\n");
// The same columns as the default CREATE in LoadEnv::Graph, so both kinds of script load an
// identical table.
const QString peopleTable = QStringLiteral("CREATE TABLE people (id INTEGER, amount FLOAT, name VARCHAR(10))");

// Adds to LoadEnv a CSV with known ids and a pair of graphs, one sound and one that breaks off,
// which share a database so that the first can recover what the second left.
class Recovery : public LoadEnv
{
public:
    // Tests also call this themselves to start a turn with a fresh folder and database; the
    // earlier folder goes when its replacement is stored.
    void SetUp() override
    {
        LoadEnv::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function alone. Without this test the
        // write below would use a folder that was never created.
        if (IsSkipped())
            return;
        QByteArray csv = "id:K,amount:F,name\n";
        // Rows run from "1,1.5,n1" to "60,60.5,n60", so ids are unique and a row that is lost or
        // loaded twice can be told from the id column.
        for (int i = 1; i <= rowCount; ++i)
            csv += QByteArray::number(i) + ',' + QByteArray::number(i) + ".5,n" + QByteArray::number(i) + '\n';
        write(QStringLiteral("in.csv"), csv);
    }

    // g.ombrix loads as it should; broken.ombrix is the same load with a FastLoad that fails.
    void graphs(bool keeping, const QString &fault)
    {
        Graph g;
        if (keeping) {
            g.script = keepingScript;
            g.createTable.clear();
        }
        writeGraph(g);
        // Reuses the same Graph, changing just its file name and the FastLoad options, so both
        // files describe the same load into the same table.
        g.file = QStringLiteral("broken.ombrix");
        g.attributes = QStringLiteral(" flOptions='%1'").arg(fault);
        writeGraph(g);
    }

    QStringList everyId() const
    {
        QStringList ids;
        for (int i = 1; i <= rowCount; ++i)
            ids << QString::number(i);
        return ids;
    }
    // Rows may come back in any order, so they are sorted by number; as text, "10" would come
    // before "2". Duplicates are kept, so a row loaded twice makes the list differ from everyId.
    QStringList sortedIds(const QString &table)
    {
        QStringList ids = firstColumn(table);
        std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        return ids;
    }
};

// Goes through 2 scripts * 2 faults * 3 ways out = 12 turns. In each, a load breaks off, check has
// to recognise the lock, and the sound graph has to bring the table to exactly the 60 ids.
TEST_F(Recovery, APausedOrKilledLoadIsFinishedOrRestartedWithEveryRowOnce)
{
    const quint32 seed = testSeed("Recovery.APausedOrKilledLoadIsFinishedOrRestartedWithEveryRowOnce");
    // Puts the seed in the failure message, since the stopping points come from it and the same
    // seed gives them again.
    SCOPED_TRACE("OMBRIX_TEST_SEED=" + std::to_string(seed));
    QRandomGenerator random(seed);
    // A null level2 means that the expected message depends on the script, and is chosen further
    // down.
    struct Way { const char *name; QStringList options; const char *level2; };
    const Way ways[] = {
        {"resume", {QStringLiteral("--resume")}, "resuming it"},
        {"restart", {QStringLiteral("--restart"), QStringLiteral("--yes")}, "restarting"},
        {"as scripted", {}, nullptr},
    };
    for (const bool keeping : {false, true}) {
        for (const char *fault : {"--fail-after", "--crash-after"}) {
            for (const Way &way : ways) {
                // bounded(59) gives 0 to 58, so k is 1 to 59: the load has taken at least one row
                // and has at least one left when it stops.
                const int k = 1 + int(random.bounded(rowCount - 1));
                SCOPED_TRACE(std::string(keeping ? "keeping script, " : "default script, ") + fault + ' '
                             + std::to_string(k) + ", " + way.name);
                // Each turn needs its own database, or the lock and rows of the turn before would
                // decide the outcome.
                SetUp();
                // The keeping script has no CREATE of its own; the default script's graph makes
                // the table itself.
                if (keeping)
                    ASSERT_FALSE(sql(peopleTable));
                graphs(keeping, QStringLiteral("%1 %2").arg(QLatin1String(fault)).arg(k));

                // A failing run must both exit with 1 and name the two ways out, since this text
                // is what tells a user how to go on.
                const CommandResult broken = ombrix({QStringLiteral("run"), QStringLiteral("--progress=off"),
                                                     path(QStringLiteral("broken.ombrix"))});
                ASSERT_EQ(broken.exitCode, 1) << broken.err.toStdString();
                EXPECT_TRUE(broken.out.contains(QStringLiteral("Result: the graph failed; table people is left locked by the load "
                                                               "that did not finish: `ombrix run ")))
                    << broken.out.toStdString();
                EXPECT_TRUE(broken.out.contains(QStringLiteral("--resume` finishes that load")) && broken.out.contains(QStringLiteral("--restart` drops it")))
                    << broken.out.toStdString();

                // Uses the sound graph on the locked table. It comes before the recovery, which
                // therefore also has to work after a check has looked at the lock.
                const CommandResult check = ombrix({QStringLiteral("check"), path(QStringLiteral("g.ombrix"))});
                EXPECT_EQ(check.exitCode, 1) << check.err.toStdString();
                EXPECT_TRUE(check.out.contains(QStringLiteral("[1] Table people: left locked by a load that did not finish")))
                    << check.out.toStdString();

                const CommandResult fixed = ombrix(QStringList{QStringLiteral("run"), QStringLiteral("--progress=off")} + way.options
                                                   + QStringList{path(QStringLiteral("g.ombrix"))});
                ASSERT_EQ(fixed.exitCode, 0) << fixed.err.toStdString() << fixed.out.toStdString();
                // Without an option the script decides: one that keeps the table leads to a
                // resume, one that drops it to a load from the first row. The message also has to
                // offer the opposite option.
                const QString said = way.level2 ? QString::fromLatin1(way.level2)
                                     : keeping  ? QStringLiteral("this script keeps it, so FastLoad resumes it; `--restart` would drop it")
                                                : QStringLiteral("this script drops it and loads again from the first row; `--resume` would finish that load instead");
                EXPECT_TRUE(fixed.err.contains(QStringLiteral("[2] table people was left locked by a load that did not finish; ") + said))
                    << fixed.err.toStdString();
                // This holds for --restart with the keeping script too, where the table has to
                // exist again although that script has no CREATE.
                EXPECT_EQ(sortedIds(QStringLiteral("people")), everyId());
            }
        }
    }
}

// Covers a table that does not exist yet and one that an earlier run loaded in full. In both
// states the options must refuse before the default script gets to its DROP.
TEST_F(Recovery, ResumeOrRestartOfATableThatIsNotLockedExplainsAndChangesNothing)
{
    for (const bool loadedBefore : {false, true}) {
        SetUp();
        graphs(false, QString());
        if (loadedBefore)
            ASSERT_EQ(ombrix({QStringLiteral("run"), QStringLiteral("--progress=off"), path(QStringLiteral("g.ombrix"))}).exitCode, 0);
        const QStringList before = databaseContents();
        // When the table does not exist this is an error text instead of ids; the comparison below
        // then shows that it is still missing.
        const QStringList rows = firstColumn(QStringLiteral("people"));
        const struct { QStringList options; const char *line; } cases[] = {
            {{QStringLiteral("--resume")}, "[1] --resume: table people is not held by a paused load, so there is nothing to resume; nothing was changed"},
            {{QStringLiteral("--restart"), QStringLiteral("--yes")}, "[1] --restart: table people is not locked by a load that did not finish; nothing was changed"},
        };
        // Both options run on the same database, which works because neither may change it.
        for (const auto &c : cases) {
            SCOPED_TRACE(c.line);
            const CommandResult r = ombrix(QStringList{QStringLiteral("run"), QStringLiteral("--progress=off")} + c.options
                                           + QStringList{path(QStringLiteral("g.ombrix"))});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(QLatin1String(c.line))) << r.err.toStdString();
            EXPECT_TRUE(r.out.contains(QStringLiteral("Result: the graph failed; table people was left unchanged"))) << r.out.toStdString();
            EXPECT_EQ(databaseContents(), before);
            EXPECT_EQ(firstColumn(QStringLiteral("people")), rows);
        }
    }
    // The two options contradict each other, so the command line itself is refused, with 2 instead
    // of the 1 of a failed run.
    const CommandResult both = ombrix({QStringLiteral("run"), QStringLiteral("--resume"), QStringLiteral("--restart"), path(QStringLiteral("g.ombrix"))});
    EXPECT_EQ(both.exitCode, 2);
}

} // namespace

namespace {

TEST_F(Recovery, AFailedLogonSaysTheTableWasLeftUnchanged)
{
    // The default script would drop this table, so finding the row with id 5 afterwards shows that
    // the refused logon stopped the run before the DROP.
    ASSERT_FALSE(sql(peopleTable + QStringLiteral("; INSERT INTO people VALUES (5, 1, 'kept')")));
    Graph g;
    g.attributes = QStringLiteral(" password='not the password' ep='0'");
    writeGraph(g);
    const CommandResult r = ombrix({QStringLiteral("run"), QStringLiteral("--progress=off"), path(QStringLiteral("g.ombrix"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Result: the graph failed; table people was left unchanged; see the errors above")))
        << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(firstColumn(QStringLiteral("people")), QStringList{QStringLiteral("5")});
}

} // namespace

namespace {

// While a load into the table runs from this machine, check says so instead of taking its lock for a
// paused load's; once the run is gone (killed), the table is a paused load's and check says that.
TEST_F(Recovery, ACheckWhileALoadRunsSaysSo)
{
    // The FastLoad of broken.ombrix stays alive after 5 rows, which leaves time to run check
    // beside it.
    graphs(false, QStringLiteral("--hang-after 5"));
    // Started directly, because run() waits for the program to end and this one has to stay
    // running.
    QProcess load;
    load.setProcessEnvironment(environment());
    load.start(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("run"), QStringLiteral("--progress=off"), path(QStringLiteral("broken.ombrix"))});
    ASSERT_TRUE(load.waitForStarted());
    // BEGIN LOADING has recorded the load's lock in the database: the run holds the machine's lock.
    bool loading = false;
    // Polls up to 600 times with 50 ms between tries, so about 30 seconds of waiting before the
    // test gives up.
    for (int i = 0; i < 600 && !loading; ++i) {
        const QStringList contents = databaseContents();
        const qsizetype at = contents.indexOf(QStringLiteral("table ombrix_td_loads"));
        // databaseContents puts a heading before the rows of a table, so a row exists when the
        // next entry is there and is not another heading. Finding the table alone is not enough,
        // as it may be empty.
        loading = at >= 0 && at + 1 < contents.size() && !contents.at(at + 1).startsWith(QStringLiteral("table "));
        if (!loading)
            QThread::msleep(50);
    }
    ASSERT_TRUE(loading) << "the load did not begin";
    const CommandResult during = ombrix({QStringLiteral("check"), path(QStringLiteral("g.ombrix"))});
    EXPECT_EQ(during.exitCode, 1);
    EXPECT_TRUE(during.out.contains(QStringLiteral("[1] Table: another load into 'people' on 'local' is running, pid")))
        << during.out.toStdString();
    load.kill();
    // Waits until the killed process is really gone; otherwise the next check could still find the
    // load running.
    ASSERT_TRUE(load.waitForFinished());
    const CommandResult after = ombrix({QStringLiteral("check"), path(QStringLiteral("g.ombrix"))});
    EXPECT_EQ(after.exitCode, 1);
    EXPECT_TRUE(after.out.contains(QStringLiteral("[1] Table people: left locked by a load that did not finish"))) << after.out.toStdString();
    // The load left by the kill must also be one that can be finished, with the rows sent before
    // the hang neither lost nor doubled.
    ASSERT_EQ(ombrix({QStringLiteral("run"), QStringLiteral("--progress=off"), QStringLiteral("--resume"), path(QStringLiteral("g.ombrix"))}).exitCode, 0);
    EXPECT_EQ(sortedIds(QStringLiteral("people")), everyId());
}

} // namespace
