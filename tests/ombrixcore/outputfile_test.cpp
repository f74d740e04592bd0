// The host's whole-file writer in a folder where others may plant links: what it does with each kind of
// entry at the path, the modes it gives, and that a refused or failed file changes nothing.
#include "standins/ombrixcore/hostservices.h"
#include "standins/ombrixcore/outputfile.h"
#include "tests/support/foreignlink.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

unsigned modeOf(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// Writes `bytes` to `path` as the host writes every output file; the reason when refused or failed.
QString writeWhole(const QString &path, const QByteArray &bytes, OutputFile::Access access = OutputFile::SharedAccess)
{
    OutputFile file;
    QString reason;
    if (file.open(path, access, &reason) || file.write(bytes, &reason) || file.commit(&reason))
        return reason.isEmpty() ? QStringLiteral("<failed without a reason>") : reason;
    return QString();
}

QStringList allEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class OutputFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("victim")));
        victim = dir.filePath(QStringLiteral("victim/important.txt"));
        writeTestFile(victim, "keep me");
    }
    // A link owned by another id at `name`, pointing at `target`; skips the test where not allowed.
    QString foreignLink(const QString &name, const QString &target)
    {
        const QString link = dir.filePath(name);
        std::string why;
        if (!testsupport::makeForeignLink(QFile::encodeName(target).toStdString(), QFile::encodeName(link).toStdString(), &why))
            return QString::fromStdString(why);
        return QString();
    }
    QTemporaryDir dir;
    QString victim;
};

} // namespace

TEST_F(OutputFileTest, AnotherUsersLinkIsNeverWrittenThroughDanglingOrNot)
{
    const QString why = foreignLink(QStringLiteral("status.csv"), victim);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(foreignLink(QStringLiteral("dangling.csv"), dir.filePath(QStringLiteral("victim/new.txt"))).isEmpty());

    for (const char *name : {"status.csv", "dangling.csv"}) {
        const QString link = dir.filePath(QLatin1String(name));
        const QString reason = writeWhole(link, "attacker's bytes");
        EXPECT_EQ(reason, QStringLiteral("'%1' is a symbolic link owned by another user; it is not written through").arg(link));
        EXPECT_EQ(OutputFile::refusal(link), reason);
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << name;
    }
    // The generated graphs the host's writer makes take the same way.
    EXPECT_EQ(MyWriteFile::newMyWriteFile(nullptr, dir.filePath(QStringLiteral("status.csv")), false), nullptr);
    EXPECT_EQ(contentOf(victim), QByteArray("keep me"));
    EXPECT_EQ(allEntries(dir.filePath(QStringLiteral("victim"))), QStringList{QStringLiteral("important.txt")});
    EXPECT_EQ(allEntries(dir.path()), (QStringList{QStringLiteral("dangling.csv"), QStringLiteral("status.csv"),
                                                   QStringLiteral("victim")}));

    // A link of one's own that leads on through another user's link is refused as well.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("status.csv")), dir.filePath(QStringLiteral("mine.csv"))));
    EXPECT_TRUE(writeWhole(dir.filePath(QStringLiteral("mine.csv")), "x").contains(QStringLiteral("owned by another user")));
    EXPECT_EQ(contentOf(victim), QByteArray("keep me"));
}

TEST_F(OutputFileTest, OwnLinksAreFollowedAndTheLinkStays)
{
    const QString link = dir.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_TRUE(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_EQ(writeWhole(link, "new"), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(victim), QByteArray("new"));
    EXPECT_EQ(modeOf(victim), 0640u);   // a replaced file keeps its mode

    const QString dangling = dir.filePath(QStringLiteral("later.csv"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("victim/later.txt")), dangling));
    EXPECT_TRUE(OutputFile::pathTaken(dangling));
    EXPECT_FALSE(OutputFile::pathTaken(dir.filePath(QStringLiteral("nothing.csv"))));
    EXPECT_EQ(writeWhole(dangling, "made"), QString());
    EXPECT_EQ(contentOf(dir.filePath(QStringLiteral("victim/later.txt"))), QByteArray("made"));
    EXPECT_EQ(allEntries(dir.filePath(QStringLiteral("victim"))),
              (QStringList{QStringLiteral("important.txt"), QStringLiteral("later.txt")}));
}

TEST_F(OutputFileTest, OwnerOnlyFilesAreMadeAndReplacedWithMode0600)
{
    const QString fresh = dir.filePath(QStringLiteral("g.ombrix"));
    EXPECT_EQ(writeWhole(fresh, "<graph/>", OutputFile::OwnerOnly), QString());
    EXPECT_EQ(modeOf(fresh), 0600u);
    ASSERT_TRUE(QFile::setPermissions(fresh, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    EXPECT_EQ(writeWhole(fresh, "<graph/>", OutputFile::OwnerOnly), QString());
    EXPECT_EQ(modeOf(fresh), 0600u);

    // The host's writer gives its graph files the same mode; other files keep the system's default.
    const mode_t mask = ::umask(022);
    std::unique_ptr<MyWriteFile> graph(MyWriteFile::newMyWriteFile(nullptr, dir.filePath(QStringLiteral("scd.ombrix")), false));
    std::unique_ptr<MyWriteFile> other(MyWriteFile::newMyWriteFile(nullptr, dir.filePath(QStringLiteral("out.txt")), false));
    ::umask(mask);
    ASSERT_TRUE(graph && other);
    EXPECT_EQ(graph->write("g", 1), 0);
    EXPECT_EQ(other->write("o", 1), 0);
    graph.reset();
    other.reset();
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("scd.ombrix"))), 0600u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("out.txt"))), 0644u);
}

TEST_F(OutputFileTest, AFailedOrCancelledFileLeavesTheOldOneAndNoTemporary)
{
    {
        OutputFile file;
        QString reason;
        ASSERT_FALSE(file.open(victim, OutputFile::SharedAccess, &reason)) << reason.toStdString();
        ASSERT_FALSE(file.write("half", &reason));
    }   // dropped without commit
    EXPECT_EQ(contentOf(victim), QByteArray("keep me"));
    EXPECT_EQ(allEntries(dir.filePath(QStringLiteral("victim"))), QStringList{QStringLiteral("important.txt")});

    EXPECT_EQ(writeWhole(dir.filePath(QStringLiteral("no/such/folder/x")), "x"), QStringLiteral("No such file or directory"));
    EXPECT_EQ(writeWhole(dir.filePath(QStringLiteral("victim")), "x"), QStringLiteral("it is a folder"));
}
