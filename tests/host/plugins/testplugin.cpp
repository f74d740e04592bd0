// The test plug-in module, built in several forms from this one file:
//   (none)                   a good module offering testPass, testSlow, testPanel;
//   TEST_PLUGIN_OLD_QT       its verification text names Qt 4.8.7;
//   TEST_PLUGIN_NO_INSTANCE  it does not export qt_plugin_instance;
//   TEST_PLUGIN_NOT_OURS     its plug-in object is a plain QObject.
#include "standins/ombrixcore/ombrixplugininterface.h"
#include "standins/ombrixcore/pluginverification.h"
#include "testactions.h"

#include <QObject>
#include <QPointer>

class TestPlugin : public QObject, public OmbrixPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(OmbrixPluginInterface)
public:
    ActionItem *createAction(qint32 index) override
    {
        switch (index) {
        case 0:
            return new TestPassAction(XMLNode::emptyNode(), nullptr);
        case 1:
            return new TestSlowAction(XMLNode::emptyNode(), nullptr);
        case 2:
            return new TestPanelAction(XMLNode::emptyNode(), nullptr);
        default:
            return nullptr;
        }
    }
    void reservedHook() override {}
    double getVersion() override { return 1.0; }
    int reservedQuery1() override { return 0; }
    void *reservedQuery2() override { return nullptr; }
    int reservedXmlHook(XMLNode) override { return 0; }
};

extern "C" Q_DECL_EXPORT const char *qt_plugin_query_verification_data()
{
#if defined(TEST_PLUGIN_OLD_QT)
    return "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.8.7\ndebug=" OMBRIX_BUILDKEY_DEBUG_FLAG
           "\nbuildkey=" OMBRIX_BUILDKEY_OS " " OMBRIX_BUILDKEY_ARCH " " OMBRIX_BUILDKEY_CC " "
           OMBRIX_BUILDKEY_MODE " full-config";
#else
    return OMBRIX_PLUGIN_VERIFICATION_DATA;
#endif
}

#if !defined(TEST_PLUGIN_NO_INSTANCE)
extern "C" Q_DECL_EXPORT QObject *qt_plugin_instance()
{
    static QPointer<QObject> instance;
    if (!instance) {
#if defined(TEST_PLUGIN_NOT_OURS)
        instance = new QObject;
#else
        instance = new TestPlugin;
#endif
    }
    return instance;
}
#endif

#include "testplugin.moc"
