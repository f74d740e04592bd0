#include "testactions.h"

#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/onerow.h"

#include <QLineEdit>
#include <QMutexLocker>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {
constexpr char kCloseEmpty[] = "/>\n";
constexpr char kAttrValue[] = "value";
} // namespace

void TestPassAction::saveXML(QTextStream &out, const QString &hostText)
{
    saveAI(out, hostText, 1);
    out << kCloseEmpty;
}

bool TestPassAction::prepareRun()
{
    status = 0;
    count = 0;
    firstRow = true;
    return false;
}

bool TestPassAction::run(ActionItem *action)
{
    auto *self = static_cast<TestPassAction *>(action);
    OneRow *in = self->getNextRowFromInPin(0);
    if (!in)
        return true;
    OneRow *out = self->getOutputRowForOutputPin(0);
    const int n = in->nColumns();
    if (self->firstRow) {
        self->firstRow = false;
        out->copyFrom(*in);
        out->setNumberOfColumns(n + 1);
        out->setColName(n, QLatin1String(testactions::kStatusColumn));
        MetaInfo key;
        key.type = MetaInfo::Key;
        out->setMetaType(n, key);
        out->getAllColForWrite()[n] = reinterpret_cast<const uint8_t *>(&self->status);
    }
    const uint8_t **cells = out->getAllColForWrite();
    const uint8_t **source = in->getAllColForWrite();
    for (int i = 0; i < n; ++i)
        cells[i] = source[i];
    self->setRowReadyForOutput(0);
    // After the hand-on, as a writer's encoders decide the status.
    self->status = ++self->count * 10;
    return false;
}

void TestSlowAction::saveXML(QTextStream &out, const QString &hostText)
{
    saveAI(out, hostText, 1);
    out << kCloseEmpty;
}

bool TestSlowAction::prepareRun()
{
    QMutexLocker lock(&mutex);
    wakes = 0;
    return false;
}

bool TestSlowAction::run(ActionItem *action)
{
    auto *self = static_cast<TestSlowAction *>(action);
    QMutexLocker lock(&self->mutex);
    MainUI::addLog(MainUI::Report, QLatin1String(testactions::kWaiting));
    while (self->wakes == 0)
        self->woken.wait(&self->mutex);
    return true;
}

int TestSlowAction::close()
{
    MainUI::addLog(MainUI::Report, QLatin1String(testactions::kClosed));
    return 0;
}

void TestSlowAction::wakeAll()
{
    QMutexLocker lock(&mutex);
    ++wakes;
    woken.wakeAll();
}

int TestSlowAction::wakeCount() const
{
    QMutexLocker lock(&mutex);
    return wakes;
}

TestPanelAction::TestPanelAction(XMLNode node, GlobalParameters *gp)
    : ActionItem(node, gp), value(xmltoa(node.getAttribute(kAttrValue)))
{
}

UpdateClassWidget *TestPanelAction::createInterface(QWidget *parent)
{
    return new TestPanel(this, parent);
}

void TestPanelAction::saveXML(QTextStream &out, const QString &hostText)
{
    saveAI(out, hostText, 1);
    ToXMLStringTool tool;
    if (!value.isEmpty())
        out << ' ' << kAttrValue << "='" << tool.toXML(value) << '\'';
    out << kCloseEmpty;
}

TestPanel::TestPanel(TestPanelAction *action, QWidget *parent) : UpdateClassWidget(parent), action(action)
{
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    auto *one = new QWidget;
    one->setObjectName(QStringLiteral("tabOne"));
    auto *oneLayout = new QVBoxLayout(one);
    valueEdit = new QLineEdit(action->value, one);
    valueEdit->setObjectName(QStringLiteral("leValue"));
    oneLayout->addWidget(valueEdit);
    auto *two = new QWidget;
    two->setObjectName(QStringLiteral("tabTwo"));
    tabs->addTab(one, QStringLiteral("One"));
    tabs->addTab(two, QStringLiteral("Two"));
    layout->addWidget(tabs);
    // Like the plug-in's panels: an edit reaches the action when the field is left.
    connect(valueEdit, &QLineEdit::editingFinished, this, &TestPanel::commitEdits);
}

void TestPanel::commitEdits()
{
    if (valueEdit->text() != action->value) {
        action->value = valueEdit->text();
        MainUI::documentWasModified();
    }
}
