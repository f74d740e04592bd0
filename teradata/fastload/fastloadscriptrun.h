// FastLoad run once to its end with a short script, for a tool that reads its listing (the optimize
// tool's "help table" and "show"). Blocking: returns once FastLoad has exited, or has printed nothing
// for silenceMs (it is then ended).
#pragma once
#include <QByteArray>
#include <QString>

struct FastLoadScriptRun
{
    bool started = false;
    QString startError;      // the system's reason when FastLoad did not start
    QByteArray output;       // everything FastLoad printed on its standard output
    QString leadingReason;   // FastLoad's or the database's reason, when its output gives one
};

FastLoadScriptRun runFastLoadScript(const QString &fastLoadPath, const QByteArray &script, int silenceMs = 30000);
