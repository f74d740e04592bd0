#include "actionitem.h"
#include "globalparameters.h"
#include "hostservices.h"
#include "onerow.h"

#include <QLocale>
#include <QTextStream>

namespace {
// The host's common attributes of every action element.
constexpr char attrId[] = "id";
constexpr char attrName[] = "name";
constexpr char attrVersion[] = "version";
constexpr char attrX[] = "x";
constexpr char attrY[] = "y";

double readDouble(const QString *attribute, double defaultValue)
{
    if (!attribute)
        return defaultValue;
    bool ok = false;
    const double v = attribute->trimmed().toDouble(&ok);
    return ok ? v : defaultValue;
}
} // namespace

ActionItem::ActionItem(XMLNode node, GlobalParameters *globalParameters)
    : globalParameters(globalParameters), node(node)
{
    idx = xmltoi(node.getAttribute(attrId), 0);
    name = xmltoa(node.getAttribute(attrName));
    x = readDouble(node.getAttribute(attrX), 0);
    y = readDouble(node.getAttribute(attrY), 0);
}

ActionItem::~ActionItem() = default;

UpdateClassWidget *ActionItem::createInterface(QWidget *) { return nullptr; }
QPixmap *ActionItem::getIcon(double) { return nullptr; }
// The base has a fixed pin layout: adding or removing a pin is refused (false: nothing changed).
bool ActionItem::addPinIn() { return false; }
bool ActionItem::addPinOut() { return false; }
bool ActionItem::removePinIn(int) { return false; }
bool ActionItem::removePinOut(int) { return false; }
QString ActionItem::getDescription() const { return QString(); }
void ActionItem::openHelpPage() { openHelp(QString::fromLatin1(typeName()), QString()); }
QStringList ActionItem::getFileTypes() const { return {}; }
QStringList ActionItem::getCategories() const { return {}; }
QStringList ActionItem::getKeywords() const { return {}; }
QStringList ActionItem::getAlternativeNames() const { return {}; }

ActionItem *ActionItem::clone()
{
    QString xml;
    {
        QTextStream out(&xml);
        saveXML(out, QString());
    }
    const XMLNode copy = XMLNode::parseString(xml);
    if (copy.isEmpty())
        return nullptr;
    return newInstance(copy, globalParameters);
}

bool ActionItem::prepareRun() { return false; }
int ActionItem::close() { return 0; }
void ActionItem::setRunFunction() {}
void ActionItem::wakeAll() {}
double ActionItem::computeCompletion() { return 0; }
bool ActionItem::completionIn2Pass() { return false; }
bool ActionItem::canRunInParallel() { return false; }
bool ActionItem::fullTableRequiredToComputeMetas() { return false; }
QString ActionItem::getHDFile() { return QString(); }
qint64 ActionItem::getHDTime() { return 0; }
void ActionItem::clearHDFile() {}

void ActionItem::saveAI(QTextStream &out, const QString &hostText, double version)
{
    ToXMLStringTool tool;
    out << '<' << typeName() << ' ' << attrId << "='" << idx << '\'';
    if (!name.isEmpty())
        out << ' ' << attrName << "='" << tool.toXML(name) << '\'';
    out << ' ' << attrVersion << "='" << QString::number(version, 'g', QLocale::FloatingPointShortest) << '\'';
    if (x != 0 || y != 0) {
        out << ' ' << attrX << "='" << QString::number(x, 'g', QLocale::FloatingPointShortest) << '\'';
        out << ' ' << attrY << "='" << QString::number(y, 'g', QLocale::FloatingPointShortest) << '\'';
    }
    out << hostText;
}

QString ActionItem::expandFile(const QString &path) const
{
    return globalParameters ? globalParameters->expandFile(path) : path;
}

int ActionItem::getIdx() const { return idx; }
void ActionItem::setIdx(int newIdx) { idx = newIdx; }
QString ActionItem::nodeName() const { return name; }
void ActionItem::setNodeName(const QString &newName) { name = newName; }
int ActionItem::nPinIn() const { return pinsIn; }
int ActionItem::nPinOut() const { return pinsOut; }

void ActionItem::setPinCounts(int in, int out)
{
    pinsIn = qMax(0, in);
    pinsOut = qMax(0, out);
}

OneRow *ActionItem::getNextRowFromInPin(int pin)
{
    if (pin < 0 || size_t(pin) >= inputs.size() || !inputs[size_t(pin)])
        return nullptr;
    return inputs[size_t(pin)]();
}

OneRow *ActionItem::makeOutputRow(int pin)
{
    if (pin < 0)
        return nullptr;
    if (outputs.size() <= size_t(pin)) {
        outputs.resize(size_t(pin) + 1);
        outputReady.resize(size_t(pin) + 1, 0);
    }
    if (!outputs[size_t(pin)])
        outputs[size_t(pin)] = std::make_unique<OneRow>();
    return outputs[size_t(pin)].get();
}

void ActionItem::growOutputReady(int pin)
{
    if (pin < 0)
        return;
    if (outputReady.size() <= size_t(pin))
        outputReady.resize(size_t(pin) + 1, 0);
    outputReady[size_t(pin)] = 1;
}

void ActionItem::connectInputPin(int pin, std::function<OneRow *()> source)
{
    if (pin < 0)
        return;
    if (inputs.size() <= size_t(pin))
        inputs.resize(size_t(pin) + 1);
    inputs[size_t(pin)] = std::move(source);
}

