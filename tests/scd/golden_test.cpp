// Generated graphs against the installed templates, compared byte for byte with data/*.ombrix as they are
// stored: the password clock is fixed, so the encrypted values are the same at every run, and each of
// them must also decrypt to the password it stands for. Set OMBRIX_UPDATE_GOLDEN=1 to rewrite the
// expected files from the current output.
#include "standins/ombrixcore/globalparameters.h"
#include "passwords/passwordcipher.h"
#include "scdtestsupport.h"
#include "standins/ombrixcore/xmlnode.h"
#include <QFile>
#include <functional>

namespace {

struct GoldenCase
{
    const char *name;   // data/<name>.ombrix
    std::function<void(SCDWizardSettings &)> configure;
    const char *secret = nullptr;   // the password (or connection string) the graph carries encrypted
};

void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.name;
}

void commonSettings(SCDWizardSettings &s)
{
    s.dbKey = QStringLiteral("CLIENT_ID");
    s.dbTable = QStringLiteral("dim_client");
    s.gelFile = QStringLiteral("${DATA}/clients_ü.gel");
    s.odbcConnection = QStringLiteral("warehouse");
    s.oledbConnection = QStringLiteral("ole warehouse");
    // The key and an SCD column (in another letter case) are never monitored.
    s.Columns = {QStringLiteral("NAME"), QStringLiteral("client_id"), QStringLiteral("scd_from_date"),
                 QStringLiteral("CITY<&'>")};
}

const GoldenCase goldenCases[] = {
    {"odbc_scd1_update_full",
     [](SCDWizardSettings &s) {
         s.jobType = 0;
         s.sourceType = 0;
         s.assumption = 3;   // ignored for a full source
     },
     "s3cr&t"},
    {"odbc_cstring_scd2_insert_new",
     [](SCDWizardSettings &s) {
         s.jobType = 1;
         s.sourceType = 1;
         s.assumption = 4;
         s.odbcConnection = QStringLiteral("dsn string");
     },
     "DSN=dwh;UID=loader;PWD=odbc<secret>"},
    {"oledb_scd2_update_delta_anyRows",
     [](SCDWizardSettings &s) {
         s.jobType = 1;
         s.sourceType = 1;
         s.assumption = 0;
         s.dbConnectionType = 1;
     }},
    {"oledb_scd1_update_delta_onlyTheChangedRow",
     [](SCDWizardSettings &s) {
         s.sourceType = 1;
         s.assumption = 1;
         s.dbConnectionType = 1;
     }},
    {"oracle_scd1_insert_delta_PKisSeq",
     [](SCDWizardSettings &s) {
         s.sourceType = 2;
         s.assumption = 1;
         s.dbConnectionType = 2;
         s.oraConnectionString = QStringLiteral("//db.local:1521/ORCL?x=1&y=2");
         s.oraUser = QStringLiteral("scott");
         s.oraPassword = QStringLiteral("tiger");
     },
     "tiger"},
    {"oracle_scd2_update_full",
     [](SCDWizardSettings &s) {
         s.jobType = 1;
         s.dbConnectionType = 2;
         s.oraConnectionString = QStringLiteral("ORCL");
         s.oraUser = QStringLiteral("o'brien");
         s.oraPassword = QStringLiteral("pässwört");
         s.SCDFrom = QStringLiteral("VALID_FROM");
         s.Columns << QStringLiteral("valid_from");
     },
     "pässwört"},
    {"postgres_scd2_update_delta_onlyTheChangedRow_PKisSeq",
     [](SCDWizardSettings &s) {
         s.jobType = 1;
         s.sourceType = 1;
         s.assumption = 2;
         s.dbConnectionType = 3;
         s.pgHost = QStringLiteral("pg.local");
         s.pgPort = QStringLiteral("5433");
         s.pgDB = QStringLiteral("dwh");
         s.pgLogin = QStringLiteral("loader");
         s.pgPassword = QStringLiteral("pg&secret");
     },
     "pg&secret"},
    {"postgres_scd1_insert_delta_anyRows",
     [](SCDWizardSettings &s) {
         s.sourceType = 2;
         s.assumption = 0;
         s.dbConnectionType = 3;
         s.pgLogin = QStringLiteral("loader");
     },
     "s3cr&t"},
};

class Golden : public GeneratorTest, public ::testing::WithParamInterface<GoldenCase>
{
};

} // namespace

TEST_P(Golden, GeneratedGraphMatchesExpectedFile)
{
    installTemplates();
    gp.parameters.append({QStringLiteral("OUT"), dir.path() + QStringLiteral("/out")});
    ConnectionDef dataSource;
    dataSource.name = QStringLiteral("warehouse");
    dataSource.link = QStringLiteral("DWH & co");
    dataSource.login = QStringLiteral("loader");
    dataSource.password = QStringLiteral("s3cr&t");
    ConnectionDef dsnString;
    dsnString.name = QStringLiteral("dsn string");
    dsnString.kind = 1;
    dsnString.cstring = QStringLiteral("DSN=dwh;UID=loader;PWD=odbc<secret>");
    gp.odbcConnections = {dataSource, dsnString};
    ConnectionDef ole;
    ole.name = QStringLiteral("ole warehouse");
    ole.kind = 1;
    ole.cstring = QStringLiteral("Provider=SQLOLEDB;Data Source=db;Integrated Security=SSPI");
    gp.oledbConnections = {ole};

    SCDWizardSettings &s = action->settings;
    commonSettings(s);
    s.ombrixFile = QStringLiteral("${OUT}/generated.ombrix");   // expanded from the graph's parameters
    GetParam().configure(s);
    setPasswordClock([] { return quint32(417); });
    run();
    setPasswordClock(nullptr);
    ASSERT_TRUE(logAt(1).isEmpty()) << logAt(1).join(u'\n').toStdString();
    const QByteArray generated = output();
    ASSERT_FALSE(generated.isEmpty());

    // The host can read what was generated: the connection it defines and the filled parameters.
    const XMLNode root = XMLNode::parseString(QString::fromUtf8(generated));
    ASSERT_FALSE(root.isEmpty());
    GlobalParameters reread;
    ASSERT_FALSE(reread.readXML(root.getChildNode("GlobalParameters"), nullptr));
    if (s.dbConnectionType == 0 || s.dbConnectionType == 3) {
        const int i = reread.getIdxODBCConnection(QStringLiteral("SQLVM"));
        ASSERT_GE(i, 0);
        const ConnectionDef &chosen = gp.odbcConnections.at(gp.getIdxODBCConnection(s.odbcConnection));
        EXPECT_EQ(reread.odbcConnections.at(i).password, chosen.password);
        EXPECT_EQ(reread.odbcConnections.at(i).cstring, chosen.cstring);
        EXPECT_EQ(reread.odbcConnections.at(i).link, chosen.link);
    }
    if (s.dbConnectionType == 1) {
        const int i = reread.getIdxOleDBConnection(QStringLiteral("OLEVM"));
        ASSERT_GE(i, 0);
        EXPECT_EQ(reread.oledbConnections.at(i).cstring, ole.cstring);
    }

    const QString expectedPath = QStringLiteral(OMBRIX_TEST_DATA_DIR "/") + QLatin1String(GetParam().name) +
                                 QStringLiteral(".ombrix");
    const QByteArray decrypted = maskEncrypted(generated);
    EXPECT_FALSE(decrypted.contains("{undecryptable}"));
    if (GetParam().secret)
        EXPECT_TRUE(decrypted.contains("{decrypted:" + QByteArray(GetParam().secret) + '}')) << GetParam().secret;
    if (qEnvironmentVariableIsSet("OMBRIX_UPDATE_GOLDEN"))
        writeBytes(expectedPath, generated);
    const QByteArray expected = readBytes(expectedPath);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << expectedPath.toStdString();
    EXPECT_EQ(generated, expected);
}

INSTANTIATE_TEST_SUITE_P(ConnectionsAndTemplates, Golden, ::testing::ValuesIn(goldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) { return std::string(info.param.name); });

// With ODBC the database nodes are copied unchanged: outside the parameter section only the rows of the
// monitored-columns table differ from the template.
TEST_F(GeneratorTest, OdbcKeepsTheDatabaseNodes)
{
    installTemplates();
    ConnectionDef c;
    c.name = QStringLiteral("warehouse");
    c.link = QStringLiteral("DWH");
    gp.odbcConnections = {c};
    action->settings.odbcConnection = c.name;
    action->settings.Columns = {QStringLiteral("NAME"), QStringLiteral("ADDRESS")};   // as the template has them
    for (int job = 0; job < 2; ++job) {
        action->settings.jobType = job;
        run();
        const QByteArray templ = readBytes(graphApps() + QStringLiteral("/SCD%1_1k_update_full.ombrix").arg(job + 1));
        const QByteArray generated = output();
        const char *end = "</GlobalParameters>";
        EXPECT_EQ(generated.mid(generated.indexOf(end)), templ.mid(templ.indexOf(end)));
        EXPECT_TRUE(generated.contains("<odbc name='SQLVM' link='DWH'/>\n</ODBCConnections>"));
    }
}
