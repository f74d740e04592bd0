// The generator's rules on small templates built here: template choice, failures, markers that are
// missing, operation codes, connection attributes, monitored columns, escaping.
#include "standins/ombrixcore/globalparameters.h"
#include "standins/ombrixcore/mainui.h"
#include "scd/scdgenerator.h"
#include "scdtestsupport.h"
#include "standins/ombrixcore/xmlnode.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// A template with every marker, padded to well over the minimum size by its comment.
QByteArray smallTemplate()
{
    return QByteArray("<?xml version='1.0' encoding='UTF-8'?>\n<!-- ") + QByteArray(1000, 'x') +
           " -->\n"
           "<OmbrixGraph version='1'>\n"
           "<GlobalParameters>\n"
           "<Par name='SCD_Key'>k0</Par>\n"
           "<Par name='SQLTable'>t0</Par>\n"
           "<Par name='gelFileSource'>g0</Par>\n"
           "<Par name='SCD_from_date'>f0</Par>\n"
           "<Par name='SCD_to_Date'>to0</Par>\n"
           "<Par name='SCD_current_flag'>c0</Par>\n"
           "<Par name='SCD_active'>a0</Par>\n"
           "<Par name='SCD_seq'>s0</Par>\n"
           "<ODBCConnections>\n"
           "<odbc name='SQLVM' link='TEMPLATE'/>\n"
           "</ODBCConnections>\n"
           "</GlobalParameters>\n"
           "<readODBC module='DBConnectors' id='1' odbcname='SQLVM'>\n<sql>SELECT 1</sql>\n</readODBC>\n"
           "<compare><ColumnNames><c>Columns</c></ColumnNames>\n<Rows>\n<r><c>OLD</c></r>\n</Rows>\n</compare>\n"
           "<upsertODBC module='DBConnectors' id='2' rowSetBufferSize='5' operation='1' odbcname='SQLVM'>\n"
           "<table>t</table>\n<keyCols><c>k</c></keyCols>\n</upsertODBC>\n"
           "</OmbrixGraph>\n";
}

QByteArray replaced(QByteArray bytes, const char *from, const char *to)
{
    const qsizetype i = bytes.indexOf(from);
    EXPECT_GE(i, 0) << from;
    return bytes.replace(i, qstrlen(from), to);
}

ConnectionDef dataSource(const QString &name)
{
    ConnectionDef c;
    c.name = name;
    c.link = QStringLiteral("DWH");
    c.login = QStringLiteral("u");
    c.password = QStringLiteral("p");
    return c;
}

class Generator : public GeneratorTest
{
public:
    void SetUp() override
    {
        gp.odbcConnections = {dataSource(QStringLiteral("odbc"))};
        gp.oledbConnections = {dataSource(QStringLiteral("ole"))};
        GeneratorTest::SetUp();
    }
    void freshAction() override
    {
        GeneratorTest::freshAction();
        action->settings.odbcConnection = QStringLiteral("odbc");
        action->settings.oledbConnection = QStringLiteral("ole");
    }
    // Installs `bytes` as the template the settings choose (SCD1, update_full by default).
    void useTemplate(const QByteArray &bytes)
    {
        writeBytes(scdTemplatePath(action->settings), bytes);
    }
};

} // namespace

TEST(SCDTemplateChoice, NamesFollowSourceTypeAndAssumption)
{
    struct Case
    {
        int job, source, assumption;
        const char *file;
    };
    const Case cases[] = {
        {0, 0, 0, "SCD1_1k_update_full.ombrix"},
        {0, 0, 4, "SCD1_1k_update_full.ombrix"},
        {0, 0, -3, "SCD1_1k_update_full.ombrix"},
        {1, 1, 0, "SCD2_1k_update_delta_anyRows.ombrix"},
        {0, 1, 1, "SCD1_1k_update_delta_onlyTheChangedRow.ombrix"},
        {1, 1, 2, "SCD2_1k_update_delta_onlyTheChangedRow_PKisSeq.ombrix"},
        {1, 1, 3, "SCD2_1k_insert_delta_anyRows.ombrix"},
        {1, 1, 4, "SCD2_1k_insert_new.ombrix"},
        {0, 1, 5, "SCD1_1k_.ombrix"},
        {0, 1, -1, "SCD1_1k_.ombrix"},
        {0, 2, 0, "SCD1_1k_insert_delta_anyRows.ombrix"},
        {1, 2, 1, "SCD2_1k_insert_delta_PKisSeq.ombrix"},
        {0, 2, 2, "SCD1_1k_insert_new.ombrix"},
        {0, 2, 7, "SCD1_1k_insert_new.ombrix"},
        {0, 3, 0, "SCD1_1k_.ombrix"},
        {0, -1, 0, "SCD1_1k_.ombrix"},
        {4, 0, 0, "SCD5_1k_update_full.ombrix"},
    };
    qputenv("OMBRIX_GRAPHAPPS_DIR", "/opt/host");
    for (const Case &c : cases) {
        SCDWizardSettings s;
        s.jobType = c.job;
        s.sourceType = c.source;
        s.assumption = c.assumption;
        EXPECT_EQ(scdTemplatePath(s), QStringLiteral("/opt/host/GraphApps/") + QLatin1String(c.file))
            << c.job << ' ' << c.source << ' ' << c.assumption;
    }
    qunsetenv("OMBRIX_GRAPHAPPS_DIR");
    // Without the override the folder is the application's.
    EXPECT_EQ(scdTemplatePath(SCDWizardSettings()),
              QCoreApplication::applicationDirPath() + QStringLiteral("/GraphApps/SCD1_1k_update_full.ombrix"));
}

// Every template the choice can name is installed, big enough, well formed, and carries the markers.
TEST(SCDTemplates, InstalledTemplatesCarryEveryMarker)
{
    const char *markers[] = {"</GlobalParameters>", "<Par name='SCD_Key'>", "<Par name='SQLTable'>",
                             "<Par name='gelFileSource'>", "<Par name='SCD_from_date'>", "<Par name='SCD_to_Date'>",
                             "<Par name='SCD_current_flag'>", "<Par name='SCD_active'>", "<Par name='SCD_seq'>",
                             "<odbc name='SQLVM'", "<readODBC module='DBConnectors' ", " odbcname='", "<sql>",
                             "</sql>", "</readODBC>", "<upsertODBC module='DBConnectors' ", " rowSetBufferSize='",
                             " operation='", "<keyCols>", "</upsertODBC>"};
    int filled = 0;
    for (int job = 0; job < 2; ++job) {
        for (int source = 0; source < 3; ++source) {
            for (int assumption = 0; assumption < 5; ++assumption) {
                SCDWizardSettings s;
                s.jobType = job;
                s.sourceType = source;
                s.assumption = assumption;
                const QString file = QFileInfo(scdTemplatePath(s)).fileName();
                const QString path = QStringLiteral(OMBRIX_GRAPHAPPS_SOURCE_DIR "/") + file;
                const QByteArray bytes = readBytes(path);
                ASSERT_GE(bytes.size(), 1000) << path.toStdString();
                QString error;
                const XMLNode root = XMLNode::parseString(QString::fromUtf8(bytes), &error);
                ASSERT_FALSE(root.isEmpty()) << path.toStdString() << ": " << error.toStdString();
                EXPECT_EQ(root.getName(), QStringLiteral("OmbrixGraph"));
                EXPECT_TRUE(bytes.contains("<!--")) << "no description in " << path.toStdString();
                for (const char *m : markers)
                    EXPECT_TRUE(bytes.contains(m)) << m << " in " << path.toStdString();
                EXPECT_TRUE(bytes.contains("<odbc name='SQLVM' link='SQLVM'/>\n"));
                const qsizetype upsert = bytes.indexOf("<upsertODBC module='DBConnectors' ");
                EXPECT_LT(bytes.indexOf(" rowSetBufferSize='", upsert), bytes.indexOf(" operation='", upsert));
                if (source == 0 || assumption == 0) {
                    EXPECT_TRUE(bytes.contains("<ColumnNames><c>Columns</c></ColumnNames>\n<Rows>\n"))
                        << path.toStdString();
                    ++filled;
                }
            }
        }
    }
    EXPECT_GT(filled, 0);
    EXPECT_EQ(QDir(QStringLiteral(OMBRIX_GRAPHAPPS_SOURCE_DIR)).entryList({QStringLiteral("*.ombrix")}).size(), 14);
}

TEST_F(Generator, FailuresAreReportedAndWriteNothing)
{
    struct Case
    {
        const char *what;
        std::function<void(Generator &)> prepare;
        std::function<QString(Generator &)> message;
    };
    const Case cases[] = {
        {"no template for the choice",
         [](Generator &g) {
             g.action->settings.sourceType = 1;
             g.action->settings.assumption = 5;
         },
         [](Generator &g) { return QStringLiteral("Error reading template '%1/SCD1_1k_.ombrix'").arg(g.graphApps()); }},
        {"template of 999 bytes",
         [](Generator &g) { g.useTemplate(smallTemplate().left(999)); },
         [](Generator &g) {
             return QStringLiteral("Error reading template '%1/SCD1_1k_update_full.ombrix'").arg(g.graphApps());
         }},
        {"unknown ODBC connection",
         [](Generator &g) {
             g.useTemplate(smallTemplate());
             g.action->settings.odbcConnection = QStringLiteral("nope");
         },
         [](Generator &) { return QStringLiteral("Error: no odbcConnection named 'nope'"); }},
        {"PostgreSQL with an empty ODBC name",
         [](Generator &g) {
             g.useTemplate(smallTemplate());
             g.action->settings.dbConnectionType = 3;
             g.action->settings.odbcConnection.clear();
         },
         [](Generator &) { return QStringLiteral("Error: no odbcConnection named ''"); }},
        {"ODBC without a template definition still needs the connection",
         [](Generator &g) {
             g.useTemplate(replaced(smallTemplate(), "<odbc name='SQLVM'", "<odbc name='OTHER'"));
             g.action->settings.odbcConnection = QStringLiteral("x'y");
         },
         [](Generator &) { return QStringLiteral("Error: no odbcConnection named 'x'y'"); }},
        {"unknown OLE DB connection",
         [](Generator &g) {
             g.useTemplate(smallTemplate());
             g.action->settings.dbConnectionType = 1;
             g.action->settings.oledbConnection = QStringLiteral("missing");
         },
         [](Generator &) { return QStringLiteral("Error: no oledbConnection named 'missing'"); }},
        {"output folder missing",
         [](Generator &g) {
             g.useTemplate(smallTemplate());
             g.gp.parameters.append({QStringLiteral("DIR"), g.dir.path()});
             g.action->settings.ombrixFile = QStringLiteral("${DIR}/no/such/folder/x.ombrix");
         },
         [](Generator &g) {
             return QStringLiteral("Error opening file '%1/no/such/folder/x.ombrix' for write").arg(g.dir.path());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freshAction();
        gp.parameters.clear();
        c.prepare(*this);
        run();
        EXPECT_TRUE(failedWith(c.message(*this)));
        QFile::remove(scdTemplatePath(action->settings));
    }
}

TEST_F(Generator, ActionWithoutGraphParametersFailsOnTheConnection)
{
    useTemplate(smallTemplate());
    SCDWizard orphan(XMLNode::emptyNode(), nullptr);
    orphan.settings.ombrixFile = outputPath();
    orphan.setRunFunction();
    EXPECT_TRUE(orphan.runFunction(&orphan));
    EXPECT_EQ(logAt(MainUI::Error), QStringList{QStringLiteral("Error: no odbcConnection named ''")});
    EXPECT_EQ(orphan.hasError, 1);
    EXPECT_FALSE(QFile::exists(outputPath()));
}

TEST_F(Generator, ThousandByteTemplateIsAccepted)
{
    QByteArray bytes = smallTemplate();
    bytes.remove(bytes.indexOf("<!-- ") + 5, bytes.size() - 1000);
    ASSERT_EQ(bytes.size(), 1000);
    useTemplate(bytes);
    run();
    EXPECT_TRUE(logAt(MainUI::Error).isEmpty());
    EXPECT_EQ(action->hasError, 0);
    EXPECT_TRUE(output().contains("<Par name='SCD_Key'>id</Par>"));
}

// Escaped in the host's form and inserted as UTF-8.
TEST_F(Generator, SettingsAreEscapedAndWrittenAsUtf8)
{
    useTemplate(smallTemplate());
    action->settings.dbKey = QStringLiteral("k<é&'");
    action->settings.dbTable = QStringLiteral("t>\"");
    action->settings.Columns = {QStringLiteral("Straße<&'>")};
    run();
    const QByteArray out = output();
    EXPECT_TRUE(out.contains("<Par name='SCD_Key'>k&lt;\xc3\xa9&amp;&apos;</Par>")) << out.constData();
    EXPECT_TRUE(out.contains("<Par name='SQLTable'>t&gt;&quot;</Par>"));
    EXPECT_TRUE(out.contains("<r><c>Stra\xc3\x9f" "e&lt;&amp;&apos;&gt;</c></r>\n</Rows>"));
}

TEST_F(Generator, OnlyTheFirstParameterOfATagIsFilledAndPositionZeroCountsAsAbsent)
{
    QByteArray buffer("<Par name='SCD_Key'>a</Par><Par name='SCD_Key'>b</Par>");
    ToXMLStringTool escaper;
    replaceParameterValue(buffer, escaper, "<Par name='SCD_Key'>", QStringLiteral("X"));
    EXPECT_EQ(buffer, QByteArray("<Par name='SCD_Key'>a</Par><Par name='SCD_Key'>b</Par>"));
    buffer.prepend(' ');
    replaceParameterValue(buffer, escaper, "<Par name='SCD_Key'>", QStringLiteral("X"));
    EXPECT_EQ(buffer, QByteArray(" <Par name='SCD_Key'>X</Par><Par name='SCD_Key'>b</Par>"));
    QByteArray unclosed(" <Par name='SCD_Key'>a");
    replaceParameterValue(unclosed, escaper, "<Par name='SCD_Key'>", QStringLiteral("X"));
    EXPECT_EQ(unclosed, QByteArray(" <Par name='SCD_Key'>a"));
}

// A missing marker is not an error: the step that needs it changes nothing, and the rest goes on.
TEST_F(Generator, MissingMarkersLeaveTheirStepOut)
{
    struct Case
    {
        const char *marker;     // removed from the template (replaced by `by`)
        const char *by;
        int connectionType;
        const char *kept;       // text of the template that must survive unchanged
        const char *stillDone;  // text that shows the rest of the run went on
        bool notice;            // a level 4 notice names the node that was left as it stands
    };
    const Case cases[] = {
        {"<Par name='SCD_Key'>", "<Par name='Key'>", 0, "<Par name='Key'>k0</Par>", "<Par name='SQLTable'>tbl</Par>", false},
        {"<Par name='SQLTable'>", "<Par name='Table'>", 0, "<Par name='Table'>t0</Par>", "<Par name='SCD_seq'>seq</Par>", false},
        {"<Par name='gelFileSource'>", "<Par name='gel'>", 0, "<Par name='gel'>g0</Par>", "<Par name='SCD_Key'>key</Par>", false},
        {"<Par name='SCD_from_date'>", "<Par name='from'>", 0, "<Par name='from'>f0</Par>", "<Par name='SCD_Key'>key</Par>", false},
        {"<Par name='SCD_to_Date'>", "<Par name='to'>", 0, "<Par name='to'>to0</Par>", "<Par name='SCD_Key'>key</Par>", false},
        {"<Par name='SCD_current_flag'>", "<Par name='cur'>", 0, "<Par name='cur'>c0</Par>", "<Par name='SCD_Key'>key</Par>", false},
        {"<Par name='SCD_active'>", "<Par name='act'>", 0, "<Par name='act'>a0</Par>", "<Par name='SCD_Key'>key</Par>", false},
        {"<Par name='SCD_seq'>", "<Par name='seq'>", 0, "<Par name='seq'>s0</Par>", "<Par name='SCD_Key'>key</Par>", false},
        {"s0</Par>", "s0</Pa>", 0, "<Par name='SCD_seq'>s0</Pa>", "<Par name='SCD_Key'>key</Par>", false},
        {"</GlobalParameters>", "</GlobalParams>", 1, "<Par name='SCD_Key'>k0</Par>", "<readOleDB2 ", false},
        {"<odbc name='SQLVM'", "<odbc name='VM'", 0, "<odbc name='VM' link='TEMPLATE'/>", "<Par name='SCD_Key'>key</Par>", false},
        {"<readODBC module='DBConnectors' ", "<readODBC module='Other' ", 2, "<readODBC module='Other' ", "<upsertOCI ", false},
        {" odbcname='SQLVM'>\n<sql>", " name='SQLVM'>\n<sql>", 2, "<readODBC module='DBConnectors' id='1' name=", "<upsertOCI ", true},
        {"<sql>", "<query>", 3, "<readODBC module='DBConnectors' id='1' odbcname='SQLVM'>\n<query>", "<upsertPostgre ", true},
        {"</sql>", "</query>", 3, "<sql>SELECT 1</query>\n</readODBC>", "<upsertPostgre ", true},
        {"</readODBC>", "</readIt>", 1, "<sql>SELECT 1</sql>\n</readIt>", "<upsertOleDB ", true},
        {"<upsertODBC module='DBConnectors' ", "<upsertODBC module='X' ", 1, "<upsertODBC module='X' ", "<readOleDB2 ", false},
        {" rowSetBufferSize='5'", " size='5'", 1, "id='2' size='5' operation='1'", "<readOleDB2 ", true},
        {" operation='1'", " op='1'", 2, "rowSetBufferSize='5' op='1'", "<OracleOCI ", true},
        {"<keyCols>", "<keys>", 3, "<keys><c>k</c></keyCols>", "<Postgres ", true},
        {"</upsertODBC>", "</upsert>", 3, "<keyCols><c>k</c></keyCols>\n</upsert>", "<Postgres ", true},
        {"<ColumnNames><c>Columns</c></ColumnNames>", "<ColumnNames><c>Cols</c></ColumnNames>", 0,
         "<r><c>OLD</c></r>", "<Par name='SCD_Key'>key</Par>", false},
        {"</Rows>", "</Row>", 0, "<Rows>\n<r><c>OLD</c></r>\n</Row>", "<Par name='SCD_Key'>key</Par>", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.marker);
        log.clear();
        action->hasWarning = 0;
        QFile::remove(outputPath());
        action->settings.dbConnectionType = c.connectionType;
        action->settings.dbKey = QStringLiteral("key");
        action->settings.dbTable = QStringLiteral("tbl");
        action->settings.SCDSeq = QStringLiteral("seq");
        action->settings.Columns = {QStringLiteral("NEW")};
        useTemplate(replaced(smallTemplate(), c.marker, c.by));
        run();
        EXPECT_TRUE(logAt(MainUI::Error).isEmpty()) << logAt(MainUI::Error).join(u'\n').toStdString();
        const QByteArray out = output();
        EXPECT_TRUE(out.contains(c.kept)) << out.constData();
        EXPECT_TRUE(out.contains(c.stillDone)) << out.constData();
        EXPECT_EQ(!logAt(MainUI::Detail).isEmpty(), c.notice) << logAt(MainUI::Detail).join(u'\n').toStdString();
        EXPECT_EQ(action->hasWarning, c.notice ? 1 : 0);
    }
}

// A node whose closing text is missing must not swallow the node after it.
TEST_F(Generator, UnclosedNodeDoesNotSwallowTheNextOne)
{
    QByteArray t = smallTemplate();
    t = replaced(t, "</readODBC>\n", "\n");
    t = replaced(t, "</OmbrixGraph>",
                 "<readODBC module='DBConnectors' id='3' odbcname='SQLVM'>\n<sql>SELECT 3</sql>\n</readODBC>\n"
                 "</OmbrixGraph>");
    useTemplate(t);
    action->settings.dbConnectionType = 1;
    run();
    const QByteArray out = output();
    EXPECT_TRUE(out.contains("<readODBC module='DBConnectors' id='1' odbcname='SQLVM'>\n<sql>SELECT 1</sql>\n\n"));
    EXPECT_TRUE(out.contains("<readOleDB2 module='DBConnectors' id='3' oledbName='OLEVM'>\n<query>SELECT 3</query>\n"
                             "</readOleDB2>\n</OmbrixGraph>"));
    EXPECT_TRUE(out.contains("<upsertOleDB module='DBConnectors' id='2' rowSetBufferSize='1000'"));
    ASSERT_EQ(logAt(MainUI::Detail).size(), 1);
    EXPECT_TRUE(logAt(MainUI::Detail).first().contains(QStringLiteral("</readODBC>")));
}

TEST_F(Generator, OperationCodesFollowTheTargetConnector)
{
    QByteArray nodes;
    for (const char op : QByteArray("0123x"))
        nodes += "<upsertODBC module='DBConnectors' id='9' rowSetBufferSize='1' operation='" + QByteArray(1, op) +
                 "'>\n<keyCols>k</keyCols>\n</upsertODBC>\n";
    useTemplate(replaced(smallTemplate(), "</OmbrixGraph>", nodes + "</OmbrixGraph>"));
    const struct
    {
        int type;
        const char *codes;   // for the template's 1 first, then 0 1 2 3 x
    } expected[] = {{1, "21233y"}, {2, "10122x"}, {3, "505090"}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.type);
        action->settings.dbConnectionType = e.type;
        run();
        QByteArray codes;
        static const QRegularExpression operation(QStringLiteral(" operation='(.)'"));
        for (const QRegularExpressionMatch &m : operation.globalMatch(QString::fromUtf8(output())))
            codes += m.captured(1).toLatin1();
        EXPECT_EQ(codes, QByteArray(e.codes));
    }
}

TEST_F(Generator, ReadAndUpsertNodesCarryTheirAttributesAndBody)
{
    useTemplate(smallTemplate());
    action->settings.dbConnectionType = 2;
    action->settings.oraConnectionString = QStringLiteral("a&b");
    action->settings.oraUser = QStringLiteral("u'1");
    action->settings.oraPassword = QStringLiteral("secret");
    run();
    const QByteArray out = maskEncrypted(output());
    EXPECT_TRUE(out.contains("<OracleOCI module='Oracle' id='1' connString='a&amp;b' user='u&apos;1' "
                             "passwordc='{decrypted:secret}'>\n<SQL>SELECT 1</SQL>\n</OracleOCI>\n"))
        << out.constData();
    EXPECT_TRUE(out.contains("<upsertOCI module='Oracle' id='2' statusName='DBStatus' connString='a&amp;b' "
                             "user='u&apos;1' passwordc='{decrypted:secret}' operation='1' table='> SQLTable'>"
                             "<keyCols><c>k</c></keyCols>\n</upsertOCI>\n"));
    EXPECT_FALSE(out.contains("readODBC"));
    EXPECT_FALSE(out.contains("upsertODBC"));
    // Oracle leaves the template's ODBC definition alone.
    EXPECT_TRUE(out.contains("<odbc name='SQLVM' link='TEMPLATE'/>\n"));
}

TEST_F(Generator, MonitoredColumnsSkipTheKeyAndScdColumnsIgnoringCase)
{
    useTemplate(smallTemplate());
    action->settings.Columns = {QStringLiteral("A"), QStringLiteral("scd_from_date"), QStringLiteral("B"),
                                QStringLiteral("ID"), QStringLiteral("Scd_To_Date"), QStringLiteral("scd_seq"),
                                QStringLiteral("SCD_current"), QStringLiteral("scd_active")};
    run();
    EXPECT_TRUE(output().contains("<ColumnNames><c>Columns</c></ColumnNames>\n<Rows>\n<r><c>A</c></r>\n"
                                  "<r><c>B</c></r>\n</Rows>"));

    action->settings.Columns.clear();
    run();
    EXPECT_TRUE(output().contains("<ColumnNames><c>Columns</c></ColumnNames>\n<Rows>\n</Rows>"));

    // A delta source with another assumption than the first keeps the template's table.
    action->settings.Columns = {QStringLiteral("A")};
    action->settings.sourceType = 1;
    action->settings.assumption = 1;
    useTemplate(smallTemplate());
    run();
    EXPECT_TRUE(output().contains("<ColumnNames><c>Columns</c></ColumnNames>\n<Rows>\n<r><c>OLD</c></r>\n</Rows>"));
}

TEST(SCDConnectionAttributes, PasswordsAreEncryptedWhateverTheirSpelling)
{
    struct Case
    {
        int kind;
        const char *link, *login, *password;
        bool hasPass;
        const char *cstring;
        const char *expected;   // "{enc}" stands for the encrypted value of the password or whole string
    };
    const Case cases[] = {
        {1, "", "", "", true, "DSN=a;PWD=secret", " type='1' ep='1' cstring='{enc}'/>\n"},
        {1, "", "", "", true, "DSN=a;PWD=;UID=b", " type='1' cstring='DSN=a;PWD=;UID=b'/>\n"},
        {1, "", "", "", true, "DSN=a;PWD=", " type='1' cstring='DSN=a;PWD='/>\n"},
        {1, "", "", "", true, "DSN=a;pwd=secret", " type='1' ep='1' cstring='{enc}'/>\n"},
        {1, "", "", "", true, "PWD=secret;DSN=a", " type='1' ep='1' cstring='{enc}'/>\n"},
        {1, "", "", "", true, "pWd=secret", " type='1' ep='1' cstring='{enc}'/>\n"},
        {1, "", "", "", true, "DSN=a; Pwd = x", " type='1' ep='1' cstring='{enc}'/>\n"},
        {1, "", "", "", true, "Provider=P;Password=p1", " type='1' ep='1' cstring='{enc}'/>\n"},
        {1, "", "", "", true, "DSN=a;XPWD=secret", " type='1' cstring='DSN=a;XPWD=secret'/>\n"},
        {1, "", "", "", true, "DSN=a&b;UID=o'c<", " type='1' cstring='DSN=a&amp;b;UID=o&apos;c&lt;'/>\n"},
        {2, "", "", "", true, "", " type='1' cstring=''/>\n"},
        {0, "L&1", "", "", false, "", " link='L&amp;1' hasPass='0'/>\n"},
        {0, "L", "u'1", "", true, "", " link='L' login='u&apos;1'/>\n"},
        {0, "L", "u", "pw", true, "", " link='L' login='u' ep='1' password='{enc}'/>\n"},
        {0, "L", "", "pw", false, "PWD=ignored", " link='L' hasPass='0' ep='1' password='{enc}'/>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cstring);
        ConnectionDef record;
        record.kind = c.kind;
        record.link = QString::fromUtf8(c.link);
        record.login = QString::fromUtf8(c.login);
        record.password = QString::fromUtf8(c.password);
        record.hasPass = c.hasPass;
        record.cstring = QString::fromUtf8(c.cstring);
        const QByteArray attributes = connectionAttributes(record);
        const QByteArray expected(c.expected);
        const qsizetype enc = expected.indexOf("{enc}");
        if (enc < 0) {
            EXPECT_EQ(attributes, expected);
            continue;
        }
        ASSERT_TRUE(attributes.startsWith(expected.left(enc))) << attributes.constData();
        ASSERT_TRUE(attributes.endsWith(expected.mid(enc + 5))) << attributes.constData();
        const QByteArray stored = attributes.mid(enc, attributes.size() - expected.size() + 5);
        EXPECT_EQ(decryptStored(stored), c.kind == 0 ? record.password : record.cstring);
    }
}

// The host's writer refuses the block (the file-size limit of a child run is below the graph's size):
// the run fails with the writing message and leaves no file. The child is this program, rerun.
TEST_F(Generator, WriteFailureIsReported)
{
    if (qEnvironmentVariableIsSet("OMBRIX_SCD_WRITE_CHILD")) {
        qputenv("OMBRIX_GRAPHAPPS_DIR", qgetenv("OMBRIX_SCD_WRITE_CHILD_DIR"));
        action->settings.ombrixFile = qEnvironmentVariable("OMBRIX_SCD_WRITE_CHILD");
        run();
        EXPECT_EQ(logAt(MainUI::Error),
                  QStringList{QStringLiteral("Error writing ombrix template '%1'").arg(action->settings.ombrixFile)});
        EXPECT_EQ(gp.runState.load(), int(GlobalParameters::Failed));
        return;
    }
    // Far bigger than the limit and than any write buffer, so the block write itself fails.
    QByteArray big = smallTemplate();
    big.insert(big.indexOf(" -->"), QByteArray(256 * 1024, 'y'));
    useTemplate(big);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_SCD_WRITE_CHILD"), outputPath());
    env.insert(QStringLiteral("OMBRIX_SCD_WRITE_CHILD_DIR"), dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 64; exec \"$0\" "
                                                      "--gtest_filter=Generator.WriteFailureIsReported"),
                 QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString text = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[  PASSED  ] 1 test"))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(outputPath()));
}
