#include "graphcolumns.h"

#include "csvnodes.h"
#include "standins/ombrixcore/hostgraph.h"

#include <QTextStream>

namespace {

constexpr char kWriterType[] = "TeradataWriter";
constexpr char kStatusAttribute[] = "statusName";
constexpr char kDefaultStatusName[] = "FASTLOAD_STATUS";

// The writer's status column name, read from the element it saves (the host does not know its class).
QString statusColumnName(ActionItem *writer)
{
    QString xml;
    {
        QTextStream out(&xml);
        writer->saveXML(out, QString());
    }
    const XMLNode element = XMLNode::parseString(xml);
    return xmltoa(element.getAttribute(kStatusAttribute), QString::fromLatin1(kDefaultStatusName));
}

} // namespace

QStringList graphInputColumns(const HostGraph &graph, const ActionItem *action, int pin)
{
    if (pin != 0)
        return {};
    QStringList trailing;
    // Walk up the chain until a source says what it produces.
    for (int k = graph.indexOf(action) - 1; k >= 0; --k) {
        ActionItem *upstream = graph.action(k);
        const QString type = QString::fromLatin1(upstream->typeName());
        if (type == QLatin1String(ReadCSVAction::kTypeName))
            return static_cast<ReadCSVAction *>(upstream)->headerColumns() + trailing;
        if (type == QLatin1String(kWriterType))
            trailing.prepend(statusColumnName(upstream));
    }
    return trailing;
}
