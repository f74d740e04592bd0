#include "hostcommands.h"

#include "standins/ombrixcore/actionitem.h"
#include "checkcommand.h"
#include "graphcolumns.h"
#include "graphrunner.h"
#include "loadmessages.h"
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/hostgraph.h"
#include "hostsession.h"
#include "interruptwatch.h"
#include "standins/ombrixcore/mainui.h"
#include "newloadcommand.h"
#include "panelwindow.h"
#include "progressline.h"
#include "tableloadlock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

int ombrixexit::exitCodeOf(GraphRunner::Outcome outcome)
{
    switch (outcome) {
    case GraphRunner::Succeeded:
        return kSuccess;
    case GraphRunner::Stopped:
        return kStopped;
    case GraphRunner::Failed:
        break;
    }
    return kFailure;
}

namespace {

using namespace ombrixexit;

constexpr int kDefaultLogLevel = MainUI::Report;
constexpr char kDefaultLineNumbersName[] = "csv_line";

enum class Command { Actions, New, NewLoad, Resave, Run, Check, Edit, Screenshot };

struct SubCommand
{
    Command command;
    const char *name;
    const char *arguments;
    const char *summary;
    bool gui;
};

constexpr SubCommand kCommands[] = {
    {Command::Actions, "actions", "", "List the plug-in's actions: type, description, categories, keywords.",
     false},
    {Command::New, "new", "TYPE", "Print a graph holding one new action of TYPE with every default.", false},
    {Command::NewLoad, "new-load", "CSV",
     "Write a graph that loads CSV into a new Teradata table (types inferred; password from standard input).",
     false},
    {Command::Resave, "resave", "GRAPH", "Load GRAPH and print it as the host saves it.", false},
    {Command::Run, "run", "GRAPH", "Run GRAPH: its actions as a chain in file order.", false},
    {Command::Check, "check", "GRAPH",
     "Check everything a load of GRAPH needs, loading nothing: exit 0 when it would start cleanly.", false},
    {Command::Edit, "edit", "GRAPH", "Open an action's property panel in a window; Save writes GRAPH back.",
     true},
    {Command::Screenshot, "screenshot", "GRAPH",
     "Render every tab of an action's panel into PNG files (offscreen).", true},
};

const SubCommand *findCommand(const QString &name)
{
    for (const SubCommand &sub : kCommands)
        if (name == QLatin1String(sub.name))
            return &sub;
    return nullptr;
}

QTextStream &standardOutput()
{
    static QTextStream out(stdout);
    return out;
}

QTextStream &standardError()
{
    static QTextStream err(stderr);
    return err;
}

QString overviewHelp()
{
    QString text = QStringLiteral("Usage: ombrix [--plugin PATH] [--log-level N] COMMAND [ARGUMENTS]\n\n"
                                  "The Ombrix host: loads the plug-in module, then edits, saves and runs graphs.\n\n"
                                  "Commands:\n");
    for (const SubCommand &sub : kCommands) {
        const QString call = QStringLiteral("%1 %2").arg(QLatin1String(sub.name), QLatin1String(sub.arguments));
        text += QStringLiteral("  %1 %2\n").arg(call.leftJustified(20), QLatin1String(sub.summary));
    }
    text += QStringLiteral("\nOptions:\n"
                           "  --plugin PATH   the plug-in module (default: $OMBRIX_PLUGIN, else "
                           "OmbrixPluginTeradata.so next to ombrix)\n"
                           "  --log-level N   show log entries up to level N on standard error (1 errors, 2 "
                           "ODBC, 3 reports, 4 details; default 3)\n"
                           "  -h, --help      show help; 'ombrix COMMAND --help' for a command\n");
    return text;
}

// The options that take a value as the next argument (any command's), without their dashes.
constexpr const char *kValueOptions[] = {"plugin", "log-level", "action", "out", "stall-timeout", "table",
                                         "tdpid", "login", "progress", "sample", "null", "rows",
                                         "rename", "names", "skip-lines", "primary-index"};

// The first word that is not an option (nor the value of one) names the command. Long options may be
// written with one dash or two, as the parser reads them.
QString commandWord(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (a[0] == '-') {
            const char *name = a + (a[1] == '-' ? 2 : 1);
            for (const char *option : kValueOptions)
                if (std::strcmp(name, option) == 0) {
                    ++i;
                    break;
                }
            continue;
        }
        return QString::fromLocal8Bit(a);
    }
    return QString();
}

int usageError(const QString &message)
{
    standardError() << "ombrix: " << message << "\nRun 'ombrix --help' for the usage.\n";
    standardError().flush();
    return kUsage;
}

int failure(const QString &message)
{
    MainUI::addLog(MainUI::Error, message);
    return kFailure;
}

bool loadGraph(HostGraph &graph, const HostSession &session, const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("Cannot read graph file '%1': no such file").arg(path);
        return true;
    }
    if (!info.isFile() || !info.isReadable()) {
        *error = QStringLiteral("Cannot read graph file '%1': not a readable file").arg(path);
        return true;
    }
    // Elements of types this host has no action for (the template nodes of an SCD graph) are kept as
    // they were read: resaving and editing write them back unchanged, and running refuses them.
    graph.setKeepUnknownElements(true);
    return graph.load(info.absoluteFilePath(), session.lookup(), error);
}

// The host's own nodes, and the elements it only keeps to write them back, have no panel of the plug-in.
bool isHostNode(const ActionItem *action)
{
    return std::strcmp(action->typeName(), ReadCSVAction::kTypeName) == 0 ||
           std::strcmp(action->typeName(), WriteCSVAction::kTypeName) == 0 ||
           dynamic_cast<const OpaqueAction *>(action) != nullptr;
}

// The action named by --action, or without it the graph's first plug-in action.
ActionItem *chooseAction(const HostGraph &graph, const QString &idText, QString *error)
{
    if (graph.nActions() == 0) {
        *error = QStringLiteral("The graph '%1' has no actions").arg(graph.filePath());
        return nullptr;
    }
    if (idText.isEmpty()) {
        for (int i = 0; i < graph.nActions(); ++i)
            if (!isHostNode(graph.action(i)))
                return graph.action(i);
        return graph.action(0);
    }
    bool ok = false;
    const int id = idText.toInt(&ok);
    ActionItem *action = ok ? graph.actionById(id) : nullptr;
    if (!action) {
        QStringList ids;
        for (int i = 0; i < graph.nActions(); ++i)
            ids << QString::number(graph.action(i)->getIdx());
        *error = QStringLiteral("The graph '%1' has no action with id '%2' (its ids: %3)")
                     .arg(graph.filePath(), idText, ids.join(QStringLiteral(", ")));
    }
    return action;
}

int listActions(const HostSession &session)
{
    QTextStream &out = standardOutput();
    const QString separator = QStringLiteral(", ");
    for (ActionItem *action : session.plugin().prototypes()) {
        out << action->typeName() << '\n'
            << "  description: " << action->getDescription() << '\n'
            << "  categories: " << action->getCategories().join(separator) << '\n'
            << "  keywords: " << action->getKeywords().join(separator) << '\n';
    }
    out.flush();
    return kSuccess;
}

int newGraph(const HostSession &session, const QString &type)
{
    ActionItem *prototype = session.prototype(type);
    if (!prototype)
        return failure(QStringLiteral("Unknown action type '%1' (known types: %2)")
                           .arg(type, session.typeNames().join(QStringLiteral(", "))));
    HostGraph graph;
    graph.appendAction(prototype->newInstance(XMLNode::emptyNode(), &graph.globalParameters()));
    standardOutput() << graph.saveToString();
    standardOutput().flush();
    return kSuccess;
}

int resaveGraph(const HostSession &session, const QString &path)
{
    HostGraph graph;
    QString error;
    if (loadGraph(graph, session, path, &error))
        return failure(error);
    // Built whole before anything is printed: a failure prints nothing.
    if (graph.checkSavable(&error))
        return failure(error);
    const QString text = graph.saveToString();
    standardOutput() << text;
    standardOutput().flush();
    return kSuccess;
}

// Takes the machine's lock on every table a writer of the graph loads (TDPID and table, as the writer's
// element names them). True, with the message, when another run holds one.
bool lockLoadedTables(const HostGraph &graph, std::vector<std::unique_ptr<TableLoadLock>> *locks, QString *error)
{
    QStringList taken;
    for (int i = 0; i < graph.nActions(); ++i) {
        ActionItem *action = graph.action(i);
        if (QLatin1String(action->typeName()) != QLatin1String("TeradataWriter"))
            continue;
        QString xml;
        {
            QTextStream out(&xml);
            action->saveXML(out, QString());
        }
        const XMLNode element = XMLNode::parseString(xml);
        const QString tdpid = xmltoa(element.getAttribute("tdPID"));
        const QString table = xmltoa(element.getAttribute("tableName"));
        const QString qualified = TableLoadLock::qualifiedTable(table, xmltoa(element.getAttribute("login")));
        const QString key = TableLoadLock::fileName(tdpid, qualified);
        if (table.isEmpty() || taken.contains(key))
            continue; // a writer without a table fails on its own; one lock per table
        auto lock = std::make_unique<TableLoadLock>();
        if (lock->acquire(tdpid, qualified, table, error))
            return true;
        taken << key;
        locks->push_back(std::move(lock));
    }
    return false;
}

int runGraph(const HostSession &session, const QString &path, bool stopAfterFirstRow, int stallTimeoutSeconds,
             LoadProgress::Mode progressMode, int logLevel, int lockedLoadChoice = GlobalParameters::AsScripted)
{
    HostGraph graph;
    QString error;
    if (loadGraph(graph, session, path, &error))
        return failure(error);
    if (stopAfterFirstRow)
        graph.globalParameters().stopAfterFirstRow = 1;
    graph.globalParameters().stallTimeoutSeconds = stallTimeoutSeconds;
    graph.globalParameters().lockedLoadChoice = lockedLoadChoice;
    std::vector<std::unique_ptr<TableLoadLock>> tableLocks;
    if (lockLoadedTables(graph, &tableLocks, &error))
        return failure(error);

    InterruptWatch watch;
    GraphRunner runner(graph);
    LoadProgress progress(graph, progressMode, logLevel);
    progress.start();
    const GraphRunner::Outcome outcome = runner.run([&progress] {
        progress.tick();
        const int interrupts = InterruptWatch::count();
        if (interrupts >= 2) {
            // The run did not end after the first interrupt: leave now. Child processes are bound to the
            // host's lifetime and end with it.
            MainUI::addLog(MainUI::Error, QStringLiteral("Second interrupt: leaving without waiting for the run"));
            std::_Exit(kStopped);
        }
        return interrupts >= 1;
    });
    progress.finish(outcome);
    return exitCodeOf(outcome);
}

// A graph loaded for its panels: the edited graph of the host (for the column choosers) while alive.
class EditedGraph
{
public:
    ~EditedGraph() { MainUI::setEditedGraph(nullptr); }

    // Loads the graph and picks the action. True on failure (logged).
    bool open(const HostSession &session, const QString &path, const QString &actionId)
    {
        QString error;
        if (loadGraph(graph, session, path, &error) || !(action = chooseAction(graph, actionId, &error))) {
            failure(error);
            return true;
        }
        graph.setInputColumnsHook(graphInputColumns);
        MainUI::setEditedGraph(&graph);
        return false;
    }

    int noPanel() const
    {
        return failure(QStringLiteral("The action %1 %2 has no property panel")
                           .arg(QLatin1String(action->typeName()))
                           .arg(action->getIdx()));
    }

    HostGraph graph;
    ActionItem *action = nullptr;
};

int editGraph(const HostSession &session, const QString &path, const QString &actionId)
{
    EditedGraph edited;
    if (edited.open(session, path, actionId))
        return kFailure;
    PanelWindow window(edited.graph, edited.action);
    if (!window.panel())
        return edited.noPanel();
    window.showFitted();
    QApplication::exec();
    return kSuccess;
}

int screenshotPanel(const HostSession &session, const QString &path, const QString &actionId, const QString &dir)
{
    EditedGraph edited;
    if (edited.open(session, path, actionId))
        return kFailure;
    // The window `edit` shows, at the size it opens with: the pictures show what the user sees.
    PanelWindow window(edited.graph, edited.action);
    if (!window.panel())
        return edited.noPanel();
    QStringList written;
    QString error;
    const bool failed =
        renderPanelTabs(window, QString::fromLatin1(edited.action->typeName()), dir, &written, &error);
    for (const QString &file : written)
        standardOutput() << file << '\n';
    standardOutput().flush();
    return failed ? failure(error) : kSuccess;
}

// Whether a window can be opened: a platform named in QT_QPA_PLATFORM, else an X or Wayland display.
bool displayAvailable(QString *why)
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    *why = QStringLiteral("there is no display: set DISPLAY (or WAYLAND_DISPLAY), or QT_QPA_PLATFORM=offscreen");
    return false;
}

// The command named in the platform failure message (a plain pointer: no global with a constructor).
const char *guiCommandName = "";

// Qt ends the process when its platform cannot be opened (a display that does not answer, say): say so
// in the host's words and leave with the exit code of a command that cannot run here.
void platformFailureHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "ombrix: '%s' cannot open a window: %s\n", guiCommandName,
                     qPrintable(message.trimmed()));
        std::fflush(stderr);
        std::_Exit(kUsage);
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

std::unique_ptr<QCoreApplication> makeGuiApplication(int &argc, char **argv, const char *command)
{
    guiCommandName = command;
    const QtMessageHandler previous = qInstallMessageHandler(platformFailureHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return app;
}

} // namespace

int ombrixMain(int argc, char **argv)
{
    const QString word = commandWord(argc, argv);
    const SubCommand *sub = findCommand(word);

    // Qt's applications take some options for themselves (QGuiApplication would eat --plugin): they get
    // the program name only, and the host parses its own command line.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        QString argument = QString::fromLocal8Bit(argv[i]);
        // --line-numbers takes its name only as --line-numbers=NAME; alone it names the column csv_line.
        if (argument == QLatin1String("--line-numbers") || argument == QLatin1String("-line-numbers"))
            argument += QLatin1Char('=') + QLatin1String(kDefaultLineNumbersName);
        arguments << argument;
    }
    // The command line is read under a plain application: a command that opens windows gets its GUI
    // application only once its options and its graph file are known to be right, and a display to
    // be there (Qt would otherwise abort before --help is read).
    int qtArgc = 1;
    std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ombrix"));

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption pluginOption(QStringLiteral("plugin"),
                                          QStringLiteral("The plug-in module (default: $OMBRIX_PLUGIN, else "
                                                         "OmbrixPluginTeradata.so next to ombrix)."),
                                          QStringLiteral("PATH"));
    const QCommandLineOption logLevelOption(QStringLiteral("log-level"),
                                            QStringLiteral("Show log entries up to level N on standard error "
                                                           "(1 errors, 2 ODBC, 3 reports, 4 details)."),
                                            QStringLiteral("N"), QString::number(kDefaultLogLevel));
    const QCommandLineOption stopAfterFirstRowOption(
        QStringLiteral("stop-after-first-row"),
        QStringLiteral("Set the graph's stopAfterFirstRow flag: actions stop after their first row."));
    const QCommandLineOption stallTimeoutOption(
        QStringLiteral("stall-timeout"),
        QStringLiteral("Fail the run when a loader's utility takes no record for SECONDS (default: no limit)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption actionOption(QStringLiteral("action"),
                                          QStringLiteral("The id of the action (default: the first plug-in action)."),
                                          QStringLiteral("ID"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("The folder for the PNG files."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption progressOption(
        QStringLiteral("progress"),
        QStringLiteral("tty: one status line on standard error, redrawn 4 times a second; lines: a log line "
                       "every 10 s; off: none (default: tty on a terminal, else lines)."),
        QStringLiteral("MODE"));
    const QCommandLineOption tableOption(QStringLiteral("table"), QStringLiteral("The Teradata table to load."),
                                         QStringLiteral("NAME"));
    const QCommandLineOption tdpidOption(QStringLiteral("tdpid"),
                                         QStringLiteral("The Teradata system (TDPID)."), QStringLiteral("ID"),
                                         QStringLiteral("127.0.0.1"));
    const QCommandLineOption loginOption(QStringLiteral("login"), QStringLiteral("The Teradata user."),
                                         QStringLiteral("USER"), QStringLiteral("tduser"));
    const QCommandLineOption graphOutOption(
        QStringLiteral("out"), QStringLiteral("The graph file to write (default: the CSV's name with .ombrix)."),
        QStringLiteral("GRAPH"));
    const QCommandLineOption sampleOption(
        QStringLiteral("sample"),
        QStringLiteral("Infer the types from the first N rows only, with room to grow (default: every row); "
                       "every later row must fit them."),
        QStringLiteral("N"));
    const QCommandLineOption sampleAllOption(QStringLiteral("sample-all"),
                                             QStringLiteral("Infer the types from every row (the default)."));
    const QCommandLineOption nullOption(
        QStringLiteral("null"),
        QStringLiteral("An unquoted field equal to TEXT is a missing value (NULL); may be given more than once, "
                       "e.g. --null NA --null NULL."),
        QStringLiteral("TEXT"));
    const QCommandLineOption renameOption(
        QStringLiteral("rename"),
        QStringLiteral("Give the column OLD the name NEW in the table (may be given more than once); the file "
                       "stays as it is."),
        QStringLiteral("OLD=NEW"));
    const QCommandLineOption noHeaderOption(
        QStringLiteral("no-header"),
        QStringLiteral("The file has no header: its first line is data, the columns are c1, c2, ... (or --names)."));
    const QCommandLineOption headerOption(
        QStringLiteral("header"),
        QStringLiteral("Line 1 (after --skip-lines) is the header even when it looks like data."));
    const QCommandLineOption namesOption(QStringLiteral("names"),
                                         QStringLiteral("The columns' names of a file without a header (implies "
                                                        "--no-header)."),
                                         QStringLiteral("A,B,..."));
    const QCommandLineOption skipLinesOption(QStringLiteral("skip-lines"),
                                             QStringLiteral("Skip N lines above the header (or the first row)."),
                                             QStringLiteral("N"));
    const QCommandLineOption primaryIndexOption(
        QStringLiteral("primary-index"),
        QStringLiteral("The table's primary index (default: chosen from the values to spread the rows)."),
        QStringLiteral("COL[,COL]"));
    const QCommandLineOption noPrimaryIndexOption(QStringLiteral("no-primary-index"),
                                                  QStringLiteral("Create the table with NO PRIMARY INDEX."));
    const QCommandLineOption lineNumbersOption(
        QStringLiteral("line-numbers"),
        QStringLiteral("Add a first column with each row's line number in the CSV, the table's primary index "
                       "(--line-numbers=NAME names it; default csv_line)."),
        QStringLiteral("NAME"));
    const QCommandLineOption quoteNamesOption(
        QStringLiteral("quote-names"),
        QStringLiteral("Keep column names with other characters than letters, digits, _, $ and # as quoted names."));
    const QCommandLineOption forceOption(QStringLiteral("force"), QStringLiteral("Replace an existing graph file."));
    const QCommandLineOption rowsOption(
        QStringLiteral("rows"),
        QStringLiteral("How many rows of the source to run through the writer's checks: N, or all (default 1000)."),
        QStringLiteral("N|all"), QStringLiteral("1000"));
    const QCommandLineOption checkActionOption(QStringLiteral("action"),
                                               QStringLiteral("The id of the writer (default: the first plug-in action)."),
                                               QStringLiteral("ID"));
    const QCommandLineOption resumeOption(
        QStringLiteral("resume"),
        QStringLiteral("Finish a load that did not finish and left its table locked: the script without its DROP "
                       "and CREATE statements."));
    const QCommandLineOption restartOption(
        QStringLiteral("restart"),
        QStringLiteral("Drop a table a load that did not finish left locked, and both its error tables, then load "
                       "from the first row (asks on a terminal)."));
    const QCommandLineOption yesOption(QStringLiteral("yes"), QStringLiteral("Do not ask before --restart."));
    parser.addOption(helpOption);
    parser.addOption(pluginOption);
    parser.addOption(logLevelOption);
    if (sub) {
        parser.setApplicationDescription(QLatin1String(sub->summary));
        parser.addPositionalArgument(QLatin1String(sub->name), QString(), QLatin1String(sub->name));
        if (*sub->arguments) {
            const bool isType = sub->command == Command::New;
            parser.addPositionalArgument(QLatin1String(sub->arguments),
                                         isType ? QStringLiteral("The action type (see 'ombrix actions').")
                                         : sub->command == Command::NewLoad ? QStringLiteral("The CSV file to load.")
                                                                            : QStringLiteral("The graph file."));
        }
        if (sub->command == Command::Run) {
            parser.addOption(stopAfterFirstRowOption);
            parser.addOption(stallTimeoutOption);
            parser.addOption(progressOption);
            parser.addOption(resumeOption);
            parser.addOption(restartOption);
            parser.addOption(yesOption);
        }
        if (sub->command == Command::Check) {
            parser.addOption(checkActionOption);
            parser.addOption(rowsOption);
        }
        if (sub->command == Command::NewLoad) {
            parser.addOption(tableOption);
            parser.addOption(tdpidOption);
            parser.addOption(loginOption);
            parser.addOption(graphOutOption);
            parser.addOption(sampleOption);
            parser.addOption(sampleAllOption);
            parser.addOption(nullOption);
            parser.addOption(lineNumbersOption);
            parser.addOption(renameOption);
            parser.addOption(noHeaderOption);
            parser.addOption(headerOption);
            parser.addOption(namesOption);
            parser.addOption(skipLinesOption);
            parser.addOption(primaryIndexOption);
            parser.addOption(noPrimaryIndexOption);
            parser.addOption(quoteNamesOption);
            parser.addOption(forceOption);
        }
        if (sub->command == Command::Edit || sub->command == Command::Screenshot)
            parser.addOption(actionOption);
        if (sub->command == Command::Screenshot)
            parser.addOption(outOption);
    }

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        standardOutput() << (sub ? parser.helpText() : overviewHelp());
        standardOutput().flush();
        return kSuccess;
    }
    if (!sub) {
        if (word.isEmpty()) {
            standardError() << overviewHelp();
            standardError().flush();
            return kUsage;
        }
        return usageError(QStringLiteral("unknown command '%1'").arg(word));
    }

    bool levelOk = false;
    const int logLevel = parser.value(logLevelOption).toInt(&levelOk);
    if (!levelOk || logLevel < 0)
        return usageError(QStringLiteral("--log-level takes a level from 0 to 4, not '%1'")
                              .arg(parser.value(logLevelOption)));
    MainUI::setLogLevel(logLevel);

    const QStringList positional = parser.positionalArguments();   // [command, arguments...]
    const qsizetype wanted = *sub->arguments ? 2 : 1;
    if (positional.size() != wanted) {
        if (positional.size() < wanted)
            return usageError(QStringLiteral("'%1' needs %2").arg(QLatin1String(sub->name),
                                                                  QLatin1String(sub->arguments)));
        return usageError(QStringLiteral("'%1' takes no argument '%2'")
                              .arg(QLatin1String(sub->name), positional.value(wanted)));
    }
    if (sub->command == Command::Screenshot && (!parser.isSet(actionOption) || !parser.isSet(outOption)))
        return usageError(QStringLiteral("'screenshot' needs --action ID and --out DIR"));
    if (sub->command == Command::NewLoad && !parser.isSet(tableOption))
        return usageError(QStringLiteral("'new-load' needs --table NAME"));
    LoadProgress::Mode progressMode = LoadProgress::automaticMode();
    if (sub->command == Command::Run && parser.isSet(progressOption)) {
        const QString mode = parser.value(progressOption);
        if (mode == QLatin1String("tty"))
            progressMode = LoadProgress::Tty;
        else if (mode == QLatin1String("lines"))
            progressMode = LoadProgress::Lines;
        else if (mode == QLatin1String("off"))
            progressMode = LoadProgress::Off;
        else
            return usageError(QStringLiteral("--progress takes tty, lines or off, not '%1'").arg(mode));
    }

    const QString argument = positional.value(1);
    if (sub->gui) {
        if (!QFileInfo(argument).isFile())
            return usageError(QStringLiteral("'%1': the graph file '%2' does not exist")
                                  .arg(QLatin1String(sub->name), argument));
        // A screenshot needs no display.
        if (sub->command == Command::Screenshot && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QString why;
        if (!displayAvailable(&why))
            return usageError(QStringLiteral("'%1' opens a window but %2").arg(QLatin1String(sub->name), why));
        app.reset();
        app = makeGuiApplication(qtArgc, argv, sub->name);
        QCoreApplication::setApplicationName(QStringLiteral("ombrix"));
    }

    HostSession session;
    QString error;
    if (session.loadPlugin(HostSession::modulePath(parser.value(pluginOption)), &error))
        return failure(error);

    switch (sub->command) {
    case Command::Actions:
        return listActions(session);
    case Command::New:
        return newGraph(session, argument);
    case Command::Resave:
        return resaveGraph(session, argument);
    case Command::NewLoad: {
        NewLoadRequest request;
        request.csv = argument;
        request.table = parser.value(tableOption);
        request.tdpid = parser.value(tdpidOption);
        request.login = parser.value(loginOption);
        request.out = parser.value(graphOutOption);
        if (parser.isSet(sampleOption)) {
            bool ok = false;
            request.sample = parser.value(sampleOption).toLongLong(&ok);
            if (!ok || request.sample < 1)
                return usageError(QStringLiteral("--sample takes a number of rows from 1 up, not '%1'")
                                      .arg(parser.value(sampleOption)));
            if (parser.isSet(sampleAllOption))
                return usageError(QStringLiteral("--sample N and --sample-all contradict each other: give one"));
        }
        request.nullMarkers = parser.values(nullOption);
        if (request.nullMarkers.contains(QString()))
            return usageError(QStringLiteral("--null takes a text: an empty field is missing anyway"));
        for (const QString &rename : parser.values(renameOption)) {
            const qsizetype eq = rename.indexOf(QLatin1Char('='));
            if (eq <= 0 || eq == rename.size() - 1)
                return usageError(QStringLiteral("--rename takes OLD=NEW, not '%1'").arg(rename));
            request.renames << rename;
        }
        request.noHeader = parser.isSet(noHeaderOption) || parser.isSet(namesOption);
        request.header = parser.isSet(headerOption);
        if (request.header && request.noHeader)
            return usageError(QStringLiteral("--header and --no-header (or --names) contradict each other: give one"));
        if (parser.isSet(namesOption)) {
            request.names = parser.value(namesOption).split(QLatin1Char(','));
            if (request.names.contains(QString()))
                return usageError(QStringLiteral("--names takes names separated by commas, not '%1'")
                                      .arg(parser.value(namesOption)));
        }
        if (parser.isSet(skipLinesOption)) {
            bool ok = false;
            request.skipLines = parser.value(skipLinesOption).toLongLong(&ok);
            if (!ok || request.skipLines < 0)
                return usageError(QStringLiteral("--skip-lines takes a number of lines from 0 up, not '%1'")
                                      .arg(parser.value(skipLinesOption)));
        }
        if (parser.isSet(primaryIndexOption)) {
            request.primaryIndex = parser.value(primaryIndexOption).split(QLatin1Char(','));
            if (request.primaryIndex.contains(QString()))
                return usageError(QStringLiteral("--primary-index takes column names separated by commas, not '%1'")
                                      .arg(parser.value(primaryIndexOption)));
        }
        request.noPrimaryIndex = parser.isSet(noPrimaryIndexOption);
        if (request.noPrimaryIndex && parser.isSet(primaryIndexOption))
            return usageError(QStringLiteral("--primary-index and --no-primary-index contradict each other: give one"));
        if (parser.isSet(lineNumbersOption)) {
            request.lineNumbers = parser.value(lineNumbersOption);
            if (request.lineNumbers.isEmpty())
                return usageError(QStringLiteral("--line-numbers=NAME takes a column name"));
        }
        request.quoteNames = parser.isSet(quoteNamesOption);
        request.force = parser.isSet(forceOption);
        return newLoadCommand(session, request);
    }
    case Command::Run: {
        int stallTimeout = 0;
        if (parser.isSet(stallTimeoutOption)) {
            bool ok = false;
            stallTimeout = parser.value(stallTimeoutOption).toInt(&ok);
            if (!ok || stallTimeout < 1)
                return usageError(QStringLiteral("--stall-timeout takes a number of seconds from 1 up, not '%1'")
                                      .arg(parser.value(stallTimeoutOption)));
        }
        if (parser.isSet(resumeOption) && parser.isSet(restartOption))
            return usageError(QStringLiteral("--resume and --restart are two different ways out: choose one"));
        if (parser.isSet(yesOption) && !parser.isSet(restartOption))
            return usageError(QStringLiteral("--yes answers the question of --restart; give --restart too"));
        int choice = GlobalParameters::AsScripted;
        if (parser.isSet(resumeOption))
            choice = GlobalParameters::Resume;
        if (parser.isSet(restartOption)) {
            choice = GlobalParameters::Restart;
            if (!parser.isSet(yesOption) && isatty(0)) {
                standardError() << loadtext::restartQuestion(argument);
                standardError().flush();
                const QString answer = QTextStream(stdin).readLine().trimmed().toLower();
                if (answer != QLatin1String("y") && answer != QLatin1String("yes"))
                    return failure(loadtext::restartDeclined());
            }
        }
        return runGraph(session, argument, parser.isSet(stopAfterFirstRowOption), stallTimeout, progressMode,
                        logLevel, choice);
    }
    case Command::Check: {
        CheckRequest request;
        request.graph = argument;
        request.actionId = parser.value(checkActionOption);
        request.logLevel = logLevel;
        if (!parseCheckRows(parser.value(rowsOption), &request.rows))
            return usageError(QStringLiteral("--rows takes a number of rows from 1 up, or all, not '%1'")
                                  .arg(parser.value(rowsOption)));
        return checkCommand(session, request);
    }
    case Command::Edit:
        return editGraph(session, argument, parser.value(actionOption));
    case Command::Screenshot:
        return screenshotPanel(session, argument, parser.value(actionOption), parser.value(outOption));
    }
    return kUsage;
}
