// Graph parameters: expansion, paths, combos and the <GlobalParameters> section of the graph file.
#include "standins/ombrixcore/globalparameters.h"
#include "passwords/passwordcipher.h"
#include "standins/ombrixcore/xmlnode.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

QString written(const GlobalParameters &gp)
{
    QString text;
    QTextStream out(&text);
    gp.writeXML(out);
    out.flush();
    return text;
}

// Reads a section back into fresh parameters; fails the test when the text does not read.
void readBack(const QString &xml, GlobalParameters &gp)
{
    QString error;
    const XMLNode node = XMLNode::parseString(xml, &error);
    ASSERT_FALSE(node.isEmpty()) << error.toStdString() << xml.toStdString();
    ASSERT_FALSE(gp.readXML(node, &error)) << error.toStdString();
}

ConnectionDef dataSource(const QString &name, const QString &password, bool hasPass = true)
{
    ConnectionDef c;
    c.name = name;
    c.link = QStringLiteral("DSN_") + name;
    c.login = QStringLiteral("user'<&>");
    c.password = password;
    c.hasPass = hasPass;
    return c;
}

ConnectionDef connectionString(const QString &name, const QString &cstring)
{
    ConnectionDef c;
    c.name = name;
    c.kind = 1;
    c.cstring = cstring;
    return c;
}

void expectSame(const QVector<ConnectionDef> &a, const QVector<ConnectionDef> &b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_EQ(a[i].link, b[i].link);
        EXPECT_EQ(a[i].login, b[i].login);
        EXPECT_EQ(a[i].password, b[i].password);
        EXPECT_EQ(a[i].hasPass, b[i].hasPass);
        EXPECT_EQ(a[i].cstring, b[i].cstring);
    }
}

} // namespace

TEST(GlobalParameters, ExpandString2Syntax)
{
    GlobalParameters gp;
    gp.parameters = {{QStringLiteral("A"), QStringLiteral("alpha")},
                     {QStringLiteral("B"), QStringLiteral("${A}")},
                     {QStringLiteral("EMPTY"), QString()},
                     {QStringLiteral("A"), QStringLiteral("second A is never used")}};
    const QByteArray env = "OMBRIX_CORE_TEST_" + QByteArray::number(QCoreApplication::applicationPid());
    qputenv(env.constData(), "from-env");
    qputenv("A", "the parameter wins");
    struct Case
    {
        QString in, out;
    };
    const Case cases[] = {
        {QStringLiteral("${A}"), QStringLiteral("alpha")},
        {QStringLiteral("x${A}y${A}"), QStringLiteral("xalphayalpha")},
        {QStringLiteral("${B}"), QStringLiteral("${A}")}, // values are not expanded again
        {QStringLiteral("[${EMPTY}]"), QStringLiteral("[]")},
        {QStringLiteral("${%1}").arg(QString::fromLatin1(env)), QStringLiteral("from-env")},
        {QStringLiteral("${NOT_DEFINED_ANYWHERE_42}"), QStringLiteral("${NOT_DEFINED_ANYWHERE_42}")},
        {QStringLiteral("$$"), QStringLiteral("$")},
        {QStringLiteral("$${A}"), QStringLiteral("${A}")},
        {QStringLiteral("$$$${A}"), QStringLiteral("$${A}")},
        {QStringLiteral("$$${A}"), QStringLiteral("$alpha")},
        {QStringLiteral("${}"), QStringLiteral("${}")},
        {QStringLiteral("${A"), QStringLiteral("${A")},
        {QStringLiteral("cost $5 and $A"), QStringLiteral("cost $5 and $A")},
        {QStringLiteral("end$"), QStringLiteral("end$")},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gp.expandString2(c.in), c.out) << c.in.toStdString();
    qunsetenv(env.constData());
    qunsetenv("A");
}

TEST(GlobalParameters, FilesAreRelativeToTheGraphFolder)
{
    GlobalParameters gp;
    EXPECT_EQ(gp.expandFile(QStringLiteral("data/in.csv")), QStringLiteral("data/in.csv")); // no graph yet
    gp.graphFilePath = QStringLiteral("/graphs/sales/load.ombrix");
    gp.parameters = {{QStringLiteral("DIR"), QStringLiteral("data")}};
    EXPECT_EQ(gp.expandFile(QStringLiteral("${DIR}/in.csv")), QStringLiteral("/graphs/sales/data/in.csv"));
    EXPECT_EQ(gp.expandFile(QStringLiteral("../x.csv")), QStringLiteral("/graphs/x.csv"));
    EXPECT_EQ(gp.expandFile(QStringLiteral("/abs/x.csv")), QStringLiteral("/abs/x.csv"));
    EXPECT_EQ(gp.expandFile(QStringLiteral(":/run_scd_update.ombrix")), QStringLiteral(":/run_scd_update.ombrix"));
    EXPECT_EQ(gp.expandFile(QString()), QString());

    EXPECT_EQ(gp.contractFile(QStringLiteral("/graphs/sales/data/in.csv")), QStringLiteral("data/in.csv"));
    EXPECT_EQ(gp.contractFile(QStringLiteral("/graphs/salesman/in.csv")), QStringLiteral("/graphs/salesman/in.csv"));
    EXPECT_EQ(gp.contractFile(QStringLiteral("/other/in.csv")), QStringLiteral("/other/in.csv"));
    EXPECT_EQ(gp.expandFile(gp.contractFile(QStringLiteral("/graphs/sales/a/b.csv"))),
              QStringLiteral("/graphs/sales/a/b.csv"));
    // A picked file's name keeps every character the expansion would take for its own.
    for (const char *picked : {"/graphs/sales/price$$1.csv", "/other/${HOME}$.csv", "/graphs/sales/$${A}"})
        EXPECT_EQ(gp.expandFile(gp.contractFile(QString::fromLatin1(picked))), QString::fromLatin1(picked)) << picked;
    EXPECT_EQ(gp.contractFile(QStringLiteral("/graphs/sales/price$1.csv")), QStringLiteral("price$$1.csv"));

    EXPECT_EQ(gp.fileParameterDir(), QStringLiteral("/graphs/sales"));
    EXPECT_EQ(gp.dataDirRead(), QStringLiteral("/graphs/sales"));
    gp.setFileParameterDir(QStringLiteral("/picked/folder/file.gel_ombrix"));
    EXPECT_EQ(gp.fileParameterDir(), QStringLiteral("/picked/folder"));
    gp.setFileParameterDir(QDir::tempPath());
    EXPECT_EQ(gp.fileParameterDir(), QDir(QDir::tempPath()).absolutePath());
}

TEST(GlobalParameters, CombosListTheConnectionsAndReportAMissingName)
{
    GlobalParameters gp;
    gp.odbcConnections = {dataSource(QStringLiteral("one"), {}), dataSource(QStringLiteral("two"), {})};
    gp.oledbConnections = {connectionString(QStringLiteral("ole"), QStringLiteral("Provider=x"))};
    EXPECT_EQ(gp.getIdxODBCConnection(QStringLiteral("two")), 1);
    EXPECT_LT(gp.getIdxODBCConnection(QStringLiteral("Two")), 0);
    EXPECT_EQ(gp.getIdxOleDBConnection(QStringLiteral("ole")), 0);
    EXPECT_LT(gp.getIdxOleDBConnection(QStringLiteral("one")), 0);

    QComboBox combo;
    combo.addItem(QStringLiteral("stale"));
    QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
    EXPECT_FALSE(gp.commonInitODBCCombo(&combo, QStringLiteral("two")));
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentText(), QStringLiteral("two"));
    EXPECT_TRUE(gp.commonInitODBCCombo(&combo, QString()));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(changed.count(), 0); // filling is not an edit of the user's
    EXPECT_FALSE(gp.commonInitOleDBCombo(&combo, QStringLiteral("ole")));
    EXPECT_EQ(combo.count(), 1);
    EXPECT_TRUE(gp.commonInitOleDBCombo(nullptr, QStringLiteral("ole")));
}

TEST(GlobalParameters, SectionRoundTripsWithPasswordsEncrypted)
{
    GlobalParameters gp;
    gp.stopAfterFirstRow = 1;
    gp.odbcRetryCount = 3;
    gp.odbcRetryDelay = 7;
    gp.parameters = {{QStringLiteral("SQLTable"), QStringLiteral("sales<&>'\"")},
                     {QStringLiteral("lines"), QStringLiteral("\nfirst\r\nlast\n")},
                     {QStringLiteral("empty"), QString()}};
    gp.odbcConnections = {dataSource(QStringLiteral("tdlocal"), QStringLiteral("Secret-one")),
                          dataSource(QStringLiteral("nopass"), QString(), false),
                          connectionString(QStringLiteral("cs"), QStringLiteral("DSN=x;UID=u;PWD=Secret-two;"))};
    gp.oledbConnections = {dataSource(QStringLiteral("ole"), QStringLiteral("Secret-three"))};
    const QString xml = written(gp);
    EXPECT_FALSE(xml.contains(QStringLiteral("Secret"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<odbc name='tdlocal'"))) << xml.toStdString();

    GlobalParameters back;
    readBack(xml, back);
    EXPECT_EQ(back.stopAfterFirstRow, 1);
    EXPECT_EQ(back.plainPasswords, 0);
    EXPECT_EQ(back.odbcRetryCount, 3);
    EXPECT_EQ(back.odbcRetryDelay, 7);
    EXPECT_EQ(back.parameters, gp.parameters);
    expectSame(back.odbcConnections, gp.odbcConnections);
    expectSame(back.oledbConnections, gp.oledbConnections);
    // Writing again gives the same text apart from the cipher's per-value key words.
    const QRegularExpression cipherText(QStringLiteral("(password|cstring)='[^']*'"));
    EXPECT_EQ(written(back).replace(cipherText, QString()), QString(xml).replace(cipherText, QString()));
}

TEST(GlobalParameters, PlainPasswordsAreMarkedAndReadBack)
{
    GlobalParameters gp;
    gp.plainPasswords = 1;
    gp.odbcConnections = {dataSource(QStringLiteral("p"), QStringLiteral("clear-pw")),
                          connectionString(QStringLiteral("cs"), QStringLiteral("DSN=x;PWD=clear-cs"))};
    const QString xml = written(gp);
    EXPECT_TRUE(xml.contains(QStringLiteral("ep='0' password='clear-pw'"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("cstring='DSN=x;PWD=clear-cs'"))) << xml.toStdString();
    GlobalParameters back;
    readBack(xml, back);
    EXPECT_EQ(back.plainPasswords, 1);
    expectSame(back.odbcConnections, gp.odbcConnections);
}

TEST(GlobalParameters, ReadsTheGeneratedConnectionFormsAndRefusesDamage)
{
    const QString p = XMLParserBase64Tool::encode(encryptPassword(QStringLiteral("pw")));
    const QString cs = XMLParserBase64Tool::encode(encryptPassword(QStringLiteral("DSN=d;PWD=x;")));
    const QString xml = QStringLiteral("<GlobalParameters>\n"
                                       "<Par name='SCD_Key'>id</Par>\n"
                                       "<odbc name='SQLVM' link='dsn' login='u' hasPass='0' ep='1' password='%1'/>\n"
                                       "<odbc name='c1' type='1' ep='1' cstring='%2'/>\n"
                                       "<odbc name='c2' type='1' cstring='DSN=d;UID=u;'/>\n"
                                       "<OleDBConnections>\n<ole name='OLEVM' link='o' ep='1' password='%1'/>\n"
                                       "</OleDBConnections>\n</GlobalParameters>\n")
                            .arg(p, cs);
    GlobalParameters gp;
    readBack(xml, gp);
    ASSERT_EQ(gp.odbcConnections.size(), 3);
    EXPECT_EQ(gp.parameters.value(0).second, QStringLiteral("id"));
    EXPECT_EQ(gp.odbcConnections[0].password, QStringLiteral("pw"));
    EXPECT_FALSE(gp.odbcConnections[0].hasPass);
    EXPECT_EQ(gp.odbcConnections[1].cstring, QStringLiteral("DSN=d;PWD=x;"));
    EXPECT_EQ(gp.odbcConnections[2].cstring, QStringLiteral("DSN=d;UID=u;"));
    ASSERT_EQ(gp.oledbConnections.size(), 1);
    EXPECT_EQ(gp.oledbConnections[0].password, QStringLiteral("pw"));

    // A stored password that cannot be decrypted refuses the section, naming the connection.
    QString error;
    const std::pair<QString, const char *> damagedCases[] = {
        {QStringLiteral("<odbc name='bad' link='dsn' ep='1' password='not-a-cipher-text'/>"), "password"},
        {QStringLiteral("<ole name='bad' type='1' ep='1' cstring='bm90IGEgcGFzc3dvcmQgYXQgYWxsIQ=='/>"), "cstring"},
    };
    for (const auto &[damaged, attribute] : damagedCases) {
        GlobalParameters broken;
        broken.graphFilePath = QStringLiteral("/graphs/g.ombrix");
        EXPECT_TRUE(broken.readXML(XMLNode::parseString(QStringLiteral("<GlobalParameters>\n") + damaged +
                                                        QStringLiteral("\n</GlobalParameters>")),
                                   &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("connection 'bad': the stored %1 of the element at line 2 of "
                                                    "/graphs/g.ombrix cannot be decrypted (")
                                         .arg(QLatin1String(attribute))))
            << error.toStdString();
    }
    EXPECT_TRUE(gp.readXML(XMLNode::parseString(QStringLiteral("<Other/>")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("GlobalParameters"))) << error.toStdString();
}
