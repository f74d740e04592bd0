#include "listing.h"

#include <QStringList>
#include <QTime>

namespace {
constexpr char lineEnd[] = "\r\n";
}

void Listing::raw(const QString &text)
{
    buffer += text.toStdString();
    buffer += lineEnd;
    if (buffer.size() > 1 << 16)
        flush();
}

void Listing::echo(int number, const QString &statementText)
{
    const QStringList lines = statementText.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString l = lines.at(i);
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        raw(i == 0 ? QStringLiteral("%1 %2").arg(number, 4, 10, QLatin1Char('0')).arg(l) : QStringLiteral("     ") + l);
    }
}

void Listing::message(const QString &text)
{
    raw(QStringLiteral("**** %1 %2").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), text));
}

void Listing::line(const QString &text)
{
    raw(text);
}

void Listing::flush()
{
    if (!buffer.empty()) {
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        buffer.clear();
    }
    std::fflush(out);
}
