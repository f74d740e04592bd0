// A TeradataWriter with its panel shown offscreen, plus helpers to drive widgets by object name and to
// answer message boxes.
#pragma once
#include "standins/ombrixcore/globalparameters.h"
#include "teradata_ui/interface_actionteradatawriter.h"
#include "standins/ombrixcore/mainui.h"
#include "teradata/teradatawriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

struct PanelFixture
{
    GlobalParameters gp;
    std::unique_ptr<TeradataWriter> action;
    std::unique_ptr<Interface_ActionTeradataWriter> panel;

    explicit PanelFixture(const std::function<void(TeradataWriterSettings &)> &setup = {})
    {
        action = std::make_unique<TeradataWriter>(XMLNode::emptyNode(), &gp);
        if (setup)
            setup(action->settings);
        panel = std::make_unique<Interface_ActionTeradataWriter>(nullptr, action.get());
        panel->resize(700, 600);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        MainUI::resetCounters();
    }

    // Brings the widget on screen (its tab current, scrolled into view), so that a real mouse event at
    // its position reaches it.
    QWidget *reveal(const char *name) const
    {
        QWidget *w = find<QWidget>(name);
        auto *tabs = panel->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        for (int i = 0; tabs && i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(w))
                tabs->setCurrentIndex(i);
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p))
                area->ensureWidgetVisible(w);
        QApplication::processEvents();
        return w;
    }

    template <typename W> W *find(const char *name) const
    {
        W *w = panel->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

// While alive, answers every message box that opens (from blocking calls on this thread) with OK,
// recording titles and texts in order.
struct MessageBoxAnswerer
{
    QStringList titles;
    QStringList texts;
    QTimer timer;
    MessageBoxAnswerer()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                titles << box->windowTitle();
                texts << box->text();
                box->button(QMessageBox::Ok)->click();
                return;
            }
        }
    }
};
