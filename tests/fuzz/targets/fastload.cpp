// The `fastload` stand-in's script reader and executor, run in-process on a fresh database, with the
// INMOD and notify-exit module replaced by an in-process one that hands over the records given after
// the script (the input's part after its first NUL byte, records separated by 0xFF bytes). Properties:
// a return code FastLoad has; the logon password never appears in the listing when the script holds it
// only in LOGON statements (any statement whose first word is LOGON, however it is followed), after
// their first comma.
#include "tests/fuzz/dbfixture.h"
#include "standins/fastload/fastloadjob.h"
#include "standins/fastload/fastloadoptions.h"
#include "standins/fastload/inmodmodule.h"
#include "standins/fastload/listing.h"
#include "standins/tddb/tdschema.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<QByteArray> records;
size_t nextRecord = 0;

int fakeNotify(int, const char *, const int64_t *) { return 0; }
void *fakeOpen() { return &nextRecord; }
int fakeRead(void *, unsigned char *buf, int capacity, int *length)
{
    if (nextRecord >= records.size())
        return OMBRIX_INMOD_END;
    const QByteArray &r = records[nextRecord++];
    const int n = std::min(int(r.size()), capacity);
    std::memcpy(buf, r.constData(), size_t(n));
    *length = n;
    return OMBRIX_INMOD_RECORD;
}
void fakeClose(void *) {}

bool fakeLoader(const QString &path, InmodModule &module, QString *why)
{
    if (path.contains(QLatin1String("missing"))) {
        *why = QStringLiteral("the module '%1' does not exist").arg(path);
        return true;
    }
    module.notify = fakeNotify;
    module.open = fakeOpen;
    module.read = fakeRead;
    module.close = fakeClose;
    return false;
}

QString withoutLeadingComments(QString s)
{
    for (;;) {
        s = s.trimmed();
        if (s.startsWith(QLatin1String("/*"))) {
            const qsizetype e = s.indexOf(QLatin1String("*/"));
            s = e < 0 ? QString() : s.mid(e + 2);
        } else if (s.startsWith(QLatin1String("--"))) {
            const qsizetype e = s.indexOf(QLatin1Char('\n'));
            s = e < 0 ? QString() : s.mid(e + 1);
        } else {
            return s;
        }
    }
}

// A statement FastLoad reads as a LOGON: its first word is LOGON or .LOGON, followed by anything but a
// letter, a digit or an underscore.
bool isLogon(const QString &statement)
{
    QString s = withoutLeadingComments(statement);
    if (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    if (s.left(5).compare(QLatin1String("logon"), Qt::CaseInsensitive) != 0)
        return false;
    return s.size() == 5 || !(s.at(5).isLetterOrNumber() || s.at(5) == QLatin1Char('_'));
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString database = fuzz::freshDatabase();
    InmodModule::setInProcessLoader(fakeLoader);

    const char *begin = reinterpret_cast<const char *>(data);
    const char *nul = static_cast<const char *>(std::memchr(begin, 0, size));
    const QString script = QString::fromUtf8(begin, qsizetype(nul ? nul - begin : ptrdiff_t(size)));
    records.clear();
    nextRecord = 0;
    if (nul)
        for (const QByteArray &r : QByteArray(nul + 1, qsizetype(begin + size - nul - 1)).split('\xFF'))
            if (records.size() < 64)
                records.push_back(r);

    FastLoadOptions options;
    options.database = database;
    char *text = nullptr;
    size_t length = 0;
    std::FILE *out = open_memstream(&text, &length);
    int rc;
    {
        Listing listing(out);
        FastLoadJob job(options, listing);
        rc = job.run(script);
    }
    std::fclose(out);
    const QString listed = QString::fromUtf8(text, qsizetype(length));
    std::free(text);

    fuzz::check(rc == rcNormal || rc == rcWarning || rc == rcUserError || rc == rcFatal,
                "the job ends with a FastLoad return code", QString::number(rc));
    const QString secret = QString::fromLatin1(fuzz::dbPassword);
    bool onlyInLogons = true;
    for (const QString &statement : tddb::splitStatements(script))
        if (statement.contains(secret)
            && (!isLogon(statement) || statement.indexOf(secret) < statement.indexOf(QLatin1Char(','))))
            onlyInLogons = false;   // shown where it is not the password (before the comma is the user)
    if (onlyInLogons)
        fuzz::check(!listed.contains(secret), "the listing never shows the logon password", listed);
    return 0;
}
