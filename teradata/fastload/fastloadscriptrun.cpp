#include "fastloadscriptrun.h"
#include "fastloadsession.h"

#include <QElapsedTimer>

FastLoadScriptRun runFastLoadScript(const QString &fastLoadPath, const QByteArray &script, int silenceMs)
{
    FastLoadScriptRun run;
    FastLoadSession session;
    FastLoadStart how;
    how.fastLoadPath = fastLoadPath;
    how.keepOutput = true;
    if (session.start(how, &run.startError))
        return run;
    run.started = true;
    session.writeScript(script);
    QElapsedTimer quiet;
    quiet.start();
    qint64 seen = 0;
    (void)session.waitForExit({}, [&] {
        const qint64 now = session.outputSize();
        if (now != seen) {
            seen = now;
            quiet.restart();
        }
        return quiet.elapsed() >= silenceMs;
    });
    session.stopReader();
    run.output = session.output();
    run.leadingReason = session.tail().leadingReason();
    session.release();
    return run;
}
