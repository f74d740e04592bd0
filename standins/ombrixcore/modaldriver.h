// Test helper: answers a modal dialog without a human. Call before the code that opens the dialog;
// once a top-level widget with that object name is the active modal widget (or, failing that, a
// visible top-level), `answer` runs with it. The answer must close the dialog (click OK, Cancel, ...).
// Polls in the event loop that exec() runs, so it works for nested dialogs too (schedule the inner
// answer from within the outer one). Header-only: tests include it, the library does not need it.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace ombrix::test {

inline QWidget *findTopLevel(const QString &objectName)
{
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->objectName() == objectName)
        return modal;
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget *w : all)
        if (w->objectName() == objectName && w->isVisible())
            return w;
    return nullptr;
}

// `onTimeout` runs (e.g. to record a failure) when no such dialog shows within timeoutMs.
inline void whenShown(const QString &objectName, std::function<void(QWidget *)> answer, int timeoutMs = 10000,
                      std::function<void()> onTimeout = {})
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        if (QWidget *w = findTopLevel(objectName)) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        } else if (clock.elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (onTimeout)
                onTimeout();
        }
    });
    timer->start();
}

} // namespace ombrix::test
