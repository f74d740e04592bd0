// The `ombrix` command as a child process: its sub-commands, its refusals and exit codes, Ctrl-C, and
// the round trip of graphs of the real plug-in module when it is built.
#include "hosttestsupport.h"
#include "tests/host/plugins/testactions.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <csignal>

namespace {

// Each test writes small graph files into a temporary folder, starts the built executable on them
// and checks the exit code, standard output and standard error. Most go through runOmbrix, which
// blocks until the child ends; the Ctrl-C test drives its own QProcess because it must act while
// the child runs. Tests share no state beyond the environment and the build's files. The limit of
// 60000 ms holds for a single wait, so a test that starts many children can take far longer than a
// minute.
constexpr int kTimeoutMs = 60000;

struct Outcome
{
    // Stays outside the codes the tests expect (0, 1, 2 and 130), so a child that died from a
    // signal cannot pass for a refusal.
    int exitCode = -1;
    QString out;
    QString err;
};

// The path is joined at compile time and says nothing about whether the file is there; the tests
// that use it check that first and skip themselves when it is absent.
QString realModule()
{
    return QStringLiteral(OMBRIX_BIN_DIR "/OmbrixPluginTeradata.so");
}

// The default environment is read anew at each call, so the child inherits what the test process
// has at that moment. A test that needs other variables passes its own copy instead of changing
// the process, which would leak into later tests.
Outcome runOmbrix(const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OMBRIX_EXECUTABLE), arguments);
    Outcome o;
    // ADD_FAILURE marks the test as failed but lets the function go on, since googletest's fatal
    // assertions cannot be used in a function that returns a value. The child is killed and waited
    // for first, so that the output it had written so far can still be collected below.
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "ombrix did not finish: " << arguments.join(QLatin1Char(' '));
    }
    o.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    o.out = QString::fromUtf8(process.readAllStandardOutput());
    o.err = QString::fromUtf8(process.readAllStandardError());
    return o;
}

// The plug-in option goes before the sub-command: {"actions"} becomes --plugin, the module's path,
// actions. Callers can therefore add further global options, such as --log-level, at the front of
// their own list.
QStringList withTestPlugin(QStringList arguments)
{
    return QStringList{QStringLiteral("--plugin"), QStringLiteral(HOST_TEST_PLUGIN_GOOD)} + arguments;
}

QByteArray graphXml(const QByteArray &actions)
{
    return "<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n<GlobalParameters>\n"
           "</GlobalParameters>\n" + actions + "</OmbrixGraph>\n";
}

// The check is on the start of the output, so it fixes the order too: testPass with its three
// detail lines, then testSlow. The built-in readCSV must not be listed, although graphs can use
// it, as the chain test below does.
TEST(OmbrixCommand, ListsThePluginsActions)
{
    const Outcome o = runOmbrix(withTestPlugin({QStringLiteral("actions")}));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(o.out.startsWith(QStringLiteral("testPass\n  description: Pass rows on with a status\n"
                                                "  categories: Test\n  keywords: pass, status\ntestSlow\n")))
        << o.out;
    EXPECT_FALSE(o.out.contains(QStringLiteral("readCSV")));
}

// The first output becomes the input of the second command, and the two outputs must be equal. A
// default that is written but not read back, or written differently the second time, shows up as a
// difference.
TEST(OmbrixCommand, NewPrintsADefaultGraphAndResaveRoundTripsIt)
{
    QTemporaryDir dir;
    const Outcome made = runOmbrix(withTestPlugin({QStringLiteral("new"), QStringLiteral("testPanel")}));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(made.out.contains(QStringLiteral("<testPanel id='1' version='1'/>"))) << made.out;
    const QString path = writeFile(dir, QStringLiteral("g.ombrix"), made.out.toUtf8());
    const Outcome again = runOmbrix(withTestPlugin({QStringLiteral("resave"), path}));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, made.out);
}

// One row of the refusal table. The arguments are complete, with their own --plugin where one is
// needed, because some rows load a different module and others none; withTestPlugin would get in
// the way here.
struct RefusalCase
{
    const char *label;
    QStringList arguments;
    int exitCode;
    QStringList expected;   // parts of standard error
};

TEST(OmbrixCommand, RefusesBadInputWithAMessageAndNoOutput)
{
    QTemporaryDir dir;
    const QString malformed = writeFile(dir, QStringLiteral("bad.ombrix"),
                                        "<?xml version='1.0'?>\n<OmbrixGraph version='1'>\n<testPass id='1'\n</OmbrixGraph>\n");
    const QString unknown = writeFile(dir, QStringLiteral("unknown.ombrix"), graphXml("<Nonesuch id='1'/>\n"));
    const QString missing = dir.filePath(QStringLiteral("absent.ombrix"));
    const QString csvOnly = writeFile(dir, QStringLiteral("csv.ombrix"), graphXml("<readCSV id='1' version='1' file='x.csv'/>\n"));
    const QString plugin = QStringLiteral(HOST_TEST_PLUGIN_GOOD);
    // Exit code 2 stands for a command line that is itself wrong, and 1 for a well-formed command
    // whose graph, type or module is refused. The row for a screenshot without --out names the
    // malformed graph and still expects 2, so the options must be checked before the graph is
    // read.
    const RefusalCase cases[] = {
        {"malformed graph", {"--plugin", plugin, "resave", malformed}, 1, {malformed + ":4:1:"}},
        {"unknown action type", {"--plugin", plugin, "run", unknown}, 1, {unknown, "Nonesuch"}},
        {"missing graph", {"--plugin", plugin, "resave", missing}, 1, {missing, "no such file"}},
        {"unknown type for new", {"--plugin", plugin, "new", "Nonesuch"}, 1, {"Unknown action type 'Nonesuch'", "testPass"}},
        {"module of another Qt", {"--plugin", HOST_TEST_PLUGIN_OLD_QT, "actions"}, 1,
         {HOST_TEST_PLUGIN_OLD_QT, "Qt version differs"}},
        {"module without instance", {"--plugin", HOST_TEST_PLUGIN_NO_INSTANCE, "actions"}, 1, {"qt_plugin_instance"}},
        {"missing module", {"--plugin", dir.filePath("none.so"), "actions"}, 1, {"none.so", "no such file"}},
        {"unknown command", {"frobnicate"}, 2, {"unknown command 'frobnicate'"}},
        {"missing argument", {"--plugin", plugin, "resave"}, 2, {"'resave' needs GRAPH"}},
        {"bad log level", {"--log-level", "x", "actions"}, 2, {"--log-level"}},
        {"edit an action without a panel", {"--plugin", plugin, "edit", csvOnly}, 1, {"readCSV 1 has no property panel"}},
        {"screenshot without --out", {"--plugin", plugin, "screenshot", malformed, "--action", "1"}, 2, {"--out"}},
        {"new-load: a sample of no rows", {"new-load", "x.csv", "--table", "t", "--sample", "0"}, 2, {"--sample takes"}},
        {"new-load: a sample and every row", {"new-load", "x.csv", "--table", "t", "--sample", "5", "--sample-all"}, 2,
         {"contradict"}},
        {"new-load: a rename without its new name", {"new-load", "x.csv", "--table", "t", "--rename", "a="}, 2,
         {"--rename takes OLD=NEW"}},
        {"new-load: an index and none", {"new-load", "x.csv", "--table", "t", "--primary-index", "a",
                                         "--no-primary-index"}, 2, {"contradict"}},
        {"new-load: an empty null marker", {"new-load", "x.csv", "--table", "t", "--null", ""}, 2, {"--null"}},
    };
    for (const RefusalCase &c : cases) {
        const Outcome o = runOmbrix(c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.label << ": " << o.err;
        // Standard output carries the command's result and may be redirected to a file, so a
        // refusal must leave it empty and speak on standard error alone.
        EXPECT_TRUE(o.out.isEmpty()) << c.label << ": " << o.out;
        for (const QString &part : c.expected)
            EXPECT_TRUE(o.err.contains(part)) << c.label << ": '" << part << "' not in: " << o.err;
    }
}

// The bad module comes first on purpose. Only a command that really reads the variable can fail
// and name that module; success with the good module alone would prove less.
TEST(OmbrixCommand, PluginFromTheEnvironment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_PLUGIN"), QStringLiteral(HOST_TEST_PLUGIN_OLD_QT));
    const Outcome refused = runOmbrix({QStringLiteral("actions")}, env);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral(HOST_TEST_PLUGIN_OLD_QT))) << refused.err;
    env.insert(QStringLiteral("OMBRIX_PLUGIN"), QStringLiteral(HOST_TEST_PLUGIN_GOOD));
    EXPECT_EQ(runOmbrix({QStringLiteral("actions")}, env).exitCode, 0);
}

// No plug-in is given, so help must work without one. The common option --log-level has to appear
// in the help of each listed command, while --stop-after-first-row is looked for under run and the
// list of commands under the bare --help.
TEST(OmbrixCommand, HelpForEveryCommand)
{
    for (const char *command : {"actions", "new", "resave", "run", "edit", "screenshot"}) {
        const Outcome o = runOmbrix({QLatin1String(command), QStringLiteral("--help")});
        EXPECT_EQ(o.exitCode, 0) << command;
        EXPECT_TRUE(o.out.contains(QStringLiteral("--log-level"))) << command << ": " << o.out;
    }
    const Outcome run = runOmbrix({QStringLiteral("run"), QStringLiteral("--help")});
    EXPECT_TRUE(run.out.contains(QStringLiteral("--stop-after-first-row"))) << run.out;
    const Outcome overview = runOmbrix({QStringLiteral("--help")});
    EXPECT_TRUE(overview.out.contains(QStringLiteral("screenshot GRAPH"))) << overview.out;
}

TEST(OmbrixCommand, RunsAChainAndFiltersTheLog)
{
    QTemporaryDir dir;
    // The graph names in.csv and out.csv without a folder, and the child's working directory is
    // not set. The test finds the result beside the graph, so relative names must be resolved
    // against the graph's folder.
    writeFile(dir, QStringLiteral("in.csv"), "id:K,name\n1,x\n2,y\n");
    const QString graph = writeFile(dir, QStringLiteral("g.ombrix"),
                                    graphXml("<readCSV id='1' version='1' file='in.csv'/>\n<testPass id='2' version='1'/>\n"
                                             "<writeCSV id='3' version='1' file='out.csv'/>\n"));
    const Outcome o = runOmbrix(withTestPlugin({QStringLiteral("run"), graph}));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(o.err.contains(QStringLiteral("[3] readCSV: 2 rows read"))) << o.err;
    // testPass appends its column after the existing ones: the row 1,x gains 10 and the row 2,y
    // gains 20. The comparison is on the whole file, so line ends and the header's type suffixes
    // count as well.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("out.csv"))), QByteArray("id:K,name,TEST_STATUS:K\n1,x,10\n2,y,20\n"));

    // The same graph succeeds again, but at level 1 even the row count seen above must be gone,
    // which leaves standard error empty.
    const Outcome quiet = runOmbrix(withTestPlugin({QStringLiteral("--log-level"), QStringLiteral("1"),
                                                    QStringLiteral("run"), graph}));
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err;
    // Long options with one dash, as the help allows them.
    const Outcome singleDash = runOmbrix(withTestPlugin({QStringLiteral("-log-level"), QStringLiteral("1"),
                                                         QStringLiteral("run"), graph}));
    EXPECT_EQ(singleDash.exitCode, 0) << singleDash.err;
    EXPECT_TRUE(singleDash.err.isEmpty()) << singleDash.err;

    writeFile(dir, QStringLiteral("in.csv"), "id:K,name\n1,x\nbad,y\n");
    const Outcome failed = runOmbrix(withTestPlugin({QStringLiteral("run"), graph}));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("line 3"))) << failed.err;
}

// The signal may be sent only once the action reports that it is waiting. Sent earlier, it could
// arrive before the handler is installed or before there is a wait to interrupt, and the test
// would check something else.
TEST(OmbrixCommand, CtrlCStopsTheRunThroughWakeAllAndExitsNonZero)
{
    QTemporaryDir dir;
    const QString graph = writeFile(dir, QStringLiteral("slow.ombrix"), graphXml("<testSlow id='1' version='1'/>\n"));
    QProcess process;
    // waitForReadyRead watches the current read channel, which is standard output by default.
    // Without this line the loop below would not wake for the log on standard error.
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(OMBRIX_EXECUTABLE), withTestPlugin({QStringLiteral("run"), graph}));
    ASSERT_TRUE(process.waitForStarted());
    // A failing ASSERT returns from the test at once. The guard then kills a child that is still
    // running, and it runs before the QProcess is destroyed because it was declared later.
    const auto reap = qScopeGuard([&] {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    });
    // Output is gathered across reads because the marker may arrive split between two of them. The
    // time limit starts again with every read.
    QByteArray err;
    while (!err.contains(testactions::kWaiting)) {
        ASSERT_TRUE(process.waitForReadyRead(kTimeoutMs)) << "no wait reported: " << err.constData();
        err += process.readAllStandardError();
    }
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(kTimeoutMs)) << "ombrix did not stop on SIGINT";
    err += process.readAllStandardError();
    // A normal exit shows that the program caught the signal and ended by itself; death by SIGINT
    // would be reported as a crash exit. The code 130 follows the shell convention of 128 plus the
    // signal number, here 2.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130) << err.constData();
    EXPECT_TRUE(err.contains("Stopping the graph")) << err.constData();
    EXPECT_TRUE(err.contains(testactions::kClosed)) << err.constData();
    EXPECT_TRUE(err.contains("Graph stopped")) << err.constData();
}

TEST(OmbrixCommand, ScreenshotWritesOneFilePerTab)
{
    QTemporaryDir dir;
    // The id is 7 so that it cannot be confused with the numbers in the file names: 0 and 1 there
    // count the tabs from zero.
    const QString graph = writeFile(dir, QStringLiteral("p.ombrix"), graphXml("<testPanel id='7' version='1'/>\n"));
    // The folder is only named here and not created, so the command has to make it before it saves
    // the pictures.
    const QString out = dir.filePath(QStringLiteral("shots"));
    const Outcome o = runOmbrix(withTestPlugin({QStringLiteral("screenshot"), graph, QStringLiteral("--action"),
                                                QStringLiteral("7"), QStringLiteral("--out"), out}));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, out + "/testPanel-0-tabOne.png\n" + out + "/testPanel-1-tabTwo.png\n");
    EXPECT_TRUE(QFile::exists(out + "/testPanel-1-tabTwo.png"));

    // The graph holds the id 7 alone, so asking for 8 must fail, and the message has to list the
    // ids that would have worked.
    const Outcome wrongId = runOmbrix(withTestPlugin({QStringLiteral("screenshot"), graph, QStringLiteral("--action"),
                                                      QStringLiteral("8"), QStringLiteral("--out"), out}));
    EXPECT_EQ(wrongId.exitCode, 1);
    EXPECT_TRUE(wrongId.err.contains(QStringLiteral("no action with id '8' (its ids: 7)"))) << wrongId.err;
}

// With the real module: a new graph of each action, and the example graph, come back unchanged.
TEST(OmbrixCommand, RealModuleGraphsRoundTrip)
{
    if (!QFile::exists(realModule()))
        GTEST_SKIP() << "the plug-in module is not built yet";
    QTemporaryDir dir;
    const QStringList plugin{QStringLiteral("--plugin"), realModule()};
    const Outcome actions = runOmbrix(plugin + QStringList{QStringLiteral("actions")});
    ASSERT_EQ(actions.exitCode, 0) << actions.err;
    for (const char *type : {"TeradataWriter", "SCDWizard"}) {
        EXPECT_TRUE(actions.out.contains(QLatin1String(type) + QLatin1Char('\n'))) << actions.out;
        const Outcome made = runOmbrix(plugin + QStringList{QStringLiteral("new"), QLatin1String(type)});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // The default graph is stored under the type's name, so the two passes of the loop do not
        // overwrite each other's file.
        const QString path = writeFile(dir, QLatin1String(type) + QStringLiteral(".ombrix"), made.out.toUtf8());
        const Outcome again = runOmbrix(plugin + QStringList{QStringLiteral("resave"), path});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(again.out, made.out) << type;
    }
    const QString example = QStringLiteral(OMBRIX_SOURCE_DIR "/examples/roundtrip.ombrix");
    const Outcome resaved = runOmbrix(plugin + QStringList{QStringLiteral("resave"), example});
    EXPECT_EQ(resaved.exitCode, 0) << resaved.err;
    // Compares with the bytes on disk, so the example must be kept in exactly the form that resave
    // writes. A change of layout in the writer means saving the example again.
    EXPECT_EQ(resaved.out.toUtf8(), readFile(example));
}

// Every template graph, and an SCD graph generated from each of them (every connector), reads and saves
// back byte for byte: the host keeps the elements it has no action for, the file's head and comments,
// and the stored passwords as they stood. Running such a graph fails before the first row and names
// the element it cannot run.
TEST(OmbrixCommand, TemplatesAndGeneratedSCDGraphsResaveUnchangedAndRefuseToRun)
{
    if (!QFile::exists(realModule()))
        GTEST_SKIP() << "the plug-in module is not built yet";
    const QStringList plugin{QStringLiteral("--plugin"), realModule()};
    const QDir templates(QStringLiteral(OMBRIX_BIN_DIR "/GraphApps"));
    // Sorting by name makes the first entry the same on each machine, and the refusal check at the
    // end of the test depends on that.
    const QStringList names = templates.entryList({QStringLiteral("SCD*_1k_*.ombrix")}, QDir::Files, QDir::Name);
    // An exact count, so that a template that was not deployed is noticed instead of silently
    // going untested. It also guarantees that names.first() below has an element to return.
    ASSERT_EQ(names.size(), 14);
    for (const QString &name : names) {
        const Outcome resaved = runOmbrix(plugin + QStringList{QStringLiteral("resave"), templates.filePath(name)});
        EXPECT_EQ(resaved.exitCode, 0) << name << resaved.err;
        EXPECT_EQ(resaved.out.toUtf8(), readFile(templates.filePath(name))) << name;
    }

    // (jobType, sourceType, assumption) reaching each of the 14 templates; the connector turns with them.
    struct Choice
    {
        int job, source, assumption;
    };
    const std::vector<Choice> choices = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {0, 2, 0}, {0, 2, 1}, {0, 2, 2},
                                         {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {1, 2, 1}, {1, 1, 4}};
    QTemporaryDir dir;
    for (size_t k = 0; k < choices.size(); ++k) {
        const Choice &c = choices[k];
        // The connector follows the position in the list: k = 5 gives the choice {0, 2, 1} with
        // connector 1 and the file generated-5.ombrix. Over 14 runs connectors 0 and 1 come up
        // four times, 2 and 3 three times. Inserting or moving a choice changes the pairs that are
        // tested.
        const int connector = int(k % 4);
        const QString generated = QStringLiteral("generated-%1.ombrix").arg(k);
        // The values hold escaped ampersands and a letter outside ASCII, so a writer that drops
        // the escaping or the encoding changes the bytes. The five markers are filled in order,
        // and toUtf8 matches the encoding declared in the first line.
        const QByteArray wizard =
            QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n<OmbrixGraph version='1'>\n<GlobalParameters>\n"
                           "<ODBCConnections>\n<odbc name='dwh' link='DWH &amp; co' login='loader' ep='0' "
                           "password='s3cr&amp;t'/>\n</ODBCConnections>\n<OleDBConnections>\n<ole name='ole1' "
                           "link='Provider=SQLOLEDB' login='sa' ep='0' password='0le'/>\n</OleDBConnections>\n"
                           "</GlobalParameters>\n<SCDWizard id='1' version='4.02' jobType='%1' sourceType='%2' "
                           "assumption='%3' dbConnectionType='%4' ombrixFile='%5' dbKey='ID' dbTable='dim_c' "
                           "gelFile='src_\u00fc.gel' odbcConnection='dwh' oledbConnection='ole1' "
                           "oraConnectionString='ora:1521/x' oraUser='scott' pgHost='pg' pgPort='5432' pgDB='dw' "
                           "pgLogin='pg'/>\n</OmbrixGraph>\n")
                .arg(c.job)
                .arg(c.source)
                .arg(c.assumption)
                .arg(connector)
                .arg(generated)
                .toUtf8();
        const QString wizardPath = writeFile(dir, QStringLiteral("wizard-%1.ombrix").arg(k), wizard);
        // Running the wizard's graph is what produces the second graph. Its ombrixFile attribute
        // has no folder, and the file is expected beside the wizard's own graph.
        const Outcome made = runOmbrix(plugin + QStringList{QStringLiteral("run"), wizardPath});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const QString path = dir.filePath(generated);
        const QByteArray bytes = readFile(path);
        ASSERT_FALSE(bytes.isEmpty()) << path;
        const Outcome resaved = runOmbrix(plugin + QStringList{QStringLiteral("resave"), path});
        EXPECT_EQ(resaved.exitCode, 0) << generated << resaved.err;
        EXPECT_EQ(resaved.out.toUtf8(), bytes) << generated << " connector " << connector;
    }

    const Outcome run = runOmbrix(plugin + QStringList{QStringLiteral("run"), templates.filePath(names.first())});
    EXPECT_EQ(run.exitCode, 1);
    // The message quotes the element's line in the template, so adding or removing lines above it
    // in that file changes the expected text.
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot run actions of type 'readGel' (the element at line 26)")))
        << run.err;
    // The absence of the start message shows that the refusal came before the run began, not
    // partway through it.
    EXPECT_FALSE(run.err.contains(QStringLiteral("Running graph"))) << run.err;
}

// The window commands read their command line before they need a display: help works anywhere, a
// missing graph file and a missing display are refused with a message and exit 2 (not Qt's abort).
TEST(OmbrixCommand, WindowCommandsCheckTheirCommandLineBeforeTheDisplay)
{
    QTemporaryDir dir;
    const QString graph = writeFile(dir, QStringLiteral("g.ombrix"), graphXml("<testPanel id='1' version='1'/>\n"));
    // All three variables go, since Qt can find a platform through any of them. Otherwise the
    // result would depend on the desktop or build machine where the tests run.
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QLatin1String(name));
    struct Case
    {
        const char *label;
        QStringList arguments;
        int exitCode;
        QString expected;
    };
    // A missing graph gives 2 here, whereas resave gives 1 for the same mistake, because these
    // commands check the file along with the command line. The row without a display uses a graph
    // that exists, so that the check of the file cannot answer first.
    const std::vector<Case> cases = {
        {"help without a display", {"edit", "--help"}, 0, "--action"},
        {"missing graph", withTestPlugin({"edit", dir.filePath("absent.ombrix")}), 2,
         "the graph file '" + dir.filePath("absent.ombrix") + "' does not exist"},
        {"no display", withTestPlugin({"edit", graph}), 2, "there is no display"},
        {"screenshot of a missing graph", withTestPlugin({"screenshot", "absent.ombrix", "--action", "1", "--out", dir.path()}),
         2, "does not exist"},
    };
    for (const Case &c : cases) {
        const Outcome o = runOmbrix(c.arguments, noDisplay);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.label << ": " << o.err;
        // Help goes to standard output and refusals to standard error, so both are searched
        // together and one table serves for the two kinds.
        EXPECT_TRUE((o.out + o.err).contains(c.expected)) << c.label << ": " << o.out << o.err;
    }
    // A display that does not answer: Qt's platform failure becomes the host's message and exit 2.
    QProcessEnvironment deadDisplay = noDisplay;
    // Naming the platform gets past the case of no display at all and makes Qt itself try to
    // connect, to a display number where no server is expected. If Qt aborted the process,
    // runOmbrix would return -1 instead of 2.
    deadDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    deadDisplay.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    const Outcome dead = runOmbrix(withTestPlugin({QStringLiteral("edit"), graph}), deadDisplay);
    EXPECT_EQ(dead.exitCode, 2) << dead.err;
    EXPECT_TRUE(dead.err.contains(QStringLiteral("ombrix: 'edit' cannot open a window"))) << dead.err;
}

} // namespace
