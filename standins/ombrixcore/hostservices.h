// Small host services: the output-file writer, SVG icons, help pages, file dialogs, list captions.
#pragma once
#include "ombrixcore_global.h"
#include <QString>
#include <QStringList>
#include <memory>

class GlobalParameters;
class QFile;
class QPixmap;
class QWidget;

// Writes a file as a whole: created under a temporary name and moved into place when the writer is
// deleted, so a failed run never leaves half a file behind.
class OMBRIXCORE_EXPORT MyWriteFile
{
public:
    // Null when the file cannot be created.
    static MyWriteFile *newMyWriteFile(GlobalParameters *gp, const QString &path, bool append);
    ~MyWriteFile();
    // 0 when the block has been written, non-zero on failure.
    int write(const char *bytes, qint64 length);
private:
    MyWriteFile();
    struct Private;
    std::unique_ptr<Private> d;
};

// Renders an SVG resource at size × size pixels into *cache (made once per handle and reused while the
// size stays the same); returns the pixmap.
OMBRIXCORE_EXPORT QPixmap *renderSVG(double size, const QString &resource, QPixmap *&cache, void *&handle);
// Frees what renderSVG made for this cache and handle (both become null).
OMBRIXCORE_EXPORT void releaseSVG(QPixmap *&cache, void *&handle);

// The icon rendering of one action type, shared by all its instances: made on first use, freed when the
// holder goes (a function-local static: when the library unloads).
struct SVGIconCache
{
    QPixmap *pixmap = nullptr;
    void *handle = nullptr;
    QPixmap *render(double size, const QString &resource) { return renderSVG(size, resource, pixmap, handle); }
    ~SVGIconCache() { releaseSVG(pixmap, handle); }
};
OMBRIXCORE_EXPORT void openHelp(const QString &page, const QString &anchor);
// Empty result: cancelled.
OMBRIXCORE_EXPORT QString tGetOpenFileName(GlobalParameters *gp, QWidget *parent, const QString &caption,
                                           const QString &start, const QString &filter);
OMBRIXCORE_EXPORT QString tGetSaveFileName(GlobalParameters *gp, QWidget *parent, const QString &caption,
                                           const QString &start, const QString &filter);
// "a, b, c" cut to at most `limit` characters (with "..." when cut).
OMBRIXCORE_EXPORT QString stringFromStringList(const QStringList &list, int limit);
