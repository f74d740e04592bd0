// The TeradataWriter action: its construction from the graph's element, its saving, and its identity
// (what the host lists, shows and opens).
#include "teradatawriter.h"
#include "runrelease.h"
#include "standins/ombrixcore/hostservices.h"
#include "teradatasettingsxml.h"
#include "teradata/window/sharedmemorywindow.h"   // the window member is made and destroyed here
#include <QPixmap>

namespace {

constexpr char descriptionText[] = "Bulk INSERT into Teradata using the FASTLOAD tool";
constexpr char iconResource[] = ":/OmbrixTeradata/teradataWriter.svg";
constexpr char helpPage[] = "5_27_19_teradata_writer";
constexpr char categoryText[] = "Uncommon";
constexpr const char *keywordTexts[] = {"out", "teradata", "database", "sql", "export",
                                        "output", "insert", "update", "rows"};

// Returns a reference, so setPanelFactory assigns through it to the same variable createInterface
// reads. Being local to the function, the variable is ready even if another library registers
// during its own static initialisation.
TeradataWriter::PanelFactory &panelFactory()
{
    static TeradataWriter::PanelFactory factory = nullptr;
    return factory;
}
} // namespace

TeradataWriter::TeradataWriter(XMLNode node, GlobalParameters *globalParameters)
    : ActionItem(node, globalParameters)
{
    kindCode = 2;
    auxKindCode = 2;
    TeradataXml::readSettings(node, globalParameters, settings, hasError);
}

void TeradataWriter::saveXML(QTextStream &out, const QString &hostText)
{
    // The order matters: the host part starts the element, and writeSettings then adds the
    // attributes to that open tag and closes the element.
    saveAI(out, hostText, TeradataXml::elementVersion);
    TeradataXml::writeSettings(out, settings, globalParameters);
}

const char *TeradataWriter::typeName() const
{
    return TeradataXml::typeName;
}

UpdateClassWidget *TeradataWriter::createInterface(QWidget *parent)
{
    const PanelFactory factory = panelFactory();
    return factory ? factory(parent, this) : nullptr;
}

void TeradataWriter::setPanelFactory(PanelFactory factory)
{
    panelFactory() = factory;
}

namespace {
TeradataWriter::PreflightHooks &registeredPreflight()
{
    static TeradataWriter::PreflightHooks hooks;
    return hooks;
}
} // namespace

void TeradataWriter::setPreflightHooks(const PreflightHooks &hooks)
{
    // Replaces all three hooks at once: a struct that sets only checkRun clears the other two.
    registeredPreflight() = hooks;
}

const TeradataWriter::PreflightHooks &TeradataWriter::preflightHooks()
{
    // This is the live record, not a copy, so a reference kept by a caller shows a later
    // registration too.
    return registeredPreflight();
}

QPixmap *TeradataWriter::getIcon(double size)
{
    // One cache serves all TeradataWriter actions of the process.
    static SVGIconCache cache;
    return cache.render(size, QString::fromLatin1(iconResource));
}

QString TeradataWriter::getDescription() const
{
    return QString::fromLatin1(descriptionText);
}

void TeradataWriter::openHelpPage()
{
    openHelp(QString::fromLatin1(helpPage), QString());
}

QStringList TeradataWriter::getCategories() const
{
    return {QString::fromLatin1(categoryText)};
}

QStringList TeradataWriter::getKeywords() const
{
    // The list is built on the first call; later calls return copies that share its data.
    static const QStringList keywords = [] {
        QStringList list;
        for (const char *k : keywordTexts)
            list.append(QString::fromLatin1(k));
        return list;
    }();
    return keywords;
}

ActionItem *TeradataWriter::newInstance(XMLNode node, GlobalParameters *globalParameters)
{
    // Nothing is taken over from this action: the new one gets its settings from the node alone.
    return new TeradataWriter(node, globalParameters);
}

// The release has to happen in the body, while all members still exist. Afterwards they are
// destroyed in reverse order of declaration: fastLoad, then windowLock, then the window that lock
// guards.
TeradataWriter::~TeradataWriter()
{
    // Releases the window, the process and the reader thread of a run that was not closed, without the
    // run log line of close().
    releaseRunObjects(*this);
}
