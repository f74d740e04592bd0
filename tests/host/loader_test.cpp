// The plug-in loader against real modules: a good one and one for each way a module is refused.
#include "hosttestsupport.h"
#include "standins/host/hostsession.h"
#include "standins/host/pluginloader.h"
#include "standins/ombrixcore/pluginverification.h"

namespace {

constexpr char kPattern[] = "pattern=QT_PLUGIN_VERIFICATION_DATA\n";

struct VerificationCase
{
    const char *label;
    const char *module;
    const char *host;
    const char *expectedField;   // empty: accepted
};

TEST(Verification, ComparesPatternQtMajorMinorDebugAndBuildKey)
{
    const VerificationCase cases[] = {
        {"identical", "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=Linux x86_64 g++ release full-config",
         "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=Linux x86_64 g++ release full-config", ""},
        {"patch level differs", "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.0\ndebug=false\nbuildkey=k",
         "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=k", ""},
        {"minor differs", "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.5.0\ndebug=false\nbuildkey=k",
         "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=k", "Qt version"},
        {"major differs", "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.8.7\ndebug=false\nbuildkey=k",
         "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=k", "Qt version"},
        {"debug differs", "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=true\nbuildkey=k",
         "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=k", "debug flag"},
        {"build key differs", "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=Windows x64 msvc release full-config",
         "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=Linux x86_64 g++ release full-config", "build key"},
        {"no pattern line", "version=6.4.2\ndebug=false\nbuildkey=k",
         "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=k", "pattern"},
        {"no version", "pattern=QT_PLUGIN_VERIFICATION_DATA\ndebug=false\nbuildkey=k",
         "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=k", "Qt version"},
        {"empty text", "", "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=6.4.2\ndebug=false\nbuildkey=k", "pattern"},
    };
    for (const VerificationCase &c : cases) {
        const QString result = compareVerificationData(c.module, c.host);
        if (!*c.expectedField) {
            EXPECT_TRUE(result.isEmpty()) << c.label << ": " << result;
        } else {
            EXPECT_TRUE(result.startsWith(QLatin1String(c.expectedField))) << c.label << ": " << result;
        }
    }
}

TEST(Verification, HostTextIsTheSharedRule)
{
    const QString host = QString::fromLatin1(hostVerificationData());
    EXPECT_TRUE(host.startsWith(QLatin1String(kPattern)));
    EXPECT_TRUE(host.contains(QStringLiteral("\nversion=") + QLatin1String(QT_VERSION_STR) + QLatin1Char('\n')));
    EXPECT_TRUE(compareVerificationData(OMBRIX_PLUGIN_VERIFICATION_DATA, hostVerificationData()).isEmpty());
}

TEST(PluginModule, LoadsAGoodModuleAndCollectsItsActions)
{
    PluginModule module;
    QString error;
    ASSERT_FALSE(module.load(QStringLiteral(HOST_TEST_PLUGIN_GOOD), &error)) << error;
    ASSERT_NE(module.interface(), nullptr);
    QStringList types;
    for (ActionItem *a : module.prototypes())
        types << QLatin1String(a->typeName());
    EXPECT_EQ(types, (QStringList{"testPass", "testSlow", "testPanel"}));
}

struct RefusalCase
{
    const char *label;
    QString path;
    QStringList expected;   // all of these appear in the message
};

TEST(PluginModule, RefusesBadModulesWithAMessageNamingModuleAndCause)
{
    QTemporaryDir dir;
    const QString notALibrary = writeFile(dir, QStringLiteral("text.so"), "not a library\n");
    const RefusalCase cases[] = {
        {"other Qt", QStringLiteral(HOST_TEST_PLUGIN_OLD_QT),
         {QStringLiteral(HOST_TEST_PLUGIN_OLD_QT), "another Qt build", "Qt version differs", "'4.8.7'",
          QStringLiteral("'") + QLatin1String(QT_VERSION_STR) + QLatin1Char('\'')}},
        {"no instance export", QStringLiteral(HOST_TEST_PLUGIN_NO_INSTANCE),
         {QStringLiteral(HOST_TEST_PLUGIN_NO_INSTANCE), "does not export 'qt_plugin_instance'"}},
        {"object is not a plug-in", QStringLiteral(HOST_TEST_PLUGIN_NOT_OURS),
         {QStringLiteral(HOST_TEST_PLUGIN_NOT_OURS), "does not implement 'OmbrixPluginInterface/1.0'"}},
        {"missing file", dir.filePath(QStringLiteral("absent.so")), {"absent.so", "no such file"}},
        {"not a library", notALibrary, {"text.so", "Cannot load plug-in module"}},
    };
    for (const RefusalCase &c : cases) {
        PluginModule module;
        QString error;
        EXPECT_TRUE(module.load(c.path, &error)) << c.label;
        for (const QString &part : c.expected)
            EXPECT_TRUE(error.contains(part)) << c.label << ": '" << part << "' not in: " << error;
        EXPECT_EQ(module.interface(), nullptr) << c.label;
        EXPECT_TRUE(module.prototypes().empty()) << c.label;
    }
}

TEST(HostSession, TableHoldsHostNodesThenPluginActions)
{
    HostSession session;
    QString error;
    ASSERT_FALSE(session.loadPlugin(QStringLiteral(HOST_TEST_PLUGIN_GOOD), &error)) << error;
    EXPECT_EQ(session.typeNames(), (QStringList{"readCSV", "writeCSV", "testPass", "testSlow", "testPanel"}));
    ASSERT_NE(session.prototype(QStringLiteral("testPass")), nullptr);
    EXPECT_EQ(session.prototype(QStringLiteral("nothing")), nullptr);
}

TEST(HostSession, ModulePathOptionBeatsEnvironmentBeatsDefault)
{
    qputenv("OMBRIX_PLUGIN", "/from/env.so");
    EXPECT_EQ(HostSession::modulePath(QStringLiteral("/from/option.so")), QStringLiteral("/from/option.so"));
    EXPECT_EQ(HostSession::modulePath(QString()), QStringLiteral("/from/env.so"));
    qunsetenv("OMBRIX_PLUGIN");
    EXPECT_TRUE(HostSession::modulePath(QString()).endsWith(QStringLiteral("/OmbrixPluginTeradata.so")));
}

} // namespace
