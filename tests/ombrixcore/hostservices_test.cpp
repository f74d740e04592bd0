// Small host services: the whole-file writer, SVG icons, help, list captions.
#include "standins/ombrixcore/hostservices.h"
#include "standins/ombrixcore/mainui.h"
#include "tests/support/testfiles.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MyWriteFile, FileAppearsWholeWhenTheWriterIsDeleted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.ombrix"));
    writeTestFile(path, "old content");
    MyWriteFile *w = MyWriteFile::newMyWriteFile(nullptr, path, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->write("new ", 4), 0);
    EXPECT_EQ(w->write("content", 7), 0);
    EXPECT_EQ(w->write(nullptr, 0), 0);
    EXPECT_EQ(contentOf(path), QByteArray("old content")); // nothing visible before the end
    delete w;
    EXPECT_EQ(contentOf(path), QByteArray("new content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.ombrix")});

    w = MyWriteFile::newMyWriteFile(nullptr, path, true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->write(" and more", 9), 0);
    delete w;
    EXPECT_EQ(contentOf(path), QByteArray("new content and more"));
}

TEST(MyWriteFile, AFailedWriteLeavesNoHalfFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.ombrix"));
    MyWriteFile *w = MyWriteFile::newMyWriteFile(nullptr, path, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->write("first half", 10), 0);
    EXPECT_NE(w->write(nullptr, 5), 0);
    EXPECT_NE(w->write("second", 6), 0); // stays failed
    delete w;
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    EXPECT_EQ(MyWriteFile::newMyWriteFile(nullptr, dir.filePath(QStringLiteral("no/dir/x")), false), nullptr);
    EXPECT_EQ(MyWriteFile::newMyWriteFile(nullptr, QString(), false), nullptr);
}

TEST(RenderSVG, RendersAtTheAskedSizeAndCachesPerHandle)
{
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("icon.svg"));
    writeTestFile(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='128' height='128'>"
                   "<circle cx='64' cy='64' r='60' fill='#f06f37'/></svg>");
    QPixmap *cache = nullptr;
    void *handle = nullptr;
    QPixmap *p = renderSVG(32, svg, cache, handle);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, cache);
    EXPECT_EQ(p->size(), QSize(32, 32));
    const QImage image = p->toImage();
    EXPECT_EQ(image.pixelColor(16, 16), QColor(0xf0, 0x6f, 0x37));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    void *firstHandle = handle;
    EXPECT_EQ(renderSVG(32, svg, cache, handle), p);
    EXPECT_EQ(handle, firstHandle);
    EXPECT_EQ(renderSVG(48, svg, cache, handle)->size(), QSize(48, 48));
    releaseSVG(cache, handle);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(handle, nullptr);

    // A missing resource still yields a (transparent) pixmap of the size, never a crash.
    QPixmap *missing = renderSVG(16, dir.filePath(QStringLiteral("none.svg")), cache, handle);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->size(), QSize(16, 16));
    releaseSVG(cache, handle);
}

TEST(HostServices, StringFromStringListCutsToTheLimit)
{
    const QStringList abc = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
    EXPECT_EQ(stringFromStringList(abc, 50), QStringLiteral("alpha, beta, gamma"));
    EXPECT_EQ(stringFromStringList(abc, 18), QStringLiteral("alpha, beta, gamma"));
    EXPECT_EQ(stringFromStringList(abc, 17), QStringLiteral("alpha, beta, g..."));
    EXPECT_EQ(stringFromStringList(abc, 3), QStringLiteral("..."));
    EXPECT_EQ(stringFromStringList(abc, 2), QStringLiteral(".."));
    EXPECT_EQ(stringFromStringList({}, 50), QString());
}

TEST(HostServices, OpenHelpLogsThePage)
{
    QStringList lines;
    MainUI::setLogSink([&](int, const QString &text) { lines.append(text); });
    MainUI::setLogLevel(0);
    openHelp(QStringLiteral("5_27_19_teradata_writer"), QString());
    openHelp(QStringLiteral("page"), QStringLiteral("anchor"));
    MainUI::setLogSink({});
    MainUI::setLogLevel(MainUI::Report);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("help page 5_27_19_teradata_writer"),
                                  QStringLiteral("help page page#anchor")}));
}
