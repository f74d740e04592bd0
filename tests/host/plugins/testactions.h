// Small actions for the host's tests, built into the test program and into the test plug-in module.
//   testPass  (one in, one out) hands every input row on with a key column TEST_STATUS appended, and
//             sets that status only after handing the row on, as a writer does once its encoders ran:
//             the status of a row is its 1-based number times 10 (reading the row before the run
//             function returned would show the previous row's status).
//   testSlow  blocks in every call of its run function until wakeAll (no time limit), logging
//             "testSlow: waiting" first; after the wake it ends the run. close logs "testSlow: closed".
//   testPanel has a property panel with two tabs (tabOne, tabTwo) and a line edit (leValue) bound to
//             its attribute value, written into the settings by commitEdits.
#pragma once
#include "standins/ombrixcore/actionitem.h"
#include "standins/ombrixcore/mainui.h"

#include <QMutex>
#include <QWaitCondition>
#include <cstdint>

class QLineEdit;

namespace testactions {
inline constexpr char kStatusColumn[] = "TEST_STATUS";
inline constexpr char kWaiting[] = "testSlow: waiting";
inline constexpr char kClosed[] = "testSlow: closed";
} // namespace testactions

class TestPassAction : public ActionItem
{
public:
    using ActionItem::ActionItem;
    const char *typeName() const override { return "testPass"; }
    QString getDescription() const override { return QStringLiteral("Pass rows on with a status"); }
    QStringList getCategories() const override { return {QStringLiteral("Test")}; }
    QStringList getKeywords() const override { return {QStringLiteral("pass"), QStringLiteral("status")}; }
    void saveXML(QTextStream &out, const QString &hostText) override;
    bool prepareRun() override;
    void setRunFunction() override { runFunction = &run; }
    ActionItem *newInstance(XMLNode node, GlobalParameters *gp) override { return new TestPassAction(node, gp); }

private:
    static bool run(ActionItem *action);
    uint32_t status = 0;
    uint32_t count = 0;
    bool firstRow = true;
};

class TestSlowAction : public ActionItem
{
public:
    using ActionItem::ActionItem;
    const char *typeName() const override { return "testSlow"; }
    QString getDescription() const override { return QStringLiteral("Wait until woken"); }
    void saveXML(QTextStream &out, const QString &hostText) override;
    bool prepareRun() override;
    int close() override;
    void wakeAll() override;
    void setRunFunction() override { runFunction = &run; }
    ActionItem *newInstance(XMLNode node, GlobalParameters *gp) override { return new TestSlowAction(node, gp); }

    int wakeCount() const;

private:
    static bool run(ActionItem *action);
    mutable QMutex mutex;
    QWaitCondition woken;
    int wakes = 0;
};

class TestPanelAction : public ActionItem
{
public:
    TestPanelAction(XMLNode node, GlobalParameters *gp);
    const char *typeName() const override { return "testPanel"; }
    UpdateClassWidget *createInterface(QWidget *parent) override;
    void saveXML(QTextStream &out, const QString &hostText) override;
    ActionItem *newInstance(XMLNode node, GlobalParameters *gp) override { return new TestPanelAction(node, gp); }

    QString value;
};

class TestPanel : public UpdateClassWidget
{
    Q_OBJECT
public:
    TestPanel(TestPanelAction *action, QWidget *parent);
    void commitEdits() override;
    QLineEdit *valueEdit = nullptr;

private:
    TestPanelAction *action;
};
