#include "fastloadoptions.h"

bool parseFastLoadOptions(const QStringList &args, FastLoadOptions *o, QString *why)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&](QString *v) {
            if (i + 1 >= args.size()) {
                *why = QStringLiteral("option %1 needs a value").arg(a);
                return false;
            }
            *v = args.at(++i);
            return true;
        };
        auto count = [&](qint64 *n) {
            QString v;
            if (!value(&v))
                return false;
            bool ok = false;
            *n = v.toLongLong(&ok);
            if (!ok || *n < 0) {
                *why = QStringLiteral("option %1 needs a count, not '%2'").arg(a, v);
                return false;
            }
            return true;
        };
        if (a == QLatin1String("-i") || a == QLatin1String("-c")) {
            QString cs;
            if (!value(&cs))
                return true;
            if (cs.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0
                && cs.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
                *why = QStringLiteral("character set %1 is not supported; use UTF8").arg(cs);
                return true;
            }
        } else if (a == QLatin1String("--database")) {
            if (!value(&o->database))
                return true;
        } else if (a == QLatin1String("--dump-records")) {
            if (!value(&o->dumpRecords))
                return true;
        } else if (a == QLatin1String("--no-store")) {
            o->noStore = true;
        } else if (a == QLatin1String("--fail-after")) {
            if (!count(&o->failAfter))
                return true;
        } else if (a == QLatin1String("--crash-after")) {
            if (!count(&o->crashAfter))
                return true;
        } else if (a == QLatin1String("--hang-after")) {
            if (!count(&o->hangAfter))
                return true;
        } else if (a == QLatin1String("--record-delay")) {
            if (!count(&o->recordDelayMs))
                return true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o->help = true;
        } else {
            *why = QStringLiteral("unknown option '%1'").arg(a);
            return true;
        }
    }
    return false;
}
