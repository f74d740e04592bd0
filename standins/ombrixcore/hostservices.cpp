#include "hostservices.h"
#include "globalparameters.h"
#include "mainui.h"
#include "outputfile.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {
constexpr char helpLogPrefix[] = "help page ";
constexpr char ellipsis[] = "...";
constexpr char listSeparator[] = ", ";
constexpr char openFileDialogName[] = "ombrixOpenFileDialog";
constexpr char saveFileDialogName[] = "ombrixSaveFileDialog";

struct SvgHandle
{
    QString resource;
    QSvgRenderer renderer;
    explicit SvgHandle(const QString &r) : resource(r), renderer(r) {}
};

QString runFileDialog(GlobalParameters *gp, QWidget *parent, const QString &caption, const QString &start,
                      const QString &filter, bool save)
{
    const QString startAt = !start.isEmpty() ? start : gp ? gp->fileParameterDir() : QString();
    QFileDialog dialog(parent, caption, startAt, filter);
    dialog.setObjectName(QLatin1String(save ? saveFileDialogName : openFileDialogName));
    // The non-native dialog is a real Qt widget: it works offscreen and tests can drive it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}
} // namespace

struct MyWriteFile::Private
{
    OutputFile file;
    QString path;
    bool failed = false;
};

namespace {
// The host's graph files may hold stored passwords: they are for their owner only.
constexpr char graphFileSuffix[] = ".ombrix";
}

MyWriteFile::MyWriteFile() : d(std::make_unique<Private>()) {}

MyWriteFile *MyWriteFile::newMyWriteFile(GlobalParameters *, const QString &path, bool append)
{
    if (path.isEmpty())
        return nullptr;
    std::unique_ptr<MyWriteFile> writer(new MyWriteFile);
    writer->d->path = path;
    const OutputFile::Access access = path.endsWith(QLatin1String(graphFileSuffix), Qt::CaseInsensitive)
                                          ? OutputFile::OwnerOnly
                                          : OutputFile::SharedAccess;
    QString reason;
    // A writer given up here is dropped without a word of its own.
    writer->d->failed = true;
    if (writer->d->file.open(path, access, &reason)) {
        MainUI::addLog(MainUI::Error, QStringLiteral("Cannot write file '%1': %2").arg(path, reason));
        return nullptr;
    }
    if (append && QFile::exists(path)) {
        // Appending still replaces the file as a whole: the old content goes into the new file first.
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = old.readAll();
        if (writer->d->file.write(bytes, &reason))
            return nullptr;
    }
    writer->d->failed = false;
    return writer.release();
}

MyWriteFile::~MyWriteFile()
{
    if (d->failed) {
        d->file.cancel();
        return;
    }
    QString reason;
    if (d->file.commit(&reason))
        MainUI::addLog(MainUI::Error, QStringLiteral("Error writing file '%1': %2").arg(d->path, reason));
}

int MyWriteFile::write(const char *bytes, qint64 length)
{
    // Any block that is not written makes the whole file void: it is then never put in place.
    if (d->failed || length < 0 || (length > 0 && !bytes)) {
        d->failed = true;
        return 1;
    }
    if (length == 0)
        return 0;
    QString reason;
    if (d->file.write(bytes, length, &reason)) {
        d->failed = true;
        return 1;
    }
    return 0;
}

QPixmap *renderSVG(double size, const QString &resource, QPixmap *&cache, void *&handle)
{
    // A pixmap needs the GUI application; without one there is nothing to draw on.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return cache;
    const int side = qMax(1, qRound(size));
    if (cache && !cache->isNull() && cache->width() == side && cache->height() == side)
        return cache;
    auto *svg = static_cast<SvgHandle *>(handle);
    if (!svg || svg->resource != resource) {
        delete svg;
        svg = new SvgHandle(resource);
        handle = svg;
    }
    delete cache;
    cache = new QPixmap(side, side);
    cache->fill(Qt::transparent);
    if (svg->renderer.isValid()) {
        QPainter painter(cache);
        svg->renderer.render(&painter, QRectF(0, 0, side, side));
    }
    return cache;
}

void releaseSVG(QPixmap *&cache, void *&handle)
{
    delete cache;
    cache = nullptr;
    delete static_cast<SvgHandle *>(handle);
    handle = nullptr;
}

void openHelp(const QString &page, const QString &anchor)
{
    QString text = QLatin1String(helpLogPrefix) + page;
    if (!anchor.isEmpty())
        text += u'#' + anchor;
    MainUI::addLog(MainUI::Report, text);
}

QString tGetOpenFileName(GlobalParameters *gp, QWidget *parent, const QString &caption, const QString &start,
                         const QString &filter)
{
    return runFileDialog(gp, parent, caption, start, filter, false);
}

QString tGetSaveFileName(GlobalParameters *gp, QWidget *parent, const QString &caption, const QString &start,
                         const QString &filter)
{
    return runFileDialog(gp, parent, caption, start, filter, true);
}

QString stringFromStringList(const QStringList &list, int limit)
{
    const QString joined = list.join(QLatin1String(listSeparator));
    if (limit < 0 || joined.size() <= limit)
        return joined;
    const int mark = int(sizeof ellipsis - 1);
    if (limit < mark)
        return QString::fromLatin1(ellipsis).left(limit);
    return joined.left(limit - mark) + QLatin1String(ellipsis);
}
