#include "standins/ombrixcore/actionitem.h"
#include "standins/ombrixcore/mainui.h"
#include "standins/ombrixcore/ombrixplugininterface.h"
#include "standins/ombrixcore/pluginverification.h"
#include "scd/scdwizard.h"
#include "teradata/teradatawriter.h"
#include <QFile>
#include <QLibrary>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QResource>
#include <QSet>
#include <QSvgRenderer>
#include <QTextStream>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

using InstanceFunction = QObject *(*)();
using VerificationFunction = const char *(*)();

constexpr char writerIcon[] = ":/OmbrixTeradata/teradataWriter.svg";
constexpr char wizardIcon[] = ":/OmbrixTeradata/scdWizard.svg";

QString saved(ActionItem &action)
{
    QString text;
    QTextStream out(&text);
    action.saveXML(out, QString());
    out.flush();
    return text;
}

// Each test loads the module and unloads it again, as a host would; the plug-in object is deleted
// before the module goes.
class PluginModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library.setFileName(QStringLiteral(OMBRIX_PLUGIN_MODULE));
        ASSERT_TRUE(library.load()) << library.errorString().toStdString();
        instanceFunction = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
        verificationFunction = reinterpret_cast<VerificationFunction>(library.resolve("qt_plugin_query_verification_data"));
        ASSERT_TRUE(instanceFunction);
        ASSERT_TRUE(verificationFunction);
    }
    void TearDown() override
    {
        if (instanceFunction)
            delete instanceFunction();
        library.unload();
    }
    OmbrixPluginInterface *plugin()
    {
        return qobject_cast<OmbrixPluginInterface *>(instanceFunction());
    }

    QLibrary library;
    InstanceFunction instanceFunction = nullptr;
    VerificationFunction verificationFunction = nullptr;
};

TEST_F(PluginModule, VerificationTextNamesTheQtItWasBuiltWith)
{
    const QByteArray text(verificationFunction());
    EXPECT_EQ(text, QByteArray(OMBRIX_PLUGIN_VERIFICATION_DATA));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QByteArray("pattern=QT_PLUGIN_VERIFICATION_DATA"));
    EXPECT_EQ(lines[1], QByteArray("version=") + QByteArray(QT_VERSION_STR));
    EXPECT_TRUE(lines[2] == "debug=false" || lines[2] == "debug=true");
    EXPECT_TRUE(lines[3].startsWith("buildkey=") && lines[3].endsWith(" full-config"));
}

TEST_F(PluginModule, ExportsExactlyTheTwoEntryPoints)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), library.fileName()});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QSet<QString> exported;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QString name = QString::fromLatin1(fields[2]);
        // Symbols the sanitizer instrumentation adds in sanitized builds are not the product's.
        if (name.startsWith(QLatin1String("__asan")) || name.startsWith(QLatin1String("__odr_asan"))
            || name.startsWith(QLatin1String("__ubsan")) || name.startsWith(QLatin1String("__sanitizer")))
            continue;
        exported.insert(name);
    }
    EXPECT_EQ(exported, (QSet<QString>{QStringLiteral("qt_plugin_instance"),
                                       QStringLiteral("qt_plugin_query_verification_data")}))
        << QStringList(exported.values()).join(QLatin1Char(' ')).toStdString();
}

TEST_F(PluginModule, InstanceIsSingleUntilDeleted)
{
    QObject *first = instanceFunction();
    ASSERT_TRUE(first);
    EXPECT_EQ(instanceFunction(), first);
    EXPECT_EQ(first->parent(), nullptr);
    first->setObjectName(QStringLiteral("first"));
    QPointer<QObject> watch(first);
    delete first;
    EXPECT_TRUE(watch.isNull());
    QObject *second = instanceFunction();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->objectName().isEmpty());
    EXPECT_EQ(instanceFunction(), second);
}

TEST_F(PluginModule, MetaObjectAndInterfaceCasts)
{
    QObject *object = instanceFunction();
    const QMetaObject *meta = object->metaObject();
    EXPECT_STREQ(meta->className(), "MyOmbrixPluginTeradata");
    EXPECT_EQ(meta->superClass(), &QObject::staticMetaObject);
    EXPECT_EQ(meta->methodCount(), QObject::staticMetaObject.methodCount());
    EXPECT_EQ(meta->propertyCount(), QObject::staticMetaObject.propertyCount());
    EXPECT_EQ(meta->classInfoCount(), 0);

    void *asInterface = object->qt_metacast("OmbrixPluginInterface");
    ASSERT_TRUE(asInterface);
    EXPECT_EQ(object->qt_metacast("OmbrixPluginInterface/1.0"), asInterface);
    EXPECT_EQ(asInterface, static_cast<void *>(plugin()));
    EXPECT_EQ(object->qt_metacast("MyOmbrixPluginTeradata"), static_cast<void *>(object));
    EXPECT_EQ(object->qt_metacast("QObject"), static_cast<void *>(object));
    EXPECT_EQ(object->qt_metacast("OmbrixPluginInterface/2.0"), nullptr);
    EXPECT_EQ(object->qt_metacast("TeradataWriter"), nullptr);
}

TEST_F(PluginModule, FactoryMakesTheTwoActionsWithTheirDefaults)
{
    OmbrixPluginInterface *p = plugin();
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->getVersion(), 4.03);
    EXPECT_EQ(p->reservedQuery1(), 0);
    EXPECT_EQ(p->reservedQuery2(), nullptr);
    EXPECT_EQ(p->reservedXmlHook(XMLNode::parseString(QStringLiteral("<a/>"))), 0);
    p->reservedHook();

    std::unique_ptr<ActionItem> writer(p->createAction(0));
    ASSERT_TRUE(writer);
    EXPECT_STREQ(writer->typeName(), "TeradataWriter");
    EXPECT_EQ(writer->globalParameters, nullptr);
    TeradataWriter localWriter(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(saved(*writer), saved(localWriter));

    std::unique_ptr<ActionItem> wizard(p->createAction(1));
    ASSERT_TRUE(wizard);
    EXPECT_STREQ(wizard->typeName(), "SCDWizard");
    SCDWizard localWizard(XMLNode::emptyNode(), nullptr);
    EXPECT_EQ(saved(*wizard), saved(localWizard));

    std::unique_ptr<ActionItem> again(p->createAction(0));
    EXPECT_NE(again.get(), writer.get());
    for (qint32 index : {2, -1, 1000})
        EXPECT_EQ(p->createAction(index), nullptr) << index;
}

TEST_F(PluginModule, ActionsOfTheModuleHaveTheirPanels)
{
    OmbrixPluginInterface *p = plugin();
    for (qint32 index : {0, 1}) {
        SCOPED_TRACE(index);
        std::unique_ptr<ActionItem> action(p->createAction(index));
        QWidget parent;
        QWidget *panel = action->createInterface(&parent);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->parentWidget(), &parent);
        delete panel;
    }
}

TEST_F(PluginModule, IconsAreCompiledInUncompressedAndRender)
{
    struct Icon
    {
        const char *resource;
        const char *source;
        qint64 size;
    };
    const Icon icons[] = {
        {writerIcon, OMBRIX_SOURCE_DIR "/plugin/icons/teradataWriter.svg", 912},
        {wizardIcon, OMBRIX_SOURCE_DIR "/plugin/icons/scdWizard.svg", 2054},
    };
    for (const Icon &icon : icons) {
        SCOPED_TRACE(icon.resource);
        QFile file(QString::fromLatin1(icon.resource));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.size(), icon.size);
        QFile source(QString::fromLatin1(icon.source));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), source.readAll());
        EXPECT_EQ(QResource(QString::fromLatin1(icon.resource)).compressionAlgorithm(), QResource::NoCompression);
        QSvgRenderer renderer(QString::fromLatin1(icon.resource));
        EXPECT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.defaultSize(), QSize(128, 128));
    }
}

TEST_F(PluginModule, WriterActionsShareOneRenderedIcon)
{
    OmbrixPluginInterface *p = plugin();
    std::unique_ptr<ActionItem> first(p->createAction(0));
    std::unique_ptr<ActionItem> second(p->createAction(0));
    QPixmap *icon = first->getIcon(32);
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->isNull());
    EXPECT_EQ(icon->size(), QSize(32, 32));
    EXPECT_EQ(second->getIcon(32), icon);
    QPixmap *larger = second->getIcon(48);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->size(), QSize(48, 48));
}

TEST_F(PluginModule, UnloadingRemovesTheIcons)
{
    delete instanceFunction();
    instanceFunction = nullptr;
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(writerIcon)));
    ASSERT_TRUE(library.unload());
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(writerIcon)));
}

} // namespace
