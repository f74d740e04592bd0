// The status line of `ombrix run` on a terminal: the command runs on a pseudo-terminal, loading a graph
// made by new-load into a FastLoad that stops reading (so the run lasts until it is interrupted); the
// test reads what the terminal received and checks the redraws and that no log line shares the status
// line.
#include "hosttestsupport.h"
#include "standins/host/loadmessages.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kClear[] = "\r\x1b[K";
constexpr int kGuardMs = 60000;   // only a guard against a hang; nothing is timed

QString binary(const char *name)
{
    return QDir(QStringLiteral(OMBRIX_BIN_DIR)).filePath(QLatin1String(name));
}

// Reads from the terminal's master side until `done` says so, the child has gone, or the guard expires.
void readTerminal(int master, QByteArray &received, const std::function<bool(const QByteArray &)> &done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done(received) && guard.elapsed() < kGuardMs) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            return;   // EIO: the child's side is closed
        received.append(buffer, got);
    }
}

const QRegularExpression &progressPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\d+ rows read(, \\d+ sent, \\d+ rejected)?, \\d+:\\d\\d elapsed(, FastLoad read \\d+)?, \\d+ rows/s$"));
    return pattern;
}

// A load graph made by new-load in a private folder with its database, and `ombrix run` of it on a
// pseudo-terminal.
class ProgressLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(binary("OmbrixPluginTeradata.so")) || !QFile::exists(binary("teradata-standin")))
            GTEST_SKIP() << "the plug-in module or the database stand-in is not part of this build";
        ASSERT_TRUE(dir.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMBRIX_TD_DATA_DIR"), dir.path());
        run(binary("teradata-standin"), {QStringLiteral("init"), QStringLiteral("--tdpid"), QStringLiteral("local"),
                                         QStringLiteral("--user"), QStringLiteral("loader")});
        QByteArray rows = "id,name\n";
        for (int i = 0; i < 3000; ++i)
            rows += QByteArray::number(i) + ",name " + QByteArray::number(i % 17) + '\n';
        const QString csv = writeFile(dir, QStringLiteral("p.csv"), rows);
        run(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("new-load"), csv, QStringLiteral("--table"),
                                                QStringLiteral("p"), QStringLiteral("--tdpid"), QStringLiteral("local"),
                                                QStringLiteral("--login"), QStringLiteral("loader")});
        graph = dir.filePath(QStringLiteral("p.ombrix"));
    }

    void run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.write("Progress 1\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(kGuardMs));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // Starts `ombrix run GRAPH extra...` with standard output and standard error on a new terminal.
    pid_t startOnTerminal(const QList<QByteArray> &extra, int *master)
    {
        int slave = -1;
        winsize size{};
        size.ws_col = 200;
        size.ws_row = 40;
        if (openpty(master, &slave, nullptr, nullptr, &size) != 0)
            return -1;
        QList<QByteArray> argv{QByteArray(OMBRIX_EXECUTABLE), "run", graph.toLocal8Bit()};
        argv += extra;
        std::vector<char *> args;
        for (QByteArray &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        const QByteArray dataDir = dir.path().toLocal8Bit();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(slave, STDOUT_FILENO);
            dup2(slave, STDERR_FILENO);
            close(*master);
            close(slave);
            setenv("OMBRIX_TD_DATA_DIR", dataDir.constData(), 1);
            execv(args[0], args.data());
            _exit(127);
        }
        close(slave);
        return pid;
    }

    static int exitCode(pid_t pid)
    {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QString graph;
};

} // namespace

TEST_F(ProgressLineTest, IsRedrawnOnATerminalAndNeverSharesALineWithTheLog)
{
    // FastLoad stops reading after 500 records and waits to be killed.
    QByteArray text = readFile(graph);
    text.replace("<TeradataWriter id='2'", "<TeradataWriter id='2' flOptions='--hang-after 500'");
    writeFile(dir, QStringLiteral("p.ombrix"), text);

    int master = -1;
    const pid_t pid = startOnTerminal({}, &master);
    ASSERT_GT(pid, 0);

    // Wait for the FastLoad start line and then four more drawings of the status line.
    QByteArray received;
    readTerminal(master, received, [](const QByteArray &r) {
        const qsizetype started = r.indexOf("[3] FastLoad p");
        return started >= 0 && r.mid(started).count(kClear) >= 5;
    });
    kill(pid, SIGINT);
    readTerminal(master, received, [](const QByteArray &) { return false; });
    close(master);
    EXPECT_EQ(exitCode(pid), 130) << received.toStdString();
    // Between two clearings there is either one drawing of the status line (no line break), or log lines
    // that begin at the left edge and end with a line break.
    const QString all = QString::fromUtf8(received);
    const QStringList pieces = all.split(QLatin1String(kClear));
    int drawings = 0;
    int redrawsAfterLog = 0;
    bool lastWasLog = false;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        if (piece.isEmpty())
            continue;
        if (piece.startsWith(QLatin1Char('['))) {
            EXPECT_TRUE(piece.endsWith(QLatin1Char('\n'))) << "a log line runs into the status line: " << piece;
            lastWasLog = true;
            continue;
        }
        if (piece.startsWith(QLatin1String("Summary of the load")))
            continue;
        EXPECT_TRUE(progressPattern().match(piece).hasMatch()) << "not a status line: " << piece;
        ++drawings;
        redrawsAfterLog += lastWasLog;
        lastWasLog = false;
    }
    EXPECT_TRUE(pieces.first().isEmpty()) << "output before the first status line: " << pieces.first();
    EXPECT_GE(drawings, 5);
    // The line comes back after each log line written while the run went on.
    EXPECT_GE(redrawsAfterLog, 2);
    EXPECT_TRUE(all.contains(QStringLiteral("[3] Stopping the graph")));
    // The last thing on the terminal is not a status line: it was cleared when the run ended.
    EXPECT_FALSE(progressPattern().match(pieces.last()).hasMatch()) << pieces.last();
}

TEST_F(ProgressLineTest, OffLeavesTheTerminalToTheLogAndTheSummary)
{
    int master = -1;
    const pid_t pid = startOnTerminal({"--progress=off"}, &master);
    ASSERT_GT(pid, 0);
    QByteArray received;
    readTerminal(master, received, [](const QByteArray &) { return false; });
    close(master);
    EXPECT_EQ(exitCode(pid), 0) << received.toStdString();
    EXPECT_FALSE(received.contains(kClear)) << received.toStdString();
    EXPECT_FALSE(received.contains(" elapsed, ")) << received.toStdString();
    EXPECT_TRUE(received.contains("[3] FastLoad p\r\n")) << received.toStdString();
    EXPECT_TRUE(received.contains("Summary of the load into p:\r\n  rows read: 3000\r\n  rows loaded: 3000\r\n"))
        << received.toStdString();
}

TEST_F(ProgressLineTest, OffATerminalIsALogLineEveryTenSeconds)
{
    // FastLoad stops reading, so the run lasts until the first progress line has come.
    QByteArray text = readFile(graph);
    text.replace("<TeradataWriter id='2'", "<TeradataWriter id='2' flOptions='--hang-after 500'");
    writeFile(dir, QStringLiteral("p.ombrix"), text);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(OMBRIX_EXECUTABLE), {QStringLiteral("run"), graph});
    ASSERT_TRUE(p.waitForStarted(kGuardMs));
    ASSERT_GT(p.processId(), 0);
    QByteArray err;
    QElapsedTimer guard;
    guard.start();
    while (!err.contains("[3] Progress: ") && guard.elapsed() < kGuardMs && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        err += p.readAllStandardError();
    }
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(kGuardMs));
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    EXPECT_FALSE(err.contains(kClear));
    static const QRegularExpression line(QStringLiteral(
        "\\n\\[3\\] Progress: \\d+ rows read, \\d+ sent, \\d+ rejected, 0:1\\d elapsed, \\d+ rows/s\\n"));
    EXPECT_TRUE(line.match(QString::fromUtf8(err)).hasMatch()) << err.toStdString();
}

// Without a width from the terminal the line fits in 80 columns: the parts that matter most come
// first, and those that do not fit are left out rather than cut.
TEST(ProgressLineText, FitsTheWidthWithTheMostUsefulPartsFirst)
{
    const QString full = loadtext::progressLine(1234567890, 1234567800, 90, true, 1234567, 7384, 1234567000);
    EXPECT_EQ(full, QStringLiteral("1234567890 rows read, 1234567800 sent, 90 rejected, 123:04 elapsed, FastLoad read "
                                   "1234567000, 1234567 rows/s"));
    const QString fitted = loadtext::progressLine(1234567890, 1234567800, 90, true, 1234567, 7384, 1234567000, 79);
    EXPECT_LE(fitted.size(), 79);
    EXPECT_EQ(fitted, QStringLiteral("1234567890 rows read, 1234567800 sent, 90 rejected, 123:04 elapsed"));
    EXPECT_EQ(loadtext::progressLine(12, 0, 0, false, 5, 3, -1, 79), QStringLiteral("12 rows read, 0:03 elapsed, 5 rows/s"));
}
